/*
 * Implements the base behaviour of a document module: the plugs it owns, its title, its extra
 * parameters and its link to a DSP twin. Plugs come from the type's descriptors in the constructor
 * or from the archive in Serialize, and later from AddPlug and the feature plug methods. A changed
 * plug value reaches the twin through OnPlugChanged, which finds the counterpart by counting
 * plugs, so the order of the list matters. Engine and views are reached through two shared tables
 * of function pointers, whose entries are tested before each call. Changes go to listeners through
 * Notify and to the container through NotifyParent.
 */
#include "docmodel/ug.h"

#include "docmodel/container.h"
#include "docmodel/line.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/parameter_cug_xtra.h"
#include "params/parameter_iterators.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

IMPLEMENT_SERIAL(CUG, CDocOb, 1)

namespace {

UgTwinServices g_twinServices;
ModuleVisualServices g_visualServices;

CUG* AsModule(CContainer* container) { return container; }

// The module's plug list as it_parameter_cug_plugs walks it.
struct CugPlugTraits {
    using Module = CUG;
    using Plug = CPlug2;
    using Position = POSITION;
    static Position First(CUG* m) { return m->GetPlugList().GetHeadPosition(); }
    // GetNext moves p on by reference. Since p is a copy, the caller's position stays as it was
    // and the advanced one is returned.
    static Position Next(CUG* m, Position p) {
        m->GetPlugList().GetNext(p);
        return p;
    }
    static CPlug2* At(CUG* m, Position p) { return m->GetPlugList().GetAt(p); }
    static int32_t Direction(CPlug2* p) { return p->GetDirection(); }
    static int32_t Flags(CPlug2* p) { return p->GetFlags(); }
    static generic_parameter* AsParameter(CPlug2* p) { return p; }
};

// Used with Holds wherever work on one plug may delete others: the loop walks this copy and asks
// Holds before it touches a pointer. Holds only compares pointers, so it can be asked about a plug
// that is already deleted.
std::vector<CPlug2*> Snapshot(const CList<CPlug2*>& list) {
    std::vector<CPlug2*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
    return out;
}

bool Holds(const CList<CPlug2*>& list, CPlug2* plug) { return list.Find(plug) != nullptr; }

// A plug with a counterpart on the twin.
bool HasDspCounterpart(CPlug2* plug) {
    if (plug->IsUnusedSpare()) return false;
    // A GUI plug counts only when both flags are set; one of them alone is not enough.
    // GetDspPlugIndex builds its numbering on this answer.
    return !plug->IsGuiPlug() || (plug->GetFlags() & (PF_GUI_PATCH_PARAMETER | PF_GUI)) == (PF_GUI_PATCH_PARAMETER | PF_GUI);
}

}  // namespace

static bool SameServices(const UgTwinServices& a, const UgTwinServices& b) {
    return a.getPlug == b.getPlug && a.setPlugDefaultFromText == b.setPlugDefaultFromText &&
           a.sendNotify == b.sendNotify && a.sendNotifyToClones == b.sendNotifyToClones &&
           a.getTitleInfo == b.getTitleInfo && a.clearModuleLink == b.clearModuleLink;
}

// Installing the operations already installed writes nothing, so that a
// repeated installation cannot disturb a thread that is reading them.
void SetUgTwinServices(const UgTwinServices& services) {
    if (!SameServices(g_twinServices, services)) g_twinServices = services;
}
const UgTwinServices& GetUgTwinServices() { return g_twinServices; }
void SetModuleVisualServices(const ModuleVisualServices& services) { g_visualServices = services; }
const ModuleVisualServices& GetModuleVisualServices() { return g_visualServices; }

CDocOb* CUG::Create(Module_Info* type) { return new CUG(type); }

