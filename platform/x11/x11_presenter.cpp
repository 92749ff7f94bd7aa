/*
 * Shows an editor's pixels in a child of the host's window and turns X events into InputEvents for
 * a sink. Open connects, picks a visual whose pixels match the surface layout and creates the
 * window; Present sends dirty rectangles, Pump drains the event queue, and Close undoes everything
 * and permits another Open. Popups are separate top-level windows on the same connection. The
 * presenter and its popups share one State, whose null display means closed, so a popup that
 * outlives the presenter finds nothing left to do.
 */
#include "platform/x11/x11_presenter.h"

#include "platform/text_encoding.h"
#include "platform/x11/x11_errors.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <vector>

using namespace native;

namespace {

constexpr uint32_t kRedMask = 0xFF0000, kGreenMask = 0x00FF00, kBlueMask = 0x0000FF;
constexpr int32_t kMaxWindowSide = 16384;
constexpr int32_t kWheelDelta = 120;

// Surface pixels are sent without conversion, so the visual must have exactly these channel masks.
bool IsOurVisual(const Visual* v) {
    return v && v->c_class == TrueColor && v->red_mask == kRedMask && v->green_mask == kGreenMask &&
           v->blue_mask == kBlueMask;
}

// The server keeps depth-24 pixels in 32-bit units: the surface's layout.
bool HasDepth24In32Bits(Display* display) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == 24 && formats[i].bits_per_pixel == 32) found = true;
    if (formats) XFree(formats);
    return found;
}

