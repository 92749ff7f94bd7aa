// CContainer: a module that holds other document objects (modules, wires,
// panel-structure objects). The document's root is a container and every
// sub-patch is one. A container owns its children, keeps the window
// rectangles, scroll positions and skin of its panel and structure views,
// and may own the patch memory (CPatchManager) that stores the programs of
// everything inside it.
//
// Child order: a wire (CLine2) goes to the tail of the list, every other
// child to the head. Loading adds children in file order, so modules stand
// in the reverse of their file order, wires in file order after them.
//
// Programs: a container owns program changes when it is the root, when its
// "Ignore Program Change" feature is on, or when one of its direct children
// is a "Patch Select" module. Its parameters (it_parameter_container)
// include those of every embedded sub-container: one with a parent whose
// "Ignore Program Change" is off.
//
// Loading only (doc_ob.h). User-interface thread only.
#pragma once

#include "docmodel/iterators.h"
#include "docmodel/ug_with_patches.h"
#include "params/bindings.h"
#include "params/parameter_iterators.h"
#include "params/program_container.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CContainer;
class CLine2;
class CPatchManager;
class CPlug2;
class NodeVisitor;
class SkinInfo;
class generic_parameter;

// The document tree as the generic walks of iterators.h and
// parameter_iterators.h see it.
struct ContainerTree {
    using Node = CDocOb;
    using Container = CContainer;
    using Position = POSITION;
    static POSITION First(CContainer* c);
    static POSITION Next(CContainer* c, POSITION p);
    static CDocOb* At(CContainer* c, POSITION p);
    // A container child that counts as embedded (CContainer::IsEmbedded).
    static CContainer* AsEmbeddedContainer(CDocOb* n);
};

// The children of one container, in list order.
using it_doc_ob = basic_it_doc_ob<ContainerTree>;
// Every object below a root, depth first, entering embedded containers.
using it_imbedded_doc_ob_recursive = basic_it_imbedded_doc_ob_recursive<ContainerTree>;
// Every object below a container (as above) that is a parameter.
using it_parameter_container = basic_it_parameter_container<ContainerTree>;

// Document versions at which the container's stored layout changes.
enum : int32_t {
    kContainerOldListLastVersion = 9,          // up to here: the legacy panel-object list
    kContainerScrollVersion = 27,              // above: scroll positions
    kContainerViewFlagsVersion = 8,            // above: view flags
    kContainerOldWireChildVersion = 45,        // below: legacy wires among the children
    kContainerSkinVersion = 47,                // above: skin name
    kContainerProgramNamesFirstVersion = 50,   // from here to 95269: program names
    kContainerTypeFixVersion = 94811,          // below: the type becomes "Container"
    kContainerPanelRectVersion = 94950,        // above: panel rectangle, spare-plugs byte
    kContainerPatchManagerVersion = 95269,     // above: the patch manager
    kContainerUnlimitedChildrenVersion = 95321,  // from here: children until a null reference
};

// Container view flags.
enum : int32_t {
    CVF_PANEL_OPEN = 0x80,       // the panel view was open when saved
    CVF_STRUCTURE_OPEN = 0x100,  // the structure view was open
};

// The skins belong to the panel. It installs the lookup by name
// (SkinManager::FindSkin, which falls back to "default"); without one a
// container keeps only the skin's name and a null skin.
using SkinFinder = SkinInfo* (*)(const CString& name);
void SetSkinFinder(SkinFinder finder);

// Whether the object tag at the archive's read position starts a new object
// (rather than naming one already read, or null). Loading archives only.
bool ArchiveNextObjectIsNew(CArchive& ar);

// The document's identity as the container's programs report it: the
// document implements this beside DocumentHost.
class DocumentIdentity {
public:
    virtual ~DocumentIdentity() = default;
    // Its first four characters are the plug-in's unique id.
    virtual CString GetUniqueIdText() = 0;
};

// The text of the refusal to copy an IO module.
inline constexpr const char* kCantCopyIoModuleText =
    "Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again";

