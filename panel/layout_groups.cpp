/*
 * Measures and places child elements for a frame around one inner element, a grid with rows and
 * columns, a group with free positions, and a module group that shrinks to the union of its
 * children. Measuring is not free of side effects: the grid's GetPreferredSize rebuilds the track
 * sizes that SetRect and Paint then read, and the auto-sizing group's GetPreferredSize moves the
 * origin that Draw and InvalidateArea subtract. Size changes travel upwards through the parent's
 * AutoSize, and the early returns on an unchanged size end that chain. Keyboard focus enters the
 * groups through one shared helper, which picks a child by tab index.
 */
#include "panel/layout_groups.h"

#include <algorithm>
#include <climits>

#include "docmodel/container.h"
#include "docmodel/ug.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"

namespace panel {

namespace {

// Grid sizes are sums of 32-bit sizes; kept inside 32 bits.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// The far edges are summed in 64 bits from the unclamped corner and only then clamped, so a large
// corner plus a large size cannot wrap round.
void PlaceAt(CVisualOb* e, int64_t left, int64_t top, int64_t width, int64_t height) {
    const RECT r{Clamp32(left), Clamp32(top), Clamp32(left + width), Clamp32(top + height)};
    e->SetRect(&r);
}

}  // namespace

// Gives the focus to the child with the lowest tab index, or the highest when last is set; callers
// pass the Shift state, so tabbing backwards enters at the end. Negative indices are skipped, and
// among equal ones the first child met wins. With indices 3, -1 and 1, forward picks 1 and
// backward picks 3. False means no child qualified, and the callers then take the focus
// themselves.
bool EnterGroupFocus(CVisualOb* group, bool last) {
    CVisualOb* best = nullptr;
    auto it = group->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* c = it->Current();
        const int index = c->GetTabIndex();
        if (index < 0) continue;
        if (!best || (last ? index > best->GetTabIndex() : index < best->GetTabIndex())) best = c;
    }
    if (best) best->SetVisualFocus();
    return best != nullptr;
}

// ------------------------------------------------------------ frame

control_frame2::control_frame2(CUG* module) : CPaintObject(module) {
    SetFlags(kVisAutoSize | kVisClickThrough | kVisMovable | kVisOwned, true);
}

void control_frame2::FitChild() {
    if (!inner_ && !extended_ && GetModule()) {
        // Set before the call, so the module is asked only once, even if the call comes back into
        // FitChild or supplies no inner element.
        extended_ = true;
        GetModule()->ExtendVisual(this);
    }
    if (!inner_) return;
    RECT c;
    GetClientArea(&c);
    inner_->SetRect(&c);
    if (inner_->TestFlags(kVisUserSized)) SetFlags(kVisUserSized, true);
}

void control_frame2::AdoptSelectedChildren(CVisualOb* from) {
    if (inner_) inner_->AdoptSelectedChildren(from);
}

// Id 50 goes to the inner element alone and is dropped when there is none; the base class never
// sees it.
void control_frame2::OnNotify(Notifier* subject, int id, void* arg) {
    if (id == 50) {
        if (inner_) inner_->OnNotify(subject, id, arg);
        return;
    }
    CPaintObject::OnNotify(subject, id, arg);
}

// The IsAttached test keeps a second Open from registering twice. The inner element is obtained
// and the frame sized before the base class opens.
void control_frame2::Open() {
    if (CUG* m = GetModule()) {
        Notifier* n = m;
        if (!n->IsAttached(this)) n->Attach(this);
    }
    FitChild();
    AutoSize(nullptr);
    CPaintObject::Open();
}

// Asking for the size may first obtain the inner element and fits it to the present client area.
// Without one the frame is 20 by 20.
SIZE control_frame2::GetPreferredSize() {
    FitChild();
    return inner_ ? inner_->GetPreferredSize() : SIZE{20, 20};
}

