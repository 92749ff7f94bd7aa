/*
 * Runs one editor's window tree inside the host's window, or headless when no parent window is
 * set. Open builds the tree, its screen and the panel view. Idle pumps the screen, whose events
 * come back through OnInput into the tree's dispatch, and then pumps the tree, whose dirty
 * rectangles leave through Present. Handlers run inside that dispatch and may call Close, so Close
 * parks a tree that is still dispatching, and Idle, Open or the destructor frees it later.
 */
#include "panel/wavequill_view_vst.h"

#include "docmodel/container.h"

#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "platform/win/win_defs.h"
#include "platform/x11/x11_presenter.h"
#include "panel/popup_tree.h"
#include "panel/screen_menu.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Subtracts in 64 bits so that far-apart coordinates can't overflow. An empty or inverted range
// gives 1 (10 to 5 is -5, held to 1), and 0 to 5000 gives 4096.
int32_t SideOf(int32_t low, int32_t high) {
    const int64_t side = int64_t(high) - int64_t(low);
    return int32_t(std::clamp<int64_t>(side, 1, CWavequillViewVST::kMaxSide));
}

}  // namespace

CWavequillViewVST::CWavequillViewVST()
    : presenterFactory_([] { return std::unique_ptr<native::Presenter>(std::make_unique<X11Presenter>()); }) {}

// Close may park the panel and the tree instead of freeing them, so both are released here too,
// the panel ahead of the tree it was opened in.
CWavequillViewVST::~CWavequillViewVST() {
    Close();
    retiredPanel_.reset();
    retired_.reset();
}

// Returns whether the flag word changed: turning on 0x6 over 0x2 gives 0x6 and true, and the same
// call again gives false.
bool CWavequillViewVST::SetFlags(uint32_t bits, bool on) {
    const uint32_t before = flags_;
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
    return flags_ != before;
}

bool CWavequillViewVST::Open(CString* error) {
    if (open_) return true;
    // Freeing the parked tree now would pull it from under the handler that is still running in
    // it.
    if (retired_ && retired_->InDispatch()) {
        if (error) *error = "the editor's view is still closing";
        return false;
    }
    retiredPanel_.reset();
    retired_.reset();
    const int32_t width = SideOf(rect_.left, rect_.right), height = SideOf(rect_.top, rect_.bottom);
    // Held in a local until the screen has opened, so a refusal leaves no half-built tree in the
    // members.
    auto system = std::make_unique<WindowSystem>(width, height);
    std::unique_ptr<native::Presenter> screen;
    if (parent_ != nullptr) {
        screen = presenterFactory_ ? presenterFactory_() : nullptr;
        // Stands when the factory is empty or returns null; otherwise the presenter can replace it
        // with its own reason.
        std::string message = "no presenter for the editor's window";
        if (!screen || !screen->Open(reinterpret_cast<uintptr_t>(parent_), width, height, message)) {
            if (error) *error = message.c_str();
            // A failed open drops the content as Close does, so the caller has to set it again
            // before retrying.
            content_.reset();
            return false;
        }
    }
    system_ = std::move(system);
    screen_ = std::move(screen);
    // Only the size of the view's rectangle is used; its position is ignored.
    if (!Create("WavequillView", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, width, height},
                &system_->Desktop(), 0)) {
        if (error) *error = "the editor's view window was not created";
        if (screen_) screen_->Close();
        screen_.reset();
        system_.reset();
        content_.reset();
        return false;
    }
    system_->SetPresenter(this);
    // Gets a plain pointer to the screen, null when headless, so Close drops this sink before the
    // screen.
    about_ = std::make_unique<panel::AboutDialogSink>(*this, screen_.get());
    system_->SetDialogSink(about_.get());
    if (screen_) {
        // The callback tests the tree because Close can move it away while a menu is still being
        // tracked.
        menus_ = std::make_unique<panel::ScreenMenuSink>(*screen_, [this](const RECT& lost) {
            if (system_) system_->InvalidateSurfaceRect(lost);
        });
        system_->SetMenuSink(menus_.get());
    }
    EnableToolTips(true);
    open_ = true;
    ++openCount_;
    // A null module fails the cast as well, and the view then opens without a panel.
    if (auto* container = dynamic_cast<CContainer*>(module_)) {
        panelView_ = panel::CreatePanelView(this, container, panelOptions_);
        // The observer looks up the hook at each event, so a hook set after opening still takes
        // effect.
        if (panelView_)
            panelView_->SetInputObserver([this](const ViewInputRecord& r) {
                if (inputHook_) inputHook_(r);
            });
    }
    return true;
}

void CWavequillViewVST::Close() {
    if (!open_) return;
    // Cleared first, so a nested Close returns at once and Idle and OnInput stop feeding the tree.
    open_ = false;
    // The parent has to be set again before the next Open, which would otherwise run headless.
    parent_ = nullptr;
    content_.reset();
    // The About box is a tree of its own: it may end inside this one's dispatch.
    if (system_->GetDialogSink() == about_.get()) system_->SetDialogSink(nullptr);
    about_.reset();
    if (system_->GetMenuSink() == menus_.get()) system_->SetMenuSink(nullptr);
    if (panelView_) {
        panelView_->Close();
        // A handler of the panel's window may be the one closing the view.
        if (system_->InDispatch())
            retiredPanel_ = std::move(panelView_);
        else
            panelView_.reset();
    }
    DestroyWindow();
    if (screen_) screen_->Close();
    // A menu tracked from a handler of this tree is still on the stack.
    if (!system_->InDispatch()) menus_.reset();
    screen_.reset();
    // A parked tree outlives this call and must not present through the view any more.
    system_->SetPresenter(nullptr);
    // A tree cannot end inside its own dispatch (a handler of it asked for
    // the close): it goes at the next call from outside.
    if (system_->InDispatch())
        retired_ = std::move(system_);
    else
        system_.reset();
}

