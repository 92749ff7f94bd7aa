// The plug-in's editor: the host asks it for the window size, opens it in a
// window of its own and closes it, and gives it idle calls. It holds the
// panel's root view for the whole life of the plug-in; the view shows the
// patch's main module.
//
// User-interface thread only.
#pragma once

#include "panel/wavequill_view_vst.h"
#include "platform/audio_effect.h"

class WqVst;

class wq_vst_editor : public AEffEditor {
public:
    // The view shows the main module; the rectangle is the document's panel
    // size (cut to 16 bits).
    explicit wq_vst_editor(WqVst* effect);
    ~wq_vst_editor() override;

    // The editor rectangle, also before the first open; true.
    bool getRect(ERect** rect) override;
    // Decorates the view afresh for the main module and opens it in the
    // host's window; true.
    bool open(void* ptr) override;
    void close() override;
    bool isOpen() override { return IsViewOpen(); }
    // The engine's messages to the panel and the idle clients.
    void idle() override;

    bool IsViewOpen() const { return view.IsOpen(); }
    CWavequillViewVST& GetView() { return view; }

private:
    WqVst* vst;
    ERect rect{};
    CWavequillViewVST view;
};