CUG::CUG(Module_Info* type) : CDocOb(type), title_(this) {
    if (type) {
        title_.SetValueQuiet(type->GetDisplayName());
        if (auto* gui = dynamic_cast<Module_Info2*>(type)) {
            // A plug without a counterpart has index -1, which must not reach getPlug.
            const InterfaceObjectArray& guiPlugs = gui->GetGuiPlugList();
            for (int i = 0; i < guiPlugs.GetSize(); ++i) {
                InsertPlugSorted(new CPlugGui(this, i, guiPlugs.GetAt(i)));
                NotifyParent(kNotifyModuleChanged, this);
            }
        }
        const InterfaceObjectArray& plugs = type->GetPlugList();
        for (int i = 0; i < plugs.GetSize(); ++i) {
            InsertPlugSorted(CreatePlugFromDescriptor(i, plugs.GetAt(i)));
            NotifyParent(kNotifyModuleChanged, this);
        }
    }
    // Every module gets this parameter, also one made without a type. The callbacks capture the
    // module itself; parameters_ owns the parameter and the destructor deletes it, so they do not
    // outlive the module.
    AddParameter(new parameter_cug_xtra2(
        this, "Title", [this](const CString& text) { CallSetTitle(text); }, [this] { return CallGetTitle(); }, false,
        CString()));
}

CUG::~CUG() {
    if (IsInUncommittedLoad()) {
        // The other objects of a failed load may be gone: only what the
        // module owns goes with it.
        while (!parameters_.IsEmpty()) delete parameters_.RemoveTail();
        while (!plugs_.IsEmpty()) delete plugs_.RemoveTail();
        return;
    }
    // The twin is told while the pointer to it is still held; after the next line the module can
    // no longer reach it.
    if (twin_ && g_twinServices.clearModuleLink) g_twinServices.clearModuleLink(twin_);
    twin_ = nullptr;
    Notify(kNotifyRemoved);
    while (!parameters_.IsEmpty()) delete parameters_.RemoveTail();
    // Like DeletePlug, without telling the parent about a module that is
    // going away: a boundary plug takes its twin on the other side with it.
    while (!plugs_.IsEmpty()) {
        CPlug2* plug = plugs_.RemoveTail();
        if (auto* io = dynamic_cast<CPlugIO2*>(plug)) {
            CPlugIO2* linked = io->GetLinkedIo();
            // Both directions of the link are cleared before anything is deleted. Otherwise
            // DeletePlug on the other side would follow the link back to this plug, which has
            // already left the list.
            io->SetLinkedPlug(nullptr);
            if (linked && linked != io) {
                linked->SetLinkedPlug(nullptr);
                if (CUG* other = linked->GetOwner(); other && other != this)
                    other->DeletePlug(linked);
                else if (Holds(plugs_, linked)) {
                    // A partner in this same module is taken off the list before it is deleted, so
                    // the outer loop does not meet it a second time.
                    plugs_.RemoveAt(plugs_.Find(linked));
                    delete linked;
                }
            }
        }
        delete plug;
    }
}

// ---------------------------------------------------------------------------
// Loading

void CUG::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    const int32_t version = GetDocumentVersion(ar);
    // Archives up to version 36 hold neither the base class part here nor the structure rectangle
    // at the end; both tests on 36 have to agree, or the reads lose their place.
    if (version > 36) CDocOb::Serialize(ar);
    ReadPlugList(ar);
    CString title;
    ar >> title;
    title_.SetValueQuiet(title);
    // Up to version 7 the module names its type by a number, translated to an id and then to a
    // type. An empty id and an id that the database does not hold both go to RefuseUnknownType.
    if (version <= 7) {
        int32_t legacyNumber = -1;
        ar >> legacyNumber;
        ModuleDatabase& database = GetModuleDatabase();
        const CString id = database.GetIdByLegacyNumber(legacyNumber);
        Module_Info* type = id.IsEmpty() ? nullptr : database.FindModule(id);
        if (!type) RefuseUnknownType(ar, CString(FormatC("number %d", int(legacyNumber))));
        SetType(type);
    }
    int16_t disabled = 0;
    ar >> disabled;
    disabled_ = disabled != 0;
    if (version > 36) {
        RECT rect;
        ar >> rect;
        SetRect(VIEW_STRUCTURE, rect);
    }
}

