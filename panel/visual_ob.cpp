/*
 * Gives the elements of a panel their shared behaviour: a tree that handles geometry, stacking,
 * focus, mouse capture, menus, tips and painting. Window events enter through the Route methods,
 * which choose the capture holder, the focused element or the frontmost hit, convert the point and
 * call its handler; the handlers mostly report upward through the parent chain. Focus, capture,
 * keyboard sink and menu target sit in one VisualInputState found through the parents, and
 * elements point back to it so that neither side keeps a dead pointer. An element is closed, then
 * unlinked, then deleted, in that order.
 */
#include "panel/visual_ob.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "docmodel/enum_list.h"
#include "docmodel/ug.h"
#include "panel/cmenu.h"
#include "params/generic_parameter.h"
#include "platform/clock.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

namespace panel {
namespace {

// Rectangles from documents may hold any 32-bit values: moves are worked
// out wide and kept within this range.
constexpr int64_t kCoordinateLimit = int64_t(1) << 24;

// Limits a coordinate to 16777216 either way, so that later sums of a few of them still fit in 32
// bits.
int32_t ClampCoordinate(int64_t v) { return int32_t(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

// The sums are made in 64 bits: a left edge of 2147483647 moved by 1 ends at 16777216 instead of
// wrapping. Each edge is limited by itself, so a rectangle pushed past the limit gets narrower.
RECT Offset(RECT r, int64_t dx, int64_t dy) {
    return RECT{ClampCoordinate(r.left + dx), ClampCoordinate(r.top + dy), ClampCoordinate(r.right + dx),
                ClampCoordinate(r.bottom + dy)};
}

}  // namespace

// ---------------------------------------------------------------- input state

VisualInputState::~VisualInputState() {
    // Elements may outlive the state, and their destructor calls Forget through referencedBy_, so
    // the back pointers are cleared here. An element in two slots is met twice; the second time
    // its pointer is already null.
    for (CVisualOb* v : {focus_, sink_, capture_, menuTarget_}) {
        if (v && v->referencedBy_ == this) v->referencedBy_ = nullptr;
    }
}

void VisualInputState::Set(CVisualOb*& slot, CVisualOb* v) {
    if (slot == v) return;
    CVisualOb* old = slot;
    // An element belongs to one input state at a time: before this one takes it, the former state
    // drops it from all its slots.
    if (v && v->referencedBy_ && v->referencedBy_ != this) v->referencedBy_->Forget(v);
    slot = v;
    if (v) v->referencedBy_ = this;
    // Comes after the slot is overwritten, because Release looks through the slots to see whether
    // the old element is still in use.
    Release(old);
}

void VisualInputState::Release(CVisualOb* old) {
    // One back pointer serves all four slots. An element that has both focus and capture keeps it
    // when the capture ends, and loses it with the focus.
    if (!old || old == focus_ || old == sink_ || old == capture_ || old == menuTarget_) return;
    if (old->referencedBy_ == this) old->referencedBy_ = nullptr;
}

// Empties the slots without calling any handler, which matters when it is called from the
// element's destructor.
void VisualInputState::Forget(const CVisualOb* v) {
    if (!v) return;
    for (CVisualOb** slot : {&focus_, &sink_, &capture_, &menuTarget_}) {
        if (*slot == v) *slot = nullptr;
    }
    if (v->referencedBy_ == this) const_cast<CVisualOb*>(v)->referencedBy_ = nullptr;
}

// ---------------------------------------------------------------- element

CVisualOb::CVisualOb(CUG* module) : module_(module) {}

// Clears only the input state's pointers. The parent's child storage is not touched here, so an
// element must be unlinked before it is deleted, as DeleteChild does.
CVisualOb::~CVisualOb() {
    if (referencedBy_) referencedBy_->Forget(this);
}

void CVisualOb::OnNotify(Notifier* subject, int id, void* arg) {
    Notifier* own = module_ ? static_cast<Notifier*>(module_) : nullptr;
    switch (id) {
    case kNotifySubjectDestroyed:
    case kNotifyRemoved:
        if (subject) subject->Detach(this);
        // module_ is cleared before DeleteChild runs, since closing the element would otherwise
        // call Detach on a module that is being destroyed. After DeleteChild no member may be
        // used, hence the immediate return.
        if (subject && subject == own) {
            // The module is going: nothing may use it any more.
            module_ = nullptr;
            if (parent_) parent_->DeleteChild(this);  // may delete this
        }
        return;
    case kNotifyRectChanged:
        // arg carries the view type whose rectangle changed; a module keeps one rectangle for each
        // view type, and changes for other types are ignored.
        if (subject && subject == own && int(reinterpret_cast<intptr_t>(arg)) == GetViewType()) {
            RECT r = module_->GetRect(GetViewType());
            SetRect(&r);
        }
        return;
    case kNotifyBringToFront:
    case kNotifySendToBack: {
        std::vector<CVisualOb*> picked;
        auto it = CreateChildIterator();
        // Gathered before anything moves, because BringToFront and SendToBack reorder the list
        // walked here. With A in front of B, picked is B, A; raising B and then A leaves A in
        // front.
        for (it->Last(); !it->IsDone(); it->Prev()) {
            CVisualOb* c = it->Current();
            if (c->IsOpen() && c->GetModule() && static_cast<void*>(c->GetModule()) == arg) picked.push_back(c);
        }
        // Raised from the back, lowered from the front: either way the
        // elements keep their order among themselves.
        if (id == kNotifyBringToFront) {
            for (auto c = picked.begin(); c != picked.end(); ++c) (*c)->BringToFront();
        } else {
            for (auto c = picked.rbegin(); c != picked.rend(); ++c) (*c)->SendToBack();
        }
        return;
    }
    default:
        return;
    }
}

CString CVisualOb::GetToolTipText() {
    if (TestFlags(kVisParentToolTip) && parent_) return parent_->GetToolTipText();
    return CString();
}

SkinInfo* CVisualOb::GetSkin() { return parent_ ? parent_->GetSkin() : nullptr; }

std::unique_ptr<it_visual_ob> CVisualOb::CreateChildIterator() { return std::make_unique<it_visual_ob_list_empty>(); }

Wnd* CVisualOb::GetHostWindow() { return parent_ ? parent_->GetHostWindow() : nullptr; }

// The question climbs the parent chain and this version answers null at the top, so callers must
// test the result. An element that is not linked to a parent has no input state.
VisualInputState* CVisualOb::GetInputState() { return parent_ ? parent_->GetInputState() : nullptr; }

void CVisualOb::OnVisualKeyDown(UINT key, UINT repeat, UINT flags) {
    VisualInputState* s = GetInputState();
    // The test against this stops endless recursion when the sink itself uses this handler.
    if (s && s->KeyboardSink() && s->KeyboardSink() != this) s->KeyboardSink()->OnVisualKeyDown(key, repeat, flags);
}

void CVisualOb::OnVisualKeyUp(UINT key, UINT repeat, UINT flags) {
    VisualInputState* s = GetInputState();
    if (s && s->KeyboardSink() && s->KeyboardSink() != this) s->KeyboardSink()->OnVisualKeyUp(key, repeat, flags);
}

void CVisualOb::OnVisualChar(UINT, UINT, UINT) {}

// Adding the corner and taking away the scroll offset turns a point in this element's contents
// into one in the parent's. With left at 100 and a scroll of 20, x = 5 becomes 85; the parent then
// does the same.
POINT* CVisualOb::MapToScreen(POINT* out, int x, int y) {
    RECT r = Rect();
    POINT s = GetScrollOffset();
    const int32_t px = ClampCoordinate(int64_t(x) + r.left - s.x);
    const int32_t py = ClampCoordinate(int64_t(y) + r.top - s.y);
    if (parent_) return parent_->MapToScreen(out, px, py);
    *out = POINT{px, py};
    return out;
}

void CVisualOb::CaptureMouse() {
    if (IsWndOb()) {
        if (Wnd* w = GetHostWindow()) w->SetCapture();
    } else if (parent_) {
        parent_->CaptureMouse();
    }
    // Written after the call to the parent on purpose. Each ancestor on the way to the window
    // element stores itself too, so the element first asked writes last and remains the capture
    // holder.
    if (VisualInputState* s = GetInputState()) s->SetCapture(this);
}

void CVisualOb::OnVisualKillFocus() {
    if (VisualInputState* s = GetInputState()) s->SetFocus(nullptr);
}

void CVisualOb::ConstrainChild(CVisualOb* child) {
    if (!child) return;
    RECT c;
    GetClientArea(&c);
    RECT r = child->Rect();
    auto pos = [](int64_t v) { return std::max<int64_t>(0, v); };
    // Keeps at least 8 units of the child reachable at each side. With a client area from 0 to
    // 200, a right edge at -10 gives 0 + 10 + 8 = 18 and moves to 8; a left edge at 250 gives -58
    // and moves to 192.
    const int64_t dx = pos(int64_t(c.left) - r.right + 8) - pos(int64_t(r.left) - c.right + 8);
    const int64_t dy = pos(int64_t(c.top) - r.bottom + 8) - pos(int64_t(r.top) - c.bottom + 8);
    if (dx != 0 || dy != 0) {
        RECT n = Offset(r, dx, dy);
        child->SetRect(&n);
    }
}

int CVisualOb::GetViewType() { return parent_ ? parent_->GetViewType() : 128; }

void CVisualOb::MoveBy(POINT delta) {
    RECT r = Rect();
    // The horizontal centre and the top edge are what snap to the parent's grid, not the left
    // edge. With a grid of 8, a rectangle from 10 to 30 moved by 5 has its centre at 25, which
    // snaps to 24, so the real step is 4.
    const int64_t c = (int64_t(r.left) + r.right) / 2;
    int64_t x = c + delta.x;
    int64_t y = int64_t(r.top) + delta.y;
    int64_t g = parent_ ? parent_->GetGridSize() : 1;
    if (g < 1) g = 1;
    // Division truncates toward zero; this shift makes negative positions round down like positive
    // ones. With a grid of 8, -3 becomes -10, and -10 / 8 * 8 gives -8.
    if (x < 0) x += 1 - g;
    if (y < 0) y += 1 - g;
    const int64_t dx = (x / g) * g - c;
    const int64_t dy = (y / g) * g - r.top;
    if (dx == 0 && dy == 0) return;
    // Reached only when the grid has let the element move, so a drag too small for a grid step
    // does not set the flag.
    if (VisualInputState* s = GetInputState()) s->moved = true;
    RECT n = Offset(r, dx, dy);
    SetRect(&n);
}

void CVisualOb::OnDropSelection(POINT p) {
    ConstrainSelectedChildren();
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* c = it->Current();
        RECT r = c->Rect();
        const POINT inChild{ClampCoordinate(int64_t(p.x) - r.left), ClampCoordinate(int64_t(p.y) - r.top)};
        // Selected children are passed over because they are the ones being dropped and may lie
        // under the pointer themselves. The walk runs from the front, so the frontmost other child
        // at the point adopts them, and at most one does.
        if (!c->IsSelected() && c->ContainsPoint(inChild)) {
            c->AdoptSelectedChildren(this);
            return;
        }
    }
}

void CVisualOb::OnChildButtonDown(CVisualOb* child, bool takeFocus) {
    // The offer of focus climbs with the press. The first focusable element on the way takes it,
    // and ancestors above are then told of the press with takeFocus false; if nobody takes it, the
    // topmost element does.
    if (takeFocus && child && child->IsFocusable()) {
        child->SetVisualFocus();
        takeFocus = false;
    }
    if (parent_) {
        parent_->OnChildButtonDown(this, takeFocus);
    } else if (takeFocus) {
        SetVisualFocus();
    }
}

void CVisualOb::OnChildButtonUp(CVisualOb*) {
    if (parent_) parent_->OnChildButtonUp(this);
}

void CVisualOb::OnVisualLButtonDown(UINT flags, int x, int y) { DispatchButtonDown(flags, x, y); }
void CVisualOb::OnVisualLButtonUp(UINT flags, int x, int y) { DispatchButtonUp(flags, x, y); }
void CVisualOb::OnVisualMouseMove(UINT flags, int x, int y) { DispatchDrag(flags, x, y); }

// Reorders this element among its siblings first, then lets ApplyTopZOrder pass down through all
// its descendants.
void CVisualOb::BringToFront() {
    if (parent_) parent_->MoveChildToFront(this);
    ApplyTopZOrder();
}

void CVisualOb::SendToBack() {
    if (parent_) parent_->MoveChildToBack(this);
    ApplyBottomZOrder();
}

void CVisualOb::ApplyTopZOrder() {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) it->Current()->ApplyTopZOrder();
}

void CVisualOb::ApplyBottomZOrder() {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) it->Current()->ApplyBottomZOrder();
}

