/*
 * Implements two document objects that have a rectangle in the panel view alone: a titled box, and
 * a portal that refers to another module by its title. Both offer values as parameters whose
 * callbacks go back into the object's own getters and setters, and the setters notify listeners.
 * Loading fills the fields directly, in stored order. The portal keeps no pointer to its target;
 * the name is resolved again among the parent's children on each query, so index, list text and
 * lookup follow the current titles.
 */
#include "docmodel/panel_objects.h"

#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/ug.h"
#include "params/parameter_cug_xtra.h"
#include "params/parameter_iterators.h"

IMPLEMENT_SERIAL(CPanelBox2, CDocOb, 1)
IMPLEMENT_SERIAL(CPortal, CDocOb, 1)

namespace {

// The list owns its parameters, and each one leaves the list before it is deleted.
void DeleteParameters(CList<generic_parameter*>& parameters) {
    while (!parameters.IsEmpty()) delete parameters.RemoveTail();
}

}  // namespace

bool IsPortalTarget(CDocOb* object) {
    if (!object) return false;
    if (object->IsKindOf(RUNTIME_CLASS(CContainer))) return true;
    // The class is found by name at run time, so this code needs no declaration of it; when no
    // such class is registered, only containers qualify.
    const CRuntimeClass* hosted = CRuntimeClass::FromName("Ctl_VST_Plugin");
    return hosted && object->IsKindOf(hosted);
}

// ---------------------------------------------------------------------------
// CPanelBox2

CDocOb* CPanelBox2::Create(Module_Info* type) { return new CPanelBox2(type); }

CPanelBox2::CPanelBox2(Module_Info* type) : CDocOb(type) {
    // The callbacks capture this, so the parameter must not outlive the box; the destructor
    // deletes it.
    parameters_.AddTail(new parameter_cug_xtra2(
        this, "Title", [this](const CString& text) { SetTitle(text); }, [this] { return GetTitle(); }, false,
        CString()));
}

CPanelBox2::~CPanelBox2() { DeleteParameters(parameters_); }

void CPanelBox2::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    // Documents up to this version are read without the base class part, so the type comes from
    // the module database by name.
    if (GetDocumentVersion(ar) <= kPanelBoxDocObVersion)
        SetType(GetModuleDatabase().FindModule("Panel Group"));
    else
        CDocOb::Serialize(ar);
    ar >> title_;
    ar >> panelRect_;
}

CVisualOb* CPanelBox2::CreateVisual(int viewKind) {
    const ModuleVisualServices& services = GetModuleVisualServices();
    return viewKind == VIEW_PANEL && services.createPanelGroup ? services.createPanelGroup(this) : nullptr;
}

RECT CPanelBox2::GetRect(int viewKind) { return viewKind == VIEW_PANEL ? panelRect_ : RECT{}; }

void CPanelBox2::SetRect(int viewKind, const RECT& rect) {
    // An unchanged rectangle sends nothing, so a listener that sets the same rectangle again does
    // not start another round.
    if (viewKind != VIEW_PANEL || rect == panelRect_) return;
    panelRect_ = rect;
    Notify(kNotifyRectChanged, reinterpret_cast<void*>(intptr_t(VIEW_PANEL)));
}

void CPanelBox2::SetTitle(const CString& title) {
    title_ = title;
    Notify(kNotifyTitleChanged);
}

std::unique_ptr<GenericIterator<generic_parameter>> CPanelBox2::CreateParameterIterator() {
    return std::make_unique<it_parameter_list>(&parameters_);
}

// ---------------------------------------------------------------------------
// CPortal

CDocOb* CPortal::Create(Module_Info* type) { return new CPortal(type); }

CPortal::CPortal(Module_Info* type) : CDocOb(type) {
    parameters_.AddTail(new parameter_cug_xtra2(
        this, "Sub Panel", [this](int32_t v) { SetTargetIndex(v); }, [this] { return GetTargetIndex(); },
        parameter_cug_xtra2::ListGetter([this] { return BuildTargetList(); })));
    parameters_.AddTail(new parameter_cug_xtra2(
        this, "Scroll Bars", [this](int32_t v) { SetScrollBarsMode(v); }, [this] { return GetScrollBarsMode(); },
        CString("Auto,None,Enable")));
}