void control_frame2::AutoSize(CVisualOb* changedChild) {
    (void)changedChild;
    const RECT r = Rect();
    SIZE s = GetPreferredSize();
    // The rectangle of a user-sized inner element is a lower bound: with a preferred size of 100
    // by 40 and a rectangle of 150 by 30, the frame becomes 150 by 40.
    if (inner_ && inner_->TestFlags(kVisUserSized)) {
        const RECT i = inner_->Rect();
        s.cx = std::max<int32_t>(s.cx, Clamp32(int64_t(i.right) - i.left));
        s.cy = std::max<int32_t>(s.cy, Clamp32(int64_t(i.bottom) - i.top));
    }
    const RECT n{r.left, r.top, Clamp32(int64_t(r.left) + s.cx), Clamp32(int64_t(r.top) + s.cy)};
    // The parent is told only of a real change; without this return, parent and child could keep
    // resizing each other.
    if (n == r) return;
    SetRect(&n);  // the face follows
    if (CVisualOb* p = GetParent()) p->AutoSize(this);
}

void control_frame2::SetRect(const RECT* r) {
    if (!r) return;
    CPaintObject::SetRect(r);
    if (inner_) {
        // The inner rectangle counts from the frame's own corner: a frame at (10, 20, 110, 70)
        // gives (0, 0, 100, 50).
        const RECT i{0, 0, Clamp32(int64_t(r->right) - r->left), Clamp32(int64_t(r->bottom) - r->top)};
        inner_->SetRect(&i);
    }
}

void control_frame2::SetVisualFocus() {
    if (!EnterGroupFocus(this, ShiftDown())) CPaintObject::SetVisualFocus();
}

// ------------------------------------------------------------ grid

CGroup::CGroup() : CPaintObject(nullptr) { SetFlags(kVisAutoSize | kVisParentContextMenu, true); }

CGroup::~CGroup() = default;

// Row and column later serve as array subscripts, so negative ones are refused here. The element
// is kept both as a child and as a cell record, and the two must stay in step.
void CGroup::AddChildAt(CVisualOb* element, int row, int column) {
    if (!element || row < 0 || column < 0) return;
    AddChild(element, false);
    items_.push_back(GridItem{element, row, column});
    maxRow_ = std::max(maxRow_, row);
}

// Drops the first cell record of the element only; the element remains a child.
void CGroup::RemoveItem(CVisualOb* element) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const GridItem& g) { return g.element == element; });
    if (it != items_.end()) items_.erase(it);
}

// RemoveItem takes one record at a time, so the loop runs until none is left; a leftover record
// would have the layout call an element that is no longer a child. The records are matched by
// pointer alone, so the child is not touched after the base call.
void CGroup::RemoveChild(CVisualOb* child) {
    CPaintObject::RemoveChild(child);
    while (std::any_of(items_.begin(), items_.end(), [&](const GridItem& g) { return g.element == child; }))
        RemoveItem(child);
}

SIZE CGroup::GetPreferredSize() {
    columnWidths_.clear();
    rowHeights_.clear();
    for (const GridItem& g : items_) {
        const SIZE p = g.element->GetPreferredSize();
        // A cell index from a document is at most a few hundred; the arrays
        // never grow beyond what the items name.
        if (size_t(g.row) >= rowHeights_.size()) rowHeights_.resize(size_t(g.row) + 1, 0);
        if (size_t(g.column) >= columnWidths_.size()) columnWidths_.resize(size_t(g.column) + 1, 0);
        rowHeights_[size_t(g.row)] = std::max<int>(rowHeights_[size_t(g.row)], p.cy);
        columnWidths_[size_t(g.column)] = std::max<int>(columnWidths_[size_t(g.column)], p.cx);
    }
    // A gap follows each track, the last one included: columns of 30 and 50 with a gap of 5 give
    // 90. A row or column that no item names has size 0 but still adds its gap.
    int64_t w = 0, h = 0;
    for (int c : columnWidths_) w += int64_t(c) + columnGap_;
    for (int r : rowHeights_) h += int64_t(r) + rowGap_;
    return SIZE{Clamp32(w), Clamp32(h)};
}

