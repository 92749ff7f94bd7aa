/*
 * Keeps the modules and wires of one patch level in a single owned list, loads them from versioned
 * archives and passes program changes, parameters, copies and view requests through the tree.
 * Serialize reads the children in one of two layouts and hands each to AddLoadedChild; Init, which
 * needs the archive to be finished, frees the converted old objects, mends plug datatypes and then
 * initialises the children. A container uses its own patch manager when it has one, else the base
 * class's lookup. Walks whose callbacks may alter the list run on a copy and, where a child may
 * vanish, ask FindChild again.
 */
#include "docmodel/container.h"

#include "docmodel/imbedded_file.h"
#include "docmodel/line.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/panel_objects.h"
#include "docmodel/plug2.h"
#include "docmodel/small_modules.h"
#include "docmodel/utilities.h"
#include "params/parameter_cug_xtra.h"
#include "params/patch_manager.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <vector>
#include <utility>

// Schema 95, read and written with the versioning flag: the layout follows
// the document version, not the schema.
IMPLEMENT_SERIAL(CContainer, CUG_with_patches, VERSIONABLE_SCHEMA | 95)

namespace {

std::atomic<SkinFinder> g_skinFinder{nullptr};
std::atomic<int (*)()> g_dropPointRandom{nullptr};

// Feature flags of the container's three features.
constexpr int kControlsOnParentFlags = 4096;
constexpr int kControlsOnModuleFlags = 8192;
constexpr int kIgnoreProgramChangeFlags = 8192;

// The program's own generator with the range of the C library's rand().
int OwnRandom() {
    // The result is bits 16 to 30 of the state, so it lies in 0 to 32767. From the start state 1
    // the next state is 214013 + 2531011 = 2745024, and shifted right by 16 that gives 41.
    static uint32_t state = 1;
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
}

int DropRandom() {
    // The pointer is loaded once, so a call of SetDropPointRandom from elsewhere cannot make it
    // null between the test and the call.
    auto random = g_dropPointRandom.load();
    return random ? random() : OwnRandom();
}

[[noreturn]] void RefuseDocument(CArchive& ar, const char* text, const char* detail) {
    // The readable text goes into the load context first, because Fail does not return. Without a
    // context only the archive's own error remains.
    if (DocumentLoadContext* context = GetLoadContext(ar)) context->SetFailureText(text);
    ar.Fail(CArchiveException::badClass, detail);
}

// An object made by the loading code itself joins the load like one the
// archive made.
void TrackAndAdopt(CArchive& ar, DocLoadTracked* object) {
    if (DocumentLoadContext* context = GetLoadContext(ar)) {
        context->Track(object);
        context->Adopt(ar, object);
    }
}

template <class T>
std::vector<T*> Snapshot(const CList<T*>& list) {
    // Copies the pointers, not the objects: a callback may add or remove list entries during the
    // walk, but the copy keeps no child alive.
    std::vector<T*> out;
    out.reserve(size_t(list.GetCount()));
    for (POSITION p = list.GetHeadPosition(); p;) out.push_back(list.GetNext(p));
    return out;
}

// The view kind itself travels in the pointer's value, so a receiver of the notification must
// convert it back and not dereference it.
void* ViewKindArgument(int viewKind) { return reinterpret_cast<void*>(intptr_t(viewKind)); }

}  // namespace

void SetSkinFinder(SkinFinder finder) { g_skinFinder.store(finder); }

// Looks at the next tag without reading it.
bool ArchiveNextObjectIsNew(CArchive& ar) {
    // The tag's two low bytes come first. 0xFFFF announces a class not met before, and otherwise
    // the top bit marks a new object of a known class: bytes 05 80 give 0x8005, a new object,
    // while 05 00 refers back to an earlier one and 00 00 is null. After 0x7FFF the real tag
    // follows in 32 bits, with the same meaning in its own top bit.
    if (!ar.GetFile() || !ar.IsLoading()) return false;
    uint8_t b[6] = {};
    const size_t n = ar.PeekBytes(b, sizeof b);
    // Too few bytes for a tag count as "not new"; the peek consumes nothing, so the following read
    // meets the short data itself.
    if (n < 2) return false;
    const uint16_t word = uint16_t(b[0] | b[1] << 8);
    if (word == 0xFFFF) return true;
    if (word == 0x7FFF) {
        if (n < 6) return false;
        const uint32_t big = uint32_t(b[2]) | uint32_t(b[3]) << 8 | uint32_t(b[4]) << 16 | uint32_t(b[5]) << 24;
        return (big & 0x80000000u) != 0;
    }
    return (word & 0x8000) != 0;
}

// ---------------------------------------------------------------------------
// The tree traits

POSITION ContainerTree::First(CContainer* c) { return c->GetChildren().GetHeadPosition(); }

// GetNext moves p forward and returns the element it leaves, which is not needed here; p is null
// after the last child.
POSITION ContainerTree::Next(CContainer* c, POSITION p) {
    c->GetChildren().GetNext(p);
    return p;
}

CDocOb* ContainerTree::At(CContainer* c, POSITION p) { return c->GetChildren().GetAt(p); }

CContainer* ContainerTree::AsEmbeddedContainer(CDocOb* n) {
    // A container that ignores program changes is not embedded and gives null here, so a walk
    // built on these traits treats it as a plain node and stays out of its children.
    auto* c = dynamic_cast<CContainer*>(n);
    return c && c->IsEmbedded() ? c : nullptr;
}

// ---------------------------------------------------------------------------
// Construction

CDocOb* CContainer::CreateWithIoModule(Module_Info* type) {
    // The constructor makes no IO module of its own, so that a container built for loading does
    // not get a second one beside the one in its archive.
    auto* container = new CContainer(type);
    container->EnsureIoModule();
    return container;
}

CContainer::CContainer(Module_Info* type)
    : CUG_with_patches(type), controlsOnParent_(this), controlsOnModule_(this), ignoreProgramChange_(this) {
    // Without a type no skin is looked up here; Serialize does that once it has read the name.
    if (type) {
        SkinFinder finder = g_skinFinder.load();
        skin_ = finder ? finder(skinName_) : nullptr;
    }
    // SetProgram and SetProgramNameAt later find the program parameters by name and tell them that
    // their value changed.
    AddParameter(new parameter_cug_xtra(this, parameter_cug_xtra::kSkin));
    AddParameter(new parameter_cug_xtra(this, parameter_cug_xtra::kProgram));
    AddParameter(new parameter_cug_xtra(this, parameter_cug_xtra::kProgramName));
}

