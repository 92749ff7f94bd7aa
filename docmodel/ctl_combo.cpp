/*
 * Presents an integer value as a choice from a list, where the list comes from the plug wired to
 * "Choice" and the appearance decides which face is built. PopulateVisual reads the appearance and
 * hands over to BuildFace, which has the factory create parts bound to this control. Stacks and
 * the rotary switch contain one part per entry, so a changed list needs the face built again,
 * while appearance 0 only needs a list notification. For the rotary switch, RotaryLayout supplies
 * both the knob's angles and the label positions.
 */
#include "docmodel/ctl_combo.h"

#include "docmodel/container.h"
#include "docmodel/enum_list.h"
#include "docmodel/panel_services.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/param_controls.h"
#include "platform/archive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

IMPLEMENT_SERIAL(Ctl_Combo, CControl, 1)

void RegisterListEntryClasses() { AfxRegisterClass(RUNTIME_CLASS(Ctl_Combo)); }

namespace {

// Visual flags of the face's parts.
constexpr uint32_t kOwned = kVisualOwnedByParent;  // 0x100
constexpr uint32_t kField = kVisualParamField;     // 0x800
constexpr uint32_t kStretch = 0x10;
constexpr uint32_t kReadOnly = 0x40;
// Set on the module visual of a list entry.
constexpr uint32_t kListFaceVisual = 32;

constexpr double kPi = std::numbers::pi;

// The enum mapper's modes (a value text makes it one entry's button).
enum : int { kMapperChoice = 0, kMapperNext = 1, kMapperPrevious = -1, kMapperContinuous = 3 };

// Lets a null from the factory through, so a create call can be wrapped directly and tested once
// afterwards.
CVisualOb* Mark(CVisualOb* element, uint32_t bits) {
    if (element) element->SetFlags(bits, true);
    return element;
}

// Adds the child to the grid group; without a group the child goes.
void PutAt(ParamControlFactory& f, CVisualOb* group, CVisualOb* child, int row, int column) {
    if (!child) return;
    if (!group) {
        // The child has no owner yet, so it would leak.
        delete child;
        return;
    }
    f.AddChildAt(group, child, row, column);
}

void AddTo(ParamControlFactory& f, CVisualOb* visual, CVisualOb* child) {
    if (child) f.AddOwnedChild(visual, child);
}

// A coordinate of the layout as the panel takes it: truncated toward zero,
// and nothing that is not a number.
int32_t Trunc(double v) {
    if (!std::isfinite(v)) return 0;
    // Clamped before the cast, because converting a double outside the int32 range is undefined.
    // The limit is 1048576 either way.
    constexpr double kLimit = 1 << 20;
    return static_cast<int32_t>(std::trunc(std::fmax(-kLimit, std::fmin(kLimit, v))));
}

// The drop-down's width in characters: room for the longest entry and the
// arrow button.
int FieldWidthInChars(const std::vector<Ctl_Combo::Entry>& entries) {
    int longest = 0;
    for (const Ctl_Combo::Entry& e : entries) {
        // A copy, since TrimLeft edits the text in place. Leading blanks do not count towards the
        // width, trailing ones do.
        CString text = e.text;
        text.TrimLeft();
        longest = std::max(longest, text.GetLength());
    }
    // A longest entry of 10 characters gives 13, one of 1 gives 5 instead of 4, and one of 40
    // gives 32.
    return std::clamp(longest + 3, 5, 32);
}

// The step button and the value label of the selector faces.
CVisualOb* StepButton(ParamControlFactory& f, Ctl_Combo* control, const char* image, int mode) {
    CVisualOb* b = Mark(f.CreateEnumBmpCtrl(image, control, mode, CString()), kOwned);
    if (b) f.SetTabIndex(b, 1);
    return b;
}

CVisualOb* ValueLabel(ParamControlFactory& f, Ctl_Combo* control) {
    CVisualOb* label = Mark(f.CreateChoiceLabel(control), kStretch | kOwned);
    if (label) f.SetLabelFontClass(label, "selector_text");
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------

CDocOb* Ctl_Combo::Create(Module_Info* type) { return new Ctl_Combo(type); }

// Replaces the float array made by the base constructor with an integer one.
Ctl_Combo::Ctl_Combo(Module_Info* type) : CControl(type) { SetDatatype(DT_CONTROL_INT); }

void Ctl_Combo::Serialize(CArchive& ar) { CControl::Serialize(ar); }

CString Ctl_Combo::GetEnumList() {
    CPlug2* choice = FindPlugByName("Choice");
    CPlug2* far = choice ? choice->GetConnectedPlug() : nullptr;
    const CString list = far ? far->GetEnumList() : CString();
    return list.IsEmpty() ? CString("<none>") : list;
}

int Ctl_Combo::GetAppearance() {
    CPlug2* plug = FindPlugByName("Appearance");
    return plug ? StringToLong(plug->GetPlugValueText().GetString(), 10) : 0;
}

int Ctl_Combo::QueryPlugProperty(CPlug2* plug, CPlug2* other, int code) {
    (void)plug;
    switch (code) {
    case PQ_REFRESH_ENUM_LIST:
        // Faces other than 0 may have the entries built into their parts, so the container is told
        // that the module changed.
        if (GetAppearance() != 0) {
            if (CContainer* parent = GetParent()) parent->Notify(kNotifyModuleChanged, this);
        } else {
            generic_parameter::NotifyListChanged();
        }
        return 0;
    case kQueryTakeValue:
        // Goes through the normal setter, so the value lands in the current program and reaches
        // the listeners and the twin.
        if (other) SetValueText(other->GetPlugValueText());
        return 0;
    // A code not handled here is handed back unchanged.
    default: return code;
    }
}

std::vector<Ctl_Combo::Entry> Ctl_Combo::GetFaceEntries() {
    std::vector<Entry> entries;
    it_enum_list it(GetEnumList());
    // The cap bounds the number of parts a face creates; later entries get no lamp, button or
    // label.
    for (it.First(); !it.IsDone() && entries.size() < size_t(kMaxFaceEntries); it.Next())
        entries.push_back(Entry{it.Current()->value, it.Current()->text});
    return entries;
}

void Ctl_Combo::PopulateVisual(CVisualOb* visual) {
    CUG::PopulateVisual(visual);
    if (!visual) return;
    const int appearance = GetAppearance();
    visual->SetFlags(kListFaceVisual, true);
    BuildFace(visual, appearance);
}

void Ctl_Combo::BuildFace(CVisualOb* visual, int appearance) {
    if (!visual) return;
    ParamControlFactory& f = GetParamControlFactory();
    switch (appearance) {
    case AP_COMBO_BOX: {
        CVisualOb* combo = Mark(f.CreateCombobox(this), kOwned);
        // The width is fixed when the face is built, from the entries of that moment.
        if (combo) f.SetListRows(combo, FieldWidthInChars(GetFaceEntries()));
        AddTo(f, visual, combo);
        return;
    }
    case AP_LED_STACK:
    case AP_LABELED_LED_STACK:
    case AP_BUTTON_STACK: {
        // The three stacks share one loop. The plain LED stack has lamps only, the labelled one
        // adds texts, and the button stack has texts and latching buttons.
        const bool buttons = appearance == AP_BUTTON_STACK;
        const bool labels = appearance != AP_LED_STACK;
        CVisualOb* stack = Mark(f.CreateGroup(), kOwned | kField);
        const std::vector<Entry> entries = GetFaceEntries();
        for (size_t m = 0; m < entries.size(); ++m) {
            const Entry& e = entries[m];
            const int row = static_cast<int>(m);
            // The text passed last ties the part to one entry: the entry with value 5 gets "5",
            // whatever row it stands in.
            CVisualOb* lamp =
                f.CreateEnumBmpCtrl(buttons ? "button_sm" : "led", this, kMapperChoice, CString(FormatC("%d", int(e.value))));
            if (lamp) {
                // Lamps only show the choice, which is why the LED faces get a step button below;
                // the buttons take clicks themselves.
                lamp->SetFlags(buttons ? kOwned : kOwned | kReadOnly, true);
                if (buttons) f.SetBmpCtrlLatching(lamp, true);
                f.SetTabIndex(lamp, e.value);
            }
            PutAt(f, stack, lamp, row, 0);
            if (labels) {
                CVisualOb* label = Mark(f.CreateTextLabel(nullptr, e.text), kField | kOwned);
                if (label) f.SetLabelFontClass(label, "selector_text");
                PutAt(f, stack, label, row, 1);
            }
        }
        // No step button is needed, so the stack is the whole face.
        if (buttons) {
            AddTo(f, visual, stack);
            return;
        }
        CVisualOb* face = Mark(f.CreateGroup(), kOwned | kField);
        PutAt(f, face, StepButton(f, this, "button_sm", kMapperNext), 0, 0);
        PutAt(f, face, stack, 0, 1);
        AddTo(f, visual, face);
        return;
    }
    case AP_SELECTOR:
    case AP_UP_DOWN_SELECT: {
        CVisualOb* face = Mark(f.CreateGroup(), kOwned | kStretch);
        // The columns follow from what is present: the selector has its button in 0 and the label
        // in 1, the up-down face has arrows in 0 and 1 and the label in 2.
        int column = 0;
        if (appearance == AP_UP_DOWN_SELECT)
            PutAt(f, face, StepButton(f, this, "arrow_left", kMapperPrevious), 0, column++);
        PutAt(f, face, StepButton(f, this, appearance == AP_SELECTOR ? "button_sm" : "arrow_right", kMapperNext), 0,
              column++);
        PutAt(f, face, ValueLabel(f, this), 0, column);
        AddTo(f, visual, face);
        return;
    }
    case AP_ROTARY_SWITCH:
    case AP_ROTARY_NO_TEXT: BuildRotary(visual, appearance == AP_ROTARY_SWITCH); return;
    // An unknown appearance adds no parts.
    default: return;
    }
}

void Ctl_Combo::BuildRotary(CVisualOb* visual, bool withLabels) {
    ParamControlFactory& f = GetParamControlFactory();
    const std::vector<Entry> entries = GetFaceEntries();
    const int n = static_cast<int>(entries.size());
    int fontSize = 12;
    uint32_t colour = 0;
    f.GetFontClassInfo(visual, "switch_label", &fontSize, &colour);
    const RotaryLayout layout = RotaryLayout::Compute(n, fontSize);

    CVisualOb* rotary = Mark(f.CreateEnumBmpCtrl("switch_rotary", this, kMapperContinuous, CString()), kOwned);
    if (!rotary) return;
    f.SetTabIndex(rotary, 1);
    // The layout works in radians and the control takes turns, first the start and then the whole
    // sweep. Twelve entries in two columns start at -75 degrees and step by 30, which gives about
    // -0.208 and 330/360, about 0.917.
    f.SetBmpCtrlTurns(rotary, float(layout.a0 / (2.0 * kPi)), float(layout.step * (n - 1) / (2.0 * kPi)));
    if (!withLabels) {
        AddTo(f, visual, rotary);
        return;
    }
    CVisualOb* group = Mark(f.CreateLooseGroup(), kOwned | kField);
    if (!group) {
        // The rotary belongs to nobody until it is added to the group, so it is deleted here.
        delete rotary;
        return;
    }
    AddTo(f, visual, group);
    f.AddLooseChild(group, rotary);
    const SIZE w = f.GetPreferredSize(rotary);
    // Centres the switch on the origin, the point from which the ticks and labels are measured.
    f.SetElementRect(rotary, RECT{-w.cx / 2, -w.cy / 2, w.cx / 2, w.cy / 2});
    // A tick starts inside the switch's edge: for a width of 40 at 16, while the edge is at 20.
    const double r = 0.4 * w.cx;
    const double R = layout.radius;
    for (int i = 0; i < n; ++i) {
        CVisualOb* label = Mark(f.CreateTextLabel(nullptr, entries[size_t(i)].text), kField | kOwned);
        if (label) {
            f.SetLabelFontClass(label, "switch_label");
            f.AddLooseChild(group, label);
        }
        double x = 0.0, y = 0.0;
        // Labels are spaced evenly by height but ticks evenly by angle, so a tick's outer end need
        // not meet its label. The bend below makes up for that.
        layout.LabelPoint(i, &x, &y);

        // The tick, bent round the end of the label's row when it would
        // cross it.
        const double a = layout.a0 + i * layout.step;
        const double outerY = R * std::sin(a), innerY = r * std::sin(a);
        POINT points[3] = {{Trunc(r * std::cos(a)), Trunc(innerY)}, {Trunc(R * std::cos(a)), Trunc(outerY)}, {0, 0}};
        int count = 2;
        // True when the tick starts on one side of the label's row and ends more than 0.8 beyond
        // it on the other. With y 20, innerY 12 and outerY 30, the tick is cut at two thirds of R,
        // where it meets the row, and then runs along the row to the label. outerY cannot be 0
        // here: innerY would be 0 too, and neither test could hold.
        if ((outerY < y - 0.8 && innerY > y) || (outerY > y + 0.8 && innerY < y)) {
            points[1] = POINT{Trunc(R * std::cos(a) * y / outerY), Trunc(y)};
            if (x != 0.0 && y != 0.0) points[count++] = POINT{Trunc(x), Trunc(y)};
        }
        f.AddLooseChild(group, Mark(f.CreatePolyline(points, count, colour), kOwned));

        // The tick stays even when its label could not be created.
        if (!label) continue;
        const SIZE l = f.GetPreferredSize(label);
        const int32_t halfW = l.cx / 2, halfH = l.cy / 2;
        double left = 0.0, top = 0.0;
        // A label on the centre line is centred above or below its point. The others keep a gap of
        // 4 from it: a 30 by 12 label at (-50, 10) spans -84 to -54 across and starts at 4.
        if (x > -1.0 && x < 1.0) {
            left = x - halfW;
            top = y > 0.0 ? y + 4.0 - halfH : y - 2.0 * halfH;
        } else if (x >= 1.0) {
            left = x + 4.0;
            top = y - halfH;
        } else {
            left = x - l.cx - 4.0;
            top = y - halfH;
        }
        const int32_t lx = Trunc(left), ly = Trunc(top);
        // Right and bottom are taken from the truncated corner, so the label keeps its exact size.
        f.SetElementRect(label, RECT{lx, ly, lx + l.cx, ly + l.cy});
    }
    // The switch sits at the group's origin with labels all round it: the
    // parts move so that none lies left of or above the group.
    f.NormalizeLooseGroup(group);
}

// ---------------------------------------------------------------------------
// Rotary layout

RotaryLayout RotaryLayout::Compute(int n, double fontSize) {
    RotaryLayout l;
    l.n = n > 0 ? n : 0;
    l.radius = Ctl_Combo::kRotaryLabelRadius;
    l.h = fontSize;
    if (l.n == 0) return l;
    l.k = l.n;
    // Half the height between the first and last label's centres: 9 rows of 12 give 48. If that
    // exceeds the radius, a single column does not fit on the arc.
    l.span = l.h * (l.k - 1) / 2.0;
    if (l.span > l.radius) {
        l.twoColumns = true;
        // Rounds down, so 13 entries give k = 6 and leave 7 for the second pass.
        l.k = l.n / 2;
        l.span = l.h * (l.k - 1) / 2.0;
        // Sets the radius to fit the rows: 20 rows of 12 have a span of 114 and get 120. The row
        // height then stays at 12, as 2 * 120 / 20 is not above it.
        if (l.span > l.radius - l.h) l.radius = l.span + l.h / 2.0;
    }
    if (l.k > 0 && 2.0 * l.radius / l.k > l.h) {
        // Spreads the rows over the full diameter when there is room, which keeps span below the
        // radius.
        l.h = 2.0 * l.radius / l.k;
        l.span = l.h * (l.k - 1) / 2.0;
    }
    if (!l.twoColumns) {
        // The first entry lies as far above the horizontal as the last lies below it. Three spread
        // rows have span / radius = 2/3, so a0 is about -41.8 degrees and the step 41.8. A single
        // entry points right, without dividing by k - 1 = 0.
        l.a0 = l.k > 1 ? -std::asin(std::fmin(l.span / l.radius, 1.0)) : 0.0;
        l.step = l.k > 1 ? -2.0 * l.a0 / (l.k - 1) : 0.0;
    } else {
        // An even count fills the circle evenly. An odd one leaves a place at the bottom for the
        // middle entry: with 13, the step is 180/7 degrees and entry 6 comes out at exactly 90,
        // straight down.
        l.step = l.n == 2 * l.k ? kPi / l.k : kPi / (l.k + 1);
        l.a0 = -l.step * (l.k - 1) / 2.0;
    }
    return l;
}

void RotaryLayout::LabelPoint(int i, double* x, double* y) const {
    const double centre = (k - 1) / 2.0;
    // The first k labels run down the right side and the rest back up the left. With 12, entries 5
    // and 6 both lie 2.5 rows below the centre, and 11 is level with 0.
    const double yy = i < k ? h * (i - centre) : h * (n - i - 1 - centre);
    // A label as far out as the radius, either way, sits on the centre line.
    double xx = std::fabs(yy) >= radius ? 0.0 : std::sqrt(radius * radius - yy * yy);
    // The middle entry of an odd count is not mirrored; it lies beyond the radius and so already
    // has x = 0.
    if (twoColumns && i > (n - 1) / 2.0) xx = -xx;
    *x = xx;
    *y = yy;
}
