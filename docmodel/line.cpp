/*
 * Reads, builds and takes apart the wires between plugs. A wire keeps a source and a destination
 * link while the plugs keep lists of wires, so attaching, detaching and deletion must keep the two
 * sides in step. A wire made from two plugs registers with them at once; a wire read from an
 * archive takes its links from the stream, and a legacy CLine only supplies the two plugs for a
 * converted CLine2.
 */
#include "docmodel/line.h"

#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"

IMPLEMENT_SERIAL(CGraphicObject, CObject, 1)
// The legacy wire's schema is not known; any is accepted.
IMPLEMENT_SERIAL(CLine, CGraphicObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CPanelBox, CGraphicObject, 1)
IMPLEMENT_SERIAL(CLine2, CDocOb, 1)

namespace {

Module_Info* LineType() { return GetModuleDatabase().FindModule("Line"); }

CPlug2* ReadPlugReference(CArchive& ar) { return static_cast<CPlug2*>(ar.ReadObject(RUNTIME_CLASS(CPlug2))); }

// A plug lists a wire at most once.
int CountWire(CPlug2* plug, const CLine2* wire) { return plug->HasWire(wire) ? 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Legacy panel objects

void CGraphicObject::SerializeGraphicObject(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    if (GetDocumentVersion(ar) < kGraphicObjectFieldVersion)
        field_ = -1;
    else
        ar >> field_;
    // The old parent link; parents are rebuilt after loading.
    (void)ar.ReadObject(RUNTIME_CLASS(CContainer));
    ar >> rect_;
}

void CGraphicObject::Serialize(CArchive& ar) { SerializeGraphicObject(ar); }

void CLine::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    SerializeGraphicObject(ar);
    from_ = ReadPlugReference(ar);
    to_ = ReadPlugReference(ar);
}

void CPanelBox::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    SerializeGraphicObject(ar);
    ar >> caption_;
}

// ---------------------------------------------------------------------------
// CLine2

CLine2::CLine2() : CDocOb(LineType()) {}

CLine2::CLine2(const CLine& legacy)
    : CDocOb(LineType()), from_(legacy.GetFrom()), to_(legacy.GetTo()), convertedFromLegacy_(true) {}

CLine2::CLine2(CPlug2* a, CPlug2* b) : CDocOb(LineType()) {
    // Two plugs without a clear role keep the order given: with two DR_CONTAINER_IO plugs, a is
    // the source. If a is DR_IN, or b is DR_OUT, the roles are swapped.
    if (a->GetDirection() != DR_IN && b->GetDirection() != DR_OUT) {
        from_ = a;
        to_ = b;
    } else {
        from_ = b;
        to_ = a;
    }
    AttachToPlugs();
}

CLine2::~CLine2() {
    if (IsInUncommittedLoad()) return;
    if (CContainer* parent = GetParent()) parent->RemoveChild(this);
    CPlug2* from = from_;
    CPlug2* to = to_;
    // The links are cleared first, and both plugs drop the wire before either owner hears of it,
    // so an owner's reaction does not find the wire half detached. A wire with both ends on one
    // plug is detached and reported once.
    from_ = to_ = nullptr;
    if (from) from->DetachWire(this);
    if (to && to != from) to->DetachWire(this);
    if (from) from->OwnerOnPlugDisconnected();
    if (to && to != from) to->OwnerOnPlugDisconnected();
}

void CLine2::SetLineType() { SetType(LineType()); }

void CLine2::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    const int32_t version = GetDocumentVersion(ar);
    // Version 36 lies between two layouts: it has no CDocOb part, since the test is above 36, yet
    // CheckLoaded already expects its plugs to list the wire.
    if (version > kLineDocObVersion) {
        CDocOb::Serialize(ar);
        if (version < kLineTypeFixVersion && !GetType()) SetLineType();
    }
    from_ = ReadPlugReference(ar);
    to_ = ReadPlugReference(ar);
    if (version <= kLineDocObVersion) {
        if (DocumentLoadContext* context = ::GetLoadContext(ar)) context->OldWires().push_back(this);
    }
}

bool CLine2::CheckLoaded(CString& why) const {
    if (!CDocOb::CheckLoaded(why)) return false;
    if (!from_ || !to_ || from_ == to_ || !from_->GetOwner() || !to_->GetOwner()) {
        why = "The document is damaged: a wire does not join two plugs of modules.";
        return false;
    }
    const DocumentLoadContext* context = GetLoadContext();
    const int32_t version = context ? context->GetFileVersion() : kCurrentDocumentVersion;
    if (version >= kPlugWireListVersion && !convertedFromLegacy_ && (CountWire(from_, this) != 1 || CountWire(to_, this) != 1)) {
        why = "The document is damaged: a wire is not listed by its plugs.";
        return false;
    }
    return true;
}

CVisualOb* CLine2::CreateVisual(int viewKind) {
    const ModuleVisualServices& services = GetModuleVisualServices();
    return viewKind == VIEW_STRUCTURE && services.createWire ? services.createWire(this) : nullptr;
}

RECT CLine2::GetRect(int viewKind) { return viewKind == VIEW_STRUCTURE ? rect_ : RECT{}; }

void CLine2::SetRect(int viewKind, const RECT& rect) {
    (void)viewKind;
    if (!(rect == rect_)) rect_ = rect;
}

bool CLine2::IsInCopySelection() {
    // A selected parent takes its wires along. Otherwise a wire with only one end in the selection
    // is left out, so a copy does not gain a wire that lacks one of its modules.
    if (GetParent() && GetParent()->IsInCopySelection()) return true;
    CUG* a = from_ ? from_->GetOwner() : nullptr;
    CUG* b = to_ ? to_->GetOwner() : nullptr;
    return a && b && a->IsInCopySelection() && b->IsInCopySelection();
}

void CLine2::AttachToPlugs() {
    if (from_) from_->AttachWire(this);
    if (to_ && to_ != from_) to_->AttachWire(this);
}

void CLine2::ForgetPlug(CPlug2* plug) {
    // Nothing checks that plug is the destination: a plug other than the source clears to_, so
    // callers must pass one of the wire's own ends.
    if (from_ == plug)
        from_ = nullptr;
    else
        to_ = nullptr;
}

void CLine2::MarkFeedback() {
    // Stored before the notifications, so a listener that calls GetFeedback sees 1.
    feedback_ = 1;
    Notify(kNotifyRectChanged);
    Notify(kNotifyFeedbackMarked);
}

void CLine2::SetFeedback(int32_t value) {
    feedback_ = value;
    Notify(kNotifyRectChanged);
}