CContainer::~CContainer() {
    // Nothing is notified on this path, since the tree may be only half linked. The index is
    // emptied first because its positions point into the list that the loop takes apart.
    if (IsInUncommittedLoad()) {
        // A failed load: only what the container owns goes with it.
        childIndex_.clear();
        while (!children_.IsEmpty()) delete children_.RemoveTail();
        convertedLegacy_.clear();
        patchManager_.reset();
        return;
    }
    // Listeners are told while the children and the patch manager still exist; after the next
    // lines they could no longer look at them.
    Notify(kNotifyRemoved);
    DeleteChildren();
    convertedLegacy_.clear();
    patchManager_.reset();
}

// ---------------------------------------------------------------------------
// Loading

void CContainer::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    const int32_t version = GetDocumentVersion(ar);
    CUG_with_patches::Serialize(ar);

    // The oldest layout has a count, no patch manager, and may hold both old wires and old panel
    // boxes, so both conversions are switched on. A null entry is skipped here and does not end
    // the list.
    if (version <= kContainerOldListLastVersion) {
        const uint64_t count = ar.ReadCount();
        ar.EnsureRemaining(count, 2);  // every element takes at least a tag
        for (uint64_t i = 0; i < count; ++i) {
            // This must be asked before ReadObject, which consumes the tag. Afterwards a new
            // object and a back reference look alike, and AddLoadedChild needs the difference to
            // know whether it may free the object.
            const bool isNew = ArchiveNextObjectIsNew(ar);
            if (CObject* object = ar.ReadObject(nullptr)) AddLoadedChild(ar, object, isNew, true, true);
        }
    } else {
        if (version > kContainerPatchManagerVersion) {
            if (CObject* object = ar.ReadObject(RUNTIME_CLASS(CPatchManager))) {
                auto* manager = static_cast<CPatchManager*>(object);
                // A manager named again belongs to another container.
                if (const DocumentLoadContext* context = ::GetLoadContext(ar); context && context->IsAdopted(manager))
                    RefuseDocument(ar, "The document is damaged: two containers share one patch memory.",
                                   "patch manager shared");
                // Adoption marks the manager as owned; that mark is what the test above finds when
                // a second container names the same object.
                AdoptLoadedObject(ar, manager);
                patchManager_.reset(manager);
                patchManager_->SetOwner(this);
            }
        }
        // Versions before the limit store a count, later ones run until a null object. A null ends
        // the loop in both cases, and a count of zero or less reads no children.
        const bool counted = version < kContainerUnlimitedChildrenVersion;
        int32_t count = 0;
        if (counted) ar >> count;
        for (int32_t i = 0; !counted || i < count; ++i) {
            const bool isNew = ArchiveNextObjectIsNew(ar);
            CObject* object = ar.ReadObject(nullptr);
            if (!object) break;
            AddLoadedChild(ar, object, isNew, version < kContainerOldWireChildVersion, false);
        }
    }

    // The reads from here on follow the byte order of the document, so none may be moved. A test
    // with > means that the version named by the constant still lacks the field, which then keeps
    // its earlier value.
    if (version > kContainerPanelRectVersion) ar >> panelRect_;
    ar >> panelWindowRect_;
    ar >> structureWindowRect_;
    if (version > kContainerScrollVersion) {
        ar >> panelScroll_;
        ar >> structureScroll_;
    }
    if (version > kContainerViewFlagsVersion) ar >> viewFlags_;
    // The default is set first, so a document too old to store a skin name still goes through the
    // lookup below with a usable one.
    skinName_ = "default";
    if (version > kContainerSkinVersion) ar >> skinName_;
    {
        SkinFinder finder = g_skinFinder.load();
        skin_ = finder ? finder(skinName_) : nullptr;
        Notify(kNotifySkinChanged);
    }
    // Versions in this range keep the program names as a plain string array. The manager block
    // above was not entered for them, so a manager is made here to take the names and the current
    // program.
    if (version >= kContainerProgramNamesFirstVersion && version <= kContainerPatchManagerVersion) {
        CStringArray names;
        names.Serialize(ar);
        int32_t current = 0;
        ar >> current;
        if (!patchManager_) patchManager_ = std::make_unique<CPatchManager>(this);
        // Names past the bank's last program are read and dropped.
        for (int i = 0; i < names.GetSize() && i < kPatchProgramCount; ++i)
            patchManager_->SetProgramName(i, names[i]);
        patchManager_->SetCurrentProgram(current);
    }
    // The flag shares its version test with the panel rectangle but lies at the end of the record.
    // It is only stored here; Init applies it to the "Spare" plug.
    if (version > kContainerPanelRectVersion) {
        uint8_t hidden = 0;
        ar >> hidden;
        sparePlugsHidden_ = hidden != 0;
    }
    // Documents before this version get their type from the module database, whatever type the
    // base class read.
    if (version < kContainerTypeFixVersion) SetType(GetModuleDatabase().FindModule("Container"));
}

