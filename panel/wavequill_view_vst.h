// The panel's root view inside the plug-in's editor window: it shows the
// patch's main module. Until the panel is drawn, the view keeps what the
// editor gives it (module, rectangle, parent window) and its open state; it
// creates no window, so it works in hosts without a display.
//
// User-interface thread only.
#pragma once

#include "docmodel/panel_services.h"
#include "platform/win_types.h"

#include <cstdint>

class CUG;

class CWavequillViewVST : public CVisualOb {
public:
    CWavequillViewVST() = default;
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
    // The host's window the view opens in (an opaque handle; may be null).
    void SetParentWindow(void* window) { parent_ = window; }
    void* GetParentWindow() const { return parent_; }

    // Opens the view (and the panel's elements) in the parent window; a view
    // already open stays as it is. Close undoes it; closing a closed view
    // does nothing.
    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    // How many times the view was opened (the editor decorates it afresh
    // each time).
    int32_t GetOpenCount() const { return openCount_; }

private:
    CUG* module_ = nullptr;
    RECT rect_{0, 0, 0, 0};
    void* parent_ = nullptr;
    uint32_t flags_ = 0;
    bool open_ = false;
    int32_t openCount_ = 0;
};
