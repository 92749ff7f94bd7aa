// CUG: the document-side object of one module of the patch. It owns the
// module's plugs and parameters, its title and its structure-view
// rectangle, and keeps a non-owning link to its DSP twin (a ug_base), which
// the graph build creates and the engine owns.
//
// User-interface thread only.
#pragma once

#include "docmodel/doc_ob.h"
#include "params/bindings.h"
#include "platform/collections.h"

#include <cstdint>

class CLine2;
class CPanelBox2;
class CPortal;
class CPlug2;
class CUG;
class InterfaceObject;
class UPlug;
class VoiceList;
class ug_base;

// A mix-in of objects that the engine side asks for a redraw ("refr").
class Refreshable {
public:
    virtual ~Refreshable() = default;
    virtual void Refresh() {}
};

// What a module object needs of its DSP twin. The engine library, which
// builds on this one, installs the operations (SetUgTwinServices); until
// then a module with a twin does nothing with it.
struct UgTwinServices {
    // The twin's plug at that DSP plug index (ug_base::GetPlug), or null.
    UPlug* (*getPlug)(ug_base* twin, int32_t index) = nullptr;
    // UPlug::SetDefaultFromText.
    void (*setPlugDefaultFromText)(UPlug* plug, const CString& text) = nullptr;
    // ug_base::SendNotify on the twin alone.
    void (*sendNotify)(ug_base* twin, int32_t message, int32_t argument) = nullptr;
    // ug_base::SendNotify on the twin and each of its polyphonic clones, in
    // chain order.
    void (*sendNotifyToClones)(ug_base* twin, int32_t message, int32_t argument) = nullptr;
    // The twin's sort order, voice number and flag word (for the title).
    void (*getTitleInfo)(ug_base* twin, int32_t* sortOrder, int32_t* voice, uint32_t* flags) = nullptr;
    // Clears the twin's back link to its module object.
    void (*clearModuleLink)(ug_base* twin) = nullptr;
    // Queues a message (id, then the payload bytes) for the twin on the
    // user-interface-to-engine queue; false when it was not queued.
    bool (*sendMessage)(ug_base* twin, uint32_t id, const void* payload, int32_t length) = nullptr;
    // Reads a control value reported by a twin ("pval": int32 program, then
    // the value as text); false when the text was damaged.
    bool (*readControlValue)(my_input_stream* stream, int32_t* program, CString* text) = nullptr;
};
// Process-wide: installed once at start-up, before any engine is built
// (the engine's InstallGraphBuildHooks does it once, whoever calls it),
// then only read, from any thread. Installing the same operations again
// writes nothing.
void SetUgTwinServices(const UgTwinServices& services);
const UgTwinServices& GetUgTwinServices();

// The panel faces of modules. The panel user interface installs them
// (SetModuleVisualServices); until then modules make no faces, and types
// with a face of their own (flag 0x2000) still make theirs.
struct ModuleVisualServices {
    // Ctl_Wnd: the box of a module in the structure view, and the panel face
    // of modules without one of their own.
    CVisualOb* (*createModuleBox)(CUG* module) = nullptr;
    // control_frame2: the movable frame that stands for a module on a panel.
    CVisualOb* (*createFrame)(CUG* module) = nullptr;
    // Fills a module's face: on the panel a "Show Title On Panel" text of
    // "0" gives a transparent, centred label of three spaces and nothing
    // else; otherwise the title label (CUGWndTitle: disabled mark, title,
    // selection, font class "control_label", style 0x85 when bit 1 of the
    // type's flags is set, "module_title" in the structure view; transparent
    // and centred on the panel), and in the structure view a plug window for
    // every plug that is shown there (CPlug2::IsShownOnModule).
    void (*populateModuleFace)(CUG* module, CVisualOb* visual) = nullptr;
    // CPatchSelDecorator around a panel visual; returns the decorator.
    CVisualOb* (*createPatchSelDecorator)(CUG* module, CVisualOb* visual) = nullptr;
    // CPlugWnd: the label of one plug in the structure view.
    CVisualOb* (*createPlugWindow)(CPlug2* plug) = nullptr;
    // CPanelBoxWnd and CPortalWnd: a panel group's frame and a portal's
    // window on the panel.
    CVisualOb* (*createPanelGroup)(CPanelBox2* box) = nullptr;
    CVisualOb* (*createPortal)(CPortal* portal) = nullptr;
    // CLineWnd: a wire in the structure view.
    CVisualOb* (*createWire)(CLine2* wire) = nullptr;
};
void SetModuleVisualServices(const ModuleVisualServices& services);
const ModuleVisualServices& GetModuleVisualServices();

class CUG : public CDocOb, public Refreshable {
    DECLARE_SERIAL(CUG)

public:
    // The document factory of module types that have no class of their own.
    static CDocOb* Create(Module_Info* type);

    // With a type: title, plugs from the type's descriptions, "Title"
    // parameter. Without one (dynamic creation): only the "Title" parameter;
    // the plugs come from the archive.
    explicit CUG(Module_Info* type = nullptr);
    ~CUG() override;

    // Overrides of CDocOb.
    void Serialize(CArchive& ar) override;
    void Init(bool fromArchive) override;
    void OnCommand(int viewKind, int commandId) override;
    CVisualOb* CreateVisual(int viewKind) override;
    void PopulateVisual(CVisualOb* visual) override;
    void BuildContextMenu(CMenu* menu, int x, int y, int viewKind) override;
    void Delete() override;
    RECT GetRect(int viewKind) override;
    void SetRect(int viewKind, const RECT& rect) override;
    CString GetTitle() override;
    void SetTitle(const CString& title) override;
    void OnFeaturesChanged(int argument) override;
    // Plugs (each a parameter, see it_parameter_cug_plugs), then the
    // parameter list.
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override;