void CContainer::AddLoadedChild(CArchive& ar, CObject* object, bool isNew, bool convertLegacyWire,
                                bool convertPanelBox) {
    // Takes ownership of one object from the archive. Anything that already is a tree node goes in
    // as it stands; the two old classes are replaced by their present forms when the caller allows
    // it, and the rest makes the load fail. AddChild sets no parent and notifies nobody, so the
    // parent links must be set later, by SetChildrenParent or SetParentRecursive.
    if (auto* child = dynamic_cast<CDocOb*>(object)) {
        AdoptLoadedObject(ar, child);
        AddChild(child);
        return;
    }
    if (convertLegacyWire) {
        if (auto* legacy = dynamic_cast<CLine*>(object)) {
            AdoptLoadedObject(ar, legacy);
            // The archive may still name the old object: it stays until the
            // tree is initialised.
            convertedLegacy_.emplace_back(legacy);
            auto* wire = new CLine2(*legacy);
            TrackAndAdopt(ar, wire);
            AddChild(wire);
            // No plug lists it: the loader registers it once the tree is read.
            if (DocumentLoadContext* context = ::GetLoadContext(ar)) context->OldWires().push_back(wire);
            return;
        }
    }
    if (convertPanelBox) {
        if (auto* legacy = dynamic_cast<CPanelBox*>(object)) {
            AdoptLoadedObject(ar, legacy);
            convertedLegacy_.emplace_back(legacy);
            // The new box takes over the caption and the panel rectangle only. Its type comes from
            // the database because the old object carries none that is used here.
            auto* box = new CPanelBox2(GetModuleDatabase().FindModule("Panel Group"));
            TrackAndAdopt(ar, box);
            AddChild(box);
            box->SetTitle(legacy->GetCaption());
            box->SetRect(VIEW_PANEL, legacy->GetWindowRect());
            return;
        }
    }
    // Anything else has no place in a container. Such an object cannot just
    // be dropped: the archive may still name it later. A new object that
    // the load does not track is freed here, before the load ends.
    if (isNew && !dynamic_cast<DocLoadTracked*>(object)) delete object;
    RefuseDocument(ar, "The document is damaged: a container holds an object that is not part of a patch.",
                   "foreign object among a container's children");
}

bool CContainer::CheckLoaded(CString& why) const {
    // Tests the links from both ends: every complete wire must join modules of this list, and
    // every wire listed by a module's plug must be a child here. One direction alone would miss a
    // plug naming a wire that lives elsewhere. A nested container counts as a module, so its outer
    // plugs are tested at this level.
    if (!CUG_with_patches::CheckLoaded(why)) return false;
    // Children in list order; the sets only answer membership.
    std::vector<const CUG*> moduleList;
    std::vector<const CLine2*> wireList;
    for (POSITION p = children_.GetHeadPosition(); p;) {
        CDocOb* child = children_.GetNext(p);
        if (auto* wire = dynamic_cast<CLine2*>(child))
            wireList.push_back(wire);
        else if (auto* module = dynamic_cast<CUG*>(child))
            moduleList.push_back(module);
    }
    const std::unordered_set<const CUG*> modules(moduleList.begin(), moduleList.end());
    const std::unordered_set<const CLine2*> wires(wireList.begin(), wireList.end());
    // Walking the vector and not the set makes the first damaged wire found, and so the reported
    // text, the same on each run.
    for (const CLine2* wire : wireList) {
        const CPlug2* from = wire->GetFrom();
        const CPlug2* to = wire->GetTo();
        if (!from || !to) continue;  // refused by the wire itself
        if (!modules.count(from->GetOwner()) || !modules.count(to->GetOwner())) {
            why = "The document is damaged: a wire joins modules of another container.";
            return false;
        }
    }
    for (const CUG* module : moduleList) {
        for (POSITION p = module->GetPlugList().GetHeadPosition(); p;) {
            const CPlug2* plug = module->GetPlugList().GetNext(p);
            for (POSITION w = plug->GetWires().GetHeadPosition(); w;) {
                if (!wires.count(plug->GetWires().GetNext(w))) {
                    why = "The document is damaged: a plug lists a wire of another container.";
                    return false;
                }
            }
        }
    }
    return true;
}

void CContainer::Init(bool fromArchive) {
    if (fromArchive) {
        // Reading is over, so the archive can no longer name the replaced wires and boxes and they
        // may be freed.
        convertedLegacy_.clear();
        // Before the plugs initialise: a boundary input of the panel side
        // makes its relay by its datatype.
        MendBoundaryDatatypes();
    }
    // A root needs programs of its own, and so does a container with a Patch Select module. Others
    // keep patchManager_ empty, and GetPatchManager then asks the base class.
    if ((!GetParent() || HasPatchSelectModule()) && !patchManager_)
        patchManager_ = std::make_unique<CPatchManager>(this);
    // While this is set, OnFeatureChanged does not report title changes to the parent for values
    // that merely settle during initialisation.
    initialising_ = true;
    CUG::Init(fromArchive);
    initialising_ = false;
    // A freshly made container stops here: its IO module was already initialised by
    // EnsureIoModule, and no other child exists through CreateWithIoModule.
    if (!fromArchive) {
        CreateFeaturePlugs();
        return;
    }
    if (CPlug2* spare = FindPlugByName("Spare")) spare->SetHidden(sparePlugsHidden_);
    // The walk runs from tail to head, so with the order kept by AddChild the wires come before
    // the modules and the modules come in the order they were added. An Init may remove siblings,
    // hence the FindChild test, which compares addresses only and does not touch a removed child.
    std::vector<CDocOb*> children = Snapshot(children_);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (FindChild(*it)) (*it)->Init(true);
}

namespace {

bool IsOnIoModule(CPlug2* plug) {
    CUG* owner = plug->GetOwner();
    return owner != nullptr && (owner->GetTypeFlags() & MF_IO_MODULE) != 0;
}

// The datatype of the plug that the chain of the container's boundary plug
// `start` leads to inside: across to its twin on the IO module, along the
// twin's first wire, and on into a nested container the same way. -1 when
// the chain ends at no real plug (no twin, no wire, a wire to another
// boundary plug of the same IO module) or runs past its step budget.
int32_t InnerDatatype(CPlugIO2* start) {
    // Example: an untyped plug on the container's face leads to its twin on the IO module, the
    // twin's wire leads to an ordinary input, and that input's datatype is the answer after three
    // steps. If the wire ends on a nested container's face, the same crossing is made again one
    // level down.
    CPlug2* current = start;
    // Each crossing and each wire costs one step, so links that form a ring end after 1000 steps
    // with -1. A missing twin makes current null and ends the loop too.
    for (int budget = 1000; budget > 0 && current != nullptr; --budget) {
        auto* io = dynamic_cast<CPlugIO2*>(current);
        if (io == nullptr) return current->GetDatatype();
        // A boundary plug further along that already has a datatype settles the question, with no
        // need to go deeper. The start is excluded because its own datatype is the one being
        // sought.
        if (io != start && io->GetDatatype() != -1) return io->GetDatatype();
        if (!IsOnIoModule(io)) {
            // A container's face: cross to the inside.
            current = io->GetLinkedIo();
            continue;
        }
        // On the inner side the chain goes on along the wire. No wire, or a wire back to the
        // start, tells nothing about the datatype.
        CPlug2* far = io->GetConnectedPlug();
        if (far == nullptr || far == start) return -1;
        // Another boundary plug of an IO module: a way straight through,
        // which leads back out.
        if (dynamic_cast<CPlugIO2*>(far) != nullptr && IsOnIoModule(far)) return far->GetDatatype();
        current = far;
    }
    return -1;
}

}  // namespace