void CVisualOb::SetVisualFocus() {
    VisualInputState* s = GetInputState();
    if (!s || s->Focus() == this) return;
    // The previous element is told before the new one is stored: its default handler sets the
    // focus to null, which would wipe out the new focus if the order were reversed.
    if (CVisualOb* previous = s->Focus()) previous->OnVisualKillFocus();
    s->SetFocus(this);
}

void CVisualOb::SetSelected(bool selected) {
    // Selection is kept by the module, so an element without one ignores the call and counts as
    // not selected.
    if (module_ && selected != IsSelected()) module_->SetSelected(selected, false);
}

bool CVisualOb::IsSelected() { return module_ && module_->IsSelected(); }

void CVisualOb::BuildContextMenu(CMenu* menu, int x, int y) {
    if (TestFlags(kVisParentContextMenu)) {
        if (parent_) parent_->BuildContextMenu(menu, x, y);
    } else if (module_) {
        // ShowContextMenu has made the hit element the target; where kVisParentContextMenu passed
        // the request upward, the ancestor that really fills the menu replaces it here.
        if (VisualInputState* s = GetInputState()) s->SetMenuTarget(this);
        module_->BuildContextMenu(menu, x, y, GetViewType());
    }
}

void CVisualOb::HandleMenuCommand(int id, int x, int y) {
    // Commands in the parent range go up even when there is a module. The point is converted to
    // the parent's coordinates at each level, as in MapToScreen.
    if (!module_ || (id >= kParentCommandFirst && id <= kParentCommandLast)) {
        if (!parent_) return;
        RECT r = Rect();
        POINT s = GetScrollOffset();
        parent_->HandleMenuCommand(id, ClampCoordinate(int64_t(x) + r.left - s.x),
                                   ClampCoordinate(int64_t(y) + r.top - s.y));
        return;
    }
    module_->OnCommand(GetViewType(), id);
}