CPortal::~CPortal() { DeleteParameters(parameters_); }

void CPortal::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    CDocOb::Serialize(ar);
    ar >> targetName_;
    ar >> panelRect_;
    // Older documents are read without a mode; extracting one would consume bytes that belong to
    // whatever follows.
    if (GetDocumentVersion(ar) >= kPortalScrollModeVersion)
        ar >> scrollBarsMode_;
    else
        scrollBarsMode_ = PORTAL_SCROLL_OLD;
}

CVisualOb* CPortal::CreateVisual(int viewKind) {
    const ModuleVisualServices& services = GetModuleVisualServices();
    return viewKind == VIEW_PANEL && services.createPortal ? services.createPortal(this) : nullptr;
}

RECT CPortal::GetRect(int viewKind) { return viewKind == VIEW_PANEL ? panelRect_ : RECT{}; }

void CPortal::SetRect(int viewKind, const RECT& rect) {
    if (viewKind != VIEW_PANEL || rect == panelRect_) return;
    panelRect_ = rect;
    Notify(kNotifyRectChanged, reinterpret_cast<void*>(intptr_t(VIEW_PANEL)));
}

std::unique_ptr<GenericIterator<generic_parameter>> CPortal::CreateParameterIterator() {
    return std::make_unique<it_parameter_list>(&parameters_);
}

void CPortal::SetScrollBarsMode(int32_t mode) {
    scrollBarsMode_ = mode;
    NotifyChanged();
}

void CPortal::NotifyChanged() {
    Notify(kNotifyPortalChanged, this);
    if (CContainer* parent = GetParent()) parent->Notify(kNotifyModuleChanged, this);
}

CUG* CPortal::FindTargetContainer() {
    if (targetName_.IsEmpty() || !GetParent()) return nullptr;
    it_doc_ob it(GetParent());
    for (it.First(); !it.IsDone(); it.Next()) {
        CDocOb* child = it.Current();
        auto* module = dynamic_cast<CUG*>(child);
        // When titles repeat, the first match in the parent's order wins.
        if (module && IsPortalTarget(child) && module->GetTitle() == targetName_) return module;
    }
    return nullptr;
}

std::vector<CString> CPortal::TargetEntries() {
    // Entry 0 exists even without a parent, so index 0 is valid for every portal. The order and
    // filter used here define the indices that GetTargetIndex and SetTargetIndex exchange; both
    // must keep using this one function.
    std::vector<CString> entries{CString("<none>")};
    if (!GetParent()) return entries;
    it_doc_ob it(GetParent());
    for (it.First(); !it.IsDone(); it.Next()) {
        CDocOb* child = it.Current();
        if (dynamic_cast<CUG*>(child) && IsPortalTarget(child)) entries.push_back(child->GetTitle());
    }
    return entries;
}

CString CPortal::BuildTargetList() {
    targetList_.Empty();
    bool first = true;
    for (const CString& entry : TargetEntries()) {
        if (!first) targetList_ += ",";
        targetList_ += entry;
        first = false;
    }
    return targetList_;
}

// The entries are matched by position, not by parsing the list text, so a
// title holding "," or "=" still finds its own entry.
int32_t CPortal::GetTargetIndex() {
    const std::vector<CString> entries = TargetEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == targetName_) return int32_t(i);
    // A stored name that matches no entry, as after the target is renamed, reads as 0 while
    // targetName_ keeps its text.
    return 0;
}

void CPortal::SetTargetIndex(int32_t value) {
    const std::vector<CString> entries = TargetEntries();
    // With the fixed first entry followed by Synth and Mixer, the value 2 stores Mixer, while 3 or
    // -1 changes nothing and notifies nobody.
    if (value < 0 || size_t(value) >= entries.size()) return;
    targetName_ = entries[size_t(value)];
    NotifyChanged();
}