void CContainer::MendBoundaryDatatypes() {
    // Only plugs still marked -1 are changed. Init calls this before it initialises the children,
    // so a nested container may still have untyped plugs of its own, which is why InnerDatatype
    // follows the chain into it.
    for (POSITION pos = GetPlugList().GetHeadPosition(); pos;) {
        auto* plug = dynamic_cast<CPlugIO2*>(GetPlugList().GetNext(pos));
        if (plug == nullptr || plug->GetDatatype() != -1) continue;
        const int32_t datatype = InnerDatatype(plug);
        if (datatype == -1) continue;
        plug->SetDatatype(datatype);
        // Both halves of the pair must agree, but a twin that already has a datatype keeps it.
        if (CPlugIO2* twin = plug->GetLinkedIo(); twin != nullptr && twin->GetDatatype() == -1)
            twin->SetDatatype(datatype);
    }
}

// ---------------------------------------------------------------------------
// CDocOb overrides

DocumentHost* CContainer::GetDocument() { return document_ ? document_ : CUG_with_patches::GetDocument(); }

void CContainer::SpareBroadcast(int value) {
    for (CDocOb* child : Snapshot(children_)) child->SpareBroadcast(value);
}

void CContainer::OnCommand(int viewKind, int commandId) { (void)viewKind, (void)commandId; }

RECT CContainer::GetViewWindowRect(int viewKind) {
    if (viewKind == VIEW_PANEL) return panelWindowRect_;
    if (viewKind == VIEW_STRUCTURE) return structureWindowRect_;
    return RECT{};
}

void CContainer::SetViewWindowRect(int viewKind, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const RECT rect{left, top, right, bottom};
    // Any kind but the panel is stored as the structure window, whereas GetViewWindowRect answers
    // an unknown kind with an empty rectangle.
    if (viewKind == VIEW_PANEL)
        panelWindowRect_ = rect;
    else
        structureWindowRect_ = rect;
    SetDocumentModified();
}

void CContainer::DecorateView(CVisualOb* visual) { (void)visual; }

CVisualOb* CContainer::CreateVisual(int viewKind) {
    if (viewKind != VIEW_PANEL) return CUG_with_patches::CreateVisual(viewKind);
    // The container shows a frame on its parent's panel only while "Controls on Parent" is on.
    // Null means no visual, also when no frame service is installed.
    if (!GetControlsOnParent()) return nullptr;
    const ModuleVisualServices& services = GetModuleVisualServices();
    return services.createFrame ? services.createFrame(this) : nullptr;
}

void CContainer::ExtendVisual(CVisualOb* visual) { (void)visual; }

void CContainer::PopulateVisual(CVisualOb* visual) {
    CUG_with_patches::PopulateVisual(visual);
    if (GetControlsOnModule()) ExtendVisual(visual);
    // A new visual has not heard earlier notifications, so it is told the present state; the
    // argument is the address of the flag.
    Notify(kNotifySparePlugsHidden, &sparePlugsHidden_);
}

void CContainer::BuildContextMenu(CMenu* menu, int x, int y, int viewKind) {
    (void)menu, (void)x, (void)y, (void)viewKind;
}

void CContainer::Open() {
    if (DocumentHost* document = GetDocument()) document->RequestView(this, VIEW_STRUCTURE, GetTitle(), -1);
}

void CContainer::SetParentRecursive(CContainer* parent) {
    // Relinks a whole subtree after a move or a load: each child gets this container as parent,
    // and a child container repeats the step for its own children.
    SetParent(parent);
    if (patchManager_) patchManager_->SetOwner(this);
    std::vector<CDocOb*> children = Snapshot(children_);
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->SetParentRecursive(this);
}

RECT CContainer::GetRect(int viewKind) {
    return viewKind == VIEW_PANEL ? panelRect_ : CUG_with_patches::GetRect(viewKind);
}

void CContainer::SetRect(int viewKind, const RECT& rect) {
    if (viewKind != VIEW_PANEL) {
        CUG_with_patches::SetRect(viewKind, rect);
        return;
    }
    // An unchanged rectangle returns without notifying, so a listener that sets the same rectangle
    // again starts no endless exchange.
    if (rect == panelRect_) return;
    panelRect_ = rect;
    Notify(kNotifyRectChanged, ViewKindArgument(VIEW_PANEL));
}

void CContainer::DeselectOthers(bool value, CDocOb* except) {
    // Despite the name, value may be true as well: SelectAll passes true with no exception and so
    // selects every child.
    for (CDocOb* child : Snapshot(children_))
        if (child != except) child->SetSelected(value, false);
}

POINT CContainer::GetScrollPosition(int viewKind) {
    if (viewKind == VIEW_PANEL) return panelScroll_;
    if (viewKind == VIEW_STRUCTURE) return structureScroll_;
    return POINT{};
}

bool CContainer::IsInCopySelection() {
    CContainer* parent = GetParent();
    if (!parent) return false;
    // True when this container, or a container around it, is selected directly inside the copy
    // source. With a selected container A in the source and a container B inside A, B is not
    // selected itself but asks A and gets true. The root has no parent and ends the climb with
    // false.
    if (IsSelected() && parent == GetCopySourceContainer()) return true;
    return parent->IsInCopySelection();
}

CPatchManager* CContainer::GetPatchManager() {
    return patchManager_ ? patchManager_.get() : CUG_with_patches::GetPatchManager();
}

std::unique_ptr<GenericIterator<generic_parameter>> CContainer::CreateParameterIterator() {
    // Joins two walks into one: the parameters of the base class and those that
    // it_parameter_container finds for this container.
    return std::make_unique<DualIterator<generic_parameter>>(CUG_with_patches::CreateParameterIterator(),
                                                             std::make_unique<it_parameter_container>(this));
}

