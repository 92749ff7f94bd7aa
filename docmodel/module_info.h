// Module descriptors: one per module type, process-wide, owned by the module
// database. A descriptor knows the type's id (the name documents store), the
// factories of its document and DSP objects, its flags, its legacy number and
// the descriptions of its plugs.
//
// Descriptors are made while the module database fills (its first use) and
// by the module scan at start-up, both on the user-interface thread; after
// that they are only read.
//
// Hooks. The document and DSP classes live in other libraries that build on
// this one, so the registry reaches them through a few process-wide hooks,
// installed once before the database's first use (InstallModuleHooks in
// module_catalogue.cpp is the place):
//  - the DSP plug describer: given an object made by a DSP factory, it asks
//    the object for its plug description (ug_base::DescribePlugs) and deletes
//    it. Without a describer the registration constructor does not build a
//    DSP object at all, so its plug list stays empty;
//  - the default document factories: CUG::Create for descriptors made by the
//    registration constructor with no factory of their own, CUG2::Create for
//    Module_Info2. Null until installed;
//  - the hooks of module libraries (Module_Info_Plugin): their document and
//    DSP factories and the reader of a library's module properties and pins.
#pragma once

#include "docmodel/interface_object.h"
#include "platform/cstring.h"

#include <cstdint>

// Module flags (bits of Module_Info's flags word). 0x0001 (on "Container"),
// 0x0002 (on "Container" and "IO Mod") and 0x0008 (on the automatic adders,
// "VST Input", "VST Output" and others) are set but never tested.
enum : int32_t {
    MF_IO_MODULE = 0x0004,          // plugs linked across the container boundary
    MF_NOTE_SOURCE = 0x0020,        // a note source may not be nested below another
    MF_OWN_VOICE_LIST = 0x0040,     // its container gets a voice list of its own
    MF_PANEL_VIEW = 0x0080,         // shown in the panel view (view kind 128)
    MF_STRUCTURE_VIEW = 0x0100,     // shown in the structure view (view kind 256)
    MF_DESCRIBED_BY_DSP = 0x1000,   // made by the registration constructor
    MF_OWN_VISUAL = 0x2000,         // the panel view uses CreateVisual
};

// Describes a fresh DSP object's plugs into the list, then deletes the object.
using DspPlugDescriber = void (*)(ug_base* object, InterfaceObjectArray& plugs);
void SetDspPlugDescriber(DspPlugDescriber describer);
DspPlugDescriber GetDspPlugDescriber();

// Factories by type id, for the catalogue rows whose classes live in other
// libraries (engine, modules, panel, hosting): the registration of a row
// whose factory is null asks the lookup, which fills in what it knows and
// leaves the rest. Each library that owns module classes adds its own lookup
// once, before the database's first use; lookups are asked in the order they
// were added and each fills only what is still null.
using ModuleFactoryLookup = void (*)(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory);
void AddModuleFactoryLookup(ModuleFactoryLookup lookup);  // adding one twice keeps one
void RemoveModuleFactoryLookup(ModuleFactoryLookup lookup);
// Replaces every lookup by this one (null: none).
void SetModuleFactoryLookup(ModuleFactoryLookup lookup);
// The row's own factories, completed by the lookup where they are null.
void LookUpModuleFactories(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory);

// CUG::Create: the document factory of registrations that give none.
void SetDefaultDocumentFactory(DocumentFactory factory);
DocumentFactory GetDefaultDocumentFactory();
// CUG2::Create: the document factory of Module_Info2.
void SetDefaultGuiDocumentFactory(DocumentFactory factory);
DocumentFactory GetDefaultGuiDocumentFactory();

class Module_Info {
public:
    // The empty descriptor: id only, no factories, name and group ids -1,
    // flags 0, legacy number -1, no plugs.
    explicit Module_Info(const CString& id);
    // The registration constructor. Flags gain 0x1000; a null document
    // factory becomes the default one; when the type has a DSP factory (and a
    // describer is installed) one DSP object is built, describes its plugs
    // into the plug list and is deleted again. unusedText is not stored.
    Module_Info(const CString& id, const CString& groupText, int32_t nameStringId, int32_t groupStringId,
                DocumentFactory documentFactory, DspFactory dspFactory, int32_t flags, const CString& unusedText,
                int32_t legacyNumber);
    // A constant record: factories, string ids and flags as they are, legacy
    // number -1, one plug per pin record, no DSP object built.
    explicit Module_Info(const ModuleRecord& record);
    virtual ~Module_Info();

