// The panel's root view inside the plug-in's editor window: it shows the
// patch's main module. The view is the root window of a window tree of its
// own (one WindowSystem per open editor, so two editors never share focus,
// capture or keyboard), created at (0, 0) with the view's size as a child of
// the system's host window. With a host window handle the view's pixels go
// to a child window of it on the screen (a native presenter, opened only
// here, so a host without a display loads the plug-in as long as it never
// opens the editor); without one the tree runs headless, for snapshots.
//
// The editor drives it: Open and Close from effEditOpen and effEditClose,
// Idle from effEditIdle (the screen's input goes into the tree, then timers,
// idle calls, composition and the dirty rectangles go out).
//
// When the view's module is a container, each open makes the container's
// panel view in a window filling the view's (CreatePanelView), and the
// close closes it; the view paints the panel's background colour only
// where no panel view covers it. The panel's About box opens in a window
// of its own over the editor (panel/about_dialog.h) without blocking it.
//
// User-interface thread only.
#pragma once

#include "docmodel/panel_services.h"
#include "panel/about_dialog.h"
#include "panel/screen_menu.h"
#include "panel/panel_view.h"
#include "platform/cstring.h"
#include "platform/presenter.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"
#include "platform/win_types.h"

#include <cstdint>
#include <functional>
#include <memory>

class CUG;

class CWavequillViewVST : public Wnd, public CVisualOb, private native::InputSink, private Presenter {
public:
    // The background where no panel view covers the view (0x00RRGGBB):
    // the dialog face colour of the classic Windows scheme.
    static constexpr uint32_t kPanelBackground = 0xD4D0C8;
    // Each side of the view's window is held to 1 .. kMaxSide pixels: the
    // size comes from the document, and the tree keeps a surface of it.
    static constexpr int32_t kMaxSide = 4096;

    // Makes the screen side of an open view; the default is the X11 one on
    // $DISPLAY.
    using PresenterFactory = std::function<std::unique_ptr<native::Presenter>()>;

    CWavequillViewVST();
    ~CWavequillViewVST() override;
    CWavequillViewVST(const CWavequillViewVST&) = delete;
    CWavequillViewVST& operator=(const CWavequillViewVST&) = delete;

    bool SetFlags(uint32_t bits, bool on) override;
    uint32_t GetFlags() const { return flags_; }

    // The module the view shows (not owned).
    void SetModule(CUG* module) { module_ = module; }
    CUG* GetModule() const { return module_; }
    void SetRect(const RECT& rect) { rect_ = rect; }
    const RECT& GetRect() const { return rect_; }
    // The host's window the view opens in (an X11 Window id as a pointer;
    // null: no screen, the tree runs headless).
    void SetParentWindow(void* window) { parent_ = window; }
    void* GetParentWindow() const { return parent_; }
    void SetPresenterFactory(PresenterFactory factory) { presenterFactory_ = std::move(factory); }
    // What the panel view gets at each open (the About text, the grid).
    void SetPanelOptions(const panel::PanelViewOptions& options) { panelOptions_ = options; }
    // The open view's About box sink (null when closed): its dialog, when
    // one is open, lies in a window tree of its own.
    panel::AboutDialogSink* GetAboutDialogs() const { return about_.get(); }
    // The open view's panel view (null when closed or when the module is
    // not a container).
    panel::CPanelViewWindow* GetPanelView() const { return panelView_.get(); }

    // An element the view holds (owned from here on; the close deletes
    // it); it replaces one held before. Null takes it away.
    void SetContent(std::unique_ptr<CVisualOb> content) { content_ = std::move(content); }
    CVisualOb* GetContent() const { return content_.get(); }

    // Opens the view: its window tree, sized to the view's rectangle, and
    // with a parent window its window on the screen. A view already open
    // stays as it is (true). False with a message when the screen refuses
    // the window, or when a handler of the tree it closed asks (the old
    // tree ends first); the view is then closed. Close undoes it (the
    // content goes with it; called from a handler of the view's own tree,
    // the tree ends after that dispatch); closing a closed view does
    // nothing.
    bool Open(CString* error = nullptr);
    void Close();
    bool IsOpen() const { return open_; }
    // How many times the view was opened (the editor decorates it afresh
    // each time).
    int32_t GetOpenCount() const { return openCount_; }

    // The editor's idle call: the screen's pending input into the tree,
    // then its timers, idle calls and composition; the dirty rectangles go
    // to the screen.
    void Idle();
    // The open view's window tree is its window's (GetWindowSystem).
    // The open view's screen side (null when closed or headless).
    native::Presenter* GetPresenter() const { return screen_.get(); }

    // Tests and tools: sees every mouse, key and focus message the view's
    // window or its panel view's window gets.
    void SetInputHook(std::function<void(const ViewInputRecord&)> hook) { inputHook_ = std::move(hook); }

    // Window messages.
    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnRButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(Wnd* oldWnd) override;
    void OnKillFocus(Wnd* newWnd) override;

private:
    // The screen's events, translated for the window tree.
    void OnInput(const native::InputEvent& event) override;
    // The composed surface's dirty rectangles, to the screen.
    void Present(const SurfaceView& surface, const std::vector<RECT>& rects) override;
    void Record(ViewInputRecord::Kind kind, POINT point, UINT key = 0, UINT flags = 0);

    CUG* module_ = nullptr;
    RECT rect_{0, 0, 0, 0};
    void* parent_ = nullptr;
    uint32_t flags_ = 0;
    bool open_ = false;
    int32_t openCount_ = 0;
    std::unique_ptr<CVisualOb> content_;
    PresenterFactory presenterFactory_;
    std::unique_ptr<WindowSystem> system_;
    // A tree closed from inside its own dispatch, destroyed at the next
    // call from outside.
    std::unique_ptr<WindowSystem> retired_;
    panel::PanelViewOptions panelOptions_;
    std::unique_ptr<panel::CPanelViewWindow> panelView_;
    // A panel view closed from inside a handler of its own window: its
    // object lives until that handler has returned.
    std::unique_ptr<panel::CPanelViewWindow> retiredPanel_;
    std::unique_ptr<native::Presenter> screen_;
    std::unique_ptr<panel::AboutDialogSink> about_;
    // Menus on the screen (none headless: the tree's own sink, if any, then).
    std::unique_ptr<panel::ScreenMenuSink> menus_;
    std::function<void(const ViewInputRecord&)> inputHook_;
};
