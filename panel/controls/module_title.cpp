/*
 * Keeps a module's title line and its plug labels in step with the document objects they show.
 * Both listen to their subject, turn its notifications into colours, flags and repaints, and drop
 * their pointer when it is destroyed, so the methods allow for null. The title attaches in Open, a
 * plug label already in its constructor. Positions flow the other way: when the box moves, a label
 * works out its wire point and stores it in the plug.
 */
#include "panel/controls/module_title.h"

#include "docmodel/doc_ob.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "panel/my_view.h"
#include "panel/sys_colors.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"

namespace panel {

namespace {

// Notification ids of module boxes.
constexpr int kNotifyBoxMoved = 45;
constexpr int kNotifyBoxSelection = 46;

// At most one label is highlighted. Its destructor clears this pointer, so SetHighlighted does not
// touch a deleted label.
CPlugWnd* g_highlighted = nullptr;

// The mark of a disabled module: a red ring with a bar, drawn in a small
// icon's square at (x, 0).
void DrawDisabledMark(CDC* dc, int32_t x) {
    const int s = kSmallIconSize;
    for (int py = 0; py < s; ++py) {
        for (int px = 0; px < s; ++px) {
            const double dx = px + 0.5 - s / 2.0, dy = py + 0.5 - s / 2.0;
            const double d2 = dx * dx + dy * dy;
            const bool ring = d2 <= 7.5 * 7.5 && d2 >= 5.0 * 5.0;
            // The distance from the diagonal is |dx + dy| / sqrt(2), so comparing the squared sum
            // with 8 keeps pixels within 2 of it: a bar about 4 wide, rising from lower left to
            // upper right.
            const bool bar = d2 < 5.0 * 5.0 && (dx + dy) * (dx + dy) <= 2.0 * 2.0 * 2.0;
            if (ring || bar) dc->SetPixel(x + px, py, RGB(200, 0, 0));
        }
    }
}

}  // namespace

CString FirstSentence(const CString& help) {
    // Find gives -1 when there is no full stop, and the whole text is returned; "Gain. Range 0 to
    // 1" gives "Gain".
    const int dot = help.Find('.');
    return dot > 0 ? help.Left(dot) : help;
}

// ------------------------------------------------------------ title

// The module is followed as a subject only: the title's rectangle is its
// own, not the module's.
CUGWndTitle::CUGWndTitle(CUG* module) : CMyTextLabel(CString(), RECT{0, 0, 0, 0}, false), titled_(module) {
    SetFlags(kVisGrowsHorizontally, true);
}

CUGWndTitle::~CUGWndTitle() {
    Close();
    if (titled_ && static_cast<Notifier*>(titled_)->IsAttached(this)) titled_->Detach(this);
}

void CUGWndTitle::SetDisabledMark(bool on) {
    SetLabelFlag(kLabelDisabledMark, on);
    InvalidateSelf();
}

void CUGWndTitle::Open() {
    if (titled_ && !static_cast<Notifier*>(titled_)->IsAttached(this)) titled_->Attach(this);
    CMyTextLabel::Open();
    // Sends itself the notification, because a selection made before attaching was not heard.
    OnNotify(titled_, kNotifySelectionChanged, nullptr);
}

void CUGWndTitle::OnNotify(Notifier* subject, int id, void* arg) {
    if (titled_ && subject == static_cast<Notifier*>(titled_) && id == kNotifySubjectDestroyed) {
        titled_->Detach(this);
        titled_ = nullptr;
        return;
    }
    switch (id) {
    case kNotifySelectionChanged:
        if (GetViewType() == VIEW_STRUCTURE) {
            const bool selected = titled_ && titled_->IsSelected();
            SetTextColour(GetSysColor(selected ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            SetBackgroundColour(GetSysColor(selected ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        }
        return;
    case kNotifyOnOffToggled:
        if (arg) SetDisabledMark(*static_cast<const bool*>(arg));
        return;
    case kNotifySparePlugsHidden:
        if (arg) SetLabelFlag(kLabelToggledMark, *static_cast<const bool*>(arg));
        InvalidateSelf();
        return;
    default:
        CMyTextLabel::OnNotify(subject, id, arg);
        return;
    }
}

SIZE CUGWndTitle::GetPreferredSize() {
    SIZE s = CMyTextLabel::GetPreferredSize();
    // The minimum is applied before the icon's width: a title under 6 wide becomes 6 +
    // kSmallIconSize with a mark. A mark and an icon id together still add one width.
    if (s.cx < 6) s.cx = 6;
    if (iconId_ != 0 || (labelFlags_ & kLabelDisabledMark)) s.cx += kSmallIconSize;
    return s;
}

void CUGWndTitle::Paint(CDC* dc) {
    CMyTextLabel::Paint(dc);
    if (!dc || !(labelFlags_ & kLabelDisabledMark)) return;
    // No drawn icon for the toggled mark or an own icon id: the resources
    // hold only the disabled mark.
    RECT parent{0, 0, 0, 0};
    if (CVisualOb* p = GetParent()) p->GetClientArea(&parent);
    // Measured from the parent's client width, as the label may be narrower than its parent.
    DrawDisabledMark(dc, parent.right - parent.left - kSmallIconSize);
}

// ------------------------------------------------------------ plug labels

CPlugWnd::CPlugWnd(CPlug2* plug) : CMyTextLabel(CString(), RECT{0, 0, 0, 0}, false), plug_(plug) {
    if (plug_) plug_->Attach(this);
    SetFontClass("plug");
    SetFlags(kVisToolTip | kVisParentContextMenu | kVisOwned | 0x80 | kVisGrowsHorizontally, true);
    UpdateFromPlug();
}

CPlugWnd::~CPlugWnd() {
    if (g_highlighted == this) g_highlighted = nullptr;
    if (plug_ && plug_->IsAttached(this)) plug_->Detach(this);
    // Dropped before Close, so a notification that arrives while closing finds no plug.
    plug_ = nullptr;
    Close();
}

void CPlugWnd::UpdateFromPlug() {
    if (!plug_) return;
    // Built afresh from the plug's name, so repeated calls add no second dash: "Gain" becomes
    // "-Gain" for direction 0 and "Gain-" for 1.
    CString text = plug_->GetName();
    if (plug_->GetDirection() == 0) {
        text = "-" + text;
    } else if (plug_->GetDirection() == 1) {
        SetLabelFlag(kLabelRight, true);
        text += "-";
    }
    SetLabelFlag(kLabelTransparent, true);
    SetTextColour(CPlug2::GetDatatypeColour(plug_->GetDatatype(), false));
    SetText(text);
}

void CPlugWnd::Open() {
    UpdateFromPlug();
    CMyTextLabel::Open();
    // Must follow UpdateFromPlug, which makes the label transparent; a GUI plug needs its
    // background filled.
    if (plug_ && plug_->IsGuiPlug()) {
        SetBackgroundColour(0xC9BCA7);
        SetTransparent(false);
    }
}

void CPlugWnd::OnNotify(Notifier* subject, int id, void* arg) {
    switch (id) {
    case kNotifySubjectDestroyed:
        if (plug_ && subject == static_cast<Notifier*>(plug_)) {
            plug_->Detach(this);
            plug_ = nullptr;
        }
        return;
    case kNotifyFeedbackMarked:
        // arg is the colour itself, not a pointer to one. Zero counts as no colour, so black
        // cannot be sent this way.
        if (arg) SetTextColour(COLORREF(reinterpret_cast<uintptr_t>(arg)));
        return;
    case kNotifyBoxMoved:
        UpdateConnectionPoint();
        return;
    case kNotifyBoxSelection:
        if (plug_) plug_->NotifyLines(kNotifySelectionChanged, nullptr);
        return;
    default:
        CMyTextLabel::OnNotify(subject, id, arg);
        return;
    }
}

POINT CPlugWnd::GetConnectionPoint() {
    const RECT r = Rect();
    const bool output = plug_ && plug_->GetDirection() == 1;
    // One pixel beyond the label's side: a label 40 wide and 12 high gives (41, 6) for an output
    // and (-1, 6) otherwise.
    return POINT{output ? r.right - r.left + 1 : -1, (r.bottom - r.top) / 2};
}

void CPlugWnd::UpdateConnectionPoint() {
    if (!plug_) return;
    // The view that holds the module's box: the nearest view above.
    CVisualOb* view = GetParent();
    while (view && !dynamic_cast<CMyView_base*>(view)) view = view->GetParent();
    // Without a view there are no coordinates to convert to, and the plug keeps its last position.
    if (!view) return;
    POINT p = GetConnectionPoint();
    MapPointTo(view, &p);
    plug_->SetPosition(p.x, p.y);
}

void CPlugWnd::SetHighlighted(CPlugWnd* label) {
    CPlugWnd* old = g_highlighted;
    // Changed before the repaints are requested, so both labels paint by the new state. Null just
    // clears the highlight.
    g_highlighted = label;
    if (old) old->InvalidateSelf();
    if (label) label->InvalidateSelf();
}

void CPlugWnd::Paint(CDC* dc) {
    if (g_highlighted != this) {
        CMyTextLabel::Paint(dc);
        return;
    }
    // The highlight lasts for one paint: opaque, on yellow (a COLORREF holds red in its low byte).
    // Flags and colour are put back, so the next plain paint looks as before.
    const uint32_t flags = labelFlags_;
    const COLORREF bk = GetBackgroundColour();
    labelFlags_ &= ~kLabelTransparent;
    SetBackgroundColour(0x00FFFF);
    CMyTextLabel::Paint(dc);
    labelFlags_ = flags;
    SetBackgroundColour(bk);
}

CString CPlugWnd::GetToolTipText() { return plug_ ? FirstSentence(plug_->GetHelpText()) : CString(); }

}  // namespace panel
