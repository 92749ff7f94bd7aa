/*
 * Makes the faces through which self-painting modules draw and receive input. MakeFace, reached
 * through the installed services, picks the kind of face, adds it to the parent and attaches it to
 * the notifier behind the module. From then on events go to the module first and, except for
 * painting and mouse moves, on to the visual base class. told_open_ pairs each reported opening
 * with one reported closing. Once the notifier is destroyed, owner_ is null and the face stays as
 * an empty shell.
 */
#include "panel/controls/owner_drawn_face.h"

#include "docmodel/observers.h"
#include "platform/gfx/dc.h"
#include "platform/win/window_system.h"

namespace panel {

namespace {

RECT DefaultFaceRect(hasOwnerDrawn* owner) {
    const SIZE size = owner != nullptr ? owner->GetDefaultSize() : SIZE{100, 100};
    return RECT{0, 0, size.cx, size.cy};
}

SIZE PreferredFaceSize(hasOwnerDrawn* owner, bool compact) {
    if (compact) return SIZE{1, 1};
    return owner != nullptr ? owner->GetDefaultSize() : SIZE{100, 100};
}

void AttachToOwner(hasOwnerDrawn* owner, Notifiable* face) {
    // Either the module or the notifier behind it may be absent; the face then hears nothing.
    if (owner != nullptr && owner->GetOwner() != nullptr) owner->GetOwner()->Attach(face);
}

void DetachFromOwner(hasOwnerDrawn* owner, Notifiable* face) {
    if (owner != nullptr && owner->GetOwner() != nullptr) owner->GetOwner()->Detach(face);
}

::CVisualOb* MakeFace(hasOwnerDrawn* owner, ::CVisualOb* parentBase) {
    auto* parent = dynamic_cast<CVisualOb*>(parentBase);
    // A parent of another kind gets no face, and nothing is created.
    if (parent == nullptr) return nullptr;
    const bool compact = parent->TestFlags(kVisUserSized);
    CVisualOb* face = nullptr;
    // owner must not be null here: this call does not test it, unlike the helpers above.
    if (owner->IsWindowed() != 0) {
        face = new CMyOwnerDrawn(owner, compact);
    } else {
        face = new CMyOwnerDrawn2(owner, compact);
    }
    parent->AddOwnedChild(face, false);
    AttachToOwner(owner, face);
    return face;
}

}  // namespace

void InstallOwnerDrawnFaces() {
    OwnerDrawnServices services;
    services.createFace = MakeFace;
    SetOwnerDrawnServices(services);
}

// ---------------------------------------------------------------------------
// CMyOwnerDrawn

CMyOwnerDrawn::CMyOwnerDrawn(hasOwnerDrawn* owner, bool compact) : owner_(owner), compact_(compact) {
    SetFlags(kOwnerDrawnFaceFlags, true);
    // The starting rectangle has the default size even for a compact face; compact changes only
    // GetPreferredSize.
    const RECT r = DefaultFaceRect(owner);
    CWndOb::SetRect(&r);
    SetBackgroundPixel(0x000000);
}

CMyOwnerDrawn::~CMyOwnerDrawn() {
    // Runs first, so the module hears of the closing while the window still exists.
    Forget();
    CWndOb::Close();
    if (Wnd::IsWindow()) DestroyWindow();
}

// Unlike Close, this also stops listening, which suits only the destructor: a closed face stays
// attached and can be opened again.
void CMyOwnerDrawn::Forget() {
    DetachFromOwner(owner_, this);
    if (told_open_ && owner_ != nullptr) owner_->OnFaceClosed(this);
    told_open_ = false;
}

void CMyOwnerDrawn::Open() {
    // The window is created only inside a host that has a live window. Otherwise the face opens
    // without one, and a later Open tries again.
    if (!Wnd::IsWindow()) {
        CVisualOb* host = FindWndOb();
        auto* hostWnd = dynamic_cast<CWndOb*>(host);
        Wnd* parent = hostWnd != nullptr ? hostWnd->GetCWnd() : nullptr;
        // The face is a CWndOb too, so it is ruled out as its own parent.
        if (parent != nullptr && parent->IsWindow() && host != this) {
            const RECT r = GetRectInWindow();
            Create("owner_drawn", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parent, kOwnerDrawnFaceId);
        }
    }
    CVisualOb::Open();
    if (owner_ != nullptr && !told_open_) {
        // Set before the call, so an Open made from within OnFaceOpened does not report twice.
        told_open_ = true;
        owner_->OnFaceOpened(this);
    }
}

void CMyOwnerDrawn::Close() {
    // Reported before the base class closes, and only if an opening was reported.
    if (told_open_ && owner_ != nullptr) owner_->OnFaceClosed(this);
    told_open_ = false;
    CWndOb::Close();
}

SIZE CMyOwnerDrawn::GetPreferredSize() { return PreferredFaceSize(owner_, compact_); }

void CMyOwnerDrawn::OnNotify(Notifier* subject, int id, void* arg) {
    if (owner_ != nullptr && subject == owner_->GetOwner()) {
        if (id == kNotifyRedraw) {
            if (Wnd::IsWindow()) InvalidateAll(true);
            return;
        }
        if (id == kNotifySubjectDestroyed) {
            DetachFromOwner(owner_, this);
            // From here painting and input find no module, and closing reports nothing.
            owner_ = nullptr;
            return;
        }
    }
    CWndOb::OnNotify(subject, id, arg);
}

void CMyOwnerDrawn::OnPaint(PaintContext& pc) {
    CDC dc;
    dc.SelectSurface(pc.surface);
    // With the origin moved, the module paints in the face's own coordinates; the clip then limits
    // it to the part that needs repainting.
    dc.SetViewportOrg(pc.origin);
    dc.IntersectClipRect(&pc.rcPaint);
    if (owner_ != nullptr) owner_->Paint(this, &dc);
}

void CMyOwnerDrawn::OnLButtonDown(UINT flags, POINT p) {
    // The module comes first, then the visual's own handling; keys and context menus keep the same
    // order.
    if (owner_ != nullptr) owner_->OnLButtonDown(this, flags, p.x, p.y);
    CVisualOb::OnVisualLButtonDown(flags, p.x, p.y);
}

void CMyOwnerDrawn::OnLButtonUp(UINT flags, POINT p) {
    if (owner_ != nullptr) owner_->OnLButtonUp(this, flags, p.x, p.y);
    CVisualOb::OnVisualLButtonUp(flags, p.x, p.y);
}

void CMyOwnerDrawn::OnMouseMove(UINT flags, POINT p) {
    // Moves end at the module; no visual handler follows, unlike for the buttons.
    if (owner_ != nullptr) owner_->OnMouseMove(this, flags, p.x, p.y);
}

void CMyOwnerDrawn::OnVisualKeyDown(UINT key, UINT repeat, UINT flags) {
    if (owner_ != nullptr) owner_->OnKeyDown(this, key, repeat, flags);
    CVisualOb::OnVisualKeyDown(key, repeat, flags);
}

void CMyOwnerDrawn::OnVisualKeyUp(UINT key, UINT repeat, UINT flags) {
    if (owner_ != nullptr) owner_->OnKeyUp(this, key, repeat, flags);
    CVisualOb::OnVisualKeyUp(key, repeat, flags);
}

void CMyOwnerDrawn::BuildContextMenu(CMenu* menu, int x, int y) {
    if (owner_ != nullptr) owner_->OnContextMenu(this, menu, x, y);
    CVisualOb::BuildContextMenu(menu, x, y);
}

// ---------------------------------------------------------------------------
// CMyOwnerDrawn2

CMyOwnerDrawn2::CMyOwnerDrawn2(hasOwnerDrawn* owner, bool compact) : owner_(owner), compact_(compact) {
    SetFlags(kOwnerDrawnFaceFlags, true);
    const RECT r = DefaultFaceRect(owner);
    CVisualOb::SetRect(&r);
}

CMyOwnerDrawn2::~CMyOwnerDrawn2() {
    // Needs owner_ and told_open_ as they stand, so the module is told before the base class
    // closes. There is no window to destroy.
    Forget();
    CPaintObject::Close();
}

void CMyOwnerDrawn2::Forget() {
    DetachFromOwner(owner_, this);
    if (told_open_ && owner_ != nullptr) owner_->OnFaceClosed(this);
    told_open_ = false;
}

void CMyOwnerDrawn2::Open() {
    // The base class opens first, so the module is told of a face that is already open.
    CPaintObject::Open();
    if (owner_ != nullptr && !told_open_) {
        told_open_ = true;
        owner_->OnFaceOpened(this);
    }
}

void CMyOwnerDrawn2::Close() {
    if (told_open_ && owner_ != nullptr) owner_->OnFaceClosed(this);
    told_open_ = false;
    CPaintObject::Close();
}

SIZE CMyOwnerDrawn2::GetPreferredSize() { return PreferredFaceSize(owner_, compact_); }

void CMyOwnerDrawn2::OnNotify(Notifier* subject, int id, void* arg) {
    if (owner_ != nullptr && subject == owner_->GetOwner()) {
        if (id == kNotifyRedraw) {
            // Needs no window test, as this face paints through its parent.
            InvalidateSelf();
            return;
        }
        if (id == kNotifySubjectDestroyed) {
            DetachFromOwner(owner_, this);
            owner_ = nullptr;
            return;
        }
    }
    CPaintObject::OnNotify(subject, id, arg);
}

void CMyOwnerDrawn2::Paint(CDC* dc) {
    // The dc is passed on as it comes; unlike in the window face, no origin or clip is set here.
    if (owner_ != nullptr) owner_->Paint(this, dc);
}

void CMyOwnerDrawn2::HandleLButtonDown(UINT flags, int x, int y) {
    if (owner_ != nullptr) owner_->OnLButtonDown(this, flags, x, y);
    CVisualOb::OnVisualLButtonDown(flags, x, y);
}

void CMyOwnerDrawn2::HandleLButtonUp(UINT flags, int x, int y) {
    if (owner_ != nullptr) owner_->OnLButtonUp(this, flags, x, y);
    CVisualOb::OnVisualLButtonUp(flags, x, y);
}

void CMyOwnerDrawn2::HandleMouseMove(UINT flags, int x, int y) {
    if (owner_ != nullptr) owner_->OnMouseMove(this, flags, x, y);
}

void CMyOwnerDrawn2::OnVisualKeyDown(UINT key, UINT repeat, UINT flags) {
    if (owner_ != nullptr) owner_->OnKeyDown(this, key, repeat, flags);
    CVisualOb::OnVisualKeyDown(key, repeat, flags);
}

void CMyOwnerDrawn2::OnVisualKeyUp(UINT key, UINT repeat, UINT flags) {
    if (owner_ != nullptr) owner_->OnKeyUp(this, key, repeat, flags);
    CVisualOb::OnVisualKeyUp(key, repeat, flags);
}

void CMyOwnerDrawn2::BuildContextMenu(CMenu* menu, int x, int y) {
    if (owner_ != nullptr) owner_->OnContextMenu(this, menu, x, y);
    CVisualOb::BuildContextMenu(menu, x, y);
}

}  // namespace panel