void CVisualOb::OnAncestorMoved(POINT delta) {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) it->Current()->OnAncestorMoved(delta);
}

void CVisualOb::Close() {
    if (!IsOpen()) return;
    // Owned children are deleted, while the others are only closed and stay linked, so
    // OpenChildren can open them again. A second Close returns at the test above.
    DeleteOwnedChildren();
    CloseChildren();
    flags_ &= ~uint32_t(kVisOpen);
    DetachModule();
}

void CVisualOb::Open() {
    flags_ |= kVisOpen;
    OpenChildren();
}

void CVisualOb::DetachModule() {
    if (module_) static_cast<Notifier*>(module_)->Detach(this);
}

void CVisualOb::SetRect(const RECT* r) {
    if (!r) return;
    // With a module, the module holds the rectangle for this view type and rect_ is not used;
    // GetRect makes the same choice.
    if (module_) {
        module_->SetRect(GetViewType(), *r);
    } else {
        rect_ = *r;
    }
}

void CVisualOb::GetRect(RECT* out) {
    if (!out) return;
    *out = module_ ? module_->GetRect(GetViewType()) : rect_;
}

bool CVisualOb::ContainsPoint(POINT p) {
    RECT c;
    GetClientArea(&c);
    return PtInRect(&c, p);
}

