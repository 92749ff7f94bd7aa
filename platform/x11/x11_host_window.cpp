/*
 * Opens a private X connection, creates and maps a top-level window on it, and serves requests
 * against that window until destruction. Create starts the error recording before it sends any
 * request, then judges success by the error count after a round trip. Both grabs share one routine
 * that turns server pixels into surface pixels. Synthetic input goes through XTest when the server
 * has it, and each call ends with XSync so that the server has handled it on return.
 */
#include "platform/x11/x11_host_window.h"

#include "platform/x11/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

struct X11HostWindow::Impl {
    Display* display = nullptr;
    Window window = 0;

    // Also cleans up after a Create that failed part way, so either member may still be unset. The
    // sync comes before the unwatch so that an error from the destroy request is recorded and does
    // not reach the process's previous handler.
    ~Impl() {
        if (!display) return;
        if (window) XDestroyWindow(display, window);
        XSync(display, False);
        UnwatchX11Errors(display);
        XCloseDisplay(display);
    }
};

namespace {

constexpr int32_t kMaxSide = 16384;

// Pixel bits under a channel mask, scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit, so the search below would never find one.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Masks of 8 bits or more are rounded, so an 8-bit channel keeps its value and 512 of 1023
    // gives 128. Narrower ones are rounded down: 16 of 31 gives 4080 / 31 = 131.
    return bits >= 0xFF ? uint32_t((value * 255 + bits / 2) / bits) & 0xFF : uint32_t(value * 255 / bits);
}

}  // namespace

std::unique_ptr<X11HostWindow> X11HostWindow::Create(const std::string& displayName, int32_t x, int32_t y,
                                                     int32_t width, int32_t height, uint32_t background,
                                                     const std::string& title, std::string& error) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "bad window size";
        return nullptr;
    }
    std::unique_ptr<X11HostWindow> w(new X11HostWindow());
    w->impl_ = std::make_unique<Impl>();
    Impl& i = *w->impl_;
    i.display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!i.display) {
        error = "cannot open the X display '" + (displayName.empty() ? std::string("$DISPLAY") : displayName) + "'";
        return nullptr;
    }
    // Comes before the first window request, because Xlib reports most errors later, through the
    // handler, and its default handler would end the process.
    WatchX11Errors(i.display);
    Display* d = i.display;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = background;  // exact on a 24-bit true colour screen
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    i.window = XCreateWindow(d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if (!i.window) {
        error = "cannot create a window";
        return nullptr;
    }
    XStoreName(d, i.window, title.c_str());
    // Where it was asked to be, even under a window manager.
    XSizeHints hints{};
    // USPosition claims that the user chose the place, which window managers tend to honour more
    // than a program's own wish.
    hints.flags = PPosition | PSize | USPosition;
    hints.x = x, hints.y = y, hints.width = width, hints.height = height;
    XSetWMNormalHints(d, i.window, &hints);
    XMapWindow(d, i.window);
    w->width_ = width;
    w->height_ = height;
    // Wait for the map (a window manager may take a moment).
    for (int tries = 0; tries < 500; ++tries) {
        XWindowAttributes a{};
        // Mapping is asynchronous, so the state is polled: 500 tries of 4 ms, about two seconds of
        // sleeping at most.
        if (XGetWindowAttributes(d, i.window, &a) && a.map_state == IsViewable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    w->xtest_ = XTestQueryExtension(d, &event, &errorBase, &major, &minor);
    XSync(d, False);
    w->Pump();
    // The XSync above has brought in the errors of all requests so far. The count began at zero
    // for this connection, so anything else means a request failed.
    if (X11ErrorCount(d)) {
        error = "the X server refused the window";
        return nullptr;
    }
    return w;
}

X11HostWindow::~X11HostWindow() = default;

uintptr_t X11HostWindow::Id() const { return uintptr_t(impl_->window); }

uint32_t X11HostWindow::ErrorCount() const { return X11ErrorCount(impl_->display); }

void X11HostWindow::Resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    XResizeWindow(impl_->display, impl_->window, unsigned(width), unsigned(height));
    width_ = width;
    height_ = height;
    XSync(impl_->display, False);
}

void X11HostWindow::Pump() {
    Display* d = impl_->display;
    // XPending also flushes queued requests and does not block, whereas XNextEvent would wait on
    // an empty queue.
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
    }
}

void X11HostWindow::Sync() { XSync(impl_->display, False); }

namespace {

bool GrabArea(Display* d, Window window, int32_t x, int32_t y, int32_t width, int32_t height, Surface& into,
              std::string& error) {
    // Delivers errors of earlier requests now, so that they are already in the count taken below
    // and are not blamed on this grab.
    XSync(d, False);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "bad area";
        return false;
    }
    const uint32_t before = X11ErrorCount(d);
    XImage* image = XGetImage(d, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // The count is cumulative, so the comparison is with its earlier value. XGetImage fails, for
    // instance, when part of the area lies off the screen.
    if (!image || X11ErrorCount(d) != before) {
        if (image) XDestroyImage(image);
        error = "the X server gave no image (is the area on the screen?)";
        return false;
    }
    into.Resize(width, height);
    const SurfaceView view = into.View();
    for (int32_t row = 0; row < height; ++row) {
        uint32_t* out = view.Row(row);
        for (int32_t col = 0; col < width; ++col) {
            // XGetPixel hides the image's byte order and pixel size; the masks then say where each
            // channel sits.
            const unsigned long p = XGetPixel(image, col, row);
            out[col] = (Channel(p, image->red_mask) << 16) | (Channel(p, image->green_mask) << 8) |
                       Channel(p, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace

bool X11HostWindow::Grab(Surface& into, std::string& error) {
    return GrabArea(impl_->display, impl_->window, 0, 0, width_, height_, into, error);
}

bool X11HostWindow::GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height, Surface& into,
                               std::string& error) {
    return GrabArea(impl_->display, DefaultRootWindow(impl_->display), x, y, width, height, into, error);
}

std::vector<uintptr_t> X11HostWindow::Children() {
    Display* d = impl_->display;
    XSync(d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<uintptr_t> out;
    if (XQueryTree(d, impl_->window, &root, &parent, &children, &count)) {
        // The ids are copied because the array belongs to Xlib and is freed below.
        for (unsigned c = 0; c < count; ++c) out.push_back(uintptr_t(children[c]));
        if (children) XFree(children);
    }
    return out;
}

void X11HostWindow::MovePointer(int32_t x, int32_t y) {
    Display* d = impl_->display;
    int rx = 0, ry = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the client position is translated first; -1
    // then selects the screen the pointer is on.
    XTranslateCoordinates(d, impl_->window, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    if (xtest_) XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XSync(d, False);
}

void X11HostWindow::Button(int button, bool down) {
    if (xtest_) XTestFakeButtonEvent(impl_->display, unsigned(button), down ? True : False, CurrentTime);
    XSync(impl_->display, False);
}

bool X11HostWindow::Key(const std::string& keysymName, bool down) {
    Display* d = impl_->display;
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    if (sym == NoSymbol) return false;
    // Just the physical key is pressed, not the modifiers its symbol needs: "A" and "a" usually
    // give the same key code, and a caller wanting the capital holds "Shift_L" around it.
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (!code || !xtest_) return false;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
    return true;
}

// An empty name leaves the variable as it is; any other replaces the existing value.
void SetProcessDisplay(const std::string& displayName) {
    if (!displayName.empty()) setenv("DISPLAY", displayName.c_str(), 1);
}
