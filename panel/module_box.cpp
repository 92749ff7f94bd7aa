/*
 * Builds and draws the structure of a patch: the module boxes, the rows inside them and the wires
 * between plugs. The factory functions installed at the end make the elements, and PopulateFace
 * fills a box row by row through its AddChild. A box that opens, moves or gets a new rectangle
 * tells its plug labels, while a wire listens to its CLine2 and routes itself again when that
 * reports a changed rectangle. A line's points are kept relative to its own rectangle, so routing,
 * fitting, painting and hit testing all depend on the two changing together.
 */
#include "panel/module_box.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "docmodel/line.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "panel/controls/module_title.h"
#include "panel/layout_groups.h"
#include "panel/sys_colors.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/rect.h"

namespace panel {

namespace {

// Ids a box hands straight to its plug labels through NotifyPlugWindows, with a null subject.
constexpr int kNotifyBoxMoved = 45;
constexpr int kNotifyBoxSelection = 46;

// Limits to half the 32-bit range, so that the sum or difference of two clamped values still fits
// in 32 bits.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

// The box test on the first lines also bounds the ends, because the projection t is not limited to
// 0..1 later. With (0,0)-(10,0) and width 4, h is 2: (5,2) has t = 0.5 and distance 2, a hit,
// while (5,3) already fails the box test.
bool HitTestThickSegment(double x1, double y1, double x2, double y2, double px, double py, int width) {
    const int h = std::max(1, width / 2);
    if (px < std::min(x1, x2) - h || px > std::max(x1, x2) + h) return false;
    if (py < std::min(y1, y2) - h || py > std::max(y1, y2) + h) return false;
    const double vx = x2 - x1, vy = y2 - y1;
    const double len2 = vx * vx + vy * vy;
    // A segment of no length is never hit; going on would divide by zero.
    if (len2 == 0) return false;
    // The distance from the line: the remainder of the point's vector after
    // its projection onto the segment's.
    const double wx = px - x1, wy = py - y1;
    const double t = (wx * vx + wy * vy) / len2;
    const double rx = wx - t * vx, ry = wy - t * vy;
    return std::sqrt(rx * rx + ry * ry) <= h;
}

// ------------------------------------------------------------ polyline

MultiLine::MultiLine() : CPaintObject(nullptr) { SetFlags(kVisOwned, true); }

// Virtual calls in a destructor stop at the class being destroyed, so this Close is the base one.
// CLineWnd therefore calls Close in its own destructor, where its override still runs.
MultiLine::~MultiLine() {
    InvalidateSelf();
    Close();
}

void MultiLine::SetFirstPoint(int32_t x, int32_t y) {
    points_.clear();
    points_.push_back(POINT{x, y});
}

void MultiLine::AddPoint(int32_t x, int32_t y) { points_.push_back(POINT{x, y}); }

// Works in 64 bits and clamps at the end. With the rectangle's left at 100 and points at x 10 and
// 50, l is 7 and r is 53: the points become 3 and 43 and the rectangle 107 to 153, so the first
// point is still at 110 in the parent. A second call changes nothing, which lets Open fit again.
// Without points the rectangle stays as it is.
void MultiLine::FitToPoints() {
    if (points_.empty()) return;
    const RECT r0 = Rect();
    int64_t l = points_[0].x, t = points_[0].y, r = l, b = t;
    for (const POINT& p : points_) {
        l = std::min<int64_t>(l, p.x);
        r = std::max<int64_t>(r, p.x);
        t = std::min<int64_t>(t, p.y);
        b = std::max<int64_t>(b, p.y);
    }
    l -= 3;
    r += 3;
    t -= 7;
    b += 7;
    for (POINT& p : points_) p = POINT{Clamp32(p.x - l), Clamp32(p.y - t)};
    const RECT n{Clamp32(l + r0.left), Clamp32(t + r0.top), Clamp32(r + r0.left), Clamp32(b + r0.top)};
    SetRect(&n);
}

void MultiLine::Open() {
    FitToPoints();
    CPaintObject::Open();
}

// A selected line is drawn at twice its width. The old pen is selected back before the local one
// goes out of scope.
void MultiLine::Paint(CDC* dc) {
    if (!dc || points_.size() < 2) return;
    const int w = IsSelected() ? lineWidth_ * 2 : lineWidth_;
    CPen pen(PS_SOLID, w, colour_);
    const CPen* old = dc->SelectObject(&pen);
    std::vector<POINT> reversed(points_.rbegin(), points_.rend());
    dc->Polyline(reversed.data(), int(reversed.size()));
    dc->SelectObject(old);
}

// The point and the stored points are both relative to the line's rectangle. The two extra pixels
// widen the target: a wire of width 2 is tested with 4 and so is hit up to 2 pixels away. Fewer
// than two points give no segment and no hit.
bool MultiLine::ContainsPoint(POINT p) {
    RECT c;
    GetClientArea(&c);
    if (!PtInRect(&c, p)) return false;
    for (size_t i = 1; i < points_.size(); ++i)
        if (HitTestThickSegment(points_[i - 1].x, points_[i - 1].y, points_[i].x, points_[i].y, p.x, p.y,
                                lineWidth_ + 2))
            return true;
    return false;
}

// ------------------------------------------------------------ wire

CLineWnd::CLineWnd(CLine2* wire) : wire_(wire) {
    SetFlags(kVisSelectionHighlight | kVisOwned, true);
    lineWidth_ = 2;
}

CLineWnd::~CLineWnd() {
    Close();
    if (wire_ && static_cast<Notifier*>(wire_)->IsAttached(this)) wire_->Detach(this);
}

// Points are made relative to the current rectangle, whose corner FitToPoints adds back. A plug
// missing at either end leaves no points, so nothing is drawn or hit.
void CLineWnd::RoutePoints() {
    points_.clear();
    if (!wire_ || !wire_->GetFrom() || !wire_->GetTo()) return;
    const RECT r = Rect();
    const POINT from = wire_->GetFrom()->GetPosition(), to = wire_->GetTo()->GetPosition();
    const POINT s{Clamp32(int64_t(from.x) - r.left), Clamp32(int64_t(from.y) - r.top)};
    const POINT d{Clamp32(int64_t(to.x) - r.left), Clamp32(int64_t(to.y) - r.top)};
    // An input with several wires gets a 10-pixel lead-in, so that they meet before the plug. If
    // the source is not more than 20 pixels left of the target, both ends get one: from (100,50)
    // to (110,80) the line runs through (110,50) and (100,80).
    bool kd = wire_->GetTo()->GetWires().GetCount() > 1;
    bool ks = false;
    if (int64_t(s.x) >= int64_t(d.x) - 20) ks = kd = true;
    SetFirstPoint(s.x, s.y);
    if (ks) AddPoint(Clamp32(int64_t(s.x) + 10), s.y);
    if (kd) AddPoint(Clamp32(int64_t(d.x) - 10), d.y);
    AddPoint(d.x, d.y);
    FitToPoints();
}

// Attaches only once even when reopened, and routes before the base opens, so that the element
// opens at its final rectangle.
void CLineWnd::Open() {
    if (wire_ && !static_cast<Notifier*>(wire_)->IsAttached(this)) wire_->Attach(this);
    RoutePoints();
    CPaintObject::Open();
}

// Only the listening ends here; wire_ is kept so that a later Open can attach again.
void CLineWnd::Close() {
    CPaintObject::Close();
    if (wire_ && static_cast<Notifier*>(wire_)->IsAttached(this)) wire_->Detach(this);
}

// The selection lives in the wire, not in this element, so both always agree.
bool CLineWnd::IsSelected() { return wire_ && wire_->IsSelected(); }

void CLineWnd::SetSelected(bool selected) {
    if (wire_ && wire_->IsSelected() != selected) wire_->SetSelected(selected, false);
}

void CLineWnd::OnNotify(Notifier* subject, int id, void* arg) {
    // The wire is going away: the pointer is cleared here, and the other methods treat a null
    // wire_ as nothing to show.
    if (wire_ && subject == static_cast<Notifier*>(wire_) &&
        (id == kNotifySubjectDestroyed || id == kNotifyRemoved)) {
        wire_->Detach(this);
        wire_ = nullptr;
        return;
    }
    // Handled here for every sender and never passed to the base; only the own wire, while this
    // element is open, causes a new route.
    if (id == kNotifyRectChanged) {
        if (wire_ && subject == static_cast<Notifier*>(wire_) && IsOpen()) RoutePoints();
        return;
    }
    CPaintObject::OnNotify(subject, id, arg);
    if (id == kNotifySelectionChanged || id == kNotifyFeedbackMarked) InvalidateSelf();
}

// The colour is worked out again on each paint, replacing any set with SetColour. Feedback wins
// and gives red (COLORREF keeps red in the low byte); otherwise the source plug's datatype
// decides, brighter when the module at either end is selected.
void CLineWnd::Paint(CDC* dc) {
    if (!wire_) return;
    CPlug2* from = wire_->GetFrom();
    CPlug2* to = wire_->GetTo();
    if (wire_->GetFeedback() != 0) {
        colour_ = 0x0000FF;
    } else if (from) {
        const bool bright = (from->GetOwner() && from->GetOwner()->IsSelected()) ||
                            (to && to->GetOwner() && to->GetOwner()->IsSelected());
        colour_ = CPlug2::GetDatatypeColour(from->GetDatatype(), bright);
    }
    MultiLine::Paint(dc);
}

// ------------------------------------------------------------ module box

Ctl_Wnd::Ctl_Wnd(CUG* module) : CBorder(module) {
    SetFlags(kVisAutoSize | kVisToolTip | kVisSelectionHighlight | kVisMovable | kVisOwned, true);
}

Ctl_Wnd::~Ctl_Wnd() { Close(); }

void Ctl_Wnd::Open() {
    if (CUG* m = GetModule()) {
        Notifier* n = m;
        if (!n->IsAttached(this)) n->Attach(this);
    }
    if (!group_) {
        // group_ must be set before PopulateVisual, since AddChild takes nothing without a group.
        // The group itself goes in through CBorder::AddChild, because this class's own AddChild
        // would put it into itself.
        group_ = new CGroup();
        group_->SetSpacing(0, 0);
        group_->SetFlags(kVisParentToolTip | kVisOwned, true);
        CBorder::AddChild(group_, true);
        if (CUG* m = GetModule()) m->PopulateVisual(this);
    }
    RECT r = GetModule() ? GetModule()->GetRect(GetViewType()) : Rect();
    SIZE s = GetPreferredSize();
    // The stored size counts only for a box sized by the user, and only where it exceeds the
    // preferred size: 80 x 40 preferred and 120 x 30 stored give 120 x 40.
    if (TestFlags(kVisUserSized)) {
        s.cx = std::max<int32_t>(s.cx, Clamp32(int64_t(r.right) - r.left));
        s.cy = std::max<int32_t>(s.cy, Clamp32(int64_t(r.bottom) - r.top));
    }
    const RECT n{r.left, r.top, Clamp32(int64_t(r.left) + s.cx), Clamp32(int64_t(r.top) + s.cy)};
    SetRect(&n);
    CPaintObject::Open();
    // The labels know their places now: the wires can attach.
    NotifyPlugWindows(kNotifyBoxMoved, nullptr);
}

void Ctl_Wnd::Close() {
    // Read before closing, which ends the open state. The pointer must not outlive the deleted
    // group, because AddChild, Open and NotifyPlugWindows all test it.
    const bool open = IsOpen();
    CBorder::Close();
    if (open) group_ = nullptr;
}

void Ctl_Wnd::AddChild(CVisualOb* child, bool atFront) {
    (void)atFront;
    if (!group_ || !child) return;
    group_->AddChildAt(child, group_->NextRow(), 0);
}

// Calls the labels directly; the title and other children that are not CPlugWnd are passed over.
void Ctl_Wnd::NotifyPlugWindows(int id, void* arg) {
    if (!group_) return;
    auto it = group_->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next())
        if (auto* label = dynamic_cast<CPlugWnd*>(it->Current())) label->OnNotify(nullptr, id, arg);
}

void Ctl_Wnd::OnNotify(Notifier* subject, int id, void* arg) {
    if (id == kNotifyTitleChanged) return;
    // No return here: the labels hear of the selection first, then the border handles it too.
    if (id == kNotifySelectionChanged) NotifyPlugWindows(kNotifyBoxSelection, nullptr);
    if (id == kNotifyRectChanged) {
        // The module moved: the box and its wires follow.
        CBorder::OnNotify(subject, id, arg);
        NotifyPlugWindows(kNotifyBoxMoved, nullptr);
        return;
    }
    CBorder::OnNotify(subject, id, arg);
}

// The border is placed first, so that the labels are told only after the new rectangle is set.
void Ctl_Wnd::SetRect(const RECT* r) {
    CBorder::SetRect(r);
    NotifyPlugWindows(kNotifyBoxMoved, nullptr);
}

void Ctl_Wnd::Paint(CDC* dc) {
    if (!dc) return;
    if (TestFlags(kVisStructureBackground)) {
        RECT c;
        GetClientArea(&c);
        dc->FillSolidRect(&c, GetSysColor(COLOR_BTNFACE));
    }
    CBorder::Paint(dc);
}

CString Ctl_Wnd::GetToolTipText() { return CString(); }

void Ctl_Wnd::HandleLButtonDblClk(UINT flags, int x, int y) {
    (void)flags, (void)x, (void)y;
    if (CUG* m = GetModule()) m->Open();
}

// ------------------------------------------------------------ installation

namespace {

::CVisualOb* MakeBox(CUG* module) { return new Ctl_Wnd(module); }
::CVisualOb* MakePlugWindow(CPlug2* plug) { return new CPlugWnd(plug); }
::CVisualOb* MakeWire(CLine2* wire) { return new CLineWnd(wire); }

// The title takes the first row and the labels follow in plug order; a skipped plug leaves no
// empty row, since rows are counted as children are added. A module without the title plug shows
// its title.
void PopulateFace(CUG* module, ::CVisualOb* visual) {
    auto* box = dynamic_cast<CVisualOb*>(visual);
    if (!module || !box) return;
    const bool structure = box->GetViewType() == VIEW_STRUCTURE;
    // On the panel a control module's "Show Title On Panel" 0 leaves the
    // title out; its own widgets follow either way.
    CPlug2* showTitle = structure ? nullptr : module->FindPlugByName("Show Title On Panel");
    if (showTitle && StringToLong(showTitle->GetPlugValueText().GetString(), 10) == 0) return;
    auto* title = new CUGWndTitle(module);
    title->SetFlags(kVisOwned, true);
    title->SetText(module->GetTitle());
    title->SetDisabledMark(module->IsDisabled());
    if (structure) {
        title->SetFontClass("module_title");
    } else {
        title->SetTransparent(true);
        title->SetCentred(true);
    }
    box->AddChild(title, false);
    if (!structure) return;
    for (int i = 0; i < module->GetPlugCount(); ++i) {
        CPlug2* plug = module->GetPlug(i);
        if (!plug || !plug->IsShownOnModule()) continue;
        if (auto* label = dynamic_cast<CVisualOb*>(plug->CreateStructureVisual(VIEW_STRUCTURE))) box->AddChild(label, false);
    }
}

}  // namespace

// Fills only the empty slots, so factories installed earlier stay and a second call changes
// nothing.
void InstallStructureElements() {
    ModuleVisualServices services = GetModuleVisualServices();
    if (!services.createModuleBox) services.createModuleBox = MakeBox;
    if (!services.populateModuleFace) services.populateModuleFace = PopulateFace;
    if (!services.createPlugWindow) services.createPlugWindow = MakePlugWindow;
    if (!services.createWire) services.createWire = MakeWire;
    SetModuleVisualServices(services);
}

}  // namespace panel
