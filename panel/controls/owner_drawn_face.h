// The faces of modules that paint themselves (hasOwnerDrawn): a window face
// (CMyOwnerDrawn, a child window with a black background) and a windowless
// face (CMyOwnerDrawn2, painting into its parent). Each forwards painting,
// mouse and key events to its module's operations, repaints on the module's
// notification 28 and prefers the module's default size (1 x 1 when made
// compact).
//
// User-interface thread only.
#pragma once

#include "docmodel/owner_drawn.h"
#include "panel/paint_object.h"
#include "panel/wnd_ob.h"
#include "platform/win/wnd.h"

namespace panel {

// Visual flags of both faces.
inline constexpr uint32_t kOwnerDrawnFaceFlags = 0x2810;
// The control id of a window face.
inline constexpr UINT kOwnerDrawnFaceId = 11;

class CMyOwnerDrawn : public Wnd, public CWndOb {
public:
    CMyOwnerDrawn(hasOwnerDrawn* owner, bool compact);
    // Leaves the module's listeners, tells the module, destroys the window.
    ~CMyOwnerDrawn() override;

    // The window (style WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, id 11) at
    // the face's place in the hosting window, then the module is told.
    void Open() override;
    void Close() override;
    SIZE GetPreferredSize() override;
    bool AcceptsMouse() override { return true; }
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void OnVisualKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnVisualKeyUp(UINT key, UINT repeat, UINT flags) override;
    void BuildContextMenu(CMenu* menu, int x, int y) override;

    // Window messages.
    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT p) override;
    void OnLButtonUp(UINT flags, POINT p) override;
    void OnMouseMove(UINT flags, POINT p) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override { OnVisualKeyDown(vk, repeat, flags); }
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override { OnVisualKeyUp(vk, repeat, flags); }

    hasOwnerDrawn* GetOwnerDrawn() const { return owner_; }

private:
    void Forget();

    hasOwnerDrawn* owner_;
    bool compact_;
    bool told_open_ = false;
};

class CMyOwnerDrawn2 : public CPaintObject {
public:
    CMyOwnerDrawn2(hasOwnerDrawn* owner, bool compact);
    ~CMyOwnerDrawn2() override;

    void Open() override;
    void Close() override;
    SIZE GetPreferredSize() override;
    bool AcceptsMouse() override { return true; }
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void Paint(CDC* dc) override;
    void HandleLButtonDown(UINT flags, int x, int y) override;
    void HandleLButtonUp(UINT flags, int x, int y) override;
    void HandleMouseMove(UINT flags, int x, int y) override;
    // Both roads of a key event (the element's own handlers and the visual
    // ones) end here, so the module sees each event once.
    void OnVisualKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnVisualKeyUp(UINT key, UINT repeat, UINT flags) override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override { OnVisualKeyDown(key, repeat, flags); }
    void HandleKeyUp(UINT key, UINT repeat, UINT flags) override { OnVisualKeyUp(key, repeat, flags); }
    void BuildContextMenu(CMenu* menu, int x, int y) override;

    hasOwnerDrawn* GetOwnerDrawn() const { return owner_; }

private:
    void Forget();

    hasOwnerDrawn* owner_;
    bool compact_;
    bool told_open_ = false;
};

// Installs the face maker of hasOwnerDrawn::CreateVisual.
void InstallOwnerDrawnFaces();

}  // namespace panel