// Does not take the child out of a former parent's storage; the caller does that first, or two
// containers would hold it.
void CVisualOb::AddChild(CVisualOb* child, bool atFront) {
    if (!child || child == this) return;
    auto it = CreateChildIterator();
    if (atFront) {
        it->InsertFront(child);
    } else {
        it->InsertBack(child);
    }
    child->parent_ = this;
}

void CVisualOb::RemoveChild(CVisualOb* child) {
    if (!child) return;
    auto it = CreateChildIterator();
    if (it->Find(child)) {
        it->RemoveCurrent();
        child->parent_ = nullptr;
    }
}

void CVisualOb::AutoSize(CVisualOb*) {
    if (!TestFlags(kVisAutoSize)) return;
    RECT r = Rect();
    SIZE s = GetPreferredSize();
    RECT n{r.left, r.top, ClampCoordinate(int64_t(r.left) + s.cx), ClampCoordinate(int64_t(r.top) + s.cy)};
    // The top-left corner stays and only the size follows the contents. The climb ends at the
    // first ancestor that lacks the flag or already has the right size.
    if (n == r) return;
    SetRect(&n);
    if (parent_) parent_->AutoSize(this);
}

// ---------------------------------------------------------------- non-virtual

void CVisualOb::AddOwnedChild(CVisualOb* child, bool atFront) {
    if (!child) return;
    child->SetFlags(kVisOwned, true);
    AddChild(child, atFront);
}

void CVisualOb::DeleteChild(CVisualOb* child) {
    if (!child) return;
    Wnd* host = GetHostWindow();
    WindowSystem* system = host ? host->GetWindowSystem() : nullptr;
    // Closed while still linked: closing deletes the child's own owned children, and they find the
    // window system through the parent chain. Unlinked first, they would miss that a dispatch is
    // running and be deleted at once.
    child->Close();
    RemoveChild(child);
    if (system && system->InDispatch()) {
        // The child may be the element whose handler is on the stack.
        system->DeferToDispatchEnd([child] { delete child; });
    } else {
        delete child;
    }
}

void CVisualOb::OpenChildren() {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        if (!it->Current()->IsOpen()) it->Current()->Open();
    }
}

void CVisualOb::CloseChildren() {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) it->Current()->Close();
}

void CVisualOb::DeleteOwnedChildren() {
    // The search starts afresh after each deletion, since DeleteChild changes the storage and
    // would leave an iterator on a removed entry. The inner scope releases the iterator first, and
    // each round removes one child, so the loop ends.
    for (;;) {
        CVisualOb* owned = nullptr;
        {
            auto it = CreateChildIterator();
            for (it->First(); !it->IsDone(); it->Next()) {
                if (it->Current()->TestFlags(kVisOwned)) {
                    owned = it->Current();
                    break;
                }
            }
        }
        if (!owned) return;
        DeleteChild(owned);
    }
}

// Answers whether any bit changed; setting a flag that is already set gives false.
bool CVisualOb::SetFlags(uint32_t bits, bool on) {
    const uint32_t before = flags_;
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
    return flags_ != before;
}

void CVisualOb::MoveRectBy(POINT delta) {
    RECT n = Offset(Rect(), delta.x, delta.y);
    SetRect(&n);
}