void CUG::ReadPlugList(CArchive& ar) {
    const uint64_t count = ar.ReadCount();
    // Checks the count before the loop: 1000 plugs need at least 2000 remaining bytes, so a
    // damaged count is caught without trying to read that many references.
    ar.EnsureRemaining(count, 2);  // every reference takes at least a tag
    for (uint64_t i = 0; i < count; ++i) {
        CPlug2* plug = nullptr;
        ar >> plug;
        if (!plug) continue;
        // This also catches a plug listed twice in the same module, since its first pass through
        // the loop has set the owner. Shared ownership would end in a double delete.
        if (plug->GetOwner() || Holds(plugs_, plug)) {
            if (DocumentLoadContext* context = ::GetLoadContext(ar))
                context->SetFailureText("The document is damaged: a plug belongs to two modules.");
            ar.Fail(CArchiveException::badIndex, "plug owned twice");
        }
        AdoptLoadedObject(ar, plug);
        plug->SetOwner(this);
        // The plugs keep the order of the archive here, without sorting by descriptor index as
        // InsertPlugSorted does.
        plugs_.AddTail(plug);
    }
}

void CUG::Init(bool fromArchive) {
    for (CPlug2* plug : Snapshot(plugs_))
        if (Holds(plugs_, plug)) plug->Init(fromArchive);
}

// ---------------------------------------------------------------------------
// Commands, views

void CUG::OnCommand(int viewKind, int commandId) {
    // Commands handled here do not reach CDocOb. That includes the whole program range, even when
    // the module has no "Program" parameter.
    switch (commandId) {
        case ID_DOC_NOTHING:
            return;
        case ID_DOC_TOGGLE_DISABLED:
            ToggleDisabled();
            return;
        case ID_DOC_RESET_DSP:
            NotifyUgZero();
            return;
        case ID_DOC_RENAME:
            if (DocumentHost* document = GetDocument()) document->RequestView(this, VIEW_RENAME, GetTitle(), -1);
            return;
        default:
            break;
    }
    if (commandId >= ID_DOC_PROGRAM_FIRST && commandId <= ID_DOC_PROGRAM_LAST) {
        // The offset within the range becomes the text of the value: ID_DOC_PROGRAM_FIRST + 5 sets
        // "5".
        if (generic_parameter* program = FindParameter("Program", false))
            program->SetValueText(IntToText(commandId - ID_DOC_PROGRAM_FIRST));
        return;
    }
    CDocOb::OnCommand(viewKind, commandId);
}

void CUG::ToggleDisabled() {
    // The flag changes before the notification, so listeners that follow the pointer read the new
    // state.
    disabled_ = !disabled_;
    Notify(kNotifyOnOffToggled, &disabled_);
    // StartSound is called only when the sound already runs; toggling a module in silence does not
    // begin playback.
    if (DocumentHost* document = GetDocument())
        if (document->IsSoundRunning()) document->StartSound();
}

CVisualOb* CUG::CreateVisual(int viewKind) {
    // The type flags double as a mask of view kinds: a module has no visual in a view whose bit is
    // missing.
    if ((GetTypeFlags() & viewKind) == 0) return nullptr;
    // A module without a panel visual gets the ordinary box in the panel too, but only the box of
    // the structure view has flag 2 set.
    if (!HasPanelVisual() || viewKind != VIEW_PANEL) {
        CVisualOb* box = g_visualServices.createModuleBox ? g_visualServices.createModuleBox(this) : nullptr;
        if (box && viewKind == VIEW_STRUCTURE) box->SetFlags(2, true);
        return box;
    }
    if (GetTypeFlags() & MF_OWN_VISUAL) return GetType()->CreateVisual();
    return g_visualServices.createFrame ? g_visualServices.createFrame(this) : nullptr;
}

void CUG::PopulateVisual(CVisualOb* visual) {
    if (visual && g_visualServices.populateModuleFace) g_visualServices.populateModuleFace(this, visual);
}

CVisualOb* CUG::CreatePatchSelDecorator(CVisualOb* visual) {
    // Without an installed service the visual itself comes back, so the caller can go on with the
    // result in both cases.
    return g_visualServices.createPatchSelDecorator ? g_visualServices.createPatchSelDecorator(this, visual) : visual;
}

