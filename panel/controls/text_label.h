// Windowless text elements: CMyTextLabel, one line of text in a skin font
// category (module titles, plug names, captions), transparent or on its
// background colour, left, centred or right; and CMyTextButton, a label
// that acts as a momentary or latching push button on a watched parameter.
//
// User-interface thread only.
#pragma once

#include "panel/paint_object.h"
#include "params/param_watcher.h"
#include "platform/cstring.h"

namespace panel {

// Label flags.
enum : uint32_t {
    kLabelTransparent = 0x1,
    kLabelDisabledMark = 0x2,
    kLabelCentred = 0x8,
    kLabelRight = 0x10,
    kLabelToggledMark = 0x20,
};

class CMyTextLabel : public CPaintObject, public ParamWatcher {
public:
    CMyTextLabel(const CString& text, RECT rect, bool transparent);
    ~CMyTextLabel() override;

    void SetTransparent(bool transparent);
    void SetCentred(bool centred);
    void SetRightAligned(bool right);
    void SetText(const CString& text);
    void SetTextColour(COLORREF colour);
    void SetBackgroundColour(COLORREF colour);
    void SetFontClass(const CString& fontClass) { fontClass_ = fontClass; }
    void ResetStyle();

    const CString& GetText() const { return text_; }
    COLORREF GetTextColour() const { return textColour_; }
    COLORREF GetBackgroundColour() const { return backgroundColour_; }
    const CString& GetFontClass() const { return fontClass_; }
    uint32_t GetLabelFlags() const { return labelFlags_; }

    // Title changes (10) set the text.
    void OnNotify(Notifier* subject, int id, void* arg) override;
    // A text colour still white takes the font category's colour.
    void Open() override;
    // The text's extent in the category's font; an empty text measures as
    // one blank.
    SIZE GetPreferredSize() override;
    void Paint(CDC* dc) override;
    // The watched parameter's display text.
    void OnValueChanged() override;

protected:
    void SetLabelFlag(uint32_t bit, bool on);
    uint32_t labelFlags_ = 0;

private:
    CString text_;
    COLORREF textColour_ = 0xFFFFFF;
    COLORREF backgroundColour_ = 0xFF0000;
    CString fontClass_ = "control_label";
};

class CMyTextButton : public CMyTextLabel {
public:
    CMyTextButton(const CString& text, RECT rect, COLORREF onColour, COLORREF offColour);

    void SetLatching(bool latching) { latching_ = latching; }
    bool AcceptsMouse() override { return true; }
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;
    void HandleKeyUp(UINT key, UINT repeat, UINT flags) override;
    void HandleLButtonDown(UINT flags, int x, int y) override;
    void HandleLButtonUp(UINT flags, int x, int y) override;
    // The colour follows the value: on above one half.
    void OnValueChanged() override;

private:
    void Press();
    void Release();

    COLORREF onColour_;
    COLORREF offColour_;
    bool latching_ = false;
};

// The text's extent in a skin font category (an empty text: one blank).
SIZE MeasureCategoryText(SkinInfo* skin, const CString& category, const CString& text);

}  // namespace panel