void CVisualOb::ResizeBy(POINT delta) {
    RECT r = Rect();
    // The right edge stops at the left one, so the width never goes below 0: 10 to 30 resized by
    // -50 becomes 10 to 10.
    r.right = ClampCoordinate(std::max<int64_t>(r.left, int64_t(r.right) + delta.x));
    r.bottom = ClampCoordinate(std::max<int64_t>(r.top, int64_t(r.bottom) + delta.y));
    SetRect(&r);
}

void CVisualOb::MoveChildToFront(CVisualOb* child) {
    auto it = CreateChildIterator();
    if (!child || !it->Find(child)) return;
    // Removed through the iterator rather than RemoveChild, so the child keeps its parent while it
    // changes place.
    it->RemoveCurrent();
    const int layer = child->GetLayer();
    for (it->First(); !it->IsDone(); it->Next()) {
        // Higher layers stay nearer the front, and a child rises only within its own layer. If the
        // others have layers 5, 3, 1 from the front, a child of layer 3 goes between 5 and 3.
        if (it->Current()->GetLayer() <= layer) {
            it->InsertBefore(child);
            return;
        }
    }
    it->InsertBack(child);
}

void CVisualOb::MoveChildToBack(CVisualOb* child) {
    auto it = CreateChildIterator();
    if (!child || !it->Find(child)) return;
    it->RemoveCurrent();
    const int layer = child->GetLayer();
    for (it->Last(); !it->IsDone(); it->Prev()) {
        // The mirror case, searched from the back: among layers 5, 3, 1 a child of layer 3 goes
        // between 3 and 1. When all others are in lower layers it goes to the head.
        if (it->Current()->GetLayer() >= layer) {
            it->InsertAfter(child);
            return;
        }
    }
    it->InsertFront(child);
}

CVisualOb* CVisualOb::FindVisualAt(POINT p, bool* hit) {
    const POINT s = GetScrollOffset();
    // Children are placed in the scrolled contents, so the scroll offset is added before they are
    // tested: 10 with a scroll of 50 is 60, which is 20 inside a child whose left is 40.
    const POINT q{ClampCoordinate(int64_t(p.x) + s.x), ClampCoordinate(int64_t(p.y) + s.y)};
    // Shared by all children tried. A child that covers the point but refuses the mouse sets it
    // and still returns null; a click-through sibling behind it, or this element, then counts as
    // hit.
    bool childHit = false;
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* c = it->Current();
        RECT r = c->Rect();
        if (!PtInRect(&r, q)) continue;
        const POINT inChild{ClampCoordinate(int64_t(q.x) - r.left), ClampCoordinate(int64_t(q.y) - r.top)};
        if (CVisualOb* found = c->FindVisualAt(inChild, &childHit)) return found;
    }
    // Uses p without the scroll offset, because ContainsPoint tests the client area, not the
    // contents.
    if (!ContainsPoint(p)) return nullptr;
    bool local = false;
    bool* out = hit ? hit : &local;
    if (childHit || !TestFlags(kVisClickThrough)) {
        *out = true;
    } else if (!*out) {
        return nullptr;
    }
    return AcceptsMouse() ? this : nullptr;
}

void CVisualOb::MapPointTo(CVisualOb* target, POINT* point) {
    if (!target || !point) return;
    POINT a, b;
    // The difference between the two origins on screen is the whole conversion, so the elements
    // need not be related. With origins at 100 and 60, x = 5 becomes 45. Both scroll offsets are
    // included, so points are in contents coordinates.
    MapToScreen(&a, 0, 0);
    target->MapToScreen(&b, 0, 0);
    point->x = ClampCoordinate(int64_t(point->x) + a.x - b.x);
    point->y = ClampCoordinate(int64_t(point->y) + a.y - b.y);
}

CVisualOb* CVisualOb::FindWndOb() {
    // Starts at the parent, so a window element finds the window around it, not itself.
    for (CVisualOb* p = parent_; p; p = p->parent_) {
        if (p->IsWndOb()) return p;
    }
    return nullptr;
}

DocumentHost* CVisualOb::GetDocument() {
    for (CVisualOb* v = this; v; v = v->parent_) {
        if (CUG* m = v->GetModule()) return m->GetDocument();
    }
    return nullptr;
}

POINT CVisualOb::GetChildrenExtent() {
    bool any = false;
    RECT u{};
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        RECT r = it->Current()->Rect();
        if (!any) {
            u = r;
            any = true;
        } else {
            u.left = std::min(u.left, r.left);
            u.top = std::min(u.top, r.top);
            u.right = std::max(u.right, r.right);
            u.bottom = std::max(u.bottom, r.bottom);
        }
    }
    // Only the right and bottom edges are answered, and they may be negative: one child from -50
    // to -10 gives -10. The zero point stands for no children.
    return any ? POINT{u.right, u.bottom} : POINT{0, 0};
}