void CGroup::SetRect(const RECT* rect) {
    if (!rect) return;
    RECT r = *rect;
    const RECT current = Rect();
    // A pure move keeps the track sizes and the children's places, which count from the group's
    // corner.
    if (int64_t(r.right) - r.left == int64_t(current.right) - current.left &&
        int64_t(r.bottom) - r.top == int64_t(current.bottom) - current.top) {
        CPaintObject::SetRect(&r);
        return;
    }
    int stretchColumn = -1, stretchRow = -1;
    for (const GridItem& g : items_) {
        // When several items may grow, the last one in the list decides which column or row takes
        // the surplus.
        if (g.element->TestFlags(kVisGrowsHorizontally)) stretchColumn = g.column;
        if (g.element->TestFlags(kVisGrowsVertically)) stretchRow = g.row;
    }
    // Resets the tracks to their natural sizes first; otherwise the surplus of earlier calls would
    // pile up in the stretched track.
    const SIZE s = GetPreferredSize();
    // With a preferred width of 90, a given width of 120 adds 30 to the stretch column, if there
    // is one, while a given 70 is widened back to 90. Heights work the same way.
    const int64_t dx = int64_t(r.right) - r.left - s.cx;
    if (dx < 0)
        r.right = Clamp32(int64_t(r.left) + s.cx);
    else if (stretchColumn >= 0)
        columnWidths_[size_t(stretchColumn)] = Clamp32(columnWidths_[size_t(stretchColumn)] + dx);
    const int64_t dy = int64_t(r.bottom) - r.top - s.cy;
    if (dy < 0)
        r.bottom = Clamp32(int64_t(r.top) + s.cy);
    else if (stretchRow >= 0)
        rowHeights_[size_t(stretchRow)] = Clamp32(rowHeights_[size_t(stretchRow)] + dy);
    CPaintObject::SetRect(&r);

    for (const GridItem& g : items_) {
        const SIZE p = g.element->GetPreferredSize();
        int64_t left = 0, top = 0;
        for (int k = 0; k < g.column; ++k) left += int64_t(columnWidths_[size_t(k)]) + columnGap_;
        for (int k = 0; k < g.row; ++k) top += int64_t(rowHeights_[size_t(k)]) + rowGap_;
        const int64_t cw = columnWidths_[size_t(g.column)], rh = rowHeights_[size_t(g.row)];
        int64_t x = left, w = p.cx;
        if (g.element->TestFlags(kVisGrowsHorizontally)) {
            w = cw;
        } else if (g.element->TestFlags(kVisCentred)) {
            x = left + (cw - p.cx) / 2;
        }
        // Vertical centring is the default and needs no flag: an element 24 high in a row of 40
        // starts 8 below the row's top.
        int64_t y = top + (rh - p.cy) / 2, h = p.cy;
        if (g.element->TestFlags(kVisGrowsVertically)) {
            y = top;
            h = rh;
        }
        PlaceAt(g.element, x, y, w, h);
    }
}

void CGroup::Paint(CDC* dc) {
    if (!dc || (!rowLines_ && !columnLines_)) return;
    RECT c;
    GetClientArea(&c);
    CPen pen(PS_SOLID, 1, RGB(200, 200, 200));
    const CPen* old = dc->SelectObject(&pen);
    if (rowLines_) {
        int64_t y = 0;
        for (int h : rowHeights_) {
            y += int64_t(h) + rowGap_;
            // The line runs through the middle of the gap after the row: height 20 and gap 6 put y
            // at 26 and the line at 23.
            const int32_t at = Clamp32(y - rowGap_ / 2);
            dc->MoveTo(0, at);
            dc->LineTo(c.right, at);
        }
    }
    if (columnLines_) {
        int64_t x = 0;
        for (int w : columnWidths_) {
            x += int64_t(w) + columnGap_;
            const int32_t at = Clamp32(x - columnGap_ / 2);
            dc->MoveTo(at, 0);
            dc->LineTo(at, c.bottom);
        }
    }
    // The pen must be out of the device context before it is destroyed at the end of this
    // function.
    dc->SelectObject(old);
}