bool CContainer::GetFeatureInfo(int index, feature_info& info) {
    // Callers count the index upwards; the first false marks the end of the list.
    switch (index) {
        case 0: info.Set("Controls on Parent", &controlsOnParent_, DT_BOOL, CString(), 0, kControlsOnParentFlags); return true;
        case 1: info.Set("Controls on Module", &controlsOnModule_, DT_BOOL, CString(), 0, kControlsOnModuleFlags); return true;
        case 2:
            info.Set("Ignore Program Change", &ignoreProgramChange_, DT_BOOL, CString(), 0, kIgnoreProgramChangeFlags);
            return true;
        default: return false;
    }
}

void CContainer::OnFeatureChanged(generic_feature* feature) {
    if (feature == &controlsOnParent_ || feature == &controlsOnModule_) {
        // The parent shows or hides this container's controls by these two features, so it is told
        // of the change, except while Init is still applying the stored values.
        if (!initialising_)
            if (CContainer* parent = GetParent()) parent->NotifySafely(kNotifyChildTitleChanged, this);
        return;
    }
    if (feature == &ignoreProgramChange_) {
        // The program structure of the graph changes: a running sound is
        // rebuilt.
        if (DocumentHost* document = GetDocument(); document && document->IsSoundRunning()) document->StartSound();
        return;
    }
    CUG_with_patches::OnFeatureChanged(feature);
}

// ---------------------------------------------------------------------------
// CUG and CUG_with_patches overrides

void CContainer::OnProgramChange(int program) {
    // The number is cut to its low 16 bits, so 65537 selects program 1. The root takes no part:
    // its program is set by SetProgram directly. A container that ignores program changes stops
    // the change for everything below it.
    if (GetParent() && !GetIgnoreProgramChange()) SetProgram(int(uint16_t(program)));
}

void CContainer::ClearUg() {
    CUG_with_patches::ClearUg();
    for (POSITION p = GetFirstUGPosition(); p;) GetNextUG(p)->ClearUg();
}

void CContainer::UpdateTitle() {
    // The modules are collected first because a title update may alter the list. They go before
    // the container itself, whose own update then sees their new titles.
    std::vector<CUG*> modules;
    for (POSITION p = GetFirstUGPosition(); p;) modules.push_back(GetNextUG(p));
    for (CUG* module : modules) module->UpdateTitle();
    CUG_with_patches::UpdateTitle();
}

void CContainer::OnProgramChanged() {
    Notify(kNotifyRedraw);
    if (generic_parameter* name = FindOwnParameter("Program Name")) name->NotifyValueChanged();
}

void CContainer::CopyProgramRange(int32_t first, int32_t last) {
    // The range is clamped to the bank: -3 to 2 becomes 0 to 2. A range that is empty after
    // clamping changes nothing.
    first = std::max<int32_t>(first, 0);
    last = std::min<int32_t>(last, kPatchProgramCount - 1);
    if (last < first) return;
    CPatchManager* manager = GetPatchManager();
    // The name is read before any is written, since the range may contain the current program.
    // With "Bass" current and the range 3 to 5, program 3 becomes "(Copy 1) Bass" and program 5
    // "(Copy 3) Bass".
    const CString currentName = manager ? manager->GetProgramName(-1) : CString();
    int k = 1;
    for (int32_t i = first; i <= last; ++i, ++k) {
        CString name;
        name.Format("(Copy %d) %s", k, currentName.GetString());
        SetProgramNameAt(i, name);
    }
    const int32_t current = GetCurrentProgram();
    std::vector<generic_parameter*> parameters;
    CollectParameters(parameters);
    for (generic_parameter* parameter : parameters) {
        // Only parameters with a value per program are copied. The text is fetched once, before
        // the writes, so a current program inside the range just gets its own value back.
        if (auto* perProgram = dynamic_cast<HasPatchValueTexts*>(parameter)) {
            const CString value = perProgram->GetPatchValueText(current);
            for (int32_t i = first; i <= last; ++i) perProgram->SetPatchValueText(i, value);
        }
    }
    if (manager) manager->CopyProgram(first, last);
}

int32_t CContainer::GetUniqueId() {
    // A document without an identity, or no document at all, gives 0.
    auto* identity = dynamic_cast<DocumentIdentity*>(GetDocument());
    return identity ? int32_t(TextToFourCC(identity->GetUniqueIdText())) : 0;
}

void CContainer::SetFxProgramName(const CString& name) { SetProgramNameAt(GetCurrentProgram(), name); }

CString CContainer::GetFxProgramName() {
    CPatchManager* manager = GetPatchManager();
    return manager ? manager->GetProgramName(-1) : CString();
}

int32_t CContainer::GetChunk(void** data, bool isProgram) {
    // The plain pair of chunk methods works on the container's own manager, which may be absent;
    // the host pair below uses the serving one, which may come from the base class's lookup.
    return GetPatchManagerChunk(GetOwnPatchManager(), GetSortedParameters(), data, isProgram);
}

int32_t CContainer::SetChunk(const void* data, int32_t size, bool isProgram) {
    return SetPatchManagerChunk(GetOwnPatchManager(), GetSortedParameters(), data, size, isProgram);
}

int32_t CContainer::GetHostChunk(void** data, bool isProgram) {
    return GetPatchManagerChunk(GetPatchManager(), GetSortedParameters(), data, isProgram);
}

int32_t CContainer::SetHostChunk(const void* data, int32_t size, bool isProgram) {
    return SetPatchManagerChunk(GetPatchManager(), GetSortedParameters(), data, size, isProgram);
}

// ---------------------------------------------------------------------------
// View state

void CContainer::SetScrollPosition(int viewKind, int32_t x, int32_t y) {
    if (viewKind == VIEW_PANEL)
        panelScroll_ = POINT{x, y};
    else
        structureScroll_ = POINT{x, y};
}

void CContainer::SetSkin(SkinInfo* skin) {
    skin_ = skin;
    Notify(kNotifySkinChanged);
}

// ---------------------------------------------------------------------------
// Children