RECT CVisualOb::GetRectInWindow() {
    RECT r = Rect();
    CVisualOb* w = FindWndOb();
    if (!w || !parent_) return r;
    POINT tl{r.left, r.top};
    parent_->MapPointTo(w, &tl);
    POINT s = w->GetScrollOffset();
    // The mapping gives a position in the window's contents; taking away the window's scroll
    // offset makes it a client position.
    return Offset(r, int64_t(tl.x) - s.x - r.left, int64_t(tl.y) - s.y - r.top);
}

bool CVisualOb::IsModuleSelected() {
    // The nearest element with a module decides, so parts without a module share the selection of
    // the element they belong to.
    for (CVisualOb* v = this; v; v = v->parent_) {
        if (v->GetModule()) return v->IsSelected();
    }
    return false;
}

void CVisualOb::ConstrainSelectedChildren() {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        if (it->Current()->IsSelected()) ConstrainChild(it->Current());
    }
}

void CVisualOb::MoveSelectedChildrenBy(POINT delta) {
    auto it = CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* c = it->Current();
        if (c->IsSelected() && c->TestFlags(kVisMovable)) c->MoveBy(delta);
    }
}

// ---------------------------------------------------------------- input

uint32_t CVisualOb::NowMs() {
    Wnd* w = GetHostWindow();
    if (w && w->GetWindowSystem()) return w->GetWindowSystem()->NowMs();
    return timeGetTime();
}