void CGroup::SetVisualFocus() {
    if (!EnterGroupFocus(this, ShiftDown())) CPaintObject::SetVisualFocus();
}

// ------------------------------------------------------------ loose

SIZE GroupLoose::GetPreferredSize() {
    // Measures from the group's origin to the farthest edge, using the child's present corner and
    // its preferred size: a child at 10 that wants 50 gives 60.
    int64_t w = 0, h = 0;
    for (CVisualOb* c : children_) {
        const RECT r = c->Rect();
        const SIZE p = c->GetPreferredSize();
        w = std::max<int64_t>(w, int64_t(r.left) + p.cx);
        h = std::max<int64_t>(h, int64_t(r.top) + p.cy);
    }
    return SIZE{Clamp32(w), Clamp32(h)};
}

// Children keep their corners and take their preferred sizes; the size given to the group does not
// affect them.
void GroupLoose::SetRect(const RECT* r) {
    if (!r) return;
    CPaintObject::SetRect(r);
    for (CVisualOb* c : children_) {
        const RECT cr = c->Rect();
        const SIZE p = c->GetPreferredSize();
        PlaceAt(c, cr.left, cr.top, p.cx, p.cy);
    }
}

void GroupLoose::NormalizeOrigin() {
    if (children_.empty()) return;
    // From the first child's corner: children that all lie far out are
    // moved back to the origin too.
    int32_t left = children_.front()->Rect().left, top = children_.front()->Rect().top;
    for (CVisualOb* c : children_) {
        left = std::min(left, c->Rect().left);
        top = std::min(top, c->Rect().top);
    }
    // Afterwards the smallest left and top are 0: lefts of -20 and 300 become 0 and 320. Negating
    // in 64 bits avoids overflow at the lowest 32-bit value.
    for (CVisualOb* c : children_) c->MoveRectBy(POINT{Clamp32(-int64_t(left)), Clamp32(-int64_t(top))});
}

// ------------------------------------------------------------ module groups

control_group::control_group(CContainer* container) : CMyView_base(container) { SetFlags(kVisOwned, true); }

void control_group::SetVisualFocus() {
    if (!EnterGroupFocus(this, ShiftDown())) CPaintObject::SetVisualFocus();
}

SIZE control_group::GetPreferredSize() {
    int64_t w = 0, h = 0;
    for (CVisualOb* c : Children()) {
        const RECT r = c->Rect();
        const SIZE p = c->GetPreferredSize();
        w = std::max<int64_t>(w, int64_t(r.left) + p.cx);
        h = std::max<int64_t>(h, int64_t(r.top) + p.cy);
    }
    return SIZE{Clamp32(w), Clamp32(h)};
}

control_group_auto_size::control_group_auto_size(CContainer* container) : control_group(container) {
    SetFlags(kVisAutoSize | kVisClickThrough, true);
}

// Detaches from the children's modules so that they do not go on notifying a destroyed group.
control_group_auto_size::~control_group_auto_size() {
    for (CVisualOb* c : std::vector<CVisualOb*>(Children().begin(), Children().end())) ListenTo(c, false);
    Close();
}

void control_group_auto_size::ListenTo(CVisualOb* child, bool on) {
    CUG* m = child ? child->GetModule() : nullptr;
    if (!m) return;
    Notifier* n = m;
    if (on && !n->IsAttached(this)) n->Attach(this);
    if (!on && n->IsAttached(this)) n->Detach(this);
}

