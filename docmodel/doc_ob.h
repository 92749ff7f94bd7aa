// CDocOb: the base of every object of the patch document's tree (modules,
// containers, wires, panel-structure objects). It gives each object its
// module type, its link to the parent container, a selection flag, the
// observer machinery through which views and other objects follow it, and
// a set of virtual operations with harmless defaults that the subclasses
// override.
//
// Loading only: the tree's Serialize routines read a document and raise the
// archive's write-only error when asked to store. Every field is gated on
// the document file version of the load (doc_context.h), never on the class
// schemas of the archive.
//
// User-interface thread only.
#pragma once

#include "docmodel/doc_context.h"
#include "docmodel/observers.h"
#include "docmodel/panel_services.h"
#include "params/features.h"
#include "params/generic_parameter.h"
#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/win_types.h"

#include <cstdint>
#include <memory>

class CContainer;
class CDocOb;
class CMenu;
class CPatchManager;
class Module_Info;
class my_input_stream;

// View kinds: the views of a document object.
enum : int {
    VIEW_PANEL = 128,        // the front panel
    VIEW_STRUCTURE = 256,    // modules and wires
    VIEW_DESCRIPTION = 512,  // a description of the object (requests only)
    VIEW_RENAME = 2048,      // renaming the object (requests only)
};

// Menu command ids of document objects.
enum : int {
    ID_DOC_NOTHING = 34913,
    ID_DOC_DESCRIBE = 34916,
    ID_DOC_TOGGLE_DISABLED = 34918,
    ID_DOC_RESET_DSP = 34920,
    ID_DOC_HELP = 34921,
    ID_DOC_RENAME = 34926,
    ID_DOC_PROGRAM_FIRST = 34927,  // program 0; program n is 34927 + n
    ID_DOC_PROGRAM_LAST = 35126,   // program 199
};

// What document objects ask of the document that holds them and of the
// application behind it. The application's document implements it; every
// operation is a no-op unless overridden (the plug-in has no editing front
// end: view requests, the modified mark and help do nothing there).
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    virtual void SetModifiedFlag(bool modified) { (void)modified; }
    // Opens or updates a view of an object (kinds 128, 256, 512, 2048).
    virtual void RequestView(CDocOb* object, int viewKind, const CString& text, int extra) {
        (void)object, (void)viewKind, (void)text, (void)extra;
    }
    virtual void ShowHelpFile(const CString& fileName, int context) { (void)fileName, (void)context; }
    // The application's file chooser: the open (true) or save dialog for a
    // file type, starting at `fileName`, which receives the choice. False
    // when the user cancelled, and wherever there is no chooser.
    virtual bool BrowseForFile(bool open, const CString& fileType, CString& fileName) {
        (void)open, (void)fileType, (void)fileName;
        return false;
    }
    // The application's idle list.
    virtual void AddIdleClient(CDocOb* object) { (void)object; }
    virtual void RemoveIdleClient(CDocOb* object) { (void)object; }
    // The sound engine.
    virtual bool IsSoundRunning() { return false; }
    virtual void StopSound() {}
    virtual void StartSound() {}
};

// The receiver of engine-to-user-interface messages as the document model
// sees it. The message queues and their handle table live in the engine
// library, which builds on this one: the engine side registers a forwarding
// receiver (a ui_msg_target) for each document object that has a DSP twin
// and hands its messages to OnUiMessage.
class doc_ui_msg_target {
public:
    virtual ~doc_ui_msg_target() = default;
    // Reads the payload of a message addressed to this object. The base
    // ignores every message and reads nothing.
    virtual void OnUiMessage(uint32_t id, my_input_stream* stream) { (void)id, (void)stream; }
};

