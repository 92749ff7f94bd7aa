/*
 * Connects the plugs of the patch-parameter modules to variables held inside each module and keeps
 * those variables consistent. Constructors record descriptor positions in the pn_ fields;
 * BindFeaturePlug then uses them to give a plug its variable, with BindValuePlug as the subclass
 * step. Init attaches the name relay to the patch parameter and, depending on the class, sets a
 * range or takes a list. Later changes arrive in OnFeatureChanged, which tells them apart by
 * comparing the feature's address with the module's own variables. The table at the end maps
 * module ids to the Create functions.
 */
#include "docmodel/patch_param_modules.h"

#include "docmodel/doc_ob.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/archive.h"

#include <cstring>

namespace {

// A plug wired to a list module announces that its value changed.
constexpr int kQueryValueChanged = 47;

}  // namespace

ui_param_module_base::ui_param_module_base(Module_Info* type) : CUG(type) {}

// Acts only when no feature is passed in, so an existing one is not replaced. The result of
// BindValuePlug is ignored: a plug at a position the module does not know simply stays unbound.
void ui_param_module_base::BindFeaturePlug(CPlug2* plug, generic_feature* feature) {
    if (plug == nullptr || feature != nullptr) return;
    const int32_t index = plug->GetDescriptorIndex();
    if (index < 0) return;
    if (index == pn_name_) {
        plug->SetFeature(&name_relay_);
        return;
    }
    BindValuePlug(plug, index);
}

CPlug2* ui_param_module_base::PlugAt(int32_t index) {
    // Positions that a class does not use are -1. Without this test such a position could match a
    // plug whose own descriptor index is negative.
    if (index < 0) return nullptr;
    for (POSITION pos = GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = GetPlugList().GetNext(pos);
        if (plug->GetDescriptorIndex() == index) return plug;
    }
    return nullptr;
}

CPlug2* ui_param_module_base::ParameterPlug() { return PlugAt(pn_parameter_); }

// Looked up anew at each call and not cached. Null when there is no patch manager, no parameter
// plug or no parameter for it, so callers must test the result.
PatchParameter_base* ui_param_module_base::Parameter() {
    CPatchManager* memory = GetPatchManager();
    CPlug2* plug = ParameterPlug();
    return memory != nullptr && plug != nullptr ? memory->FindParameterForPlug(plug) : nullptr;
}

void ui_param_module_base::Init(bool fromArchive) {
    CUG::Init(fromArchive);
    // Without a parameter (no patch memory, a damaged document) the module
    // works without a name binding.
    if (PatchParameter_base* parameter = Parameter()) name_relay_.Attach(&parameter->GetNameVariable());
}

// The run-time class chain names CUG as the parent, because ui_param_module_base declares no
// run-time class of its own.
IMPLEMENT_SERIAL(ui_param_enum_in2, CUG, 1)

ui_param_enum_in2::ui_param_enum_in2(Module_Info* type) : ui_param_module_base(type), value_(this) {
    // These must be set before a plug is bound, since BindFeaturePlug and ParameterPlug compare
    // against them.
    pn_name_ = ui_param_enum_in2::PN_NAME;
    pn_parameter_ = ui_param_enum_in2::PN_VALUE;
}

CDocOb* ui_param_enum_in2::Create(Module_Info* type) { return new ui_param_enum_in2(type); }

bool ui_param_enum_in2::BindValuePlug(CPlug2* plug, int32_t index) {
    if (index != ui_param_enum_in2::PN_VALUE) return false;
    plug->SetFeature(&value_);
    return true;
}

void ui_param_enum_in2::Init(bool fromArchive) {
    ui_param_module_base::Init(fromArchive);
    // A new module stops here; a list can still reach it later through QueryPlugProperty.
    if (!fromArchive) return;
    if (CPlug2* out = FindPlugByName("List Out")) value_.SetList(out->GetEnumList());
}

int ui_param_enum_in2::QueryPlugProperty(CPlug2* plug, CPlug2* other, int code) {
    if (other != nullptr && (code == PQ_REFRESH_ENUM_LIST || code == kQueryValueChanged)) {
        // The list is replaced before the value is set, so the value is applied with the new list
        // in place. Both codes then read the other plug's text as a decimal number: "3" selects
        // value 3.
        if (code == PQ_REFRESH_ENUM_LIST) value_.SetList(other->GetEnumList());
        value_.SetValue(static_cast<short>(StringToLong(other->GetValueText().GetString(), 10)));
        return 0;
    }
    return CUG::QueryPlugProperty(plug, other, code);
}