void CContainer::AddChild(CDocOb* object) {
    if (!object) return;
    // Wires go to the tail and all else to the head. Adding modules A and B and wires 1 and 2
    // gives B, A, 1, 2; a walk from the tail then meets 2, 1, A, B. Several walks here run
    // backwards and rely on this.
    if (dynamic_cast<CLine2*>(object))
        IndexChild(object, children_.AddTail(object));
    else
        IndexChild(object, children_.AddHead(object));
}

POSITION CContainer::FindChild(const CDocOb* object) const {
    // The index gives a child's position without a search. Once it is no longer exact, the list
    // itself is searched from the head.
    if (!childIndexExact_) return children_.Find(const_cast<CDocOb*>(object));
    auto it = childIndex_.find(object);
    return it != childIndex_.end() ? it->second : nullptr;
}

void CContainer::IndexChild(CDocOb* object, POSITION at) {
    // A failed emplace means the object is in the list twice. One position per object then cannot
    // describe the list, so the index is dropped, and FindChild and RemoveChildAt stop using it.
    if (childIndexExact_ && !childIndex_.emplace(object, at).second) {
        childIndexExact_ = false;
        childIndex_.clear();
    }
}

void CContainer::RemoveChildAt(POSITION at) {
    // The index entry must go first, as it is found through the list node that the next line
    // destroys.
    if (childIndexExact_) childIndex_.erase(children_.GetAt(at));
    children_.RemoveAt(at);
}

void CContainer::InsertChild(CDocOb* object) {
    if (!object) return;
    // Listeners run last, when the child is already in the list and knows its parent.
    AddChild(object);
    object->SetParent(this);
    Notify(kNotifyChildAdded, object);
}

void CContainer::InsertChildAfter(CDocOb* object, CDocOb* after) {
    if (!object) return;
    // The wish for a place is honoured for non-wires only. A wire, a missing neighbour or one that
    // is no child here falls back to the usual place chosen by AddChild.
    POSITION at = after != nullptr && dynamic_cast<CLine2*>(object) == nullptr ? FindChild(after) : nullptr;
    if (at == nullptr) {
        InsertChild(object);
        return;
    }
    IndexChild(object, children_.InsertAfter(at, object));
    object->SetParent(this);
    Notify(kNotifyChildAdded, object);
}

CLine2* CContainer::CreateLine(CPlug2* from, CPlug2* to) {
    if (!from || !to) return nullptr;
    // The new wire belongs to this container as soon as it is inserted; the returned pointer is
    // only for use.
    auto* wire = new CLine2(from, to);
    InsertChild(wire);
    return wire;
}

void CContainer::RemoveChild(CDocOb* object) {
    if (!object || !FindChild(object)) return;
    // The child is still in the list while listeners hear of its removal, and one of them may take
    // it out itself; so its position is looked up afresh below. The object is not deleted, which
    // leaves that to the caller.
    object->NotifyUntilDetached(kNotifyRemoved);
    if (POSITION pos = FindChild(object)) RemoveChildAt(pos);
}

void CContainer::DeleteChildren() {
    // Working from the tail deletes wires before the modules they join, given the order of
    // AddChild. Each child is unlinked before its delete, so code run by its destructor no longer
    // finds it here, and the tail is read anew each time in case that code removed siblings.
    while (!children_.IsEmpty()) {
        CDocOb* child = children_.GetTail();
        RemoveChildAt(children_.GetTailPosition());
        delete child;
    }
}

POSITION CContainer::GetFirstUGPosition() const {
    POSITION p = children_.GetHeadPosition();
    while (p && !dynamic_cast<CUG*>(children_.GetAt(p))) children_.GetNext(p);
    return p;
}

CUG* CContainer::GetNextUG(POSITION& pos) const {
    // The cast is unchecked: pos must stand on a module, as GetFirstUGPosition and this method
    // leave it. On return pos is already on the next module or null, so the caller may remove the
    // returned module, but not the one at pos.
    auto* module = static_cast<CUG*>(children_.GetNext(pos));
    while (pos && !dynamic_cast<CUG*>(children_.GetAt(pos))) children_.GetNext(pos);
    return module;
}

CUG* CContainer::EnsureIoModule() {
    // An existing IO module is returned as it is, so repeated calls add no second one.
    for (POSITION p = GetFirstUGPosition(); p;) {
        CUG* module = GetNextUG(p);
        if (module->GetTypeFlags() & MF_IO_MODULE) return module;
    }
    CDocOb* object = CreateByTypeId("IO Mod");
    auto* io = dynamic_cast<CUG*>(object);
    // The type may be unknown or make something that is no module; deleting a null object does no
    // harm.
    if (!io) {
        delete object;
        return nullptr;
    }
    AddChild(io);
    io->SetParent(this);
    Notify(kNotifyChildAdded, io);
    // The module is initialised only after it has its place and parent. It is then shifted by 20
    // both ways with its size kept: corners 0,0 and 50,40 become 20,20 and 70,60.
    io->Init(false);
    RECT rect = io->GetRect(VIEW_STRUCTURE);
    rect.left += 20;
    rect.right += 20;
    rect.top += 20;
    rect.bottom += 20;
    io->SetRect(VIEW_STRUCTURE, rect);
    return io;
}

void CContainer::SetChildrenParent() {
    // Works on one level only; SetParentRecursive covers the levels below.
    for (POSITION p = children_.GetHeadPosition(); p;) children_.GetNext(p)->SetParent(this);
}

void CContainer::BroadcastFeaturesChanged(int argument) {
    std::vector<CDocOb*> children = Snapshot(children_);
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->OnFeaturesChanged(argument);
}

void CContainer::SelectAll() { DeselectOthers(true, nullptr); }

CUG* CContainer::FindNonNestableChild() {
    for (POSITION p = GetFirstUGPosition(); p;) {
        CUG* module = GetNextUG(p);
        if (module->GetTypeFlags() & MF_NOTE_SOURCE) return module;
    }
    return nullptr;
}

void CContainer::SnapshotSelection() {
    // The twins' selection mark belongs to the graph build.
    for (POSITION p = children_.GetHeadPosition(); p;) {
        CDocOb* child = children_.GetNext(p);
        child->SetSavedSelection(child->IsSelected());
    }
}