bool CVisualOb::ShiftDown() {
    Wnd* w = GetHostWindow();
    return w && (w->GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

void CVisualOb::DispatchButtonDown(UINT flags, int x, int y) {
    const uint32_t t = NowMs();
    if (VisualInputState* s = GetInputState()) {
        // Unsigned difference: the clock wraps like timeGetTime.
        if (s->hasClicked && t - s->lastClickTime < kDoubleClickMs) {
            OnVisualLButtonDblClk(flags, x, y);
            return;
        }
        // Not reached for a double click, so that one leaves the stored time as it was.
        s->lastClickTime = t;
        s->hasClicked = true;
    }
    if (parent_) {
        parent_->OnChildButtonDown(this, true);
    } else {
        SetVisualFocus();
    }
}

void CVisualOb::DispatchButtonUp(UINT, int, int) {
    VisualInputState* s = GetInputState();
    if (s && s->Capture() == this) ReleaseVisualCapture();
    if (parent_) parent_->OnChildButtonUp(this);
}

void CVisualOb::DispatchDrag(UINT, int x, int y) {
    VisualInputState* s = GetInputState();
    if (!s || s->Capture() != this) return;
    // The point is relative to this element, so pressPoint need not be updated. Pressed at 10 with
    // the pointer at 15, the step is 5; once the element has moved by 5 the pointer is at 10
    // again. A remainder held back by the grid stays in the difference for the next move.
    const POINT delta{x - s->pressPoint.x, y - s->pressPoint.y};
    if (delta.x == 0 && delta.y == 0) return;
    if (!parent_) return;
    parent_->MoveSelectedChildrenBy(delta);
    if (DocumentHost* doc = GetDocument()) doc->SetModifiedFlag(true);
}

void CVisualOb::ActivateViaParent() {
    if (parent_) parent_->OnChildButtonDown(this, true);
}

CVisualOb* CVisualOb::GetCaptureVisual() {
    VisualInputState* s = GetInputState();
    return s ? s->Capture() : nullptr;
}

void CVisualOb::ReleaseVisualCapture() {
    // The slot is emptied before the window lets go, so a CancelVisualCapture caused by the
    // release finds no holder and does nothing.
    if (VisualInputState* s = GetInputState()) s->SetCapture(nullptr);
    if (Wnd* w = GetHostWindow()) w->ReleaseCapture();
}

void CVisualOb::HandleNavigationChar(UINT ch) {
    if (ch == 9) {
        FocusNextInTabOrder(!ShiftDown());
    } else if (ch == 13) {
        FocusNextInTabOrder(true);
    }
}

void CVisualOb::FocusNextInTabOrder(bool forward) {
    CVisualOb* cur = this;
    CVisualOb* wrap = nullptr;
    // Looks among the siblings for the nearest index beyond this one and climbs a level when there
    // is none. wrap keeps the far end of the level searched last: from 4 among 0, 1 and 4, going
    // forward finds no candidate and wraps to 0.
    while (CVisualOb* parent = cur->parent_) {
        CVisualOb* candidate = nullptr;
        wrap = nullptr;
        const int mine = cur->tabIndex_;
        auto it = parent->CreateChildIterator();
        for (it->First(); !it->IsDone(); it->Next()) {
            CVisualOb* c = it->Current();
            const int t = c->tabIndex_;
            // Negative indexes are outside the tab order. A parent with one also stops the climb
            // below, which keeps the focus cycling within it.
            if (t < 0) continue;
            if (forward) {
                if (t > mine && (!candidate || t < candidate->tabIndex_)) candidate = c;
                if (!wrap || t < wrap->tabIndex_) wrap = c;
            } else {
                if (t < mine && (!candidate || t > candidate->tabIndex_)) candidate = c;
                if (!wrap || t > wrap->tabIndex_) wrap = c;
            }
        }
        if (candidate) {
            candidate->SetVisualFocus();
            return;
        }
        if (parent->tabIndex_ < 0) break;
        cur = parent;
    }
    CVisualOb* window = cur->FindWndOb();
    VisualInputState* s = GetInputState();
    if (wrap) {
        // SetVisualFocus does nothing for an element that already has the focus. Passing it
        // through the window first makes a lone element lose and regain it.
        if (s && s->Focus() == wrap && window) window->SetVisualFocus();
        wrap->SetVisualFocus();
    } else if (window) {
        window->SetVisualFocus();
    }
}

void CVisualOb::TrackProgramMenu(int x, int y, generic_parameter* parameter) {
    if (!parameter) return;
    // n is the last index, not the count, and a negative maximum opens no menu. Entries are
    // numbered from 1 while commands count from 0: value 0 shows as 1 and sends
    // kProgramCommandFirst.
    const int32_t n = std::min<int32_t>(parameter->GetMaxValue(), kMaxProgramMenuItems - 1);
    if (n < 0) return;
    const CString list = parameter->GetEnumList();
    CMenu menu;
    menu.CreatePopupMenu();
    for (int32_t i = 0; i <= n; ++i) {
        CString text;
        text.Format("%d:%s", int(i + 1), EnumValueToText(list, i).GetString());
        menu.AppendMenu(MF_STRING, UINT_PTR(kProgramCommandFirst + i), text);
    }
    if (VisualInputState* s = GetInputState()) s->SetMenuTarget(this);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, x, y, GetHostWindow());
    menu.DestroyMenu();
}

namespace {

// Point p of the window's client area in target's coordinates (the
// window's contents lie the scroll offset away).
POINT ClientPointIn(CVisualOb* window, CVisualOb* target, POINT p) {
    const POINT s = window->GetScrollOffset();
    POINT q{p.x + s.x, p.y + s.y};
    window->MapPointTo(target, &q);
    return q;
}

// The element holding the capture, else the one under p; null when none.
CVisualOb* CaptureOrHit(CVisualOb* window, POINT p) {
    CVisualOb* target = window->GetCaptureVisual();
    return target ? target : window->FindVisualAt(p);
}

}  // namespace

void CVisualOb::RouteLButtonDown(UINT flags, POINT p) {
    CVisualOb* hit = FindVisualAt(p);
    if (!hit) return;
    const POINT q = ClientPointIn(this, hit, p);
    hit->OnVisualLButtonDown(flags, q.x, q.y);
}

void CVisualOb::RouteMouseMove(UINT flags, POINT p) {
    // During a capture the pointer may be outside the target, so q can be negative or larger than
    // the element.
    CVisualOb* target = CaptureOrHit(this, p);
    if (!target) return;
    const POINT q = ClientPointIn(this, target, p);
    target->OnVisualMouseMove(flags, q.x, q.y);
}

void CVisualOb::RouteLButtonUp(UINT flags, POINT p) {
    CVisualOb* target = CaptureOrHit(this, p);
    if (!target) return;
    const POINT q = ClientPointIn(this, target, p);
    target->OnVisualLButtonUp(flags, q.x, q.y);
}

void CVisualOb::CancelVisualCapture() {
    // Ends the capture as a button release at 0, 0, so the holder cleans up through its usual
    // handler.
    if (CVisualOb* c = GetCaptureVisual()) c->OnVisualLButtonUp(0, 0, 0);
}

void CVisualOb::RouteKeyDown(UINT key, UINT repeat, UINT flags) {
    VisualInputState* s = GetInputState();
    // Without a focused element the key goes to this one, whose default handler passes it to the
    // keyboard sink. Characters have no such fallback in RouteChar.
    CVisualOb* target = s && s->Focus() ? s->Focus() : this;
    target->OnVisualKeyDown(key, repeat, flags);
}

void CVisualOb::RouteKeyUp(UINT key, UINT repeat, UINT flags) {
    VisualInputState* s = GetInputState();
    CVisualOb* target = s && s->Focus() ? s->Focus() : this;
    target->OnVisualKeyUp(key, repeat, flags);
}

void CVisualOb::RouteChar(UINT ch, UINT repeat, UINT flags) {
    VisualInputState* s = GetInputState();
    if (s && s->Focus() && s->Focus() != this) s->Focus()->OnVisualChar(ch, repeat, flags);
}

bool CVisualOb::RouteMouseWheel(UINT flags, int delta, POINT p) {
    // Offers the wheel to the target and then to each ancestor below this element, with the point
    // converted anew, until one accepts it. False leaves the wheel to the caller.
    for (CVisualOb* target = CaptureOrHit(this, p); target && target != this; target = target->GetParent()) {
        const POINT q = ClientPointIn(this, target, p);
        if (target->OnVisualMouseWheel(flags, delta, q.x, q.y)) return true;
    }
    return false;
}

void CVisualOb::ShowContextMenu(POINT screen, POINT p) {
    VisualInputState* s = GetInputState();
    if (!s || s->Capture()) return;
    s->pressPoint = p;
    CVisualOb* hit = FindVisualAt(p);
    // Stored even when null, so that the target of an earlier menu does not linger.
    s->SetMenuTarget(hit);
    if (!hit) return;
    // Calls the parent's handler directly instead of DispatchButtonDown, so opening a menu does
    // not count toward a double click.
    hit->ActivateViaParent();
    CMenu menu;
    menu.CreatePopupMenu();
    const POINT q = ClientPointIn(this, hit, p);
    hit->BuildContextMenu(&menu, q.x, q.y);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, hit->GetHostWindow());
    // hit is not used after the menu has been tracked, as a command chosen there may have deleted
    // it.
    menu.DestroyMenu();
}

