/*
 * Fills in three module classes on top of CUG and the hooks by which the panel and the engine plug
 * into them. For CUG2, PopulateVisual leads to ExtendVisual, which creates the type's own face,
 * copies plug values into its features and hands it to the installed adder. For CControlPlugs,
 * values travel the other way: Refresh and OnUiMessage take what the twin reports and write it
 * into the variables bound to the plugs. The hooks are shared by all modules and start out null,
 * so the code tests each one before it calls it.
 */
#include "docmodel/small_modules.h"

#include "docmodel/container.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"

#include <atomic>

IMPLEMENT_SERIAL(CUG2, CUG, 1)
IMPLEMENT_SERIAL(CSwitch, CUG, 1)
IMPLEMENT_SERIAL(CControlPlugs, CUG, 1)

namespace {

// Readers load the pointer once into a local and then test and call that local, so a change of the
// hook in between cannot turn a tested pointer into null.
std::atomic<ChildVisualAdder> g_childVisualAdder{nullptr};
std::atomic<bool (*)(CVisualOb*)> g_isPanelVisual{nullptr};
ControlPlugsTwinServices g_controlPlugsTwin;

// The command of "Control Plugs" that the module ignores.
constexpr int kControlPlugsIgnoredCommand = 34922;
// The message id "updt".
constexpr uint32_t kUpdateMessageId = 0x75706474u;

// With no test installed, or for a null visual, the answer is false, and CUG2::PopulateVisual then
// runs the CUG part as well.
bool IsPanelVisual(CVisualOb* visual) {
    auto test = g_isPanelVisual.load();
    return test && visual && test(visual);
}

}  // namespace

void SetChildVisualAdder(ChildVisualAdder adder) { g_childVisualAdder.store(adder); }

void SetControlPlugsTwinServices(const ControlPlugsTwinServices& services) { g_controlPlugsTwin = services; }

void SetFeatureFromText(has_features* owner, int index, const CString& text) {
    if (!owner) return;
    feature_info info;
    // An index the owner does not know, or a feature without a variable behind it, ends here with
    // nothing changed.
    if (!owner->GetFeatureInfo(index, info) || !info.feature) return;
    if (auto* t = dynamic_cast<variable_base<CString, MetaData_filename>*>(info.feature)) {
        t->SetValue(text);
    } else if (auto* b = dynamic_cast<variable_base<bool, MetaData_none>*>(info.feature)) {
        // The reverse of the reading of bool patch parameters: "0" is on.
        b->SetValue(StringToLong(text, 10) == 0);
    } else if (auto* f = dynamic_cast<variable_base<float, MetaData_float>*>(info.feature)) {
        f->SetValue(float(StringToDouble(text)));
    }
}

// ---------------------------------------------------------------------------
// CUG2

CDocOb* CUG2::Create(Module_Info* type) { return new CUG2(type); }

void CUG2::SetPanelVisualTest(bool (*isPanelVisual)(CVisualOb* visual)) { g_isPanelVisual.store(isPanelVisual); }

// The reads follow the layout of the archive: the CUG part has to be consumed completely before
// the 16 bytes of the rectangle.
void CUG2::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    CUG::Serialize(ar);
    ar >> panelRect_;
}

RECT CUG2::GetRect(int viewKind) { return viewKind == VIEW_PANEL ? panelRect_ : CUG::GetRect(viewKind); }

void CUG2::SetRect(int viewKind, const RECT& rect) {
    // An equal rectangle sends no notification, so setting the same value again causes no further
    // work in the views.
    if (viewKind == VIEW_PANEL && !(rect == panelRect_)) {
        panelRect_ = rect;
        Notify(kNotifyRectChanged, reinterpret_cast<void*>(intptr_t(VIEW_PANEL)));
    }
    // For VIEW_PANEL this call changes nothing, because CUG::SetRect returns at once for kinds
    // other than VIEW_STRUCTURE.
    CUG::SetRect(viewKind, rect);
}

void CUG2::PopulateVisual(CVisualOb* visual) {
    if (!IsPanelVisual(visual)) CUG::PopulateVisual(visual);
    ExtendVisual(visual);
}

void CUG2::ExtendVisual(CVisualOb* visual) {
    Module_Info* type = GetType();
    if (!type) return;
    CVisualOb* face = type->CreateVisual();
    if (!face) return;
    auto* features = dynamic_cast<has_features*>(face);
    ChildVisualAdder adder = g_childVisualAdder.load();
    // The face belongs to this method until the adder takes it. Without features, adder or parent
    // visual it cannot be handed over and is deleted here.
    if (!features || !adder || !visual) {
        delete face;
        return;
    }
    // The features are filled before the face is added, so it already carries the plug values when
    // the parent visual receives it. Output plugs are skipped since the face sets them, not the
    // document.
    for (POSITION p = GetPlugList().GetHeadPosition(); p;) {
        CPlug2* plug = GetPlugList().GetNext(p);
        if (plug->IsGuiPlug() && plug->GetDirection() != DR_OUT)
            SetFeatureFromText(features, plug->GetDescriptorIndex(), plug->GetPlugValueText());
    }
    adder(visual, face);
}