// Intersects a rectangle with the surface area and yields an empty one, not a negative one, when
// they don't meet. At width 100, left 120 and right 130 become 120 and 100, and right is then
// raised to 120.
RECT Clamp(const RECT& r, int32_t width, int32_t height) {
    RECT c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

// Sends the dirty rectangles of a surface to a depth-24 window; a
// bottom-up surface goes through scratch rows.
void PutSurface(Display* display, Window window, GC gc, int32_t windowWidth, int32_t windowHeight,
                const SurfaceView& surface, const RECT* dirty, size_t count, std::vector<uint32_t>& scratch) {
    // The stride counts pixels, not bytes. One below the width, negative ones included, can't
    // describe the rows to Xlib.
    if (!display || !window || surface.Empty() || surface.stride < surface.width || !dirty) return;
    // Surface and window can differ in size around a resize, so just the part they share is sent.
    const int32_t width = std::min(surface.width, windowWidth), height = std::min(surface.height, windowHeight);
    for (size_t i = 0; i < count; ++i) {
        const RECT r = Clamp(dirty[i], width, height);
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0) continue;
        // The image header lives on the stack and borrows its pixels, so it must not go to
        // XDestroyImage, which would free both.
        XImage image{};
        image.format = ZPixmap;
        image.byte_order = LSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = LSBFirst;
        image.bitmap_pad = 32;
        image.depth = 24;
        image.bits_per_pixel = 32;
        image.red_mask = kRedMask;
        image.green_mask = kGreenMask;
        image.blue_mask = kBlueMask;
        int srcX = r.left, srcY = r.top;
        // A top-down surface is described whole and XPutImage picks out the rectangle by its
        // source offset, so no pixels are copied here.
        if (!surface.bottom_up) {
            image.width = surface.width;
            image.height = surface.height;
            image.bytes_per_line = surface.stride * 4;
            image.data = reinterpret_cast<char*>(surface.bits);
        } else {
            // Scratch holds just the dirty rectangle, packed without gaps, so the source offset
            // becomes 0, 0. A rectangle from 10, 20 to 40, 30 takes 30 x 10 = 300 pixels. Row()
            // resolves the vertical order.
            scratch.resize(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                std::copy_n(surface.Row(r.top + y) + r.left, w, scratch.data() + size_t(y) * size_t(w));
            image.width = w;
            image.height = h;
            image.bytes_per_line = w * 4;
            image.data = reinterpret_cast<char*>(scratch.data());
            srcX = srcY = 0;
        }
        // Fills in the image's function table and checks the layout fields; XPutImage relies on
        // both.
        if (!XInitImage(&image)) return;
        XPutImage(display, window, gc, &image, srcX, srcY, r.left, r.top, unsigned(w), unsigned(h));
    }
    // XPutImage may leave its data in Xlib's output buffer; one flush sends all the rectangles.
    XFlush(display);
}

// X gives the state as it was just before the event, so a button's own press is not in it yet.
// Pump corrects this for button events.
uint32_t ModifiersFromState(unsigned state) {
    uint32_t m = 0;
    if (state & ShiftMask) m |= kModShift;
    if (state & ControlMask) m |= kModControl;
    if (state & Mod1Mask) m |= kModAlt;
    if (state & Button1Mask) m |= kModLeftButton;
    if (state & Button2Mask) m |= kModMiddleButton;
    if (state & Button3Mask) m |= kModRightButton;
    return m;
}

MouseButton ButtonFromX(unsigned button) {
    switch (button) {
        case Button1: return MouseButton::Left;
        case Button2: return MouseButton::Middle;
        case Button3: return MouseButton::Right;
        default: return MouseButton::NoButton;
    }
}

// Anything but left and right counts as the middle button, so NoButton has to be filtered out
// before the call, as Pump does.
uint32_t ButtonModifier(MouseButton b) {
    return b == MouseButton::Left ? kModLeftButton : b == MouseButton::Right ? kModRightButton : kModMiddleButton;
}

// The range covers the keypad's digits, operators and navigation symbols, but not XK_KP_Equal,
// which lies above XK_KP_9.
bool IsKeypad(KeySym sym) { return sym >= XK_KP_Space && sym <= XK_KP_9; }

// The character a key press types, as one Windows-1252 byte; false when it
// types none or one the code page lacks.
bool CharacterOf(KeySym sym, const char* text, int length, uint8_t& out) {
    if (length == 1) {
        const auto b = static_cast<unsigned char>(text[0]);
        // Xlib's text is Latin-1: its C1 range is not Windows-1252's, and
        // Delete types nothing on Windows.
        if (b == 0x7F || (b >= 0x80 && b < 0xA0)) return false;
        out = b;
        return true;
    }
    uint32_t unicode = 0;
    // Keysyms beyond Latin-1 can carry their code point above 0x01000000, so 0x01002122 is U+2122.
    // The euro sign also has an older keysym outside that range. The upper bound keeps the value
    // within one UTF-16 unit.
    if (sym == XK_EuroSign) unicode = 0x20AC;
    else if (sym >= 0x01000100 && sym <= 0x0100FFFF) unicode = uint32_t(sym - 0x01000000);
    if (!unicode) return false;
    const unsigned char b = Utf16ToCp1252(char16_t(unicode));
    // Converting back exposes a character the code page lacks: the byte it was given stands for
    // something else.
    if (Cp1252ToUtf16(b) != char16_t(unicode)) return false;
    out = b;
    return true;
}

}  // namespace