INT_PTR CVisualOb::ToolHitTest(POINT p, TOOLINFO* info) {
    CVisualOb* hit = FindVisualAt(p);
    if (!hit || !hit->TestFlags(kVisToolTip)) return -1;
    RECT r = hit->Rect();
    if (CVisualOb* hp = hit->GetParent()) {
        POINT tl{r.left, r.top};
        hp->MapPointTo(this, &tl);
        r = Offset(r, int64_t(tl.x) - r.left, int64_t(tl.y) - r.top);
    }
    // The rectangle is in this element's coordinates (the window's contents);
    // the window's client coordinates lie the scroll offset away.
    const POINT s = GetScrollOffset();
    r = Offset(r, -int64_t(s.x), -int64_t(s.y));
    if (!PtInRect(&r, p)) return -1;
    if (info) {
        info->uFlags = 0x80008000u;
        info->uId = UINT_PTR(-2);
        // Has the tip control ask for the text when it needs it; OnToolTipNeedText supplies it.
        info->lpszText = LPSTR_TEXTCALLBACK;
        // A window element is reported with its own window, so its rectangle starts at 0, 0 and
        // only the size is kept.
        if (hit->IsWndOb()) {
            info->hwnd = hit->GetHostWindow();
            info->rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        } else {
            info->hwnd = GetHostWindow();
            info->rect = r;
        }
    }
    // The element's address serves as the tool's identity, so moving to another element gives
    // another value; -1 means no tool.
    return reinterpret_cast<INT_PTR>(hit);
}

bool CVisualOb::OnToolTipNeedText(TOOLTIPTEXT* text) {
    Wnd* w = GetHostWindow();
    if (!w || !text) return false;
    POINT c;
    w->GetCursorPos(&c);
    w->ScreenToClient(&c);
    RECT client;
    w->GetClientRect(&client);
    if (!PtInRect(&client, c)) return false;
    CVisualOb* hit = FindVisualAt(c);
    VisualInputState* s = GetInputState();
    text->szText[0] = 0;
    text->lpszText = nullptr;
    // True with an empty text means the request was answered but there is no tip here; false is
    // kept for a missing window or a cursor outside it.
    if (!hit || !hit->TestFlags(kVisToolTip)) return true;
    if (w->GetWindowSystem()) w->GetWindowSystem()->SetMaxTipWidth(kToolTipWidth);
    if (s) {
        // lpszText only points at the characters, so the string is kept in the input state, where
        // it outlives this call.
        s->toolTipText = hit->GetToolTipText();
        text->lpszText = s->toolTipText.GetString();
    } else {
        const CString t = hit->GetToolTipText();
        // Without an input state the text is copied into the fixed buffer, cut to leave one place
        // for the closing zero.
        const size_t n = std::min(sizeof(text->szText) - 1, size_t(t.GetLength()));
        std::copy(t.GetString(), t.GetString() + n, text->szText);
        text->szText[n] = 0;
    }
    return true;
}

// Painting order: children from the back to the front, each open one that
// the context can show drawn with the origin at its top-left corner.
void DrawChildren(CVisualOb* parent, CDC* dc) {
    if (!parent || !dc) return;
    auto it = parent->CreateChildIterator();
    for (it->Last(); !it->IsDone(); it->Prev()) {
        CVisualOb* c = it->Current();
        if (!c->IsOpen()) continue;
        RECT r = c->Rect();
        // Tested before the origin moves, because r is in the parent's coordinates. The old origin
        // is put back after each child, or the offsets would add up.
        if (!dc->RectVisible(&r)) continue;
        const POINT old = dc->OffsetViewportOrg(r.left, r.top);
        c->Draw(dc);
        dc->SetViewportOrg(old);
    }
}

}  // namespace panel
