// The plug-in's editor: the host asks it for the window size, opens it in a
// window of its own and closes it, and gives it idle calls. It holds the
// panel's root view for the whole life of the plug-in; the view shows the
// patch's main module in a child window of the host's window, and its
// window tree lives from the open to the close.
//
// User-interface thread only.
#pragma once

#include "platform/audio_effect.h"
#include "platform/cstring.h"

class CWavequillDocBase;
class Surface;
class WqVst;

#if defined(WQ_NO_PANEL)
// A build without the panel (the Windows build, for now): the editor keeps
// its size, so that hosts see the same plug-in, but it opens no window.
class wq_vst_editor : public AEffEditor {
public:
    explicit wq_vst_editor(WqVst* effect);
    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    void close() override {}
    bool isOpen() override { return false; }
    bool IsViewOpen() const { return false; }
    // The engine's messages to the panel and the idle clients.
    void idle() override;
    const CString& GetOpenError() const { return openError; }

private:
    WqVst* vst;
    ERect rect{};
    CString openError;
};
#else
#include "panel/wavequill_view_vst.h"

class wq_vst_editor : public AEffEditor {
public:
    // The view shows the main module; the rectangle is the document's panel
    // size (cut to 16 bits).
    explicit wq_vst_editor(WqVst* effect);
    ~wq_vst_editor() override;

    // The editor rectangle, also before the first open; true.
    bool getRect(ERect** rect) override;
    // Decorates the view afresh for the main module and opens it in the
    // host's window (an X11 Window id; null opens the view without a
    // screen); false when the screen refuses the window.
    bool open(void* ptr) override;
    void close() override;
    bool isOpen() override { return IsViewOpen(); }
    // The engine's messages to the panel and the idle clients, then the
    // view's input, timers and painting.
    void idle() override;

    bool IsViewOpen() const { return view.IsOpen(); }
    CWavequillViewVST& GetView() { return view; }
    // Why the last open failed (empty after a good one).
    const CString& GetOpenError() const { return openError; }

    // The editor of this instance rendered without a screen, as it shows
    // when it opens; the view must be closed. False with a message.
    bool RenderHeadless(Surface& pixels, CString& error);

private:
    WqVst* vst;
    ERect rect{};
    CWavequillViewVST view;
    CString openError;
};

// The editor's view of a document as the editor sets it up: the main
// module, the panel's rectangle; DecorateEditorView lets the main module
// decorate it, as each open does.
void SetUpEditorView(CWavequillViewVST& view, CWavequillDocBase* doc);
void DecorateEditorView(CWavequillViewVST& view, CWavequillDocBase* doc);

// The editor of a document rendered without a screen (set up, decorated,
// opened headless, painted once), as pixels or as a PNG file. For tests and
// tools. False with a message.
bool RenderEditorHeadless(CWavequillDocBase* doc, Surface& pixels, CString& error);
bool WriteEditorPng(CWavequillDocBase* doc, const CString& path, CString& error);
#endif
