// The parts the panel's factory makes for the faces of "List Entry": grid
// groups, labels, skin-image controls on an enum mapper, and the rotary
// switch's loose group with its ticks.
#include "panel/controls/panel_control_factory.h"

#include <algorithm>

#include "docmodel/enum_list.h"

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "panel/controls/text_label.h"
#include "panel/layout_groups.h"
#include "panel/module_box.h"
#include "panel/skins/skin_font.h"
#include "panel/skins/skin_manager.h"
#include "params/generic_parameter.h"

namespace panel {

namespace {

CVisualOb* Element(::CVisualOb* e) { return dynamic_cast<CVisualOb*>(e); }

// A tick of the rotary switch: its rectangle is the box of its points, and
// it keeps that size when its group lays it out.
class RotaryTick : public MultiLine {
public:
    RotaryTick(const POINT* points, int count, COLORREF colour) {
        for (int i = 0; i < count; ++i) {
            if (i == 0)
                SetFirstPoint(points[i].x, points[i].y);
            else
                AddPoint(points[i].x, points[i].y);
        }
        SetColour(colour);
        FitToPoints();
    }
    SIZE GetPreferredSize() override {
        const RECT r = Rect();
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    // Part of a face, not a wire: it stays with the face's other parts.
    int GetLayer() override { return kLayerDefault; }
};

// The selected entry's text, with room for every entry's: a longer choice
// later is not cut off.
class ChoiceLabel : public CMyTextLabel {
public:
    explicit ChoiceLabel(generic_parameter* watched) : CMyTextLabel(watched->GetDisplayText(), RECT{0, 0, 0, 0}, true) {
        Watch(watched);
    }
    SIZE GetPreferredSize() override {
        SIZE s = CMyTextLabel::GetPreferredSize();
        generic_parameter* p = GetWatchedParameter();
        if (!p) return s;
        it_enum_list it(p->GetEnumList());
        for (it.First(); !it.IsDone(); it.Next())
            s.cx = std::max(s.cx, MeasureCategoryText(GetSkin(), GetFontClass(), it.Current()->text).cx);
        return s;
    }
};

// Hands the child to the parent (of kind P) as an owned child; a child
// without a parent of that kind goes at once.
template <class P, class Add>
void Adopt(::CVisualOb* parent, ::CVisualOb* child, Add add) {
    auto* p = dynamic_cast<P*>(parent);
    CVisualOb* c = Element(child);
    if (!c) return;
    if (!p) {
        delete child;
        return;
    }
    c->SetFlags(kVisOwned, true);
    add(p, c);
}

}  // namespace

::CVisualOb* PanelControlFactory::CreateTextLabel(generic_parameter* watched, const CString& text) {
    auto* label = new CMyTextLabel(text, RECT{0, 0, 0, 0}, true);
    if (watched) label->Watch(watched);
    return label;
}

::CVisualOb* PanelControlFactory::CreateChoiceLabel(generic_parameter* watched) {
    return watched ? new ChoiceLabel(watched) : nullptr;
}

void PanelControlFactory::SetTabIndex(::CVisualOb* element, int index) {
    if (CVisualOb* e = Element(element)) e->SetTabIndex(index);
}

::CVisualOb* PanelControlFactory::CreateEnumBmpCtrl(const CString& image, generic_parameter* mapped, int mode,
                                                    const CString& valueText) {
    if (!mapped) return nullptr;
    return new CMyBmpCtrl(image.GetString(), new control_mapper_bmc_enum(mapped, mode, valueText));
}

void PanelControlFactory::SetBmpCtrlLatching(::CVisualOb* control, bool latching) {
    if (auto* c = dynamic_cast<CMyBmpCtrl*>(control)) c->SetLatching(latching);
}

void PanelControlFactory::SetBmpCtrlTurns(::CVisualOb* control, float start, float sweep) {
    if (auto* c = dynamic_cast<CMyBmpCtrl*>(control)) {
        c->SetFrameOffset(start);
        c->SetFrameScale(sweep);
    }
}

void PanelControlFactory::SetLabelFontClass(::CVisualOb* label, const CString& fontClass) {
    if (auto* l = dynamic_cast<CMyTextLabel*>(label)) l->SetFontClass(fontClass);
}

::CVisualOb* PanelControlFactory::CreateLooseGroup() { return new GroupLoose(); }

void PanelControlFactory::AddLooseChild(::CVisualOb* group, ::CVisualOb* child) {
    Adopt<GroupLoose>(group, child, [](GroupLoose* g, CVisualOb* c) { g->AddChildAtBack(c); });
}

void PanelControlFactory::NormalizeLooseGroup(::CVisualOb* group) {
    if (auto* g = dynamic_cast<GroupLoose*>(group)) g->NormalizeOrigin();
}

::CVisualOb* PanelControlFactory::CreatePolyline(const POINT* points, int count, uint32_t colour) {
    if (!points || count < 1) return nullptr;
    return new RotaryTick(points, count, COLORREF(colour));
}

SIZE PanelControlFactory::GetPreferredSize(::CVisualOb* element) {
    CVisualOb* e = Element(element);
    return e ? e->GetPreferredSize() : SIZE{0, 0};
}

void PanelControlFactory::SetElementRect(::CVisualOb* element, const RECT& rect) {
    if (CVisualOb* e = Element(element)) e->SetRect(&rect);
}

bool PanelControlFactory::GetFontClassInfo(::CVisualOb* element, const CString& fontClass, int* size,
                                           uint32_t* colour) {
    CVisualOb* e = Element(element);
    SkinInfo* skin = e ? e->GetSkin() : nullptr;
    SkinFontInfo* info = skin ? skin->GetFontInfo(fontClass) : nullptr;
    if (!info) return false;
    if (size) *size = info->size;
    if (colour) *colour = uint32_t(info->colour);
    return true;
}

}  // namespace panel