void CUG::BuildContextMenu(CMenu*, int, int, int) {}

void CUG::Delete() {
    // Last plug first; removing a wire may delete spare plugs of this module.
    const std::vector<CPlug2*> plugs = Snapshot(plugs_);
    // The wires go while the module and its plugs are still whole; the base class deletes the
    // module only afterwards.
    for (auto it = plugs.rbegin(); it != plugs.rend(); ++it)
        if (Holds(plugs_, *it)) (*it)->DisconnectAll();
    CDocOb::Delete();
}

// The base class stores a rectangle for the structure view only and answers an empty one for other
// kinds; CUG2 adds the panel.
RECT CUG::GetRect(int viewKind) { return viewKind == VIEW_STRUCTURE ? structureRect_ : RECT{}; }

void CUG::SetRect(int viewKind, const RECT& rect) {
    // An unchanged rectangle returns early, so a listener that sets the same rectangle again does
    // not start another round of notifications.
    if (viewKind != VIEW_STRUCTURE || rect == structureRect_) return;
    structureRect_ = rect;
    Notify(kNotifyRectChanged, reinterpret_cast<void*>(intptr_t(VIEW_STRUCTURE)));
}

CString CUG::GetTitle() { return title_.GetValue(); }

void CUG::SetTitle(const CString& title) { title_.SetValue(title); }

void CUG::OnFeaturesChanged(int) {}

std::unique_ptr<GenericIterator<generic_parameter>> CUG::CreateParameterIterator() {
    // Joins two sources into one walk: plugs, seen through CugPlugTraits, and the parameters in
    // parameters_.
    return std::make_unique<DualIterator<generic_parameter>>(
        std::make_unique<basic_it_parameter_cug_plugs<CugPlugTraits>>(this),
        std::make_unique<it_parameter_list>(&parameters_));
}

bool CUG::GetFeatureInfo(int index, feature_info& info) {
    // The base module has one feature. Callers count upwards until false comes back, so a derived
    // class has to number its features from 0 without gaps.
    if (index != 0) return false;
    info.Set("Short Name", &title_, DT_TEXT, CString(), 0, 256);
    return true;
}

void CUG::OnFeatureChanged(generic_feature* feature) {
    // Changes of other features are ignored here; only the title marks the document as modified
    // and is announced.
    if (feature != &title_) return;
    SetDocumentModified();
    CString title = title_.GetValue();
    // Listeners get the address of a local copy, valid only during the call; one that needs the
    // text later has to copy it.
    Notify(kNotifyTitleChanged, &title);
    NotifyParentSafely(kNotifyChildTitleChanged, this);
}

void CUG::OnUiMessage(uint32_t id, my_input_stream*) {
    if (id != MakeFourCC("refr")) return;
    // Cleared before Refresh runs, so a request made during the refresh is not wiped out
    // afterwards.
    refreshPending_ = false;
    Refresh();
}

void CUG::NotifyParent(int id, void* argument) {
    if (CContainer* parent = GetParent()) AsModule(parent)->Notify(id, argument);
}

void CUG::NotifyParentSafely(int id, void* argument) {
    if (CContainer* parent = GetParent()) AsModule(parent)->NotifySafely(id, argument);
}

// ---------------------------------------------------------------------------
// Plugs

CPlug2* CUG::CreatePlugFromDescriptor(int32_t index, const InterfaceObject& d) {
    // The order of the tests decides when several apply: container direction wins over the flags,
    // and a descriptor with both PF_GUI and PF_NAMEABLE becomes a CPlugFeature4.
    if (d.GetDirection() == DR_CONTAINER_IO) return new CPlugIO2(this, index, CString(), d.GetName());
    if (d.GetFlags() & PF_GUI)
        return new CPlugFeature4(this, -1, index, d.GetDefaultValue(), d.GetName(), d.GetDirection(), d.GetDatatype(),
                                 d.GetMetadata());
    if (d.GetFlags() & PF_NAMEABLE) return new CPlugNameable(this, index, d.GetDefaultValue(), d.GetName());
    return new CPlug2(this, index, d.GetDefaultValue());
}

