// hasOwnerDrawn: the mix-in of every module that paints its own panel face
// (self-drawing controls, on-panel keyboards, program headers, modules of
// module libraries). The module overrides the drawing and input operations
// below; its face, a panel element made by CreateVisual, forwards the
// panel's painting, mouse and key events to them. The face is a child
// window (windowed) or a windowless element painting into its parent.
//
// The panel makes the faces (SetOwnerDrawnServices); without a panel no
// face is made and the module still loads and plays.
//
// User-interface thread only.
#pragma once

#include "platform/win_types.h"

#include <cstdint>

class CDC;
class CMenu;
class CUG;
class Notifier2;
class CVisualOb;

class hasOwnerDrawn {
public:
    // owner: the module's notifier, to which faces listen; windowed: non-zero
    // for a face with a child window of its own.
    hasOwnerDrawn(Notifier2* owner, int windowed) : owner_(owner), windowed_(windowed) {}
    virtual ~hasOwnerDrawn() = default;

    // Coordinates are the face's client coordinates.
    virtual void OnLButtonDown(CVisualOb* face, UINT flags, int x, int y) { (void)face, (void)flags, (void)x, (void)y; }
    virtual void OnLButtonUp(CVisualOb* face, UINT flags, int x, int y) { (void)face, (void)flags, (void)x, (void)y; }
    virtual void OnMouseMove(CVisualOb* face, UINT flags, int x, int y) { (void)face, (void)flags, (void)x, (void)y; }
    virtual void OnKeyDown(CVisualOb* face, UINT ch, UINT repeat, UINT flags) { (void)face, (void)ch, (void)repeat, (void)flags; }
    virtual void OnKeyUp(CVisualOb* face, UINT ch, UINT repeat, UINT flags) { (void)face, (void)ch, (void)repeat, (void)flags; }
    virtual void Paint(CVisualOb* face, CDC* dc) { (void)face, (void)dc; }
    virtual void OnContextMenu(CVisualOb* face, CMenu* menu, int x, int y) { (void)face, (void)menu, (void)x, (void)y; }
    // Bracket the time in which a face can paint and take input.
    virtual void OnFaceOpened(CVisualOb* face) { (void)face; }
    virtual void OnFaceClosed(CVisualOb* face) { (void)face; }
    virtual SIZE GetDefaultSize() { return SIZE{100, 100}; }

    // A new face, added to the parent as an owned child at the back and
    // listening to the owner; compact (1 x 1) when the parent has flag
    // 0x20. Null without a panel.
    CVisualOb* CreateVisual(CVisualOb* parent);
    // The module's structure-view and panel rectangles keep their top-left
    // corner and take the default size, 16 pixels higher for the title.
    void ApplyDefaultSize(CUG* module);

    Notifier2* GetOwner() const { return owner_; }
    int IsWindowed() const { return windowed_; }

private:
    Notifier2* owner_;
    int windowed_;
};

// The height a module's rectangle adds to its face for the title.
inline constexpr int kOwnerDrawnTitleHeight = 16;

struct OwnerDrawnServices {
    // Steps of hasOwnerDrawn::CreateVisual from the compact flag on.
    CVisualOb* (*createFace)(hasOwnerDrawn* owner, CVisualOb* parent) = nullptr;
};
// Process-wide: installed once by the panel before any editor opens, then
// only read.
void SetOwnerDrawnServices(const OwnerDrawnServices& services);
const OwnerDrawnServices& GetOwnerDrawnServices();