    // has_features: index 0 is "Short Name", the title (text, flags 256).
    bool GetFeatureInfo(int index, feature_info& info) override;
    // The title variable changed: document modified, notification 10 with
    // the new title, notification 7 with this module to the parent.
    void OnFeatureChanged(generic_feature* feature) override;
    // "refr": clears the refresh-pending flag and calls Refresh.
    void OnUiMessage(uint32_t id, my_input_stream* stream) override;

    // New virtual operations.
    // "{AUTO}" becomes the names of the wired spare plugs joined by ",", or
    // "<none>"; any other text is returned unchanged.
    virtual CString ExpandAutoText(const CString& text);
    // Graph build: the container's build creates the twins and wires them
    // (a later stage of the engine). The bases do nothing and create none.
    virtual void BuildDsp(VoiceList* voices, CContainer* patchContainer);
    virtual ug_base* CreateUg();
    virtual void DeletePlug(CPlug2* plug);
    virtual void OnPlugFeatureChanged(CPlug2* plug);
    // Forwards the plug's value text to the matching DSP plug when the value
    // comes from the document.
    virtual void OnPlugChanged(CPlug2* plug);
    // Codes 53 (bind a GUI output's control) and 54 (release it).
    virtual int QueryPlugProperty(CPlug2* plug, CPlug2* other, int code);
    virtual void OnLineConnected(CLine2* wire);
    // A spare plug without wires (on either side of a boundary) is deleted.
    virtual void OnPlugDisconnected(CPlug2* plug);
    virtual void BindFeaturePlug(CPlug2* plug, generic_feature* feature);
    virtual void OnProgramChange(int program);
    virtual void ClearUg();
    // The disabled flag, or the parent container is disabled.
    virtual bool IsDisabled();
    virtual void UpdateTitle();
    virtual bool WantsMidiAutomation();

    // Plugs.
    // Inserts before the first plug with a greater plug index, else at the
    // tail; sets the plug's owner.
    void InsertPlugSorted(CPlug2* plug);
    // InsertPlugSorted, then notification 14 to the parent.
    void AddPlug(CPlug2* plug);
    CPlug2* CreatePlugFromDescriptor(int32_t index, const InterfaceObject& descriptor);
    CPlug2* GetPlug(int n);
    int GetPlugCount() const { return plugs_.GetCount(); }
    const CList<CPlug2*>& GetPlugList() const { return plugs_; }
    CPlug2* FindPlug(int32_t direction, int32_t datatype, int n);
    CPlug2* FindPlugByName(const CString& name);
    CPlug2* FindContainerIoPlug();
    void DisconnectAllPlugs();
    void ResortPlugs();
    // Position among the plugs with a counterpart on the twin; -1 otherwise.
    int32_t GetDspPlugIndex(CPlug2* plug);
    UPlug* GetUPlugOf(CPlug2* plug);
    int32_t GetParameterPlugIndex(CPlug2* plug);
    bool MarkFeedbackLinesTo(CUG* module);
    void CreateFeaturePlugs();
    void UpdateFeaturePlugs();
    void UpdateAutoPlugs();
    void CopySettingsFrom(CUG* other);
    void ToggleDisabled();
    CVisualOb* CreatePatchSelDecorator(CVisualOb* visual);

    // The twin.
    ug_base* GetUg() const { return twin_; }
    void SetUg(ug_base* twin);
    void SendToUgClones(int32_t message, int32_t argument);
    void NotifyUgZero();
    void NotifyUgSix();
    ug_base* CreateUgNonVirtual();
    bool IsRefreshPending() const { return refreshPending_; }
    void SetRefreshPending(bool pending) { refreshPending_ = pending; }

    // Parameters (owned).
    void AddParameter(generic_parameter* parameter);
    // Ahead of every other parameter (a control's "Hint" before "Title").
    void AddParameterAtHead(generic_parameter* parameter);
    const CList<generic_parameter*>& GetParameterList() const { return parameters_; }

    // The title's operations of the "Title" parameter.
    CString CallGetTitle() { return GetTitle(); }
    void CallSetTitle(const CString& title) { SetTitle(title); }
    // Sets the title without any notification.
    void SetTitleQuiet(const CString& title) { title_.SetValueQuiet(title); }
    variable_addin<CString, MetaData_filename>& GetTitleVariable() { return title_; }

    bool GetDisabledFlag() const { return disabled_; }
    void SetDisabledFlag(bool disabled) { disabled_ = disabled; }
    const RECT& GetStructureRect() const { return structureRect_; }

protected:
    // Reads the plug list (the archive's object-list form) into the plug
    // list: each plug is adopted, its owner set. A plug that already has an
    // owner refuses the document.
    void ReadPlugList(CArchive& ar);
    // Notification to the parent container's listeners (nothing without one).
    void NotifyParent(int id, void* argument);
    void NotifyParentSafely(int id, void* argument);

private:
    bool refreshPending_ = false;
    CList<generic_parameter*> parameters_;
    ug_base* twin_ = nullptr;
    CList<CPlug2*> plugs_;
    variable_addin<CString, MetaData_filename> title_;
    bool disabled_ = false;
    RECT structureRect_{0, 0, 20, 20};
};
