/*
 * Runs a separate window tree whose pixels go to a popup on the screen. Events enter through
 * OnInput, are translated to the tree's form and dispatched. Pump lets the system work, and the
 * system hands its dirty rectangles to Present, which forwards them to popup_. Without a popup the
 * tree still takes input and Present drops the pixels.
 */
#include "panel/popup_tree.h"

#include "platform/win/win_defs.h"

namespace panel {

namespace {

// The screen's modifier bits as the window tree's MK_ flags.
UINT MouseKeysFrom(uint32_t modifiers) {
    UINT flags = 0;
    if (modifiers & native::kModLeftButton) flags |= MK_LBUTTON;
    if (modifiers & native::kModRightButton) flags |= MK_RBUTTON;
    if (modifiers & native::kModMiddleButton) flags |= MK_MBUTTON;
    if (modifiers & native::kModShift) flags |= MK_SHIFT;
    if (modifiers & native::kModControl) flags |= MK_CONTROL;
    return flags;
}

bool ButtonFrom(native::MouseButton in, MouseButton& out) {
    switch (in) {
        case native::MouseButton::Left: out = MouseButton::Left; return true;
        case native::MouseButton::Right: out = MouseButton::Right; return true;
        case native::MouseButton::Middle: out = MouseButton::Middle; return true;
        // Any other button leaves out untouched, and TranslateInput then refuses the event.
        default: return false;
    }
}

}  // namespace

bool TranslateInput(const native::InputEvent& event, InputEvent& e) {
    // Reset first, so a reused event carries nothing over. When the result is false, e holds just
    // the point.
    e = InputEvent{};
    e.point = POINT{event.x, event.y};
    using Type = native::InputEvent::Type;
    switch (event.type) {
        case Type::MouseDown:
        case Type::MouseUp:
            if (!ButtonFrom(event.button, e.button)) return false;
            e.kind = event.type == Type::MouseDown ? InputKind::MouseDown : InputKind::MouseUp;
            e.modifiers = MouseKeysFrom(event.modifiers);
            return true;
        case Type::MouseMove:
            e.kind = InputKind::MouseMove;
            e.modifiers = MouseKeysFrom(event.modifiers);
            return true;
        case Type::Wheel:
            e.kind = InputKind::Wheel;
            e.wheelDelta = event.wheelDelta;
            e.modifiers = MouseKeysFrom(event.modifiers);
            return true;
        case Type::KeyDown:
        case Type::KeyUp:
            e.kind = event.type == Type::KeyDown ? InputKind::KeyDown : InputKind::KeyUp;
            e.key = event.virtualKey;
            if (event.repeat) e.flags |= KF_REPEAT;
            // MouseKeysFrom has no bit for Alt, so key events carry it in flags: a key released
            // with Alt held gets KF_ALTDOWN and KF_UP.
            if (event.modifiers & native::kModAlt) e.flags |= KF_ALTDOWN;
            if (event.type == Type::KeyUp) e.flags |= KF_UP;
            e.modifiers = MouseKeysFrom(event.modifiers);
            return true;
        case Type::Char:
            e.kind = InputKind::Char;
            e.ch = event.character;
            e.modifiers = MouseKeysFrom(event.modifiers);
            return true;
        case Type::FocusGained:
            e.kind = InputKind::FocusIn;
            return true;
        case Type::FocusLost:
            e.kind = InputKind::FocusOut;
            return true;
        case Type::Repaint:
        case Type::MouseLeave:
        default:
            return false;
    }
}

PopupTree::PopupTree(int32_t width, int32_t height) : system_(std::make_unique<WindowSystem>(width, height)) {
    system_->SetPresenter(this);
}

PopupTree::~PopupTree() {
    Hide();
    // The system is unhooked before it is destroyed, so its teardown can't call Present on this
    // object.
    system_->SetPresenter(nullptr);
    system_.reset();
}

bool PopupTree::Show(native::Presenter& screen, int32_t screenX, int32_t screenY) {
    Hide();
    popup_ = screen.CreatePopup(screenX, screenY, system_->Width(), system_->Height(), false);
    if (!popup_) return false;
    // A new popup has none of the tree's pixels, even if the tree was drawn before, so the whole
    // surface is marked dirty for a later Pump.
    system_->InvalidateSurfaceRect(RECT{0, 0, system_->Width(), system_->Height()});
    return true;
}

void PopupTree::Hide() {
    if (popup_) popup_->Close();
    popup_.reset();
}

void PopupTree::OnInput(const native::InputEvent& event) {
    // Handled ahead of the translation, because TranslateInput returns false for Repaint and the
    // lost area would stay blank.
    if (event.type == native::InputEvent::Type::Repaint) {
        system_->InvalidateSurfaceRect(event.rect);
        return;
    }
    InputEvent e;
    if (TranslateInput(event, e)) system_->Dispatch(e);
}

void PopupTree::Pump() { system_->Pump(); }

void PopupTree::Present(const SurfaceView& surface, const std::vector<RECT>& rects) {
    // A popup can be closed while popup_ still points to it, so a non-null pointer alone is not
    // enough.
    if (popup_ && popup_->IsOpen() && !rects.empty()) popup_->Present(surface, rects.data(), rects.size());
}

}  // namespace panel
