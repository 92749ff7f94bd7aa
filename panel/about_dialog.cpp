/*
 * Draws the About box and its three controls, and manages the separate window tree that holds
 * them. The sink builds tree and dialog, shows the tree if a screen is open, then feeds it input
 * and pumps it. Controls send their command or unhandled key to the dialog, which ends in
 * EndDialog. That destroys the window but frees no object: a later Pump, outside any dispatch,
 * lets the sink close both. One font, made on first use, serves painting and the conversion of
 * dialog units.
 */
#include "panel/about_dialog.h"

#include "panel/sys_colors.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_font.h"
#include "platform/gfx/rect.h"
#include "platform/win/win_defs.h"

#include <algorithm>
#include <utility>

namespace panel {

namespace {

constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kDarkShadow = RGB(64, 64, 64);

// The dialog's font: 8 points at 96 pixels per inch.
const CFont& DialogFont() {
    // Destroyed with the library, so that a host that unloads the plug-in
    // and loads it again keeps no font of the old copy.
    static CFont font;
    // The initialiser runs once, on the first call, so the font exists before any reference to it
    // is returned.
    static const bool made = [] {
        LOGFONT lf;
        // A negative height asks for character height without internal leading. Adding 36, half of
        // 72, rounds to the nearest pixel: (8 * 96 + 36) / 72 = 11, so the height is -11.
        lf.lfHeight = -((dlg_vst_about::kFontPoints * 96 + 36) / 72);
        lf.lfWeight = FW_NORMAL;
        lf.SetFaceName(dlg_vst_about::kFontFace);
        font.CreateFontIndirect(&lf);
        return true;
    }();
    (void)made;
    return font;
}

// A context over the paint call's area with the dialog's font selected.
struct PaintDc {
    explicit PaintDc(PaintContext& pc) {
        dc.SelectSurface(pc.surface);
        // The clip is set while the origin is still unmoved, because clip rectangles are in
        // logical coordinates; after SetViewportOrg the same rectangle would land shifted by the
        // origin.
        dc.IntersectClipRect(&pc.clip);
        dc.SetViewportOrg(pc.origin);
        dc.SelectObject(const_cast<CFont*>(&DialogFont()));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kText);
    }
    CDC dc;
};

RECT Deflated(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

// The read-only, centred, multi-line box with its sunken client edge; a
// read-only box shows the dialog's face colour behind its text.
class dlg_vst_about::TextBox : public Wnd {
public:
    explicit TextBox(const CString& text) : text_(text) {}
    void OnPaint(PaintContext& pc) override {
        PaintDc p(pc);
        RECT r;
        GetClientRect(&r);
        p.dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        p.dc.Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        p.dc.Draw3dRect(Deflated(r, 1), kDarkShadow, GetSysColor(COLOR_BTNFACE));
        // Two pixels of edge and one of space. DT_NOPREFIX below keeps an ampersand in the text
        // from becoming an underline.
        RECT text = Deflated(r, 3);
        p.dc.DrawText(text_, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }

private:
    CString text_;
};

// The default push button: pressed while the left button is held over it,
// a command to the dialog when it is released there.
class dlg_vst_about::Button : public Wnd {
public:
    void OnPaint(PaintContext& pc) override {
        PaintDc p(pc);
        RECT r;
        GetClientRect(&r);
        p.dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        // The default button's black frame, then the raised (or pressed) edge.
        p.dc.Draw3dRect(r, kText, kText);
        const RECT in = Deflated(r, 1);
        if (pressed_) {
            p.dc.Draw3dRect(in, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
        } else {
            p.dc.Draw3dRect(in, GetSysColor(COLOR_BTNHIGHLIGHT), kDarkShadow);
            p.dc.Draw3dRect(Deflated(in, 1), GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
        }
        RECT text = r;
        if (pressed_) OffsetRect(&text, 1, 1);
        p.dc.DrawText("OK", &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    void OnLButtonDown(UINT, POINT) override {
        SetCapture();
        SetPressed(true);
    }
    void OnMouseMove(UINT, POINT point) override {
        // Capture means the press began on this button. Dragging off raises it and dragging back
        // presses it again, without a command yet.
        if (GetCapture() == this) SetPressed(Inside(point));
    }
    void OnLButtonUp(UINT, POINT point) override {
        // Capture has to be read before it is released. The command goes out last, when the
        // button's own state is settled, because it leads to the destruction of the dialog's
        // window.
        const bool was = GetCapture() == this;
        ReleaseCapture();
        SetPressed(false);
        if (was && Inside(point) && GetParent()) GetParent()->OnCommand(GetDlgCtrlID());
    }
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
        // Space acts on key down. The button holds the focus, so it must pass the other keys on,
        // or Return and Escape would never reach the dialog.
        if (vk == VK_SPACE && GetParent()) {
            GetParent()->OnCommand(GetDlgCtrlID());
            return;
        }
        if (GetParent()) GetParent()->OnKeyDown(vk, repeat, flags);
    }

private:
    bool Inside(POINT p) const {
        RECT r;
        GetClientRect(&r);
        return PtInRect(&r, p);
    }
    void SetPressed(bool on) {
        // Mouse moves during a press call this repeatedly; only a real change repaints.
        if (on == pressed_) return;
        pressed_ = on;
        Invalidate();
    }
    bool pressed_ = false;
};

class dlg_vst_about::Static : public Wnd {
public:
    void OnPaint(PaintContext& pc) override {
        PaintDc p(pc);
        RECT r;
        GetClientRect(&r);
        p.dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        p.dc.DrawText(kCredit, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    }
};

RECT dlg_vst_about::MapDialogRect(const RECT& units) {
    static const SIZE base = [] {
        CDC dc;
        dc.SelectObject(const_cast<CFont*>(&DialogFont()));
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        const SIZE all = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The 52 letters divided by 26 give the width of two average letters; adding 1 and halving
        // rounds that to one. A width of 312 gives 12, then 13 / 2 = 6. The minimum of 1 keeps an
        // empty measurement from collapsing the layout.
        return SIZE{std::max<int32_t>(1, (all.cx / 26 + 1) / 2), std::max<int32_t>(1, tm.tmHeight)};
    }();
    // The product is 64 bits wide and the division drops the fraction. With a base of 6 x 13, the
    // dialog's 186 x 167 units become 279 x 271 pixels.
    auto x = [&](int32_t u) { return int32_t((int64_t(u) * base.cx) / 4); };
    auto y = [&](int32_t u) { return int32_t((int64_t(u) * base.cy) / 8); };
    return RECT{x(units.left), y(units.top), x(units.right), y(units.bottom)};
}

dlg_vst_about::dlg_vst_about(CString text) : text_(std::move(text)) {}

dlg_vst_about::~dlg_vst_about() {
    // The controls end before the dialog's window does.
    credit_.reset();
    ok_.reset();
    textBox_.reset();
}

RECT dlg_vst_about::WindowRect() {
    // The template gives the client area; the border lies around it.
    RECT r = MapDialogRect(kDialogUnits);
    // The border grows the rectangle outwards, which makes left and top negative; the offset then
    // moves the corner back to (0, 0). A one-pixel border turns 279 x 271 into 281 x 273.
    AdjustWindowRectEx(&r, kStyle, false, 0);
    OffsetRect(&r, -r.left, -r.top);
    return r;
}

bool dlg_vst_about::CreateIn(Wnd& parent) {
    const RECT r = WindowRect();
    if (!Create("dlg_vst_about", "", kStyle, r, &parent, IDD)) return false;
    textBox_ = std::make_unique<TextBox>(text_);
    ok_ = std::make_unique<Button>();
    credit_ = std::make_unique<Static>();
    // Creation stops at the first control that fails. The window is then destroyed, while the
    // control objects stay until the dialog's destructor.
    const bool made = textBox_->Create("EDIT", text_.GetString(), WS_CHILD | WS_VISIBLE, MapDialogRect(kTextUnits),
                                       this, kTextId) &&
                      ok_->Create("BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, MapDialogRect(kOkUnits), this,
                                  kOkId) &&
                      credit_->Create("STATIC", kCredit, WS_CHILD | WS_VISIBLE, MapDialogRect(kCreditUnits), this,
                                      UINT(-1));
    if (!made) {
        DestroyWindow();
        return false;
    }
    ok_->SetFocus();
    return true;
}

void dlg_vst_about::EndDialog(int result) {
    // The flag is set before the window goes, so a second call, even one made during the
    // destruction, changes neither the result nor calls the callback again.
    if (ended_) return;
    ended_ = true;
    result_ = result;
    DestroyWindow();
    if (onEnd_) onEnd_();
}

void dlg_vst_about::OnPaint(PaintContext& pc) {
    PaintDc p(pc);
    p.dc.FillSolidRect(&pc.rcPaint, GetSysColor(COLOR_BTNFACE));
}

void dlg_vst_about::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (vk == VK_RETURN) {
        EndDialog(IDOK);
        return;
    }
    if (vk == VK_ESCAPE) {
        EndDialog(IDCANCEL);
        return;
    }
    Wnd::OnKeyDown(vk, repeat, flags);
}

bool dlg_vst_about::OnCommand(UINT id) {
    if (id == kOkId) {
        EndDialog(IDOK);
        return true;
    }
    return Wnd::OnCommand(id);
}

// ---------------------------------------------------------------- the sink

AboutDialogSink::AboutDialogSink(Wnd& owner, native::Presenter* screen) : owner_(owner), screen_(screen) {}

AboutDialogSink::~AboutDialogSink() { Close(); }

void AboutDialogSink::ShowAbout(const CString& text) {
    // A request from inside the tree's own dispatch is dropped: Close would refuse to act, and
    // replacing the members would free windows that are still on the call stack.
    if (tree_ && tree_->System().InDispatch()) return;
    Close();
    const RECT size = dlg_vst_about::WindowRect();
    auto tree = std::make_unique<PopupTree>(size.right - size.left, size.bottom - size.top);
    auto dialog = std::make_unique<dlg_vst_about>(text);
    // On failure the locals free the new dialog and then its tree. The previous box is already
    // closed, so none is open afterwards.
    if (!dialog->CreateIn(tree->System().Desktop())) return;
    if (screen_ && screen_->IsOpen()) {
        // Centred over the owner's window, on the screen.
        RECT r;
        owner_.GetWindowRect(&r);
        // Negative if the owner is smaller than the box: widths of 200 and 281 give an offset of
        // -40. The lower bound of 0 below keeps the screen position from going negative.
        int32_t x = r.left + ((r.right - r.left) - (size.right - size.left)) / 2;
        int32_t y = r.top + ((r.bottom - r.top) - (size.bottom - size.top)) / 2;
        if (screen_->ClientToScreen(x, y)) tree->Show(*screen_, std::max(0, x), std::max(0, y));
    }
    tree_ = std::move(tree);
    dialog_ = std::move(dialog);
    tree_->Pump();
}

void AboutDialogSink::OnInput(const native::InputEvent& event) {
    // Between the end of the dialog and the Pump that frees it, input is discarded.
    if (tree_ && dialog_ && !dialog_->HasEnded()) tree_->OnInput(event);
}

void AboutDialogSink::Pump() {
    if (!tree_) return;
    if (dialog_ && dialog_->HasEnded() && !tree_->System().InDispatch()) {
        Close();
        return;
    }
    tree_->Pump();
}

void AboutDialogSink::Close() {
    if (!tree_) return;
    if (tree_->System().InDispatch()) return;  // Pump ends it after that dispatch
    tree_->Hide();
    // The dialog goes before the tree, since its windows live in the tree's window system.
    if (dialog_) dialog_->DestroyWindow();
    dialog_.reset();
    tree_.reset();
}

}  // namespace panel
