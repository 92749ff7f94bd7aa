/*
 * Goes from plug-in file to PNG in one pass: it picks an X display, loads the plug-in, lets its
 * editor embed itself in a host window, drives idle calls, then grabs and encodes the pixels. The
 * display is settled first, because the host window and the editor both connect to it. The window
 * has to exist before effEditOpen, which receives its id, and the grab has to come before
 * effEditClose. EditorSize gives the window's size at the start and again on each idle pass. A
 * failing step leaves its message in error and ends the run.
 */
#include "tools/editor_snapshot.h"

#include "platform/cstring.h"
#include "platform/x11/x11_host_window.h"
#include "platform/x11/xvfb_server.h"
#include "tools/file_bytes.h"
#include "tools/rgb_png.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr int32_t kIdleMs = 20;
constexpr int32_t kDefaultWidth = 400, kDefaultHeight = 300;  // until the plug-in says
constexpr const char* kOwnScreen = "1920x1200x24";

// The editor's size as effEditGetRect gives it, else as it asked through
// audioMasterSizeWindow; false when it has told neither.
bool EditorSize(PluginHost& host, int32_t& width, int32_t& height) {
    // Stays null when the plug-in leaves the pointer alone, which sends the code on to the size
    // request.
    ERect* rect = nullptr;
    host.Dispatch(effEditGetRect, 0, 0, &rect);
    // An empty or inverted rectangle counts as no answer. Left 0, top 0, right 640, bottom 480
    // gives 640 x 480.
    if (rect && rect->right > rect->left && rect->bottom > rect->top) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        return true;
    }
    if (host.Requests().sizeWindow > 0) {
        width = host.Requests().editorWidth;
        height = host.Requests().editorHeight;
        return true;
    }
    return false;
}

}  // namespace

bool SnapshotEditor(const EditorSnapshotOptions& options, std::string& summary, std::string& error) {
    // Declared first so that it is destroyed last: the window and the host go away while the
    // server still runs.
    std::unique_ptr<XvfbServer> ownServer;
    std::string display = options.display;
    const char* environment = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset.
    if (display.empty() && !(environment && *environment)) {
        ownServer = XvfbServer::Start(kOwnScreen, error);
        if (!ownServer) {
            error = "no X display (DISPLAY is not set) and no Xvfb of its own: " + error;
            return false;
        }
        display = ownServer->DisplayName();
    }
    // If display is still empty here, the test above has shown environment to be neither null nor
    // empty.
    const std::string shownDisplay = display.empty() ? std::string(environment) : display;
    // The editor opens its own connection, from $DISPLAY.
    SetProcessDisplay(display);

    HostSettings settings = options.settings;
    settings.editIdle = false;  // this host drives the idle calls itself
    std::unique_ptr<PluginHost> host = PluginHost::Load(options.plugin, settings, error);
    if (!host) return false;
    if (!(host->Effect()->flags & effFlagsHasEditor)) {
        error = "the plug-in has no editor (its flags lack HasEditor)";
        return false;
    }
    int32_t width = kDefaultWidth, height = kDefaultHeight;
    // On false the defaults stay, since EditorSize writes nothing then.
    EditorSize(*host, width, height);
    const std::string name = host->Text(effGetEffectName);
    std::unique_ptr<X11HostWindow> window = X11HostWindow::Create(
        display, 0, 0, width, height, 0x000000, "wqhost snapshot: " + (name.empty() ? options.plugin : name), error);
    if (!window) return false;

    const intptr_t opened = host->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window->Id()));
    // A 0 answer is fatal only when no child window has appeared either.
    if (!opened && window->Children().empty()) {
        error = "the plug-in did not open its editor (effEditOpen answered 0)";
        return false;
    }
    // Idle calls for the wait, the window following the editor's size.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(options.waitMs, 0));
    // The body runs once even for a wait of 0. A wait of 500 ms allows at most 25 passes, as each
    // sleeps for at least 20 ms.
    do {
        int32_t w = 0, h = 0;
        if (EditorSize(*host, w, h) && (w != window->Width() || h != window->Height())) window->Resize(w, h);
        host->Dispatch(effEditIdle);
        window->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    } while (std::chrono::steady_clock::now() < end);
    host->Dispatch(effEditIdle);

    Surface pixels;
    const bool grabbed = window->Grab(pixels, error);
    // Looked up before effEditClose, which may take the child window away. Both results are kept
    // so that the close also runs after a failed grab.
    const bool embedded = !window->Children().empty();
    host->Dispatch(effEditClose);
    window->Pump();
    if (!grabbed) return false;
    // Without a child window the picture would show just the host's own background.
    if (!embedded) {
        error = "the plug-in's editor put no window into the host's";
        return false;
    }
    const std::vector<uint8_t> png = EncodeRgbPng(pixels.Width(), pixels.Height(), pixels.Pixels());
    if (png.empty()) {
        error = "cannot encode the PNG image";
        return false;
    }
    if (!WriteFileBytes(options.output, png, error)) return false;
    summary = FormatC("wrote %s: %d x %d pixels of the editor of %s on display %s%s", options.output.c_str(),
                      int(pixels.Width()), int(pixels.Height()), name.empty() ? options.plugin.c_str() : name.c_str(),
                      shownDisplay.c_str(), ownServer ? " (an Xvfb of its own)" : "");
    return true;
}