// Unites the children's actual rectangles, not their preferred sizes, and stores the corner in
// origin_. Rectangles (20, 30, 60, 50) and (40, 10, 90, 40) give a size of 70 by 40 and an origin
// of (20, 10). Without children origin_ keeps its last value.
SIZE control_group_auto_size::GetPreferredSize() {
    const std::list<CVisualOb*>& kids = Children();
    if (kids.empty()) return SIZE{0, 0};
    RECT u = kids.front()->Rect();
    for (CVisualOb* c : kids) {
        const RECT r = c->Rect();
        u = RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
    }
    origin_ = POINT{u.left, u.top};
    return SIZE{Clamp32(int64_t(u.right) - u.left), Clamp32(int64_t(u.bottom) - u.top)};
}

// Children keep their own coordinates; shifting the viewport back by origin_ makes the top left of
// their union land on the group's corner. InvalidateArea applies the same shift.
void control_group_auto_size::Draw(CDC* dc) {
    if (!dc) return;
    const POINT old = dc->OffsetViewportOrg(Clamp32(-int64_t(origin_.x)), Clamp32(-int64_t(origin_.y)));
    DrawChildren(this, dc);
    dc->SetViewportOrg(old);
}

void control_group_auto_size::InvalidateArea(RECT r) {
    CPaintObject::InvalidateArea(RECT{Clamp32(int64_t(r.left) - origin_.x), Clamp32(int64_t(r.top) - origin_.y),
                                      Clamp32(int64_t(r.right) - origin_.x),
                                      Clamp32(int64_t(r.bottom) - origin_.y)});
}

void control_group_auto_size::Relayout() {
    if (!IsOpen()) return;
    const RECT r = Rect();
    // Saved first, because GetPreferredSize overwrites origin_.
    const POINT oldOrigin = origin_;
    const SIZE s = GetPreferredSize();
    const bool sameSize = int64_t(r.right) - r.left == s.cx && int64_t(r.bottom) - r.top == s.cy;
    if (!sameSize) {
        const RECT n{r.left, r.top, Clamp32(int64_t(r.left) + s.cx), Clamp32(int64_t(r.top) + s.cy)};
        CPaintObject::SetRect(&n);
    }
    const bool sameOrigin = oldOrigin.x == origin_.x && oldOrigin.y == origin_.y;
    if (sameSize && sameOrigin) return;
    if (CVisualOb* p = GetParent()) p->AutoSize(this);
    RECT c;
    GetClientArea(&c);
    const RECT u{std::min(c.left, r.left), std::min(c.top, r.top), std::max(c.right, r.right),
                 std::max(c.bottom, r.bottom)};
    CPaintObject::InvalidateArea(u);
    if (!sameOrigin) {
        // A changed origin moves the children on screen although their rectangles stay the same:
        // if it goes from 20 to 5, a child at 20 moves from 0 to 15, a delta of 15.
        const POINT delta{Clamp32(int64_t(oldOrigin.x) - origin_.x), Clamp32(int64_t(oldOrigin.y) - origin_.y)};
        for (CVisualOb* child : Children()) child->OnAncestorMoved(delta);
    }
}

// Relayout does nothing until the group is open, so it has to follow the base call.
void control_group_auto_size::Open() {
    CPaintObject::Open();
    Relayout();
}

void control_group_auto_size::AddChild(CVisualOb* child, bool atFront) {
    CVisualOb::AddChild(child, atFront);
    ListenTo(child, true);
    Relayout();
}

void control_group_auto_size::RemoveChild(CVisualOb* child) {
    // Done before the removal, since ListenTo still has to ask the child for its module.
    ListenTo(child, false);
    CVisualOb::RemoveChild(child);
    Relayout();
}

void control_group_auto_size::OnNotify(Notifier* subject, int id, void* arg) {
    Notifier* own = GetContainer() ? static_cast<Notifier*>(GetContainer()) : nullptr;
    // A rectangle change from any source but the group's own container triggers a new layout and
    // stops here; the container's own goes on to the base class.
    if (id == kNotifyRectChanged && subject != own) {
        Relayout();
        return;
    }
    control_group::OnNotify(subject, id, arg);
}

void GroupLoose::SetVisualFocus() {
    if (!EnterGroupFocus(this, ShiftDown())) CPaintObject::SetVisualFocus();
}

}  // namespace panel
