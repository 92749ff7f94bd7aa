// The parameter-bound window controls of the panel: a drop-down list for an
// enum parameter (CMyCombobox), a text field for a text or number parameter
// (CMyEdit), a vertical trackbar moving a parameter's normalised value
// (CMySliderCtrl) and an up-down control stepping the number in its buddy
// field (CMySpinButtonCtrl), plus the load bar window (CMyCpuLoadWnd).
//
// Each is a standard control window and a window-backed element at once; it
// follows its parameter through its ParamWatcher part and writes what the
// user does back to the parameter. The windows exist between Open and
// Close; reports that arrive without a window only update the binding.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "panel/wnd_ob.h"
#include "params/bindings.h"
#include "params/features.h"
#include "params/param_controls.h"
#include "params/param_watcher.h"
#include "platform/cstring.h"
#include "platform/win/controls/std_controls.h"

class SkinFontInfo;

namespace panel {

// Control ids and styles the windows are created with.
constexpr UINT kEditControlId = 1;
constexpr UINT kComboControlId = 33;
constexpr UINT kSliderControlId = 33;
constexpr UINT kSpinControlId = 1023;
constexpr DWORD kComboStyle = 0x54210003;       // WS_CHILD WS_VISIBLE WS_CLIPSIBLINGS WS_TABSTOP WS_VSCROLL CBS_DROPDOWNLIST
constexpr DWORD kEditStyle = 0x54810080;
constexpr DWORD kMultilineEditStyle = 0x548110C4;  // kEditStyle with ES_MULTILINE ES_AUTOVSCROLL ES_WANTRETURN        // WS_CHILD WS_VISIBLE WS_CLIPSIBLINGS WS_BORDER WS_TABSTOP ES_AUTOHSCROLL
constexpr DWORD kSliderStyle = 0x54000003;      // WS_CHILD WS_VISIBLE WS_CLIPSIBLINGS TBS_VERT TBS_AUTOTICKS
constexpr DWORD kSpinStyle = 0x54000022;        // WS_CHILD WS_VISIBLE WS_CLIPSIBLINGS UDS_SETBUDDYINT UDS_ARROWKEYS
// The room below a combo box for its dropped list.
constexpr int kComboDropRoom = 100;
// Texts written back to a parameter are cut to this many characters.
constexpr int kMaxEditText = 255;
// The system edge height (SM_CYEDGE).
constexpr int kSystemEdge = 2;

// The "control_edit" font category of the element's skin.
SkinFontInfo* ControlEditFont(CVisualOb* element);

// Fills a combo box with an enum list: each entry's text with its value as
// item data.
void FillList(ComboBox& box, const CString& enumList);
// Selects the first item whose data is the value, else the first item.
void SelectByData(ComboBox& box, int32_t value);

class CMyCombobox : public ComboBox, public CWndOb, public ParamWatcher {
public:
    explicit CMyCombobox(const RECT& r);

    void SetWidthInChars(int chars) { widthInChars_ = chars; }

    // Element operations.
    void Open() override;
    void SetRect(const RECT* r) override;
    SIZE GetPreferredSize() override;
    CString GetToolTipText() override;

    // Parameter reports.
    void OnValueChanged() override;
    void OnListChanged() override;

    // Window messages.
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    INT_PTR OnToolHitTest(POINT p, TOOLINFO* info) const override;
    bool OnToolTipNeedText(TOOLTIPTEXT* text) override;

protected:
    bool OnReflectCommand(UINT code) override;

private:
    int widthInChars_ = 3;
};

// The feature-bound drop-down list: "List" (the chosen value, its enum list
// in the metadata; passed out) and "Style" (the font style). A transient one
// is the pop-up list of a list entry and deletes itself when the focus
// leaves it.
class CMyComboBox2 : public ComboBox, public CWndOb, public has_features {
public:
    CMyComboBox2();

    control_addin<short, MetaData_enum>& ListDriver() { return list_; }
    control_addin<short, MetaData_enum>& StyleDriver() { return style_; }
    void SetWidthInChars(int chars) { widthInChars_ = chars; }
    void SetTransient(bool transient) { transient_ = transient; }

    void Open() override;
    void SetRect(const RECT* r) override;
    SIZE GetPreferredSize() override;

    // 0 "List", 1 "Style".
    bool GetFeatureInfo(int index, feature_info& info) override;
    void OnControlValueChanged(generic_control* control) override;
    void OnControlMetaDataChanged(generic_control* control) override;

    void OnLButtonDown(UINT flags, POINT point) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(Wnd* newWnd) override;
    INT_PTR OnToolHitTest(POINT p, TOOLINFO* info) const override;
    bool OnToolTipNeedText(TOOLTIPTEXT* text) override;

protected:
    bool OnReflectCommand(UINT code) override;

private:
    control_addin<short, MetaData_enum> list_;
    control_addin<short, MetaData_enum> style_;
    int widthInChars_ = 3;
    bool transient_ = false;
};

// What the two edit fields share: the window with its font, the typed-text
// mark, width in characters, read-only state, focus and tooltip handling.
class CEditField : public Edit, public CWndOb {
public:
    void SetReadOnlyState(bool readOnly);
    void SetWidthInChars(int chars) { widthInChars_ = chars; }
    bool IsEdited() const { return edited_; }

