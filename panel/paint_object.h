// CPaintObject: the element that draws itself into its parent's device
// context instead of owning a window (faces, labels, frames, groups, wires,
// the panel view). It remembers the area it last announced to its parent,
// turns geometry and state changes into invalidation requests that climb,
// translated at each level, to the window-backed element that repaints, and
// splits input into overridable handlers. Invalidation never paints at once.
//
// CBorder: a windowless element around exactly one inner element, with a
// bevel outside the panel view; the reserve is on the right and bottom.
//
// User-interface thread only.
#pragma once

#include "panel/visual_ob.h"

namespace panel {

class CPaintObject : public CVisualOb {
public:
    explicit CPaintObject(CUG* module = nullptr) : CVisualOb(module) {}

    // Handlers.
    virtual void HandleKeyDown(UINT key, UINT repeat, UINT flags) { CVisualOb::OnVisualKeyDown(key, repeat, flags); }
    virtual void HandleKeyUp(UINT key, UINT repeat, UINT flags) { CVisualOb::OnVisualKeyUp(key, repeat, flags); }
    virtual void HandleChar(UINT ch, UINT repeat, UINT flags) {
        (void)repeat, (void)flags;
        HandleNavigationChar(ch);
    }
    virtual void Paint(CDC* dc) { (void)dc; }
    virtual void HandleLButtonDown(UINT flags, int x, int y) { DispatchButtonDown(flags, x, y); }
    virtual void HandleLButtonUp(UINT flags, int x, int y) { DispatchButtonUp(flags, x, y); }
    virtual void HandleMouseMove(UINT flags, int x, int y) { DispatchDrag(flags, x, y); }
    virtual void HandleLButtonDblClk(UINT flags, int x, int y) { (void)flags, (void)x, (void)y; }

    // Overrides of the element base.
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void OnVisualKeyDown(UINT key, UINT repeat, UINT flags) override { HandleKeyDown(key, repeat, flags); }
    void OnVisualKeyUp(UINT key, UINT repeat, UINT flags) override { HandleKeyUp(key, repeat, flags); }
    void OnVisualChar(UINT ch, UINT repeat, UINT flags) override { HandleChar(ch, repeat, flags); }
    void OnVisualLButtonDown(UINT flags, int x, int y) override { HandleLButtonDown(flags, x, y); }
    void OnVisualLButtonUp(UINT flags, int x, int y) override { HandleLButtonUp(flags, x, y); }
    void OnVisualMouseMove(UINT flags, int x, int y) override { HandleMouseMove(flags, x, y); }
    void OnVisualLButtonDblClk(UINT flags, int x, int y) override { HandleLButtonDblClk(flags, x, y); }
    void InvalidateAll(bool) override { InvalidateSelf(); }
    // Paint, then the children in painting order.
    void Draw(CDC* dc) override;
    void BringToFront() override;
    void SendToBack() override;
    void SetVisualFocus() override;
    void SetSelected(bool selected) override;
    void Close() override;
    void Open() override;
    // Nothing when the rectangle is the cached one; otherwise stores it,
    // tells the children how far they moved and asks the parent to repaint
    // the old and the new area in one request.
    void SetRect(const RECT* r) override;
    void GetClientArea(RECT* out) override;
    // Only when open and with a parent: translated into the parent's
    // coordinates and passed on.
    void InvalidateArea(RECT r) override;

    void InvalidateSelf();
    const RECT& GetCachedRect() const { return cached_; }

private:
    RECT cached_{0, 0, 0, 0};
};

class CBorder : public CPaintObject {
public:
    explicit CBorder(CUG* module = nullptr) : CPaintObject(module) {}
    ~CBorder() override;

    int BorderWidth() const { return TestFlags(kVisUserSized) ? 3 : 1; }
    CVisualOb* GetInner() const { return inner_; }

    std::unique_ptr<it_visual_ob> CreateChildIterator() override;
    // Grows the rectangle to hold the inner element's preferred size and the
    // border, and places the inner element at the top-left corner.
    void SetRect(const RECT* r) override;
    SIZE GetPreferredSize() override;
    // A bevel, except in the panel view.
    void Paint(CDC* dc) override;

private:
    CVisualOb* inner_ = nullptr;
};

}  // namespace panel
