// The bases of modules that paint their own panel face instead of being
// assembled from skin images and standard widgets:
//   Ctl_SelfDrawing   a panel control (CControl) with a per-program value
//                     (envelope editor, displays, console, simple keyboard,
//                     sample-player panels);
//   Ctl_SelfDrawing2  a plain module (CUG) with a panel rectangle of its
//                     own (the wave-shaper editors).
// Both carry hasOwnerDrawn with a windowed face. A newly placed module takes
// the face's default size (plus the title's height); a refresh from the
// engine repaints the face and reads nothing.
//
// User-interface thread only.
#pragma once

#include "docmodel/control.h"
#include "docmodel/owner_drawn.h"

class Ctl_SelfDrawing : public CControl, public hasOwnerDrawn {
    DECLARE_SERIAL(Ctl_SelfDrawing)

public:
    explicit Ctl_SelfDrawing(Module_Info* type = nullptr);

    void Serialize(CArchive& ar) override { CControl::Serialize(ar); }
    void Init(bool fromArchive) override;
    void PopulateVisual(CVisualOb* visual) override;
    // A self-drawn module neither adopts the plug it is wired to nor
    // deletes spare plugs.
    void OnLineConnected(CLine2* wire) override { (void)wire; }
    void OnPlugDisconnected(CPlug2* plug) override { (void)plug; }
    // Notification 28: the faces repaint.
    void Refresh() override;
};

class Ctl_SelfDrawing2 : public CUG, public hasOwnerDrawn {
    DECLARE_SERIAL(Ctl_SelfDrawing2)

public:
    explicit Ctl_SelfDrawing2(Module_Info* type = nullptr);

    // The module record, then always the panel rectangle.
    void Serialize(CArchive& ar) override;
    void Init(bool fromArchive) override;
    void PopulateVisual(CVisualOb* visual) override;
    RECT GetRect(int viewKind) override;
    void SetRect(int viewKind, const RECT& rect) override;
    void OnPlugDisconnected(CPlug2* plug) override { (void)plug; }
    void Refresh() override;

private:
    RECT panelRect_{0, 0, 10, 10};
};

void RegisterSelfDrawingClasses();