ui_param_float_base::ui_param_float_base(Module_Info* type)
    : ui_param_module_base(type), value_(this), position_(this), min_(this), max_(this, 10.0f) {}

// Positions left at -1 match nothing, because BindFeaturePlug turns negative indexes away first.
// Subclasses can therefore leave out plugs they do not have.
bool ui_param_float_base::BindValuePlug(CPlug2* plug, int32_t index) {
    variable_addin<float, MetaData_float>* bound = nullptr;
    if (index == pn_parameter_) bound = &value_;
    else if (index == pn_position_) bound = &position_;
    else if (index == pn_min_) bound = &min_;
    else if (index == pn_max_) bound = &max_;
    if (bound == nullptr) return false;
    plug->SetFeature(bound);
    return true;
}

void ui_param_float_base::Init(bool fromArchive) {
    ui_param_module_base::Init(fromArchive);
    // A virtual call: ui_param_float_out_b replaces the Min and Max limits with fixed ones.
    SetRangeOfValue();
}

void ui_param_float_base::SetRangeOfValue() { value_.SetRange(min_.GetValue(), max_.GetValue()); }

IMPLEMENT_SERIAL(ui_param_float_in2, CUG, 1)

ui_param_float_in2::ui_param_float_in2(Module_Info* type) : ui_param_float_base(type) {
    pn_name_ = ui_param_float_in2::PN_NAME;
    pn_parameter_ = ui_param_float_in2::PN_VALUE;
    pn_position_ = ui_param_float_in2::PN_ANIMATION_POSITION;
    pn_min_ = ui_param_float_in2::PN_MIN_VALUE;
    pn_max_ = ui_param_float_in2::PN_MAX_VALUE;
}

CDocOb* ui_param_float_in2::Create(Module_Info* type) { return new ui_param_float_in2(type); }

void ui_param_float_in2::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    // Setting value_ or position_ below can report back into this method. The guard stops that
    // echo, which would otherwise recompute the variable that started the change.
    if (guard_) return;
    guard_ = true;
    const float lo = min_.GetValue();
    const float hi = max_.GetValue();
    if (feature == &position_ || feature == &min_ || feature == &max_) {
        // With Min 2, Max 10 and Position 0.25 this gives 2 + 0.25 x 8 = 4.
        value_.SetValue(lo + position_.GetValue() * (hi - lo));
    } else if (feature == &value_) {
        // The reverse step: with Min 2 and Max 10 a Value of 4 gives 0.25, and a Value of 0 gives
        // -0.25, which becomes 0. With Min 10 and Max 2 a Value of 0 gives 1.25, which becomes 1.
        float p = (value_.GetValue() - lo) / (hi - lo);
        if (lo < hi) {
            if (p <= 0.0f) p = 0.0f;
        } else if (p >= 1.0f) {
            p = 1.0f;
        }
        position_.SetValue(p);
    }
    if (feature == &min_ || feature == &max_) value_.SetRange(lo, hi);
    guard_ = false;
}

IMPLEMENT_SERIAL(ui_param_float_out2, CUG, 1)

ui_param_float_out2::ui_param_float_out2(Module_Info* type) : ui_param_float_base(type) {
    pn_name_ = ui_param_float_out2::PN_NAME;
    pn_parameter_ = ui_param_float_out2::PN_VALUE;
    pn_position_ = ui_param_float_out2::PN_ANIMATION_POSITION;
    pn_min_ = ui_param_float_out2::PN_MIN_VALUE;
    pn_max_ = ui_param_float_out2::PN_MAX_VALUE;
}

CDocOb* ui_param_float_out2::Create(Module_Info* type) { return new ui_param_float_out2(type); }

void ui_param_float_out2::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    // A change of position_ is not handled, so the SetValue at the end cannot start another round
    // and no guard is needed.
    if (feature != &value_ && feature != &min_ && feature != &max_) return;
    const float lo = min_.GetValue();
    const float hi = max_.GetValue();
    float p = (value_.GetValue() - lo) / (hi - lo);
    if (lo < hi) {
        if (p <= lo) p = lo;
    } else if (p >= lo) {
        p = lo;
    }
    position_.SetValue(p);
}

IMPLEMENT_SERIAL(ui_param_float_out_b, CUG, 1)

