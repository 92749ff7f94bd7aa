/*
 * Keeps the process-wide hooks through which other libraries supply factories and plug
 * descriptions, and builds the module descriptors from them. Constructors read the hooks at the
 * moment they run and store the resulting factory pointers, so hooks have to be installed before
 * the first descriptor is made; a later change does not reach existing descriptors. Single
 * function pointers are atomics, while the lookup list and the three-pointer hook struct each have
 * a mutex. The name getters and create methods work from what a descriptor stored.
 */
#include "docmodel/module_info.h"

#include "docmodel/panel_services.h"
#include "docmodel/string_table.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<DspPlugDescriber> g_dspPlugDescriber{nullptr};
std::atomic<DocumentFactory> g_defaultDocumentFactory{nullptr};
std::atomic<DocumentFactory> g_defaultGuiDocumentFactory{nullptr};

std::mutex g_pluginHooksMutex;
PluginModuleHooks g_pluginHooks;

// Visual flag of a module type's own panel face.
constexpr uint32_t kOwnVisualFlag = 256;

}  // namespace

void SetDspPlugDescriber(DspPlugDescriber describer) { g_dspPlugDescriber.store(describer); }
DspPlugDescriber GetDspPlugDescriber() { return g_dspPlugDescriber.load(); }

namespace {
std::mutex g_lookupMutex;
std::vector<ModuleFactoryLookup> g_factoryLookups;
}

void AddModuleFactoryLookup(ModuleFactoryLookup lookup) {
    // A null entry would later be called by LookUpModuleFactories, so it is refused here.
    if (!lookup) return;
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    if (std::find(g_factoryLookups.begin(), g_factoryLookups.end(), lookup) == g_factoryLookups.end())
        g_factoryLookups.push_back(lookup);
}

void RemoveModuleFactoryLookup(ModuleFactoryLookup lookup) {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_factoryLookups.erase(std::remove(g_factoryLookups.begin(), g_factoryLookups.end(), lookup),
                           g_factoryLookups.end());
}

void SetModuleFactoryLookup(ModuleFactoryLookup lookup) {
    // Clearing and adding happen under one lock, so another thread sees the old list or the new
    // one, but not the gap between.
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_factoryLookups.clear();
    if (lookup) g_factoryLookups.push_back(lookup);
}

void LookUpModuleFactories(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory) {
    if (!id) return;
    std::vector<ModuleFactoryLookup> lookups;
    {
        // The list is copied and the lock released before the calls, because std::mutex is not
        // recursive: a lookup that adds or removes lookups would otherwise lock it twice.
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        lookups = g_factoryLookups;
    }
    for (ModuleFactoryLookup lookup : lookups) {
        // Each lookup writes into fresh nulls, so it cannot overwrite an earlier answer. With a
        // row that brings document factory D, a first lookup giving (X, null) and a second giving
        // (Y, P), the result is D and P.
        DocumentFactory doc = nullptr;
        DspFactory dsp = nullptr;
        lookup(id, &doc, &dsp);
        if (!*documentFactory) *documentFactory = doc;
        if (!*dspFactory) *dspFactory = dsp;
    }
}

void SetDefaultDocumentFactory(DocumentFactory factory) { g_defaultDocumentFactory.store(factory); }
DocumentFactory GetDefaultDocumentFactory() { return g_defaultDocumentFactory.load(); }

void SetDefaultGuiDocumentFactory(DocumentFactory factory) { g_defaultGuiDocumentFactory.store(factory); }
DocumentFactory GetDefaultGuiDocumentFactory() { return g_defaultGuiDocumentFactory.load(); }

void SetPluginModuleHooks(const PluginModuleHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_pluginHooksMutex);
    g_pluginHooks = hooks;
}

PluginModuleHooks GetPluginModuleHooks() {
    std::lock_guard<std::mutex> lock(g_pluginHooksMutex);
    return g_pluginHooks;
}

// ---------------------------------------------------------------------------

Module_Info::Module_Info(const CString& id) : id_(id) {}