// Takes ownership and places the plug before the first one with a greater descriptor index. Into
// 0, 1, 3 a second 1 goes between 1 and 3, so equal indices keep their order of insertion, and a
// plug with -1 comes before 0.
void CUG::InsertPlugSorted(CPlug2* plug) {
    plug->SetOwner(this);
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (plugs_.GetNext(pos)->GetDescriptorIndex() > plug->GetDescriptorIndex()) {
            plugs_.InsertBefore(at, plug);
            return;
        }
    }
    plugs_.AddTail(plug);
}

void CUG::AddPlug(CPlug2* plug) {
    InsertPlugSorted(plug);
    NotifyParent(kNotifyModuleChanged, this);
}

CPlug2* CUG::GetPlug(int n) {
    // Here n is the position in the list, which can differ from the descriptor index when GUI,
    // feature or duplicated plugs are present.
    POSITION pos = plugs_.FindIndex(n);
    return pos ? plugs_.GetAt(pos) : nullptr;
}

CPlug2* CUG::FindPlug(int32_t direction, int32_t datatype, int n) {
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* plug = plugs_.GetNext(pos);
        // Only plugs that match both direction and datatype lower n, so n = 0 gives the first
        // match.
        if (plug->GetDirection() == direction && plug->GetDatatype() == datatype && n-- == 0) return plug;
    }
    return nullptr;
}

CPlug2* CUG::FindPlugByName(const CString& name) {
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* plug = plugs_.GetNext(pos);
        if (plug->GetName() == name) return plug;
    }
    return nullptr;
}

CPlug2* CUG::FindContainerIoPlug() {
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* plug = plugs_.GetNext(pos);
        if (plug->GetDirection() == DR_CONTAINER_IO) return plug;
    }
    return nullptr;
}

void CUG::DisconnectAllPlugs() {
    for (CPlug2* plug : Snapshot(plugs_))
        if (Holds(plugs_, plug)) plug->DisconnectAll();
}

void CUG::ResortPlugs() {
    std::vector<CPlug2*> plugs = Snapshot(plugs_);
    std::stable_sort(plugs.begin(), plugs.end(),
                     [](CPlug2* a, CPlug2* b) { return a->GetDescriptorIndex() < b->GetDescriptorIndex(); });
    // This empties the list without deleting the plugs; the sorted copy still holds every pointer
    // and puts them back.
    plugs_.RemoveAll();
    for (CPlug2* plug : plugs) plugs_.AddTail(plug);
}

// Counts the plugs with a counterpart that stand before this one. In the order GUI plug, input,
// unused spare, output, where the GUI plug lacks the two flags, the input gets 0, the output 1 and
// the others -1.
int32_t CUG::GetDspPlugIndex(CPlug2* plug) {
    int32_t index = 0;
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* p = plugs_.GetNext(pos);
        const bool counted = HasDspCounterpart(p);
        if (p == plug) return counted ? index : -1;
        if (counted) ++index;
    }
    return -1;
}

UPlug* CUG::GetUPlugOf(CPlug2* plug) {
    if (!twin_ || !g_twinServices.getPlug) return nullptr;
    const int32_t index = GetDspPlugIndex(plug);
    return index < 0 ? nullptr : g_twinServices.getPlug(twin_, index);
}

int32_t CUG::GetParameterPlugIndex(CPlug2* plug) {
    int32_t index = 0;
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* p = plugs_.GetNext(pos);
        bool counted = false;
        if (p->IsGuiPlug()) {
            const int32_t flags = p->GetFlags();
            // Unlike the DSP numbering, this one counts GUI plugs only: those with
            // PF_PATCH_PARAMETER, or with both of the other two flags. Other plugs give -1 and
            // take up no number.
            counted = (flags & PF_PATCH_PARAMETER) ||
                      (flags & (PF_GUI_PATCH_PARAMETER | PF_GUI)) == (PF_GUI_PATCH_PARAMETER | PF_GUI);
        }
        if (p == plug) return counted ? index : -1;
        if (counted) ++index;
    }
    return -1;
}

