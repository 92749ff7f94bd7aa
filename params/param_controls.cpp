/*
 * Builds the panel elements for parameters and bound variables through whichever factory is
 * installed, so no concrete control class appears here. A request picks its element by datatype or
 * variable type, sets the ownership and field flags, and joins composite controls in a group that
 * takes over the parts. With the default factory each creation answers null, and the helpers pass
 * that null on to the caller. A part is unowned until it is added to a parent, so an early return
 * must not leave one behind.
 */
#include "params/param_controls.h"

#include "docmodel/interface_object.h"
#include "docmodel/panel_services.h"
#include "params/bindings.h"
#include "params/generic_parameter.h"
#include "params/param_msg_map.h"

#include <algorithm>
#include <initializer_list>

// ---------------------------------------------------------------------------
// The default factory builds nothing.

CVisualOb* ParamControlFactory::CreateCombobox(generic_parameter*) { return nullptr; }
void ParamControlFactory::SetListRows(CVisualOb*, int) {}
CVisualOb* ParamControlFactory::CreateEdit(generic_parameter*, int) { return nullptr; }
CVisualOb* ParamControlFactory::CreateSpinButton(generic_parameter*, CVisualOb*) { return nullptr; }
CVisualOb* ParamControlFactory::CreateBrowseButton(generic_parameter*) { return nullptr; }
CVisualOb* ParamControlFactory::CreateTextLabel(generic_parameter*, const CString&) { return nullptr; }
CVisualOb* ParamControlFactory::CreateBmpCtrl(const CString&, generic_parameter*) { return nullptr; }
CVisualOb* ParamControlFactory::CreateGroup() { return nullptr; }
void ParamControlFactory::AddChildAt(CVisualOb*, CVisualOb*, int, int) {}
void ParamControlFactory::AddOwnedChild(CVisualOb*, CVisualOb*) {}
void ParamControlFactory::SetTabIndex(CVisualOb*, int) {}
CVisualOb* ParamControlFactory::CreateListEntry(generic_feature*, generic_feature*) { return nullptr; }
CVisualOb* ParamControlFactory::CreateTextLabel2(generic_feature*) { return nullptr; }
// Text Entry
void ParamControlFactory::SetGroupSpacing(CVisualOb*, int, int) {}
// The indicators' faces.
CVisualOb* ParamControlFactory::CreateIndicatorReadout(generic_parameter*) { return nullptr; }
// The caller has given the element away, so with no face to take it, it is deleted here; deleting
// null does nothing.
void ParamControlFactory::AddToModuleFace(CVisualOb*, CVisualOb* element) { delete element; }
// The faces of "List Entry".
CVisualOb* ParamControlFactory::CreateEnumBmpCtrl(const CString&, generic_parameter*, int, const CString&) {
    return nullptr;
}
void ParamControlFactory::SetBmpCtrlLatching(CVisualOb*, bool) {}
void ParamControlFactory::SetBmpCtrlTurns(CVisualOb*, float, float) {}
void ParamControlFactory::SetLabelFontClass(CVisualOb*, const CString&) {}
CVisualOb* ParamControlFactory::CreateChoiceLabel(generic_parameter*) { return nullptr; }
CVisualOb* ParamControlFactory::CreateLooseGroup() { return nullptr; }
void ParamControlFactory::AddLooseChild(CVisualOb*, CVisualOb*) {}
void ParamControlFactory::NormalizeLooseGroup(CVisualOb*) {}
CVisualOb* ParamControlFactory::CreatePolyline(const POINT*, int, uint32_t) { return nullptr; }
SIZE ParamControlFactory::GetPreferredSize(CVisualOb*) { return SIZE{0, 0}; }
void ParamControlFactory::SetElementRect(CVisualOb*, const RECT&) {}
bool ParamControlFactory::GetFontClassInfo(CVisualOb*, const CString&, int*, uint32_t*) { return false; }
// the slider module's face
CVisualOb* ParamControlFactory::CreateTrackbar(generic_parameter*) { return nullptr; }
CVisualOb* ParamControlFactory::CreatePushButton(generic_parameter*, const CString&) { return nullptr; }
void ParamControlFactory::SetEditWidth(CVisualOb*, int) {}

namespace {

ParamControlFactory& DefaultFactory() {
    static ParamControlFactory factory;
    return factory;
}

// Not owned: whoever installs a factory keeps it alive until another one, or null, replaces it.
ParamControlFactory* g_installed = nullptr;

// Null goes straight through, so a factory result can be wrapped without a test in between.
CVisualOb* Mark(CVisualOb* element, uint32_t bits) {
    if (element) element->SetFlags(bits, true);
    return element;
}

constexpr uint32_t kOwned = kVisualOwnedByParent;
constexpr uint32_t kField = kVisualOwnedByParent | kVisualParamField;

struct Cell {
    CVisualOb* element;
    int row;
    int column;
};

// A group holding the cells' elements (null ones are left out). Without a
// group the elements are deleted and the result is null.
CVisualOb* GroupOf(ParamControlFactory& factory, std::initializer_list<Cell> cells) {
    CVisualOb* group = Mark(factory.CreateGroup(), kField);
    if (!group) {
        for (const Cell& cell : cells) delete cell.element;
        return nullptr;
    }
    for (const Cell& cell : cells)
        if (cell.element) factory.AddChildAt(group, cell.element, cell.row, cell.column);
    return group;
}

}  // namespace

ParamControlFactory* SetParamControlFactory(ParamControlFactory* factory) {
    // Null here means the default was in use; handing that null back later restores it.
    ParamControlFactory* previous = g_installed;
    g_installed = factory;
    return previous;
}

ParamControlFactory& GetParamControlFactory() { return g_installed ? *g_installed : DefaultFactory(); }

