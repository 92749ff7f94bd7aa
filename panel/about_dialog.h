// The patch's About box: dialog 164, "dlg_vst_about". A borderless-caption
// popup of 186 x 167 dialog units in "MS Sans Serif" 8 with a read-only,
// centred, multi-line box (1055) holding the About text, the default button
// "OK" (1) and the credit line.
//
// The dialog lives in a window tree of its own (PopupTree): on a screen it
// is a window of its own over the editor, never clipped by the editor's
// size; it takes its own focus and does not block the panel, which goes on
// answering the mouse and keys while the box is open. OK, Return, Escape
// and Space on the button close it.
//
// User-interface thread only.
#pragma once

#include "panel/popup_tree.h"
#include "platform/cstring.h"
#include "platform/presenter.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

#include <functional>
#include <memory>

namespace panel {

class dlg_vst_about : public Wnd {
public:
    static constexpr UINT IDD = 164;
    static constexpr UINT kTextId = 1055;
    static constexpr UINT kOkId = 1;
    static constexpr const char* kFontFace = "MS Sans Serif";
    static constexpr int kFontPoints = 8;
    static constexpr const char* kCredit = "VST Plugin Technology by Steinberg";

    // The template's rectangles in dialog units.
    static constexpr RECT kDialogUnits{0, 0, 186, 167};
    static constexpr RECT kTextUnits{7, 7, 7 + 172, 7 + 139};
    static constexpr RECT kOkUnits{160, 151, 160 + 23, 151 + 14};
    static constexpr RECT kCreditUnits{0, 159, 156, 159 + 8};

    // Dialog units in pixels of the dialog's font (MapDialogRect): a
    // horizontal unit is a quarter of the font's average character width,
    // a vertical unit an eighth of its height.
    static RECT MapDialogRect(const RECT& units);
    // The dialog's window at (0, 0): the template's client area with the
    // border around it.
    static RECT WindowRect();
    static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;

    explicit dlg_vst_about(CString text);
    ~dlg_vst_about() override;

    // Creates the dialog at the top left of `parent`'s client area with its
    // three controls and gives it the keyboard.
    bool CreateIn(Wnd& parent);
    const CString& GetText() const { return text_; }
    // Called once when the dialog ends (OK, Return, Escape).
    void SetOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }
    void EndDialog(int result);
    bool HasEnded() const { return ended_; }
    int GetResult() const { return result_; }

    void OnPaint(PaintContext& pc) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    bool OnCommand(UINT id) override;

private:
    class TextBox;
    class Button;
    class Static;

    CString text_;
    std::unique_ptr<TextBox> textBox_;
    std::unique_ptr<Button> ok_;
    std::unique_ptr<Static> credit_;
    std::function<void()> onEnd_;
    bool ended_ = false;
    int result_ = 0;
};

// The editor's dialog sink: each About opens one dialog (replacing one
// still open), centred over the owner window, on the screen when there is
// one. The sink closes the dialog's tree after the dispatch that ended it.
class AboutDialogSink : public DialogSink {
public:
    // owner: the editor's root window (not owned); screen: its presenter,
    // null when headless (not owned; Close before it goes).
    AboutDialogSink(Wnd& owner, native::Presenter* screen);
    ~AboutDialogSink() override;

    void ShowAbout(const CString& text) override;
    // The open dialog and its tree; null when none is open.
    dlg_vst_about* Dialog() const { return dialog_.get(); }
    PopupTree* Tree() const { return tree_.get(); }
    uint32_t PopupId() const { return tree_ ? tree_->PopupId() : 0; }

    void OnInput(const native::InputEvent& event);
    // From the editor's idle: ends a finished dialog, pumps an open one.
    void Pump();
    void Close();

private:
    Wnd& owner_;
    native::Presenter* screen_;
    std::unique_ptr<PopupTree> tree_;
    std::unique_ptr<dlg_vst_about> dialog_;
};

}  // namespace panel