// Looks one wire far, from the outputs of this module straight to the given one. It does not stop
// at the first hit, so parallel wires are marked as well.
bool CUG::MarkFeedbackLinesTo(CUG* module) {
    bool marked = false;
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* plug = plugs_.GetNext(pos);
        if (plug->GetDirection() != DR_OUT) continue;
        for (POSITION w = plug->GetWires().GetHeadPosition(); w;) {
            CLine2* wire = plug->GetWires().GetNext(w);
            CPlug2* to = wire->GetTo();
            if (to && to->GetOwner() == module) {
                wire->MarkFeedback();
                marked = true;
            }
        }
    }
    return marked;
}

void CUG::DeletePlug(CPlug2* plug) {
    if (!plug) return;
    if (CPlug2* linked = plug->GetLinkedPlug()) {
        // The link is cleared on both sides before the partner is deleted, because that call runs
        // this same method and would otherwise come back here without end.
        if (auto* io = dynamic_cast<CPlugIO2*>(plug)) io->SetLinkedPlug(nullptr);
        if (auto* io = dynamic_cast<CPlugIO2*>(linked)) io->SetLinkedPlug(nullptr);
        if (linked != plug)
            if (CUG* other = linked->GetOwner()) other->DeletePlug(linked);
    }
    // The position is looked up only after the partner is gone, since deleting it may have changed
    // this list.
    POSITION pos = plugs_.Find(plug);
    if (!pos) return;  // not one of this module's plugs
    plugs_.RemoveAt(pos);
    delete plug;
    NotifyParent(kNotifyModuleChanged, this);
    // Lists built from plug names can name the deleted plug, so they are rebuilt once it has left
    // the list.
    UpdateAutoPlugs();
}

void CUG::OnPlugFeatureChanged(CPlug2*) {
    NotifyParent(kNotifyModuleChanged, this);
    UpdateAutoPlugs();
}

void CUG::OnPlugChanged(CPlug2* plug) {
    if (!twin_ || plug->IsGuiPlug()) return;
    const int32_t direction = plug->GetDirection();
    // The document supplies the value only for stored outputs and for inputs or parameters without
    // an active wire. A wired input gets its value from the wire, and its stored text is not sent.
    const bool fromDocument = (plug->GetFlags() & PF_STORED_OUTPUT) ||
                              (plug->CountActiveWires() == 0 && (direction == DR_IN || direction == DR_PARAMETER));
    if (!fromDocument) return;
    UPlug* dspPlug = GetUPlugOf(plug);
    if (dspPlug && g_twinServices.setPlugDefaultFromText)
        g_twinServices.setPlugDefaultFromText(dspPlug, plug->GetPlugValueText());
}

int CUG::QueryPlugProperty(CPlug2* plug, CPlug2*, int code) {
    // The property codes act only on GUI outputs, and the result is 0 in every case; derived
    // classes can answer more.
    if (!plug->IsGuiPlug() || plug->GetDirection() != DR_OUT) return 0;
    if (code == PQ_BIND_GUI)
        plug->BindGuiConnection();
    else if (code == PQ_UNBIND_GUI)
        plug->UnbindControl();
    return 0;
}

void CUG::OnLineConnected(CLine2*) {}

void CUG::OnPlugDisconnected(CPlug2* plug) {
    // An automatically duplicated plug goes away with its last wire, but only when its partner has
    // no wire either. DeletePlug then removes both, so a caller must not use the plug after this
    // call.
    if (!(plug->GetFlags() & PF_AUTO_DUPLICATE) || plug->GetWireCount() != 0) return;
    CPlug2* linked = plug->GetLinkedPlug();
    if (linked && linked->GetWireCount() != 0) return;
    DeletePlug(plug);
}

void CUG::BindFeaturePlug(CPlug2*, generic_feature*) {}

void CUG::OnProgramChange(int) {}