// Measures the text between commas, not the number of entries: "Off,Medium,On" has pieces of 3 and
// 6 characters before a comma, so it gives 6. An empty list or one without commas gives 0, raised
// to 2.
int ComboboxListRows(const CString& list) {
    int longest = 0;
    int start = 0;
    for (int i = 0; i < list.GetLength(); ++i) {
        if (list[i] != ',') continue;
        longest = std::max(longest, i - start);
        start = i + 1;
    }
    return std::clamp(longest, 2, 12);
}

bool IsRangeListForControls(const CString& list) { return list.GetLength() >= 5 && list.Left(5).CompareNoCase("range") == 0; }

// Works from what the parameter's own methods answer, so ParamMsgMap rows get their controls here
// too. The result has no parent yet; it is null for MIDI, for a datatype without a case and when
// the factory makes nothing.
CVisualOb* generic_parameter::CreateDefaultControl() {
    ParamControlFactory& factory = GetParamControlFactory();
    const int datatype = GetDatatype();
    switch (datatype) {
    case DT_ENUM: {
        const CString list = GetEnumList();
        // A list such as "range 0,16383" gives limits instead of entries, so it gets an edit box
        // with a spin button, not a drop-down.
        if (!IsRangeListForControls(list)) {
            CVisualOb* combobox = Mark(factory.CreateCombobox(this), kField);
            if (combobox) factory.SetListRows(combobox, ComboboxListRows(list));
            return combobox;
        }
        CVisualOb* edit = Mark(factory.CreateEdit(this, DT_ENUM), kField);
        if (!edit) return nullptr;
        factory.SetTabIndex(edit, 1);
        CVisualOb* spin = Mark(factory.CreateSpinButton(this, edit), kOwned);
        return GroupOf(factory, {{edit, 0, 0}, {spin, 0, 1}});
    }
    case DT_MIDI: return nullptr;
    case DT_BOOL: return Mark(factory.CreateBmpCtrl("button_sm", this), kOwned);
    case DT_VST_PARAMETER: {
        CVisualOb* knob = Mark(factory.CreateBmpCtrl("knob_sm", this), kOwned);
        if (knob) factory.SetTabIndex(knob, 1);
        CVisualOb* group = GroupOf(factory, {{knob, 0, 0}});
        // GroupOf has already deleted the knob and the row does not exist yet, so nothing is left
        // behind.
        if (!group) return nullptr;
        // The value row beside the knob: it shows this parameter's display
        // text and refreshes on every value change.
        auto* row = new ParamMsgMap(this, ParamMsgMap::kDisplayValue);
        // The group takes the row before the label is made, so the row has an owner even when no
        // label comes. The label watches the row, not the knob's parameter.
        factory.AddOwnedChild(group, row);
        // The row answers DT_TEXT and is not editable, so this nested call ends at the plain label
        // and does not build another group.
        if (CVisualOb* label = row->CreateDefaultControl()) factory.AddChildAt(group, label, 0, 1);
        return group;
    }
    case DT_TEXT:
    case DT_DOUBLE:
    case DT_AUDIO:
    case DT_FLOAT:
    case DT_INT: {
        // A read-only value becomes a label, and a file name then gets no browse button.
        if (!IsEditable()) return Mark(factory.CreateTextLabel(this, GetValueText()), kField);
        CVisualOb* edit = Mark(factory.CreateEdit(this, datatype), kField);
        if (!edit || !IsFilename()) return edit;
        factory.SetTabIndex(edit, 1);
        CVisualOb* browse = Mark(factory.CreateBrowseButton(this), kOwned);
        if (browse) factory.SetTabIndex(browse, 2);
        return GroupOf(factory, {{edit, 0, 0}, {browse, 0, 1}});
    }
    default: return nullptr;
    }
}

namespace {

CVisualOb* Unframed(CVisualOb* element) {
    if (element) element->SetFlags(kVisualNotInEditControl, false);
    return element;
}

// A display made by `make` on a new converter attached to `real`; the
// converter goes again when no display took it.
template <class Converter, class Make>
CVisualOb* OnConverter(generic_feature* real, Make make) {
    // The display must be made between Attach and ReleaseIfUnused: releasing first would drop the
    // converter before a display had the chance to take it.
    auto* converter = new Converter;
    converter->Attach(real);
    CVisualOb* display = make(static_cast<generic_feature*>(converter));
    converter->ReleaseIfUnused();
    return Unframed(display);
}

}  // namespace

// Each cast names an exact pair of value type and metadata, so a float with metadata other than
// MetaData_float falls through to null. Float, int and bool go through a converter because the two
// displays bind to text and enum variables; file-name text and enum features are bound directly.
CVisualOb* CreateEditControlForFeature(generic_feature* feature) {
    if (!feature) return nullptr;
    ParamControlFactory& factory = GetParamControlFactory();
    auto textLabel = [&factory](generic_feature* f) { return factory.CreateTextLabel2(f); };
    auto listEntry = [&factory](generic_feature* f) { return factory.CreateListEntry(f, nullptr); };

    if (dynamic_cast<variable_base<float, MetaData_float>*>(feature))
        return OnConverter<control_converter_text_float>(feature, textLabel);
    if (dynamic_cast<variable_base<int, MetaData_none>*>(feature))
        return OnConverter<control_converter_text_int>(feature, textLabel);
    if (dynamic_cast<variable_base<bool, MetaData_none>*>(feature))
        return OnConverter<control_converter_enum_bool>(feature, listEntry);
    if (dynamic_cast<variable_base<CString, MetaData_filename>*>(feature)) return Unframed(textLabel(feature));
    if (dynamic_cast<variable_base<short, MetaData_enum>*>(feature)) return Unframed(listEntry(feature));
    return nullptr;
}
