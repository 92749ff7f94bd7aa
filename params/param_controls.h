// The panel elements that parameters and bound values ask for, built through
// one installable factory so that this library links no panel code. The
// panel installs its factory; until then (and in builds without a panel)
// the default factory builds nothing and every request answers null.
//
// The factory only makes and joins elements; which element each datatype
// gets, its flags and its layout are decided here:
//     generic_parameter::CreateDefaultControl   by the parameter's datatype
//     CreateEditControlForFeature               by a bound variable's pair
//
// User-interface thread only.
#pragma once

#include "platform/cstring.h"
#include "platform/win_types.h"

#include <cstdint>

class CVisualOb;
class generic_feature;
class generic_parameter;

// Visual flag bits the layout sets or clears; what they do is the panel's.
enum : uint32_t {
    kVisualOwnedByParent = 0x100,    // deleted by its parent
    kVisualParamField = 0x800,       // set on the edit boxes, drop-downs, labels and groups of default controls
    kVisualNotInEditControl = 0x20,  // cleared on every part of a compact edit control
};

// Every element that takes a `watched` parameter follows it through its own
// ParamWatcher (Watch on creation). Elements are created unowned; adding one
// to a group hands it to the group. A method the panel does not provide
// answers null or does nothing.
class ParamControlFactory {
public:
    virtual ~ParamControlFactory() = default;

    // CMyCombobox: a drop-down list.
    virtual CVisualOb* CreateCombobox(generic_parameter* watched);
    // CMyCombobox::SetListRows
    virtual void SetListRows(CVisualOb* combobox, int rows);
    // CMyEdit: an edit box for a value of the datatype.
    virtual CVisualOb* CreateEdit(generic_parameter* watched, int datatype);
    // CMySpinButtonCtrl with its buddy edit box.
    virtual CVisualOb* CreateSpinButton(generic_parameter* watched, CVisualOb* buddy);
    // CMyBrowseButton: opens a file dialog for a file-name parameter.
    virtual CVisualOb* CreateBrowseButton(generic_parameter* watched);
    // CMyTextLabel showing the text.
    virtual CVisualOb* CreateTextLabel(generic_parameter* watched, const CString& text);
    // CMyBmpCtrl with the skin image, driven by a control_mapper_bmc_param
    // on the parameter (which watches it).
    virtual CVisualOb* CreateBmpCtrl(const CString& image, generic_parameter* mapped);
    // CGroup: a grid layout element.
    virtual CVisualOb* CreateGroup();
    // CGroup::AddChildAt; the group owns the child afterwards.
    virtual void AddChildAt(CVisualOb* group, CVisualOb* child, int row, int column);
    // CVisualOb::AddOwnedChild: a child outside the grid; owned afterwards.
    virtual void AddOwnedChild(CVisualOb* parent, CVisualOb* child);
    virtual void SetTabIndex(CVisualOb* element, int index);
    // CMyListEntry whose "List" driver is attached to `list` (an enum
    // variable) and, when `style` is not null, whose "Style" driver is
    // attached to `style`.
    virtual CVisualOb* CreateListEntry(generic_feature* list, generic_feature* style);
    // CMyTextLabel2 whose text driver is attached to `text` (a text
    // variable).
    virtual CVisualOb* CreateTextLabel2(generic_feature* text);