    Module_Info(const Module_Info&) = delete;
    Module_Info& operator=(const Module_Info&) = delete;

    virtual CString GetId() const;
    // Null when the type has no DSP side.
    virtual ug_base* CreateDspObject();
    // A panel face of the type's own; null here (see Module_Info2).
    virtual CVisualOb* CreateVisual();

    // The string-table text of the name id when it is non-zero, else the id.
    CString GetDisplayName() const;
    // The string-table text of the group id when it is non-zero, else the group text.
    CString GetGroupName() const;

    DocumentFactory GetDocumentFactory() const { return documentFactory_; }
    DspFactory GetDspFactory() const { return dspFactory_; }
    CString GetExtraText() const { return extraText_; }
    CString GetGroupText() const { return groupText_; }
    const InterfaceObjectArray& GetPlugList() const { return plugs_; }
    int32_t GetNameStringId() const { return nameStringId_; }
    int32_t GetGroupStringId() const { return groupStringId_; }
    int32_t GetFlags() const { return flags_; }
    int32_t GetLegacyNumber() const { return legacyNumber_; }

protected:
    DocumentFactory documentFactory_ = nullptr;
    DspFactory dspFactory_ = nullptr;
    CString id_;
    CString extraText_;
    CString groupText_;
    InterfaceObjectArray plugs_;
    int32_t nameStringId_ = -1;
    int32_t groupStringId_ = -1;
    int32_t flags_ = 0;
    int32_t legacyNumber_ = -1;
};

// A module type with a panel side: the plugs of that side and the factory of
// its own panel face.
class Module_Info2 : public Module_Info {
public:
    // The empty descriptor with the default GUI document factory.
    explicit Module_Info2(const CString& id);

    // Calls the visual factory (null when there is none) and sets visual
    // flag 256 on the new visual.
    CVisualOb* CreateVisual() override;

    // Takes the record's name and group ids (when its name id is >= 0), ORs
    // in its flags, takes its visual factory and appends its pins to the
    // panel-side plug list.
    void MergeGuiRecord(const GuiModuleRecord& record);

    const InterfaceObjectArray& GetGuiPlugList() const { return guiPlugs_; }
    VisualFactory GetVisualFactory() const { return visualFactory_; }

private:
    InterfaceObjectArray guiPlugs_;
    VisualFactory visualFactory_ = nullptr;
};

// A module type found in a module library ("wqp", "wqm"). It is made with
// the registration constructor's values (id, group text, string ids 0,
// flags | 0x1000, legacy number) and remembers the library's path and the
// module's index in it.
//
// Reading the module's own properties and pins from the library belongs to
// the hosting of module libraries: the properties reader installed with
// SetPluginModuleHooks runs at the end of construction and may replace the
// id, the flags (0x1000 stays set) and the plug list. Without a reader the
// descriptor keeps the values it was made with.
class Module_Info_Plugin : public Module_Info {
public:
    Module_Info_Plugin(const CString& dllPath, const CString& id, const CString& groupText, int32_t flags,
                       const CString& unusedText, int32_t legacyNumber, int32_t moduleIndex);

    CString GetDllPath() const { return dllPath_; }
    int32_t GetModuleIndex() const { return moduleIndex_; }

    // For the properties reader.
    void ReplaceId(const CString& id) { id_ = id; }
    void ReplaceFlags(int32_t flags) { flags_ = flags | MF_DESCRIBED_BY_DSP; }
    InterfaceObjectArray& MutablePlugList() { return plugs_; }

private:
    CString dllPath_;
    int32_t moduleIndex_;
};

struct PluginModuleHooks {
    DocumentFactory documentFactory = nullptr;  // the document factory of library modules
    DspFactory dspFactory = nullptr;            // ug_plugin's factory
    // Loads the library, reads the module's properties and pins into the
    // descriptor, unloads it.
    void (*readProperties)(Module_Info_Plugin& descriptor) = nullptr;
};
void SetPluginModuleHooks(const PluginModuleHooks& hooks);
PluginModuleHooks GetPluginModuleHooks();