ui_param_float_out_b::ui_param_float_out_b(Module_Info* type) : ui_param_float_base(type), value_out_(this) {
    // The position, Min and Max fields stay at -1, so those inherited variables are not bound to a
    // plug.
    pn_name_ = PN_NAME;
    pn_parameter_ = PN_V;
}

CDocOb* ui_param_float_out_b::Create(Module_Info* type) { return new ui_param_float_out_b(type); }

bool ui_param_float_out_b::BindValuePlug(CPlug2* plug, int32_t index) {
    // Handled before the base class, which would return false for this position. This plug gets a
    // control, while the other value plugs get a feature.
    if (index == PN_VALUE_OUT) {
        plug->SetControl(&value_out_);
        return true;
    }
    return ui_param_float_base::BindValuePlug(plug, index);
}

// Called from the inherited Init; min_ and max_ play no part here.
void ui_param_float_out_b::SetRangeOfValue() { value_.SetRange(0.0f, 10.0f); }

void ui_param_float_out_b::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    if (feature == &value_) value_out_.GetVariable()->SetValue(value_.GetValue());
}

IMPLEMENT_SERIAL(ui_param_text_in, CUG, 1)

ui_param_text_in::ui_param_text_in(Module_Info* type) : ui_param_module_base(type), value_(this) {
    pn_name_ = PN_NAME;
    pn_parameter_ = PN_VALUE;
}

CDocOb* ui_param_text_in::Create(Module_Info* type) { return new ui_param_text_in(type); }

bool ui_param_text_in::BindValuePlug(CPlug2* plug, int32_t index) {
    if (index != PN_VALUE) return false;
    plug->SetFeature(&value_);
    return true;
}

void ui_param_text_in::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    CPlug2* button = PlugAt(PN_FILE_DIALOG);
    // The feature of "File Dialog" is not a member, so it is fetched from its plug. The null test
    // comes first because a button without a feature would otherwise equal a null feature.
    if (feature == nullptr || button == nullptr || feature != button->GetFeature()) return;
    auto* state = dynamic_cast<variable_base<bool, MetaData_none>*>(feature);
    if (state == nullptr) return;
    const bool down = state->GetValue();
    // The states false, true, false count as one release, at the last step; a repeated false does
    // nothing. The new state is stored before the chooser opens, so a change reported meanwhile is
    // compared with the current state.
    const bool released = file_dialog_down_ && !down;
    file_dialog_down_ = down;
    if (!released) return;
    CString fileType;
    if (CPlug2* out = PlugAt(PN_TEXT_OUT))
        if (CPlug2* wired = out->GetConnectedPlug()) fileType = wired->GetFileType();
    // Passed by reference: it goes in as the starting name and comes back as the chosen one. It is
    // written to value_ only when the chooser returns true, and without a document nothing
    // happens.
    CString fileName = value_.GetValue();
    DocumentHost* document = GetDocument();
    if (document != nullptr && document->BrowseForFile(true, fileType, fileName)) value_.SetValue(fileName);
}

void RegisterPatchParamDocumentClasses() {
    AfxRegisterClass(RUNTIME_CLASS(ui_param_enum_in2));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_float_in2));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_float_out2));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_float_out_b));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_text_in));
}

namespace {

struct DocumentFactoryRow {
    const char* id;
    DocumentFactory document;
};

// The ids are matched by exact text, including case and spaces. A new module type needs a row here
// and a registration in RegisterPatchParamDocumentClasses.
const DocumentFactoryRow kPatchParamDocumentFactories[] = {
    {"PatchMemListIn2", &ui_param_enum_in2::Create},
    {"PatchMemFloatIn", &ui_param_float_in2::Create},
    {"Patch Mem - Text in", &ui_param_text_in::Create},
    {"PatchMemFloatOut", &ui_param_float_out2::Create},
    {"PatchMemFloatOutB", &ui_param_float_out_b::Create},
};

}  // namespace

// A factory that is already set stays, so an earlier lookup wins, and an unknown id changes
// nothing. The DSP argument is ignored, as only document factories are listed here.
void LookUpPatchParamDocumentFactories(const char* id, DocumentFactory* document, DspFactory*) {
    if (id == nullptr || document == nullptr) return;
    for (const DocumentFactoryRow& row : kPatchParamDocumentFactories)
        if (std::strcmp(row.id, id) == 0 && *document == nullptr) *document = row.document;
}