void CWavequillViewVST::Idle() {
    // Runs for a closed view too, so a parked tree doesn't have to wait for the next Open.
    if (retired_ && !retired_->InDispatch()) {
        retiredPanel_.reset();
        retired_.reset();
    }
    if (!open_) return;
    if (screen_) screen_->Pump(*this);
    // Input delivered by the screen's pump may have closed the view.
    if (!open_ || !system_) return;
    system_->Pump();
    if (about_) about_->Pump();
}

void CWavequillViewVST::OnInput(const native::InputEvent& event) {
    if (!open_ || !system_) return;
    // A non-zero target names a popup: the event goes to the About box if the ids match and is
    // dropped otherwise.
    if (event.target != 0) {
        if (about_ && event.target == about_->PopupId()) about_->OnInput(event);
        return;
    }
    if (event.type == native::InputEvent::Type::Repaint) {
        // Only marks the area; the pixels go out when the tree is next pumped.
        system_->InvalidateSurfaceRect(event.rect);
        return;
    }
    InputEvent e;
    if (panel::TranslateInput(event, e)) system_->Dispatch(e);
}

void CWavequillViewVST::Present(const SurfaceView& surface, const std::vector<RECT>& rects) {
    if (screen_ && !rects.empty()) screen_->Present(surface, rects.data(), rects.size());
}

void CWavequillViewVST::OnPaint(PaintContext& pc) {
    CDC dc;
    dc.SelectSurface(pc.surface);
    // Set before the origin moves, so the clip is in surface coordinates, while the fill below is
    // relative to the view.
    dc.IntersectClipRect(&pc.clip);
    dc.SetViewportOrg(pc.origin);
    dc.FillSolidRect(&pc.rcPaint, ColorrefFromPixel(kPanelBackground));
}

// Key messages carry no point, mouse messages no key, and characters travel in the key field.
void CWavequillViewVST::Record(ViewInputRecord::Kind kind, POINT point, UINT key, UINT flags) {
    if (inputHook_) inputHook_(ViewInputRecord{kind, point, key, flags});
}

void CWavequillViewVST::OnLButtonDown(UINT flags, POINT point) { Record(ViewInputRecord::Kind::LButtonDown, point, 0, flags); }
void CWavequillViewVST::OnLButtonUp(UINT flags, POINT point) { Record(ViewInputRecord::Kind::LButtonUp, point, 0, flags); }
void CWavequillViewVST::OnRButtonDown(UINT flags, POINT point) { Record(ViewInputRecord::Kind::RButtonDown, point, 0, flags); }

void CWavequillViewVST::OnRButtonUp(UINT flags, POINT point) {
    Record(ViewInputRecord::Kind::RButtonUp, point, 0, flags);
    Wnd::OnRButtonUp(flags, point);
}

void CWavequillViewVST::OnMouseMove(UINT flags, POINT point) { Record(ViewInputRecord::Kind::MouseMove, point, 0, flags); }

// Keys reach the panel's focus element (a knob clicked on the panel) or,
// without one, the panel view; characters only a focus element other than
// the panel view. The panel view's window has the keyboard itself only
// once one of its own window controls gave it back.
void CWavequillViewVST::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // Recorded before routing, so the hook sees the key even if its handler closes the view.
    Record(ViewInputRecord::Kind::KeyDown, POINT{}, vk, flags);
    if (panelView_) panelView_->RouteKeyDown(vk, repeat, flags);
    Wnd::OnKeyDown(vk, repeat, flags);
}

void CWavequillViewVST::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
    Record(ViewInputRecord::Kind::KeyUp, POINT{}, vk, flags);
    if (panelView_) panelView_->RouteKeyUp(vk, repeat, flags);
    Wnd::OnKeyUp(vk, repeat, flags);
}

void CWavequillViewVST::OnChar(UINT ch, UINT repeat, UINT flags) {
    Record(ViewInputRecord::Kind::Char, POINT{}, ch, flags);
    if (panelView_) {
        panel::VisualInputState* s = panelView_->GetInputState();
        // Calls the element directly instead of routing through the panel view as the key handlers
        // do.
        if (s && s->Focus() && s->Focus() != panelView_.get()) s->Focus()->OnVisualChar(ch, repeat, flags);
    }
    Wnd::OnChar(ch, repeat, flags);
}

void CWavequillViewVST::OnSetFocus(Wnd* oldWnd) {
    Record(ViewInputRecord::Kind::SetFocus, POINT{});
    Wnd::OnSetFocus(oldWnd);
}

void CWavequillViewVST::OnKillFocus(Wnd* newWnd) {
    Record(ViewInputRecord::Kind::KillFocus, POINT{});
    Wnd::OnKillFocus(newWnd);
}