Module_Info::Module_Info(const CString& id, const CString& groupText, int32_t nameStringId, int32_t groupStringId,
                         DocumentFactory documentFactory, DspFactory dspFactory, int32_t flags,
                         const CString& /*unusedText*/, int32_t legacyNumber)
    : documentFactory_(documentFactory ? documentFactory : GetDefaultDocumentFactory()),
      dspFactory_(dspFactory),
      id_(id),
      groupText_(groupText),
      nameStringId_(nameStringId),
      groupStringId_(groupStringId),
      flags_(flags | MF_DESCRIBED_BY_DSP),
      legacyNumber_(legacyNumber) {
    // The object cannot be deleted here without the describer, so without
    // one it is not built at all.
    if (DspPlugDescriber describe = GetDspPlugDescriber()) {
        // The qualified call runs the base version, which reads dspFactory_, already set in the
        // initialiser list. The describer takes over the object and deletes it, so it is not
        // touched afterwards.
        if (ug_base* object = Module_Info::CreateDspObject()) describe(object, plugs_);
    }
}

Module_Info::Module_Info(const ModuleRecord& record)
    : documentFactory_(record.documentFactory),
      dspFactory_(record.dspFactory),
      id_(record.id),
      nameStringId_(record.nameStringId),
      groupStringId_(record.groupStringId),
      flags_(record.flags) {
    // A null pin array or a count of zero or less leaves the plug list empty.
    for (int32_t i = 0; record.pins && i < record.pinCount; ++i) plugs_.Add(InterfaceObject(record.pins[i]));
}

Module_Info::~Module_Info() = default;

CString Module_Info::GetId() const { return id_; }

ug_base* Module_Info::CreateDspObject() { return dspFactory_ ? dspFactory_() : nullptr; }

CVisualOb* Module_Info::CreateVisual() { return nullptr; }

CString Module_Info::GetDisplayName() const {
    // Only 0 selects the fallback; any other id, -1 included, goes to the string table.
    return nameStringId_ != 0 ? LoadResourceString(nameStringId_) : id_;
}

CString Module_Info::GetGroupName() const {
    return groupStringId_ != 0 ? LoadResourceString(groupStringId_) : groupText_;
}

// ---------------------------------------------------------------------------

Module_Info2::Module_Info2(const CString& id) : Module_Info(id) {
    documentFactory_ = GetDefaultGuiDocumentFactory();
}

CVisualOb* Module_Info2::CreateVisual() {
    if (!visualFactory_) return nullptr;
    CVisualOb* visual = visualFactory_(this);
    if (visual) visual->SetFlags(kOwnVisualFlag, true);
    return visual;
}

void Module_Info2::MergeGuiRecord(const GuiModuleRecord& record) {
    // This one test governs both ids: a negative name id also keeps the old group id, while 0 is
    // taken and makes the id the display name.
    if (record.nameStringId >= 0) {
        nameStringId_ = record.nameStringId;
        groupStringId_ = record.groupStringId;
    }
    // Flags only accumulate: 0x0080 merged with 0x2000 gives 0x2080. The visual factory is
    // replaced instead, even by null.
    flags_ |= record.flags;
    visualFactory_ = record.visualFactory;
    for (int32_t i = 0; record.pins && i < record.pinCount; ++i) guiPlugs_.Add(InterfaceObject(record.pins[i]));
}

// ---------------------------------------------------------------------------

Module_Info_Plugin::Module_Info_Plugin(const CString& dllPath, const CString& id, const CString& groupText,
                                       int32_t flags, const CString& unusedText, int32_t legacyNumber,
                                       int32_t moduleIndex)
    : Module_Info(id, groupText, 0, 0, GetPluginModuleHooks().documentFactory, GetPluginModuleHooks().dspFactory,
                  flags, unusedText, legacyNumber),
      dllPath_(dllPath),
      moduleIndex_(moduleIndex) {
    // Runs last so that the reader finds the path and index already set. The plug list may already
    // hold what the describer added during base construction, since that step ran with the hooks'
    // DSP factory.
    if (auto read = GetPluginModuleHooks().readProperties) read(*this);
}