    // Text Entry: the gaps between a group's columns and rows (CGroup::SetSpacing).
    virtual void SetGroupSpacing(CVisualOb* group, int columnGap, int rowGap);
    // ---- the indicators' faces (LED, peak meter, volt meter) ----
    // CMyTextLabel with an empty text, right-aligned, white on black,
    // watching the parameter (it shows the parameter's display text).
    virtual CVisualOb* CreateIndicatorReadout(generic_parameter* watched);
    // Adds the element to a module's face, which owns it afterwards (a
    // module box gives it a row of its own); without a face it is deleted.
    virtual void AddToModuleFace(CVisualOb* face, CVisualOb* element);
    // ---- the faces of "List Entry" ----
    // CMyBmpCtrl with the skin image, driven by a control_mapper_bmc_enum on
    // the parameter: mode 3 (the position is the normalised value), 1 (step
    // to the next entry), -1 (to the previous one), or with a value text
    // the button or lamp of that entry.
    virtual CVisualOb* CreateEnumBmpCtrl(const CString& image, generic_parameter* mapped, int mode,
                                         const CString& valueText);
    // CMyBmpCtrl::SetLatching: a button that stays down (toggle mode).
    virtual void SetBmpCtrlLatching(CVisualOb* control, bool latching);
    // CMyBmpCtrl's frame offset and scale in turns: where a rotary switch's
    // first frame points, and how far it turns over the whole range.
    virtual void SetBmpCtrlTurns(CVisualOb* control, float start, float sweep);
    // CMyTextLabel::SetFontClass.
    virtual void SetLabelFontClass(CVisualOb* label, const CString& fontClass);
    // A CMyTextLabel showing the parameter's display text, as wide as the
    // widest entry of its list (a choice shown in place).
    virtual CVisualOb* CreateChoiceLabel(generic_parameter* watched);
    // GroupLoose: free placement. AddLooseChild adds at the back (the group
    // owns the child afterwards); NormalizeLooseGroup moves the children so
    // that the smallest left and top become 0.
    virtual CVisualOb* CreateLooseGroup();
    virtual void AddLooseChild(CVisualOb* group, CVisualOb* child);
    virtual void NormalizeLooseGroup(CVisualOb* group);
    // MultiLine through the points (in its parent's coordinates) in the
    // colour (a COLORREF).
    virtual CVisualOb* CreatePolyline(const POINT* points, int count, uint32_t colour);
    // The element's preferred size (0 x 0 without a panel) and its rectangle.
    virtual SIZE GetPreferredSize(CVisualOb* element);
    virtual void SetElementRect(CVisualOb* element, const RECT& rect);
    // The size (pixels) and colour (COLORREF) of a skin font category of the
    // element's skin; false, leaving both, without one.
    virtual bool GetFontClassInfo(CVisualOb* element, const CString& fontClass, int* size, uint32_t* colour);
    // ---- the slider module's face ----
    // CMySliderCtrl: a vertical trackbar moving the parameter's normalised
    // value.
    virtual CVisualOb* CreateTrackbar(generic_parameter* watched);
    // CMyButton with the caption and no mapper: the parameter's normalised
    // value becomes 1 on a press and 0 on the release.
    virtual CVisualOb* CreatePushButton(generic_parameter* watched, const CString& caption);
    // The width in characters of an edit box this factory made.
    virtual void SetEditWidth(CVisualOb* edit, int chars);
};

// Installs the factory (not owned; null puts the default back) and returns
// the one installed before. One factory serves the whole process.
ParamControlFactory* SetParamControlFactory(ParamControlFactory* factory);
// The installed factory, or the default one that builds nothing.
ParamControlFactory& GetParamControlFactory();

// The drop-down row count for an enum list: the length in characters of the
// longest text before a comma (the last piece does not count), 2 to 12.
int ComboboxListRows(const CString& list);
// True when the list's first five characters are "range", in any case.
bool IsRangeListForControls(const CString& list);

// A compact editor for one bound value, every part acting on the feature
// and with visual flag 0x20 cleared:
//     float  a CMyTextLabel2 on a new control_converter_text_float attached to the feature
//     int    the same with a control_converter_text_int
//     text   a CMyTextLabel2 on the feature
//     enum   a CMyListEntry on the feature
//     bool   a CMyListEntry on a new control_converter_enum_bool attached to the feature
// Null for any other feature or when the factory builds nothing (a
// converter that no display took is released at once).
CVisualOb* CreateEditControlForFeature(generic_feature* feature);
