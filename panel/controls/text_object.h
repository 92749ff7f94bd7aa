// CMyTextLabel2, the panel's text object: its text, style, editability and
// line mode are features that the owning module exposes as plugs; it draws
// the text in the numbered style's category, word-wrapped or on one line.
// CMyTextLabel3 is the same with a fixed preferred size.
//
// User-interface thread only.
#pragma once

#include "panel/paint_object.h"
#include "params/bindings.h"
#include "params/features.h"

namespace panel {

// Features 0 and 1 of the text elements: the value feature (its name and
// datatype; the value passes out) and "Style" (the font style list). False
// for any other index.
bool TextFeatureInfo(int index, feature_info& info, const char* valueName, int valueDatatype,
                     generic_control* value, generic_control* style);

class CMyTextLabel2 : public CPaintObject, public has_features {
public:
    CMyTextLabel2();
    ~CMyTextLabel2() override;

    // The drivers, for the owner to bind to its plugs.
    control_addin<short, MetaData_enum>& StyleDriver() { return style_; }
    control_addin<CString, MetaData_filename>& TextDriver() { return text_; }
    control_addin<bool, MetaData_none>& MultilineDriver() { return multiline_; }
    control_std<short, MetaData_enum>& ModeDriver() { return mode_; }

    bool AcceptsMouse() override { return true; }
    // 4 x 4 on the panel; elsewhere the extent of "8888.8" in the style.
    SIZE GetPreferredSize() override;
    void Paint(CDC* dc) override;
    void HandleLButtonDown(UINT flags, int x, int y) override;
    void HandleLButtonUp(UINT flags, int x, int y) override;

    // 0 "Text", 1 "Style", 2 "Mode", 3 "Multiline".
    bool GetFeatureInfo(int index, feature_info& info) override;
    void OnControlValueChanged(generic_control* control) override;

protected:
    SIZE StyleExtent();

private:
    control_addin<short, MetaData_enum> style_;
    control_addin<CString, MetaData_filename> text_;
    control_addin<bool, MetaData_none> multiline_;
    control_std<short, MetaData_enum> mode_;
};

class CMyTextLabel3 : public CMyTextLabel2 {
public:
    CMyTextLabel3();
    // The extent of "8888.8" in the style, plus 6 each way, in every view.
    SIZE GetPreferredSize() override;
};

}  // namespace panel
