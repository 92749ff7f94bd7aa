/*
 * Keeps one process-wide Xlib error handler and a table of watched connections, each with its
 * error count and last code. The first watch installs the handler and the last unwatch takes it
 * out. A mutex guards the table and the saved handler.
 */
#include "platform/x11/x11_errors.h"

#include <map>
#include <mutex>

namespace {

struct ErrorRecord {
    uint32_t count = 0;
    int lastCode = 0;
};

std::mutex g_lock;
std::map<Display*, ErrorRecord> g_watched;
XErrorHandler g_previous = nullptr;
bool g_installed = false;

int RecordError(Display* display, XErrorEvent* event) {
    XErrorHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_watched.find(display);
        if (it != g_watched.end()) {
            ++it->second.count;
            it->second.lastCode = event->error_code;
            return 0;
        }
        // Copied under the lock but called after it is released, so a forwarded handler that calls
        // into these functions does not deadlock on the mutex.
        forward = g_previous;
    }
    return forward ? forward(display, event) : 0;
}

}  // namespace

void WatchX11Errors(Display* display) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Watching a connection again starts its count from zero.
    g_watched[display] = ErrorRecord{};
    if (!g_installed) {
        g_previous = XSetErrorHandler(&RecordError);
        g_installed = true;
    }
}

void UnwatchX11Errors(Display* display) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_watched.erase(display);
    if (g_watched.empty() && g_installed) {
        // Hand the process back to the handler it had, unless someone has
        // put one of their own over ours since.
        XErrorHandler current = XSetErrorHandler(g_previous);
        if (current != &RecordError) XSetErrorHandler(current);
        g_previous = nullptr;
        g_installed = false;
    }
}

uint32_t X11ErrorCount(Display* display) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_watched.find(display);
    return it == g_watched.end() ? 0 : it->second.count;
}

int X11LastErrorCode(Display* display) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_watched.find(display);
    return it == g_watched.end() ? 0 : it->second.lastCode;
}