class CContainer : public CUG_with_patches, public ProgramContainer {
    DECLARE_SERIAL(CContainer)

public:
    // The document factory of the "Container" type: a new container with its
    // IO module.
    static CDocOb* CreateWithIoModule(Module_Info* type);

    // With a type: the skin "default" and the parameters "Skin", "Program"
    // and "Program Name". Without one (dynamic creation) the same
    // parameters; the rest comes from the archive.
    explicit CContainer(Module_Info* type = nullptr);
    // Notification 16 to its listeners, then every child (last first), then
    // the patch manager.
    ~CContainer() override;

    // Loading (see container.cpp for the layout).
    void Serialize(CArchive& ar) override;
    // Patch manager for the root and "Patch Select" containers, then the
    // plugs (CUG::Init); not from an archive: the feature plugs; from an
    // archive: the "Spare" plug's hidden flag and every child, last first.
    void Init(bool fromArchive) override;
    // Every child wire must join two plugs that list it (and only then).
    bool CheckLoaded(CString& why) const override;

    // Overrides of CDocOb.
    // The own document link when set, else the parent's.
    DocumentHost* GetDocument() override;
    void SpareBroadcast(int value) override;
    // Every command is ignored.
    void OnCommand(int viewKind, int commandId) override;
    // 128: the panel window, 256: the structure window; others empty.
    RECT GetViewWindowRect(int viewKind) override;
    // 128: the panel window, any other kind the structure window; marks the
    // document modified.
    void SetViewWindowRect(int viewKind, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    // The panel draws views; the document model builds none.
    void DecorateView(CVisualOb* visual) override;
    CVisualOb* CreateVisual(int viewKind) override;
    void ExtendVisual(CVisualOb* visual) override;
    // Notification 44 with the spare-plugs-hidden flag.
    void PopulateVisual(CVisualOb* visual) override;
    void BuildContextMenu(CMenu* menu, int x, int y, int viewKind) override;
    // Asks the document for the structure view (nothing in the plug-in).
    void Open() override;
    // The parent link, the patch manager's owner, then every child (last
    // first) with this container.
    void SetParentRecursive(CContainer* parent) override;
    // 128: the panel rectangle (a change sends 35 with 128); others: CUG.
    RECT GetRect(int viewKind) override;
    void SetRect(int viewKind, const RECT& rect) override;
    // SetSelected (value, false) on every direct child but except.
    void DeselectOthers(bool value, CDocOb* except) override;
    POINT GetScrollPosition(int viewKind) override;
    bool IsInCopySelection() override;
    // The own patch manager, else the parent's (null without either).
    CPatchManager* GetPatchManager() override;
    // The container's own plugs and parameters, then it_parameter_container.
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override;

    // Features: 0 "Controls on Parent" (flags 4096), 1 "Controls on Module"
    // (8192), 2 "Ignore Program Change" (8192); bool features, empty text.
    bool GetFeatureInfo(int index, feature_info& info) override;
    void OnFeatureChanged(generic_feature* feature) override;

    // Overrides of CUG.
    // With a parent and "Ignore Program Change" off: SetProgram (n as an
    // unsigned 16-bit number).
    void OnProgramChange(int program) override;
    // Forgets its twin and those of the whole subtree.
    void ClearUg() override;
    // The module children's titles, then its own.
    void UpdateTitle() override;

    // Overrides of CUG_with_patches.
    // Notification 28, then a value notification of "Program Name".
    void OnProgramChanged() override;
    void CopyProgramRange(int32_t first, int32_t last) override;
    // The document's unique-id text packed as four characters (0 without
    // a document).
    int32_t GetUniqueId() override;
    void SetFxProgramName(const CString& name) override;
    CString GetFxProgramName() override;
    int32_t GetChunk(void** data, bool isProgram) override;
    int32_t SetChunk(const void* data, int32_t size, bool isProgram) override;

    // View state.
    // 128 stores the panel scroll position, any other kind the structure's.
    void SetScrollPosition(int viewKind, int32_t x, int32_t y);
    SkinInfo* GetSkin() const { return skin_; }
    // Stores the skin and sends notification 20.
    void SetSkin(SkinInfo* skin);
    // The skin's name as the document stores it ("default" unless read).
    const CString& GetSkinName() const { return skinName_; }
    int32_t GetViewFlags() const { return viewFlags_; }
    void SetViewFlags(int32_t flags) { viewFlags_ = flags; }
    // The document of the root (set by the document; not owned).
    void SetDocument(DocumentHost* document) { document_ = document; }
    DocumentHost* GetOwnDocument() const { return document_; }

    // Children (owned).
    // Wires to the tail, every other object to the head; nothing else.
    void AddChild(CDocOb* object);
    // AddChild, the child's parent, notification 17 with the child.
    void InsertChild(CDocOb* object);
    // InsertChild, but the object goes right after `after` in the list (as
    // InsertChild when `after` is not a child or the object is a wire).
    void InsertChildAfter(CDocOb* object, CDocOb* after);
    // A new wire between the plugs, inserted as InsertChild.
    CLine2* CreateLine(CPlug2* from, CPlug2* to);
    // Notification 16 to the child's listeners (until detached), then out of
    // the list; the child is not deleted. Nothing when it is not a child.
    void RemoveChild(CDocOb* object);
    // Removes and deletes every child, last first.
    void DeleteChildren();
    const CList<CDocOb*>& GetChildren() const { return children_; }
    int GetChildCount() const { return children_.GetCount(); }
    // The children that are modules, from the head.
    POSITION GetFirstUGPosition() const;
    CUG* GetNextUG(POSITION& pos) const;
    // The first module child with type flag 4, made ("IO Mod") when none.
    CUG* EnsureIoModule();
    void SetChildrenParent();
    // OnFeaturesChanged on every child, last first.
    void BroadcastFeaturesChanged(int argument);
    void SelectAll();
    // The first module child whose type flags hold 0x20, or null.
    CUG* FindNonNestableChild();
    // Saved selection := selection for every child.
    void SnapshotSelection();
    // Where a new object lands in a view: the middle of the view window,
    // scrolled, with a small random offset.
    POINT GetDropPoint(int viewKind);
    // The random source of GetDropPoint (0 to 32767; null: the program's
    // own generator).
    static void SetDropPointRandom(int (*random)());
    // Visit on the container, then on each direct child.
    void AcceptVisitor(NodeVisitor* visitor);
    // Asks the document for the views that were open (bits 0x100, 0x80),
    // then the same for every container child.
    void RestoreOpenViews();
    void ToggleSparePlugsHidden();
    bool GetSparePlugsHidden() const { return sparePlugsHidden_; }

    // Programs and parameters.
    bool HasPatchSelectModule();
    // From this container upward: true at the first that holds a "Patch
    // Select" module; false at a root or an "Ignore Program Change"
    // container without one.
    bool HasProgramControl();
    // The root, "Ignore Program Change" on, or a "Patch Select" child.
    bool OwnsProgramChanges();
    // A container with a parent whose "Ignore Program Change" is off.
    bool IsEmbedded();
    // No enabled direct module child has type flag 0x40.
    bool ShareParentVoices();
    // The current program of the serving patch manager (0 without one).
    int GetCurrentProgram() override;
    CPatchManager* GetOwnPatchManager() const { return patchManager_.get(); }
    // Takes the manager (null removes it) and makes this container its owner.
    void SetOwnPatchManager(std::unique_ptr<CPatchManager> manager);
    // The host's state chunk (the plug-in's getChunk and setChunk on its
    // main module): GetChunk and SetChunk over the manager that holds this
    // container's patch parameters, its own or, without one, an ancestor's
    // (GetPatchManager), with this container's sorted parameters. So a main
    // module without patch memory of its own still saves and restores the
    // patch parameters the host sees.
    int32_t GetHostChunk(void** data, bool isProgram);
    int32_t SetHostChunk(const void* data, int32_t size, bool isProgram);
    // The own patch manager's chunk (nothing without one).
    void WriteChunkTo(CArchive& ar, bool isProgram);
    void ReadChunkFrom(CArchive& ar, bool isProgram);
    // The name of program n in the own patch manager (empty without one).
    CString GetProgramName(int program) override;
    void SetProgram(int program) override;
    // OnProgramChange (n) on every module child.
    void ProgramChangeChildren(int program);
    // Names program n; for the current program "Program" and "Program Name"
    // send value notifications.
    void SetProgramNameAt(int program, const CString& name);
    // Every parameter it_parameter_container walks, in walk order (the host
    // parameter table is made from it).
    void CollectParameters(std::vector<generic_parameter*>& list) override;
    // The same parameters, not read-only first, then by name (byte-wise),
    // stable: the order of the state chunk.
    void GetSortedParameters(std::vector<generic_parameter*>& list);
    std::vector<generic_parameter*> GetSortedParameters();

    // Features.
    bool GetControlsOnParent() { return controlsOnParent_.GetValue(); }
    bool GetControlsOnModule() { return controlsOnModule_.GetValue(); }
    bool GetIgnoreProgramChange() { return ignoreProgramChange_.GetValue(); }
    void SetControlsOnParent(bool on) { controlsOnParent_.SetValue(on); }
    void SetControlsOnModule(bool on) { controlsOnModule_.SetValue(on); }
    void SetIgnoreProgramChange(bool on) { ignoreProgramChange_.SetValue(on); }

    // Clipboard: the selected children (and the serving patch manager)
    // written to ClipboardMemFile; false, with a box, when an IO module is
    // selected, and false when a child cannot be written.
    bool CopySelectionToClipboard();
    static CMemFile& ClipboardMemFile();

    // The legacy objects a load converted (kept alive until the tree is
    // initialised, since the archive may still refer to them).
    int GetConvertedLegacyCount() const { return int(convertedLegacy_.size()); }

private:
    // Adds a child read from the archive: takes it from the load, converts
    // a legacy wire or panel box, refuses any other object.
    // isNew: the object was made by this read (not named again).
    void AddLoadedChild(CArchive& ar, CObject* object, bool isNew, bool convertLegacyWire, bool convertPanelBox);
    generic_parameter* FindOwnParameter(const char* name);
    // Documents older than version 94962 store no datatype for boundary
    // plugs (they read -1). Each boundary plug of this container whose
    // datatype is -1 takes, with its linked plug inside, the datatype of
    // the plug its chain leads to inside the container (through nested
    // containers); a chain that ends at no real plug leaves -1.
    void MendBoundaryDatatypes();
    // children_ and its index together.
    POSITION FindChild(const CDocOb* object) const;
    void IndexChild(CDocOb* object, POSITION at);
    void RemoveChildAt(POSITION at);

    int32_t viewFlags_ = 0;
    DocumentHost* document_ = nullptr;
    RECT panelWindowRect_{30, 30, 530, 330};
    RECT structureWindowRect_{0, 0, 500, 400};
    RECT panelRect_{0, 0, 0, 0};
    POINT panelScroll_{0, 0};
    POINT structureScroll_{0, 0};
    SkinInfo* skin_ = nullptr;
    CString skinName_ = "default";
    CList<CDocOb*> children_;
    // Where each child stands in children_. Exact while no object stands
    // twice in the list; after that the list is searched.
    std::unordered_map<const CDocOb*, POSITION> childIndex_;
    bool childIndexExact_ = true;
    bool sparePlugsHidden_ = false;
    variable_addin<bool, MetaData_none> controlsOnParent_;
    variable_addin<bool, MetaData_none> controlsOnModule_;
    variable_addin<bool, MetaData_none> ignoreProgramChange_;
    std::unique_ptr<CPatchManager> patchManager_;
    bool initialising_ = false;
    std::vector<std::unique_ptr<CObject>> convertedLegacy_;
};

// Registers the archive classes of containers, wires, panel-structure
// objects, small module classes and embedded files (and the legacy classes
// of old documents), and adds the module factory lookup of their types.
void RegisterContainerClasses();
// The factory lookup of those types ("Container", "Line", "Panel Group",
// "Sub Panel", the two switches, "Control Plugs"). It takes effect when it
// is added before the module database fills (InstallDocumentModuleHooks).
void LookUpContainerFactories(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory);
