/*
 * Holds the panel's face-making hook for self-drawing modules and fits a module's rectangles to
 * its default face size.
 */
#include "docmodel/owner_drawn.h"

#include "docmodel/doc_ob.h"
#include "docmodel/ug.h"

namespace {
OwnerDrawnServices g_ownerDrawnServices;
}

void SetOwnerDrawnServices(const OwnerDrawnServices& services) {
    if (g_ownerDrawnServices.createFace == services.createFace) return;
    g_ownerDrawnServices = services;
}

const OwnerDrawnServices& GetOwnerDrawnServices() { return g_ownerDrawnServices; }

CVisualOb* hasOwnerDrawn::CreateVisual(CVisualOb* parent) {
    if (parent == nullptr || g_ownerDrawnServices.createFace == nullptr) return nullptr;
    return g_ownerDrawnServices.createFace(this, parent);
}

void hasOwnerDrawn::ApplyDefaultSize(CUG* module) {
    if (module == nullptr) return;
    const SIZE size = GetDefaultSize();
    for (int kind : {int(VIEW_STRUCTURE), int(VIEW_PANEL)}) {
        RECT r = module->GetRect(kind);
        // With left 10, top 20 and a default size of 100 x 100, right becomes 110 and bottom 20 +
        // 100 + 16 = 136.
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy + kOwnerDrawnTitleHeight;
        module->SetRect(kind, r);
    }
}