// ---------------------------------------------------------------------------
// CSwitch

CDocOb* CSwitch::Create(Module_Info* type) { return new CSwitch(type); }

// ---------------------------------------------------------------------------
// CControlPlugs

CDocOb* CControlPlugs::Create(Module_Info* type) { return new CControlPlugs(type); }

void CControlPlugs::OnCommand(int viewKind, int commandId) {
    if (commandId == kControlPlugsIgnoredCommand) return;
    CUG::OnCommand(viewKind, commandId);
}

// Copies the measured averages into the plugs. The index i counts reports, while plugIndex is a
// position in the plug list; the two need not agree.
void CControlPlugs::Refresh() {
    ug_base* twin = GetUg();
    const ControlPlugsTwinServices& s = g_controlPlugsTwin;
    if (!twin || !s.reportCount || !s.report) return;
    const int32_t count = s.reportCount(twin);
    for (int32_t i = 0; i < count; ++i) {
        bool changed = false;
        int32_t plugIndex = -1;
        float average = 0.0f;
        if (!s.report(twin, i, &changed, &plugIndex, &average) || !changed) continue;
        // Cleared before the plug is looked up, so a report whose plug does not exist is also
        // marked as handled.
        if (s.clearChanged) s.clearChanged(twin, i);
        CPlug2* plug = GetPlug(plugIndex);
        if (!plug) continue;
        if (auto* v = dynamic_cast<variable_base<float, MetaData_float>*>(plug->GetBoundVariable())) v->SetValue(average);
    }
}

void CControlPlugs::OnUiMessage(uint32_t id, my_input_stream* stream) {
    if (id != kUpdateMessageId || !stream) {
        CUG::OnUiMessage(id, stream);
        return;
    }
    int32_t plugIndex = -1;
    CString text;
    // A payload that cannot be read is dropped, and it is not passed on to CUG either.
    if (!g_controlPlugsTwin.readUpdate || !g_controlPlugsTwin.readUpdate(stream, &plugIndex, &text)) return;
    CPlug2* plug = GetPlug(plugIndex);
    if (!plug) return;
    if (auto* v = dynamic_cast<variable_base<CString, MetaData_filename>*>(plug->GetBoundVariable())) v->SetValue(text);
}

int CControlPlugs::CountUserPlugs() {
    int n = 0;
    for (POSITION p = GetPlugList().GetHeadPosition(); p;)
        if (dynamic_cast<CPlugControled*>(GetPlugList().GetNext(p))) ++n;
    return n;
}

// Only CPlugControled plugs count down n. For n = 1 the first one lowers it to 0 and the second is
// returned; past the last one the result is null.
CPlugControled* CControlPlugs::GetUserPlug(int n) {
    for (POSITION p = GetPlugList().GetHeadPosition(); p;) {
        if (auto* plug = dynamic_cast<CPlugControled*>(GetPlugList().GetNext(p))) {
            if (n-- == 0) return plug;
        }
    }
    return nullptr;
}

bool CControlPlugs::GetFeatureInfo(int index, feature_info& info) {
    CPlugControled* plug = index >= 0 ? GetUserPlug(index) : nullptr;
    if (!plug) return false;
    generic_variable* variable = plug->GetBoundVariable();
    info.Set(plug->GetName(), variable, plug->GetDatatype(), CString(), 0, 0);
    // Null when the variable is not a generic_control. CUG::CreateFeaturePlugs reads this field to
    // choose between an output and an input plug.
    info.control = dynamic_cast<generic_control*>(variable);
    return true;
}

void CControlPlugs::AddUserPlug(int32_t direction, int32_t featureDirection, int32_t datatype,
                                const CString& parameterName) {
    DocumentHost* host = GetDocument();
    const bool running = host && host->IsSoundRunning();
    if (running) host->StopSound();

    // Counted before the new plug joins the list; counted afterwards, the number would be one too
    // high and the feature plug would refer to a user plug that does not exist.
    const int k = CountUserPlugs();
    const CString value = (datatype == DT_AUDIO || datatype == DT_FLOAT) ? CString("0") : CString();
    const char* name = direction == DR_IN ? "Input" : direction == DR_OUT ? "Output" : "Parameter";
    auto* plug = new CPlugControled(this, 0, value, name, direction, datatype, parameterName);
    AddPlug(plug);
    plug->BindRelay();
    plug->Init(false);

    auto* feature = new CPlugFeature(this, k, -1, "0", plug->GetName(), featureDirection,
                                     datatype == DT_AUDIO ? DT_FLOAT : datatype, CString());
    AddPlug(feature);

    // The sound starts again only if it was running on entry, and only after both plugs are in the
    // list.
    if (running) host->StartSound();
}

void RegisterSmallModuleClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CUG2));
    AfxRegisterClass(RUNTIME_CLASS(CSwitch));
    AfxRegisterClass(RUNTIME_CLASS(CControlPlugs));
}