    void OnSetFocus(Wnd* oldWnd) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    INT_PTR OnToolHitTest(POINT p, TOOLINFO* info) const override;
    bool OnToolTipNeedText(TOOLTIPTEXT* text) override;

protected:
    // Creates the window in the hosting window with the font.
    void OpenField(DWORD style, SkinFontInfo* font);
    // The window's text without marking it typed.
    void ShowText(const CString& text);
    // Tab and Return move between controls; every other character is typed.
    void TypeChar(UINT ch, UINT repeat, UINT flags);
    // Ends the focus; true when the text was typed since it was last shown
    // (the mark is cleared).
    bool EndFocus(Wnd* newWnd);
    SIZE FieldSize(SkinFontInfo* font, int chars) const;
    bool OnReflectCommand(UINT code) override;

    int widthInChars_ = -1;
    bool edited_ = false;
};

class CMyEdit : public CEditField, public ParamWatcher {
public:
    explicit CMyEdit(int datatype);
    CMyEdit(const RECT& r, int datatype);

    void Watch(generic_parameter* parameter) override;
    // The window text (at most kMaxEditText characters) becomes the
    // parameter's value text.
    void WriteTextToParameter();
    void SetText(const CString& text);
    void SetInt(int32_t value);
    CString GetText() const;
    int32_t GetInt() const;

    // Element operations.
    void Open() override;
    SIZE GetPreferredSize() override;
    CString GetToolTipText() override;

    // Parameter reports.
    void OnValueChanged() override;
    void OnEditableChanged() override;

    // Window messages.
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(Wnd* newWnd) override;

private:
    int datatype_;
};

// The feature-bound text field: "Text" (passed out) and "Style"; the
// multi-line driver is bound by the text label that opens it in place. A
// transient one writes an edited text back and deletes itself when the
// focus leaves it.
class CMyEdit2 : public CEditField, public has_features {
public:
    CMyEdit2();

    control_addin<CString, MetaData_filename>& TextDriver() { return text_; }
    control_addin<short, MetaData_enum>& StyleDriver() { return style_; }
    control_addin<bool, MetaData_none>& MultilineDriver() { return multiline_; }
    void SetTransient(bool transient) { transient_ = transient; }

    void Open() override;
    SIZE GetPreferredSize() override;

    // 0 "Text", 1 "Style".
    bool GetFeatureInfo(int index, feature_info& info) override;
    void OnControlValueChanged(generic_control* control) override;

    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(Wnd* newWnd) override;

private:
    control_addin<CString, MetaData_filename> text_;
    control_addin<short, MetaData_enum> style_;
    control_addin<bool, MetaData_none> multiline_;
    bool transient_ = false;
};

class CMySliderCtrl : public Trackbar, public CWndOb, public ParamWatcher {
public:
    CMySliderCtrl();

    // Sets the parameter from a percentage.
    void SetValuePercent(float percent);

    void Open() override;
    SIZE GetPreferredSize() override { return SIZE{30, 56}; }
    void OnValueChanged() override;
    void OnSetFocus(Wnd* oldWnd) override;

protected:
    bool OnReflectScroll(UINT code, UINT pos) override;
};

class CMySpinButtonCtrl : public UpDown, public CWndOb, public ParamWatcher {
public:
    CMySpinButtonCtrl() = default;

    // The field the spin steps (not owned; it must outlive the spin).
    void SetBuddyEdit(CMyEdit* buddy) { buddy_ = buddy; }
    CMyEdit* GetBuddyEdit() const { return buddy_; }
    void SetPosition(int pos) { SetPos(pos); }
    void EnableSpin(bool enable) { EnableWindow(enable); }

    void Open() override;
    SIZE GetPreferredSize() override;
    void OnValueChanged() override;
    void OnEditableChanged() override;
    void OnLButtonDown(UINT flags, POINT point) override;

protected:
    bool OnReflectScroll(UINT code, UINT pos) override;

private:
    CMyEdit* buddy_ = nullptr;
};

// The window-control part of the panel's parameter-control factory: the
// drop-down list, the edit field and the spin control of parameters'
// default controls. The panel's full factory derives from it.
class WindowControlFactory : public ParamControlFactory {
public:
    ::CVisualOb* CreateCombobox(generic_parameter* watched) override;
    // The width in characters of a default control's drop-down list.
    void SetListRows(::CVisualOb* combobox, int rows) override;
    ::CVisualOb* CreateEdit(generic_parameter* watched, int datatype) override;
    // The buddy must be an edit field this factory made.
    ::CVisualOb* CreateSpinButton(generic_parameter* watched, ::CVisualOb* buddy) override;
};

// A small window that paints a load bar of 0 to 100 percent.
class CMyCpuLoadWnd : public Wnd {
public:
    void SetLoad(float load);
    float GetLoad() const { return load_; }
    void OnPaint(PaintContext& pc) override;

private:
    float load_ = 0;
};

}  // namespace panel