POINT CContainer::GetDropPoint(int viewKind) {
    const RECT window = GetViewWindowRect(viewKind);
    const POINT scroll = GetScrollPosition(viewKind);
    POINT point;
    // Finds the middle of the visible part in view coordinates, with a random shift of -7 to +8 so
    // that repeated drops seldom lie exactly on each other. With left 100, right 500, scroll 30
    // and a random part of 7, x is 300 + 7 + 30 - 100 - 7 = 230, which is half the width plus the
    // scroll.
    point.x = (window.left + window.right) / 2 + (DropRandom() & 15) + scroll.x - window.left - 7;
    point.y = (window.top + window.bottom) / 2 + (DropRandom() & 15) + scroll.y - window.top - 7;
    return point;
}

// Null brings back the built-in generator; a fixed function makes drop points repeatable.
void CContainer::SetDropPointRandom(int (*random)()) { g_dropPointRandom.store(random); }

void CContainer::AcceptVisitor(NodeVisitor* visitor) {
    if (!visitor) return;
    // Visits this container and its direct children, no deeper; a visitor that wants the whole
    // tree must descend by itself.
    visitor->Visit(this);
    for (CDocOb* child : Snapshot(children_)) visitor->Visit(child);
}

void CContainer::RestoreOpenViews() {
    if (viewFlags_ != 0) {
        if (DocumentHost* document = GetDocument()) {
            if (viewFlags_ & CVF_STRUCTURE_OPEN) document->RequestView(this, VIEW_STRUCTURE, GetTitle(), -1);
            if (viewFlags_ & CVF_PANEL_OPEN) document->RequestView(this, VIEW_PANEL, GetTitle(), -1);
        }
    }
    // The nested containers are asked even when this one had no open view, as each keeps its own
    // flags.
    for (POSITION p = GetFirstUGPosition(); p;)
        if (auto* sub = dynamic_cast<CContainer*>(GetNextUG(p))) sub->RestoreOpenViews();
}

void CContainer::ToggleSparePlugsHidden() {
    // The flag changes first, because the notification passes its address and listeners read the
    // new state through it.
    sparePlugsHidden_ = !sparePlugsHidden_;
    Notify(kNotifySparePlugsHidden, &sparePlugsHidden_);
    if (CPlug2* spare = FindPlugByName("Spare")) spare->SetHidden(sparePlugsHidden_);
    if (CContainer* parent = GetParent()) parent->Notify(kNotifyModuleChanged, this);
}

// ---------------------------------------------------------------------------
// Programs and parameters

bool CContainer::HasPatchSelectModule() {
    Module_Info* patchSelect = GetModuleDatabase().FindModule("Patch Select");
    // Without this test an unknown type would be null and would match any child that has no type.
    if (!patchSelect) return false;
    for (POSITION p = children_.GetHeadPosition(); p;)
        if (children_.GetNext(p)->GetType() == patchSelect) return true;
    return false;
}

bool CContainer::HasProgramControl() {
    // The bound only guards against a damaged parent chain.
    int depth = 0;
    for (CContainer* c = this; c && depth < 100000; c = c->GetParent(), ++depth) {
        // The container where the climb stops is still searched first. So a container that ignores
        // program changes but holds a Patch Select module gives true, while one without the module
        // gives false even if its parent has one.
        if (c->HasPatchSelectModule()) return true;
        if (!c->GetParent() || c->GetIgnoreProgramChange()) return false;
    }
    return false;
}

bool CContainer::OwnsProgramChanges() { return !GetParent() || GetIgnoreProgramChange() || HasPatchSelectModule(); }

bool CContainer::IsEmbedded() { return GetParent() && !GetIgnoreProgramChange(); }

bool CContainer::ShareParentVoices() {
    for (POSITION p = GetFirstUGPosition(); p;) {
        CUG* module = GetNextUG(p);
        // One enabled module that needs its own voice list is enough to refuse sharing; disabled
        // ones do not count.
        if (!module->IsDisabled() && (module->GetTypeFlags() & MF_OWN_VOICE_LIST)) return false;
    }
    return true;
}

int CContainer::GetCurrentProgram() {
    CPatchManager* manager = GetPatchManager();
    return manager ? manager->GetCurrentProgram() : 0;
}

void CContainer::SetOwnPatchManager(std::unique_ptr<CPatchManager> manager) {
    // The previous manager is deleted by the assignment. Passing null leaves the container to the
    // base class's lookup.
    patchManager_ = std::move(manager);
    if (patchManager_) patchManager_->SetOwner(this);
}

void CContainer::WriteChunkTo(CArchive& ar, bool isProgram) {
    if (patchManager_) patchManager_->WriteChunk(GetSortedParameters(), ar, isProgram);
}

void CContainer::ReadChunkFrom(CArchive& ar, bool isProgram) {
    if (patchManager_) patchManager_->ReadChunk(GetSortedParameters(), ar, isProgram);
}

CString CContainer::GetProgramName(int program) {
    // Asks the own manager only and gives an empty name without one, unlike GetFxProgramName,
    // which uses the serving manager.
    return patchManager_ ? patchManager_->GetProgramName(program) : CString();
}

generic_parameter* CContainer::FindOwnParameter(const char* name) { return FindParameter(name, false); }

void CContainer::SetProgram(int program) {
    // The manager changes first, so that the parameters and listeners notified afterwards read the
    // new program. The change then runs down the tree: ProgramChangeChildren calls
    // OnProgramChange, which in a nested container calls SetProgram again. Without an own manager
    // only the notifications and the descent remain.
    if (patchManager_) patchManager_->SetCurrentProgram(program);
    if (generic_parameter* parameter = FindOwnParameter("Program")) parameter->NotifyValueChanged();
    OnProgramChanged();
    ProgramChangeChildren(program);
    NotifyProgramChanged();
}

void CContainer::ProgramChangeChildren(int program) {
    // A program change may remove modules, so the list is copied and each module is looked up
    // again before it is called.
    std::vector<CUG*> modules;
    for (POSITION p = GetFirstUGPosition(); p;) modules.push_back(GetNextUG(p));
    for (CUG* module : modules)
        if (FindChild(module)) module->OnProgramChange(program);
}