CString CUG::ExpandAutoText(const CString& text) {
    // Only the exact text "{AUTO}" is expanded; others pass through unchanged. With wired
    // duplicates named Pitch and Gate the result is "Pitch,Gate", and without any it is a fixed
    // placeholder.
    if (text != "{AUTO}") return text;
    CString names;
    for (POSITION pos = plugs_.GetHeadPosition(); pos;) {
        CPlug2* plug = plugs_.GetNext(pos);
        if (!(plug->GetFlags() & PF_AUTO_DUPLICATE) || plug->GetWireCount() == 0) continue;
        if (!names.IsEmpty()) names += ",";
        names += plug->GetName();
    }
    return names.IsEmpty() ? CString("<none>") : names;
}

void CUG::UpdateAutoPlugs() {
    for (CPlug2* plug : Snapshot(plugs_)) {
        if (!Holds(plugs_, plug) || !plug->HasAutoList()) continue;
        if (plug->IsGuiPlug()) {
            // A GUI plug whose feature holds an enumeration takes the new list directly. One
            // without such a feature falls through to the property query, as do the plugs that are
            // not GUI plugs.
            if (auto* list = dynamic_cast<MetaData_enum*>(plug->GetFeature())) {
                list->SetList(plug->GetEnumList());
                continue;
            }
        }
        plug->QueryProperty(plug, PQ_REFRESH_ENUM_LIST);
    }
}

void CUG::CreateFeaturePlugs() {
    feature_info info;
    for (int index = 0; GetFeatureInfo(index, info); ++index) {
        auto* plug = new CPlugFeature(this, index, -1, "0", info.name, info.control ? DR_OUT : DR_IN, info.datatype,
                                      info.text);
        plug->SetExtraFlags(info.flags);
        InsertPlugSorted(plug);
        NotifyParent(kNotifyModuleChanged, this);
        // Emptied for the next round, so that no field of one feature carries over. A leftover
        // control, for example, would turn the next plug into an output.
        info = feature_info();
    }
}

void CUG::UpdateFeaturePlugs() {
    // Highest feature index that already has a plug. With plugs for 0 and 1 the second loop begins
    // at 2; with none, -1 makes it begin at 0.
    int highest = -1;
    for (CPlug2* plug : Snapshot(plugs_)) {
        auto* featurePlug = dynamic_cast<CPlugFeature*>(plug);
        if (!featurePlug) continue;
        feature_info info;
        const int index = featurePlug->GetFeatureIndex();
        // A plug whose feature no longer answers keeps its name and metadata and does not raise
        // the highest index.
        if (index < 0 || !GetFeatureInfo(index, info)) continue;
        featurePlug->SetNameQuiet(info.name);
        featurePlug->SetMetadata(info.text);
        featurePlug->SetDescriptorIndex(-1);
        highest = std::max(highest, index);
    }
    feature_info info;
    for (int index = highest + 1; GetFeatureInfo(index, info); ++index) {
        auto* plug = new CPlugFeature(this, index, -1, "0", info.name, info.control ? DR_OUT : DR_IN, info.datatype,
                                      info.text);
        plug->SetExtraFlags(info.flags);
        InsertPlugSorted(plug);
        NotifyParent(kNotifyModuleChanged, this);
        info = feature_info();
    }
}

// Matches plugs by name, so the two modules may be of different types; plugs without a namesake
// are passed over. Wires need a common place to be created in, the parent, while the values are
// copied without one too.
void CUG::CopySettingsFrom(CUG* other) {
    if (!other || other == this) return;
    const std::vector<CPlug2*> theirs = Snapshot(other->plugs_);
    CContainer* parent = GetParent();
    for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
        CPlug2* from = *it;
        CPlug2* mine = FindPlugByName(from->GetName());
        if (!mine || !parent) continue;
        std::vector<CPlug2*> farEnds;
        // The far ends are collected before any line is created, because a new line at a far plug
        // may change the wires that are being walked.
        for (POSITION w = from->GetWires().GetHeadPosition(); w;) farEnds.push_back(from->FarEndOf(from->GetWires().GetNext(w)));
        for (CPlug2* far : farEnds)
            if (far) parent->CreateLine(far, mine);
    }
    for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
        CPlug2* mine = FindPlugByName((*it)->GetName());
        if (mine) mine->SetDefaultValueText((*it)->GetPlugValueText());
    }
    // Copies the panel rectangle when the class keeps one; a plain CUG answers an empty rectangle
    // and ignores the one it is given.
    SetRect(VIEW_PANEL, other->GetRect(VIEW_PANEL));
    SetRect(VIEW_STRUCTURE, other->GetRect(VIEW_STRUCTURE));
    SetTitle(other->GetTitle());
    // Set directly, so unlike ToggleDisabled this neither notifies listeners nor restarts the
    // sound.
    disabled_ = other->disabled_;
}