class CDocOb : public CObject,
               public Notifier2,
               public HasParameters,
               public has_features,
               public doc_ui_msg_target,
               public DocLoadTracked {
    DECLARE_SERIAL(CDocOb)

public:
    // The type may be null (dynamic creation while a document is read).
    explicit CDocOb(Module_Info* type = nullptr);
    ~CDocOb() override;

    // Loading (see the file comment).
    void Serialize(CArchive& ar) override;

    virtual bool HasPanelVisual();
    virtual void Init(bool fromArchive);
    virtual void SpareHook(int value);
    virtual void SpareBroadcast(int value);
    // The parent's document; null without a parent.
    virtual DocumentHost* GetDocument();
    virtual void ShowHelp();
    virtual void ShowDescription();
    // 34916 describe, 34921 help; other ids are ignored.
    virtual void OnCommand(int viewKind, int commandId);
    virtual RECT GetViewWindowRect(int viewKind);
    virtual void SetViewWindowRect(int viewKind, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void DecorateView(CVisualOb* visual);
    virtual CVisualOb* CreateVisual(int viewKind);
    virtual void ExtendVisual(CVisualOb* visual);
    virtual void PopulateVisual(CVisualOb* visual);
    virtual void BuildContextMenu(CMenu* menu, int x, int y, int viewKind);
    // The parent removes the object, the document is marked modified, and
    // the object destroys itself.
    virtual void Delete();
    virtual void Open();
    virtual void SetParent(CContainer* parent);
    virtual void SetParentRecursive(CContainer* parent);
    virtual RECT GetRect(int viewKind);
    virtual void SetRect(int viewKind, const RECT& rect);
    virtual CString GetTitle();
    virtual void SetTitle(const CString& title);
    // False: wants no further idle calls.
    virtual bool OnIdle();
    virtual void OnFeaturesChanged(int argument);
    virtual void DeselectOthers(bool value, CDocOb* except);
    // Exclusive asks the parent to deselect the others first; the flag is
    // stored, and notification 9 sent, only when it changes.
    virtual void SetSelected(bool selected, bool exclusive);
    // The module type's flag word; 0 without a type.
    virtual int32_t GetTypeFlags();
    virtual POINT GetScrollPosition(int viewKind);
    virtual bool IsInCopySelection();
    // The parent's patch manager; null without a parent.
    virtual CPatchManager* GetPatchManager();

    // HasParameters: no parameters here.
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override;

    // A document object must have a module type once it is loaded.
    bool CheckLoaded(CString& why) const override;

    // Marks the document modified (nothing without a document).
    void SetDocumentModified();
    void RequestIdle();
    void CancelIdle();
    // Moves the rectangle of that view so that its top-left corner is (x, y).
    void MoveTo(int32_t x, int32_t y, int viewKind);
    // The object is on the chain of parents above this one.
    bool IsDescendantOf(const CDocOb* object) const;
    // A new object of that type from the module database; null when the
    // database does not know the id.
    static CDocOb* CreateByTypeId(const CString& typeId);

    Module_Info* GetType() const { return type_; }
    void SetType(Module_Info* type) { type_ = type; }
    CContainer* GetParent() const { return parent_; }
    bool IsSelected() const { return selected_; }
    bool GetSavedSelection() const { return savedSelection_; }
    void SetSavedSelection(bool saved) { savedSelection_ = saved; }

    // The help file name of ShowHelp: "mdl_" + the type's display name
    // with every " " and ">" turned into "_" + ".htm".
    CString GetHelpFileName() const;
    // The text of ShowDescription.
    CString GetDescriptionText();

    // The container currently being copied to the clipboard (set by the
    // container's copy; null otherwise).
    static CContainer* GetCopySourceContainer();
    static void SetCopySourceContainer(CContainer* container);

protected:
    // Refuses the document, naming the type, when the module database does
    // not hold it: records the failure text in the load context and throws
    // the archive's badClass error.
    [[noreturn]] static void RefuseUnknownType(CArchive& ar, const CString& what);

private:
    bool savedSelection_ = false;
    bool selected_ = false;
    Module_Info* type_ = nullptr;
    CContainer* parent_ = nullptr;
};