// Letters of either case give the capital's code, so XK_a and XK_A are both 0x41. Digits and
// function keys are offsets in consecutive ranges: F5 is 0x70 + 4 = 0x74 and keypad 5 is 0x65.
// Other keys come from the table, and 0 means there is no mapping.
uint32_t VirtualKeyFromKeysym(uint32_t keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return keysym - XK_a + 'A';
    if (keysym >= XK_A && keysym <= XK_Z) return keysym - XK_A + 'A';
    if (keysym >= XK_0 && keysym <= XK_9) return keysym - XK_0 + '0';
    if (keysym >= XK_F1 && keysym <= XK_F24) return keysym - XK_F1 + 0x70;
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return keysym - XK_KP_0 + 0x60;
    struct Pair {
        uint32_t sym, vk;
    };
    // Left and right Shift, Control and Alt share one code each, as do the keypad's navigation
    // keys and their main counterparts.
    static constexpr Pair kKeys[] = {
        {XK_BackSpace, 0x08}, {XK_Tab, 0x09},        {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
        {XK_KP_Enter, 0x0D},  {XK_Shift_L, 0x10},    {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
        {XK_Control_R, 0x11}, {XK_Alt_L, 0x12},      {XK_Alt_R, 0x12},        {XK_Meta_L, 0x12},
        {XK_Meta_R, 0x12},    {XK_ISO_Level3_Shift, 0x12}, {XK_Pause, 0x13},  {XK_Caps_Lock, 0x14},
        {XK_Escape, 0x1B},    {XK_space, 0x20},      {XK_KP_Space, 0x20},     {XK_Prior, 0x21},
        {XK_KP_Prior, 0x21},  {XK_Next, 0x22},       {XK_KP_Next, 0x22},      {XK_End, 0x23},
        {XK_KP_End, 0x23},    {XK_Home, 0x24},       {XK_KP_Home, 0x24},      {XK_Left, 0x25},
        {XK_KP_Left, 0x25},   {XK_Up, 0x26},         {XK_KP_Up, 0x26},        {XK_Right, 0x27},
        {XK_KP_Right, 0x27},  {XK_Down, 0x28},       {XK_KP_Down, 0x28},      {XK_Print, 0x2C},
        {XK_Insert, 0x2D},    {XK_KP_Insert, 0x2D},  {XK_Delete, 0x2E},       {XK_KP_Delete, 0x2E},
        {XK_Super_L, 0x5B},   {XK_Super_R, 0x5C},    {XK_Menu, 0x5D},         {XK_KP_Begin, 0x0C},
        {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B},   {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D},
        {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F}, {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
        {XK_semicolon, 0xBA}, {XK_equal, 0xBB},      {XK_KP_Equal, 0xBB},     {XK_comma, 0xBC},
        {XK_minus, 0xBD},     {XK_period, 0xBE},     {XK_slash, 0xBF},        {XK_grave, 0xC0},
        {XK_bracketleft, 0xDB}, {XK_backslash, 0xDC}, {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
        {XK_less, 0xE2},
    };
    for (const Pair& p : kKeys)
        if (p.sym == keysym) return p.vk;
    return 0;
}

// One popup window, owned jointly by State's list and the X11Popup handle, so that closing from
// either side is seen by the other. A zero window marks it closed.
struct PopupRecord {
    uint32_t id = 0;
    Window window = 0;
    int32_t width = 0, height = 0;
    bool grab = false;
};

// Held through shared pointers by the presenter and each popup handle, so it lives until the last
// of them is gone.
struct X11Presenter::State {
    Display* display = nullptr;
    Window window = 0;
    bool windowGone = false;  // the host destroyed it with its parent
    Visual* visual = nullptr;
    Colormap colormap = 0;
    bool ownColormap = false;
    GC gc = nullptr;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> scratch;
    std::bitset<256> keysDown;  // by keycode: a second press is a repeat
    std::vector<std::shared_ptr<PopupRecord>> popups;
    // Starts at 1 because target 0 in an event means the editor's own window. Close does not reset
    // it, so ids are not reused straight after a reopen.
    uint32_t nextPopupId = 1;

    void ClosePopup(PopupRecord& p) {
        if (display && p.window) {
            if (p.grab) XUngrabPointer(display, CurrentTime);
            // A dialog that had the keyboard gives it back to the editor.
            Window focus = 0;
            int revert = 0;
            // Asked before the window is destroyed, since afterwards the focus would already have
            // moved away from it.
            XGetInputFocus(display, &focus, &revert);
            if (focus == p.window && window && !windowGone) XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XDestroyWindow(display, p.window);
            XFlush(display);
        }
        // Cleared before the record leaves the list, so a handle that still holds it sees it
        // closed. The erase can drop the last reference to p, so p must not be used after it.
        p.window = 0;
        popups.erase(std::remove_if(popups.begin(), popups.end(),
                                    [&](const std::shared_ptr<PopupRecord>& r) { return r.get() == &p; }),
                     popups.end());
    }
};

namespace {

class X11Popup final : public Presenter::Popup {
public:
    X11Popup(std::shared_ptr<X11Presenter::State> state, std::shared_ptr<PopupRecord> record)
        : state_(std::move(state)), record_(std::move(record)) {}
    ~X11Popup() override { Close(); }
    uint32_t Id() const override { return record_->id; }
    bool IsOpen() const override { return record_->window != 0 && state_->display != nullptr; }
    void Move(int32_t screenX, int32_t screenY, int32_t width, int32_t height) override {
        // A closed popup ignores the call, and so does one given a bad size. The recorded size
        // matters because Present clips to it.
        if (!IsOpen() || width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) return;
        XMoveResizeWindow(state_->display, record_->window, screenX, screenY, unsigned(width), unsigned(height));
        record_->width = width;
        record_->height = height;
        XFlush(state_->display);
    }
    void Present(const SurfaceView& surface, const RECT* dirty, size_t count) override {
        if (!IsOpen()) return;
        // The editor's GC and scratch buffer are reused here, so popups add no drawing resources
        // of their own.
        PutSurface(state_->display, record_->window, state_->gc, record_->width, record_->height, surface, dirty,
                   count, state_->scratch);
    }
    void Close() override {
        // Does nothing the second time, or when the presenter has already closed all its popups.
        if (record_->window) state_->ClosePopup(*record_);
    }

private:
    std::shared_ptr<X11Presenter::State> state_;
    std::shared_ptr<PopupRecord> record_;
};

}  // namespace

X11Presenter::X11Presenter(std::string displayName)
    : displayName_(std::move(displayName)), state_(std::make_shared<State>()) {}

X11Presenter::~X11Presenter() { Close(); }

bool X11Presenter::IsOpen() const { return state_->display != nullptr; }

uintptr_t X11Presenter::WindowId() const { return state_->display ? uintptr_t(state_->window) : 0; }

uint32_t X11Presenter::ErrorCount() const { return state_->display ? X11ErrorCount(state_->display) : 0; }

// Closes any earlier editor first, so even a call with bad arguments leaves the presenter closed.
// On failure it returns false with a message and everything made so far released.
bool X11Presenter::Open(uintptr_t parent, int32_t width, int32_t height, std::string& error) {
    Close();
    if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
        error = "bad editor size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (parent == 0) {
        error = "no parent window";
        return false;
    }
    Display* display = XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
    if (!display) {
        error = "cannot open the X display '" + (displayName_.empty() ? std::string("$DISPLAY") : displayName_) + "'";
        return false;
    }
    // Must precede the first use of the host's window id: a stale id raises an X error, which
    // would otherwise go to the process's previous handler.
    WatchX11Errors(display);
    State& s = *state_;
    s.display = display;
    // Close copes with a half-filled State, so every failure after connecting can leave through
    // here.
    auto fail = [&](const std::string& message) {
        error = message;
        Close();
        return false;
    };

    XWindowAttributes parentAttributes{};
    if (!XGetWindowAttributes(display, Window(parent), &parentAttributes)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(parent));
        return fail(std::string("the host's window ") + id + " does not exist");
    }
    if (!HasDepth24In32Bits(display)) return fail("the X server has no 32-bit pixels of depth 24");
    // The parent's visual when it is ours, else the screen's 24-bit true
    // colour one (a 32-bit ARGB parent) with a colormap of its own.
    const int screen = XScreenNumberOfScreen(parentAttributes.screen);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask | CWBackPixmap | CWBorderPixel;
    // A matching parent lends its visual and colormap. Otherwise the child gets an explicit
    // colormap and border pixel, because X refuses a window whose visual differs from its parent's
    // when those are inherited.
    if (parentAttributes.depth == 24 && IsOurVisual(parentAttributes.visual)) {
        s.visual = parentAttributes.visual;
        s.colormap = parentAttributes.colormap ? parentAttributes.colormap : DefaultColormap(display, screen);
    } else {
        XVisualInfo info{};
        if (!XMatchVisualInfo(display, screen, 24, TrueColor, &info) || !IsOurVisual(info.visual))
            return fail("the display has no 24-bit true colour visual (the screen is " +
                        std::to_string(parentAttributes.depth) + " bits deep)");
        s.visual = info.visual;
        // The default colormap fits the default visual alone. Another visual needs a new colormap,
        // and ownColormap tells Close to free it.
        if (s.visual == DefaultVisual(display, screen)) {
            s.colormap = DefaultColormap(display, screen);
        } else {
            s.colormap = XCreateColormap(display, RootWindow(display, screen), s.visual, AllocNone);
            s.ownColormap = true;
        }
        attributes.colormap = s.colormap;
        mask |= CWColormap;
    }
    // StructureNotifyMask brings the size changes and the destruction of the window, which Pump
    // uses to keep State current.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask | LeaveWindowMask;
    // With no background the server does not clear exposed areas before they are repainted, which
    // avoids a flash.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    s.window = XCreateWindow(display, Window(parent), 0, 0, unsigned(width), unsigned(height), 0, 24, InputOutput,
                             s.visual, mask, &attributes);
    s.width = width;
    s.height = height;
    if (s.window) s.gc = XCreateGC(display, s.window, 0, nullptr);
    XMapWindow(display, s.window);
    // Held keys then send one release, not a release and press per repeat.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    XSync(display, False);
    // XSync has brought in any late errors, and the count started at zero in this Open. The error
    // code is read while building the message, before fail calls Close and the record is dropped.
    if (!s.window || !s.gc || X11ErrorCount(display) != 0)
        return fail("the X server refused the editor's window (error " + std::to_string(X11LastErrorCode(display)) +
                    ")");
    return true;
}

// Returns at once when already closed. Popups go first because ClosePopup needs the connection and
// may hand the focus to the editor's window; each call removes one from the list, which ends the
// loop. The members are then reset to what Open expects to find.
void X11Presenter::Close() {
    State& s = *state_;
    if (!s.display) return;
    while (!s.popups.empty()) s.ClosePopup(*s.popups.back());
    if (s.gc) XFreeGC(s.display, s.gc);
    // A window destroyed along with its parent must not be destroyed again; that would be an X
    // error.
    if (s.window && !s.windowGone) XDestroyWindow(s.display, s.window);
    if (s.ownColormap) XFreeColormap(s.display, s.colormap);
    // Late errors arrive here, while the connection is still watched. The record is then dropped
    // before the connection closes, since a later one could get the same address.
    XSync(s.display, False);
    UnwatchX11Errors(s.display);
    XCloseDisplay(s.display);
    s.display = nullptr;
    s.window = 0;
    s.windowGone = false;
    s.visual = nullptr;
    s.colormap = 0;
    s.ownColormap = false;
    s.gc = nullptr;
    s.width = s.height = 0;
    s.keysDown.reset();
    s.scratch.clear();
    s.scratch.shrink_to_fit();
}

void X11Presenter::Resize(int32_t width, int32_t height) {
    State& s = *state_;
    if (!s.display || s.windowGone || width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide)
        return;
    XResizeWindow(s.display, s.window, unsigned(width), unsigned(height));
    // Recorded at once so that a Present before the ConfigureNotify arrives already clips to the
    // new size.
    s.width = width;
    s.height = height;
    XFlush(s.display);
}

void X11Presenter::Present(const SurfaceView& surface, const RECT* dirty, size_t count) {
    State& s = *state_;
    if (!s.display || s.windowGone) return;
    PutSurface(s.display, s.window, s.gc, s.width, s.height, surface, dirty, count, s.scratch);
}

void X11Presenter::Sync() {
    if (state_->display) XSync(state_->display, False);
}

bool X11Presenter::ClientToScreen(int32_t& x, int32_t& y) {
    State& s = *state_;
    if (!s.display || s.windowGone) return false;
    int rx = 0, ry = 0;
    Window child = 0;
    // Fails when the window is on another screen than the default root; x and y then keep their
    // values.
    if (!XTranslateCoordinates(s.display, s.window, DefaultRootWindow(s.display), x, y, &rx, &ry, &child))
        return false;
    x = rx;
    y = ry;
    return true;
}

std::unique_ptr<Presenter::Popup> X11Presenter::CreatePopup(int32_t screenX, int32_t screenY, int32_t width,
                                                             int32_t height, bool grabPointer) {
    State& s = *state_;
    if (!s.display || width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) return nullptr;
    // Earlier errors on the connection must not count against this popup, so success is judged by
    // the difference.
    const uint32_t errorsBefore = X11ErrorCount(s.display);
    XSetWindowAttributes attributes{};
    // Keeps the window manager from placing, framing or delaying the popup.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    // Given explicitly because the root window's visual may differ from the one chosen in Open.
    attributes.colormap = s.colormap;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | LeaveWindowMask;
    auto record = std::make_shared<PopupRecord>();
    record->window = XCreateWindow(s.display, DefaultRootWindow(s.display), screenX, screenY, unsigned(width),
                                   unsigned(height), 0, 24, InputOutput, s.visual,
                                   CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask,
                                   &attributes);
    record->width = width;
    record->height = height;
    record->id = s.nextPopupId++;
    if (record->window) XMapRaised(s.display, record->window);
    if (record->window && grabPointer) {
        // With owner events on, pointer events over this client's own windows still go to those
        // windows; events elsewhere are reported to the popup. That lets a menu notice a click
        // outside it.
        const int status = XGrabPointer(s.display, record->window, True,
                                        ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        // A refused grab is not an error: the popup still opens, and clicking it then takes the
        // keyboard focus.
        record->grab = status == GrabSuccess;
    }
    XSync(s.display, False);
    if (!record->window || X11ErrorCount(s.display) != errorsBefore) {
        // The record is not in the list yet, so the window is destroyed directly and not through
        // ClosePopup.
        if (record->window) XDestroyWindow(s.display, record->window);
        XSync(s.display, False);
        return nullptr;
    }
    s.popups.push_back(record);
    return std::make_unique<X11Popup>(state_, std::move(record));
}

// Drains the queue without blocking and calls the sink synchronously. The display is tested again
// before each event because a handler may close the presenter from inside OnInput.
void X11Presenter::Pump(InputSink& sink) {
    State& s = *state_;
    while (s.display && XPending(s.display) > 0) {
        XEvent ev;
        XNextEvent(s.display, &ev);
        InputEvent out;
        bool grabbing = false;
        if (ev.xany.window == s.window) {
            out.target = 0;
        } else {
            auto it = std::find_if(s.popups.begin(), s.popups.end(),
                                   [&](const std::shared_ptr<PopupRecord>& p) { return p->window == ev.xany.window; });
            // Events can still be queued for a popup that has since closed; they match no window
            // and are dropped.
            if (it == s.popups.end()) continue;
            out.target = (*it)->id;
            grabbing = (*it)->grab;
        }
        switch (ev.type) {
            case ButtonPress:
            case ButtonRelease: {
                const XButtonEvent& b = ev.xbutton;
                out.x = b.x, out.y = b.y, out.screenX = b.x_root, out.screenY = b.y_root;
                out.time = uint32_t(b.time);
                out.modifiers = ModifiersFromState(b.state);
                if (b.button == Button4 || b.button == Button5) {
                    // X reports a wheel notch as a press and a release of button 4 or 5. Counting
                    // the press alone gives one event per notch, +120 for button 4 and -120 for
                    // button 5.
                    if (ev.type == ButtonRelease) continue;
                    out.type = InputEvent::Type::Wheel;
                    out.wheelDelta = b.button == Button4 ? kWheelDelta : -kWheelDelta;
                    sink.OnInput(out);
                    continue;
                }
                out.button = ButtonFromX(b.button);
                if (out.button == MouseButton::NoButton) continue;
                if (ev.type == ButtonPress) {
                    out.type = InputEvent::Type::MouseDown;
                    // The state predates the event, so a first left press arrives without the left
                    // bit and gets it here. On release the bit is still set and is taken out
                    // below.
                    out.modifiers |= ButtonModifier(out.button);
                    // A click gives the editor, or the dialog clicked, the
                    // keyboard, as on Windows (a menu that grabs the
                    // pointer leaves it where it is). The round trip makes
                    // keys typed right after the click (through any
                    // connection) find the new focus.
                    if (!grabbing) {
                        XSetInputFocus(s.display, ev.xany.window, RevertToParent, CurrentTime);
                        XSync(s.display, False);
                    }
                } else {
                    out.type = InputEvent::Type::MouseUp;
                    out.modifiers &= ~ButtonModifier(out.button);
                }
                sink.OnInput(out);
                break;
            }
            case MotionNotify: {
                const XMotionEvent& m = ev.xmotion;
                out.type = InputEvent::Type::MouseMove;
                out.x = m.x, out.y = m.y, out.screenX = m.x_root, out.screenY = m.y_root;
                out.time = uint32_t(m.time);
                out.modifiers = ModifiersFromState(m.state);
                sink.OnInput(out);
                break;
            }
            case LeaveNotify:
                // Other modes come from a pointer grab starting or ending, not from the pointer
                // moving out.
                if (ev.xcrossing.mode != NotifyNormal) break;
                out.type = InputEvent::Type::MouseLeave;
                out.x = ev.xcrossing.x, out.y = ev.xcrossing.y;
                out.time = uint32_t(ev.xcrossing.time);
                sink.OnInput(out);
                break;
            case KeyPress:
            case KeyRelease: {
                XKeyEvent& k = ev.xkey;
                char text[8] = {};
                KeySym sym = 0;
                const int length = XLookupString(&k, text, sizeof text, &sym, nullptr);
                const KeySym base = XLookupKeysym(&k, 0);
                // The unshifted symbol names the key, so Shift+1 on a US layout is still '1' and
                // not '!'. Keypad keys use the translated symbol instead, because Num Lock decides
                // there: the same key is 0x67 as 7 and 0x24 as Home.
                uint32_t vk = VirtualKeyFromKeysym(uint32_t(IsKeypad(sym) ? sym : base));
                // Falls back to the translated symbol when the unshifted one has no code.
                if (!vk) vk = VirtualKeyFromKeysym(uint32_t(sym));
                out.time = uint32_t(k.time);
                out.modifiers = ModifiersFromState(k.state);
                // The mask keeps the index inside the 256-entry bitset, whose test and set throw
                // when out of range.
                const size_t code = size_t(k.keycode) & 0xFF;
                if (ev.type == KeyPress) {
                    out.repeat = s.keysDown.test(code);
                    s.keysDown.set(code);
                    if (vk) {
                        out.type = InputEvent::Type::KeyDown;
                        out.virtualKey = vk;
                        sink.OnInput(out);
                    }
                    uint8_t c = 0;
                    // Char follows KeyDown for the same press and copies its time, modifiers and
                    // repeat flag. It is also sent for a key without a virtual key code.
                    if (CharacterOf(sym, text, length, c)) {
                        InputEvent ch = out;
                        ch.type = InputEvent::Type::Char;
                        ch.virtualKey = 0;
                        ch.character = c;
                        sink.OnInput(ch);
                    }
                } else {
                    s.keysDown.reset(code);
                    if (vk) {
                        out.type = InputEvent::Type::KeyUp;
                        out.virtualKey = vk;
                        sink.OnInput(out);
                    }
                }
                break;
            }
            case Expose: {
                const XExposeEvent& e = ev.xexpose;
                out.type = InputEvent::Type::Repaint;
                // Right and bottom are exclusive: x 10 with width 30 gives right 40.
                out.rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
                sink.OnInput(out);
                break;
            }
            case FocusIn:
            case FocusOut:
                // Focus events caused by a keyboard grab are skipped, since the focus itself has
                // not moved.
                if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) break;
                // Releases now go to another window, so held keys are forgotten. Otherwise their
                // next press would be marked as a repeat.
                if (ev.type == FocusOut) s.keysDown.reset();
                out.type = ev.type == FocusIn ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost;
                sink.OnInput(out);
                break;
            case ConfigureNotify:
                // Picks up size changes made by others, such as the host. A popup's size is set by
                // CreatePopup and Move.
                if (out.target == 0) {
                    s.width = ev.xconfigure.width;
                    s.height = ev.xconfigure.height;
                }
                break;
            case DestroyNotify:
                // The connection stays open, but Present, Resize and ClientToScreen now do
                // nothing, and Close skips destroying the window.
                if (out.target == 0 && ev.xdestroywindow.window == s.window) s.windowGone = true;
                break;
            default:
                break;
        }
    }
}