void CContainer::SetProgramNameAt(int program, const CString& name) {
    CPatchManager* manager = GetPatchManager();
    if (!manager) return;
    manager->SetProgramName(program, name);
    // Both numbers are compared in 16 bits, so 65538 counts as program 2. Only a new name for the
    // current program concerns the two parameters, since they show that program.
    if (int16_t(program) == int16_t(manager->GetCurrentProgram())) {
        if (generic_parameter* p = FindOwnParameter("Program")) p->NotifyValueChanged();
        if (generic_parameter* p = FindOwnParameter("Program Name")) p->NotifyValueChanged();
    }
}

void CContainer::CollectParameters(std::vector<generic_parameter*>& list) {
    it_parameter_container it(this);
    for (it.First(); !it.IsDone(); it.Next()) list.push_back(it.Current());
}

void CContainer::GetSortedParameters(std::vector<generic_parameter*>& list) {
    std::vector<generic_parameter*> walked;
    CollectParameters(walked);
    // Writable parameters come first, then read-only ones, each group by name with upper and lower
    // case distinct: writable Volume, read-only Level and writable Attack become Attack, Volume,
    // Level. The stable sort keeps equal names in walk order. Chunks are written and read with
    // this list, so both sides must sort alike.
    std::stable_sort(walked.begin(), walked.end(), [](generic_parameter* a, generic_parameter* b) {
        const bool ra = a->IsReadOnly(), rb = b->IsReadOnly();
        if (ra != rb) return !ra;
        return a->GetName().Compare(b->GetName()) < 0;
    });
    // Appends to the list and keeps what it already held; only the newly walked part is sorted.
    list.insert(list.end(), walked.begin(), walked.end());
}

std::vector<generic_parameter*> CContainer::GetSortedParameters() {
    std::vector<generic_parameter*> list;
    GetSortedParameters(list);
    return list;
}

// ---------------------------------------------------------------------------
// Clipboard

CMemFile& CContainer::ClipboardMemFile() {
    // One file serves all containers of the program, so each copy replaces the last one.
    static CMemFile file(1024);
    return file;
}

bool CContainer::CopySelectionToClipboard() {
    // The check runs before the clipboard file or the manager is touched, so a refused copy leaves
    // the previous clipboard as it was.
    for (POSITION p = children_.GetHeadPosition(); p;) {
        CDocOb* child = children_.GetNext(p);
        if (child->IsSelected() && (child->GetTypeFlags() & MF_IO_MODULE)) {
            AfxMessageBox(kCantCopyIoModuleText, MB_ICONWARNING | MB_OK);
            return false;
        }
    }
    CMemFile& file = ClipboardMemFile();
    // Rewinding does not shorten the file. Bytes of a longer earlier copy may follow, and the null
    // object written at the end tells a reader where the list stops.
    file.SeekToBegin();
    // The copy swaps the patch-manager link and sets the copy source; both
    // are restored however the writing ends.
    struct Restore {
        CContainer* self;
        std::unique_ptr<CPatchManager> own;
        CPatchManager* serving;
        // While the copy runs, patchManager_ may hold a manager that this container does not own.
        // It must be released before the own one moves back, or the assignment would delete the
        // borrowed manager.
        ~Restore() {
            (void)self->patchManager_.release();
            self->patchManager_ = std::move(own);
            CDocOb::SetCopySourceContainer(nullptr);
        }
    } restore{this, std::move(patchManager_), nullptr};
    restore.serving = restore.own ? restore.own.get() : CUG_with_patches::GetPatchManager();
    // The serving manager is put in place for the time of the writing, so that GetPatchManager
    // answers with the same object that is written first.
    patchManager_.reset(restore.serving);
    CDocOb::SetCopySourceContainer(this);
    try {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(restore.serving);
        std::vector<CDocOb*> children = Snapshot(children_);
        // The children are written from the tail, so modules come in the order they were added;
        // passing them to AddChild in that order rebuilds their list order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->IsInCopySelection()) ar.WriteObject(*it);
        ar.WriteObject(nullptr);
        // Closing inside the try block lets a failure while the buffer is flushed end in the same
        // false result.
        ar.Close();
    } catch (const CException&) {
        // The tree's classes only load: without a storing half of their
        // Serialize the copy cannot be made.
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Registration

namespace {

CDocOb* CreateLineObject(Module_Info* type) {
    // The wire starts without plugs; CreateLine is the way to a connected one.
    auto* wire = new CLine2;
    if (type) wire->SetType(type);
    return wire;
}

}  // namespace

void LookUpContainerFactories(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory) {
    (void)dspFactory;
    // A factory found by an earlier lookup is left alone, and an unknown name leaves the pointer
    // untouched for the next lookup.
    if (!id || !documentFactory || *documentFactory) return;
    const CString name(id);
    if (name == "Container")
        *documentFactory = &CContainer::CreateWithIoModule;
    else if (name == "Panel Group")
        *documentFactory = &CPanelBox2::Create;
    else if (name == "Sub Panel")
        *documentFactory = &CPortal::Create;
    else if (name == "Switch (1->Many)" || name == "Switch (Many->1)")
        *documentFactory = &CSwitch::Create;
    else if (name == "Control Plugs")
        *documentFactory = &CControlPlugs::Create;
    else if (name == "Line")
        *documentFactory = &CreateLineObject;
}

void RegisterContainerClasses() {
    // The archive can only create classes registered here, so the old CLine and CPanelBox must
    // stay in the list: AddLoadedChild converts them after they are read.
    AfxRegisterClass(RUNTIME_CLASS(CContainer));
    AfxRegisterClass(RUNTIME_CLASS(CLine2));
    AfxRegisterClass(RUNTIME_CLASS(CGraphicObject));
    AfxRegisterClass(RUNTIME_CLASS(CLine));
    AfxRegisterClass(RUNTIME_CLASS(CPanelBox));
    AfxRegisterClass(RUNTIME_CLASS(CPanelBox2));
    AfxRegisterClass(RUNTIME_CLASS(CPortal));
    AfxRegisterClass(RUNTIME_CLASS(imbedded_file));
    RegisterSmallModuleClasses();
    AddModuleFactoryLookup(&LookUpContainerFactories);
    SetDefaultGuiDocumentFactory(&CUG2::Create);
}