// ---------------------------------------------------------------------------
// The twin

void CUG::BuildDsp(VoiceList*, CContainer*) {}

// The base module has no twin of its own kind to offer; null tells the caller so.
ug_base* CUG::CreateUg() { return nullptr; }

// The qualified name bypasses overrides, so a derived object also gets the answer of the base
// class.
ug_base* CUG::CreateUgNonVirtual() { return CUG::CreateUg(); }

void CUG::SetUg(ug_base* twin) {
    twin_ = twin;
    // A refresh still pending from an earlier twin does not count for a new one; left set, the
    // flag would stand for a message that belongs to the old twin.
    if (twin) refreshPending_ = false;
}

void CUG::ClearUg() { twin_ = nullptr; }

bool CUG::IsDisabled() {
    if (disabled_) return true;
    CContainer* parent = GetParent();
    // The question climbs from container to container, so one disabled container disables
    // everything inside it, however deep, without touching the modules' own flags.
    return parent && AsModule(parent)->IsDisabled();
}

void CUG::UpdateTitle() {
    if (!twin_ || !g_twinServices.getTitleInfo) return;
    int32_t sortOrder = 0, voice = -1;
    uint32_t flags = 0;
    g_twinServices.getTitleInfo(twin_, &sortOrder, &voice, &flags);
    // "+12 v0 Osc": the mark, the sort order, a blank, the voice, the title.
    CString text = GetTitle();
    // Each step puts its part in front, so the text grows from right to left. For "Osc" with voice
    // 2, sort order 3 and flags 0x4004 it becomes "v2 Osc", "3 v2 Osc" and "*3 v2 Osc". A negative
    // voice is left out, and a negative sort order shows as "?".
    if (voice >= 0) text = CString(FormatC("v%d ", int(voice))) + text;
    text = (sortOrder < 0 ? CString("?") : IntToText(sortOrder)) + " " + text;
    if (flags & 4) text = CString((flags & 0x4000) ? "*" : "+") + text;
    // Only the listeners see this text; title_ keeps the plain title, so the document is not
    // marked as modified.
    Notify(kNotifyTitleChanged, &text);
}

bool CUG::WantsMidiAutomation() { return false; }

void CUG::SendToUgClones(int32_t message, int32_t argument) {
    // Without a twin the message is dropped and not kept for a later one; NotifyUgZero and
    // NotifyUgSix do the same.
    if (twin_ && g_twinServices.sendNotifyToClones) g_twinServices.sendNotifyToClones(twin_, message, argument);
}

void CUG::NotifyUgZero() {
    if (twin_ && g_twinServices.sendNotify) g_twinServices.sendNotify(twin_, 0, 0);
}

void CUG::NotifyUgSix() {
    if (twin_ && g_twinServices.sendNotify) g_twinServices.sendNotify(twin_, 6, 0);
}

// ---------------------------------------------------------------------------
// Parameters

void CUG::AddParameter(generic_parameter* parameter) {
    // The list takes ownership and the destructor deletes what it holds, so a parameter must be
    // allocated with new and added to one module only. Null is ignored.
    if (parameter) parameters_.AddTail(parameter);
}

void CUG::AddParameterAtHead(generic_parameter* parameter) {
    // Same ownership as AddParameter, but the parameter comes before those already in the list,
    // including "Title" from the constructor.
    if (parameter) parameters_.AddHead(parameter);
}
