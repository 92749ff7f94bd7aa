/*
 * Fills and searches a map of module descriptors keyed by id. Construction adds the built-in rows,
 * the process-wide wrapper then adds the catalogue, and a folder scan can later add modules found
 * in plug-in libraries. These routes share the map, and when two claim one id the descriptor
 * already there stays. Lookups return raw pointers into the map, whose entries own the
 * descriptors. A separate file-type table is filled once on demand, and the scan also gathers a
 * list of document and DLL paths.
 */
#include "docmodel/module_database.h"

#include "docmodel/module_catalogue.h"
#include "docmodel/utilities.h"
#include "platform/c_locale.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

#include <climits>
#include <cstring>

namespace {

struct FileTypeText {
    const char* extension;
    const char* description;
};

// The position is the index that GetFileType takes, and row 0 is the fallback of FindFileType, so
// rows must not be reordered lightly. "*" stands at 0 and again at 10; a search by extension stops
// at 0, so row 10 is reached by index.
constexpr FileTypeText kFileTypes[ModuleDatabase::kFileTypeCount] = {
    {"*", "default"},          {"wav", "Wave Files"},   {"wq1", "Wavequill Files"},
    {"mid", "MIDI Files"},     {"sf2", "SoundFont Files"}, {"dll", "Plugin"},
    {"fxb", "VST Bank"},       {"fxp", "VST Inst"},     {"bmp", "Image Files"},
    {"png", "Image Files"},    {"*", "Embeddable Files"}, {"", ""},
};

// "getModuleProperties" of a module library: non-zero while the library has
// a module of that index. The record is cleared before each call.
using GetModulePropertiesFunction = int32_t (*)(int32_t index, void* properties);

// The properties record is 24 bytes in the library interface; the buffer
// leaves room for a library built with wider (pointer-sized) fields.
constexpr size_t kPropertiesBufferSize = 64;

// A library that never answers 0 does not keep the scan going for ever.
constexpr int32_t kMaxModulesPerLibrary = 1000;

// Folder trees deeper than this (link loops) are not followed further.
constexpr int kMaxFolderDepth = 64;

}  // namespace

ModuleDatabase::ModuleDatabase() {
    const BuiltInModuleEntry* table = GetBuiltInModuleTable();
    const int count = GetBuiltInModuleCount();
    // Starts at 1 because row 0 has an empty id. Row 10 is passed on as well, and RegisterModule
    // refuses it silently for the same reason. The loop index becomes the legacy number, so moving
    // a row changes what "BI" ids resolve to.
    for (int index = 1; index < count; ++index) {
        const BuiltInModuleEntry& e = table[index];
        if (e.id && std::strcmp(e.id, kBuiltInTableEnd) == 0) break;
        // The table is const, so the lookup gets local copies whose values it can replace before
        // the descriptor is built.
        DocumentFactory documentFactory = e.documentFactory;
        DspFactory dspFactory = e.dspFactory;
        LookUpModuleFactories(e.id, &documentFactory, &dspFactory);
        RegisterModule(std::make_unique<Module_Info>(e.id, e.groupText, e.nameStringId, e.groupStringId,
                                                     documentFactory, dspFactory, e.flags, e.unusedText, index));
    }
}

ModuleDatabase::~ModuleDatabase() {
    // Resetting the pointers one by one fixes the deletion order as ascending key order; the map's
    // own destructor then finds null pointers.
    for (auto& entry : modules_) entry.second.reset();
}

// Two ids that agree in their first 499 characters share a key and count as duplicates. Insertions
// and searches must both go through here, or long ids would not be found again.
std::string ModuleDatabase::KeyOf(const CString& id) {
    const std::string& s = id.str();
    return s.size() > size_t(kMaxIdLength) ? s.substr(0, size_t(kMaxIdLength)) : s;
}

bool ModuleDatabase::RegisterModule(std::unique_ptr<Module_Info> descriptor) {
    if (!descriptor) return false;
    const CString id = descriptor->GetId();
    if (id.IsEmpty()) return false;
    std::string key = KeyOf(id);
    // Checked before the insertion so that the message can be shown; the rejected descriptor is
    // deleted when the parameter goes out of scope.
    if (modules_.find(key) != modules_.end()) {
        CString text;
        text.Format("RegisterModule Error. Module found twice. %s", id.GetString());
        AfxMessageBox(text, MB_OK);
        return false;
    }
    modules_.emplace(std::move(key), std::move(descriptor));
    return true;
}

bool ModuleDatabase::RegisterModuleRecord(const ModuleRecord& record) {
    return RegisterModule(std::make_unique<Module_Info>(record));
}

bool ModuleDatabase::RegisterGuiModuleRecord(const GuiModuleRecord& record) {
    const CString id(record.id);
    Module_Info* descriptor = FindExact(id);
    if (!descriptor) {
        if (id.IsEmpty()) return true;
        auto fresh = std::make_unique<Module_Info2>(id);
        // The raw pointer is taken before ownership moves into the map. It stays good because
        // moving a unique_ptr does not move the object.
        descriptor = fresh.get();
        modules_.emplace(KeyOf(id), std::move(fresh));
    }
    // Runs for new and existing descriptors alike, so a type registered earlier gains its panel
    // side here. The cast gives null for other descriptor classes, which skips the merge.
    if (auto* gui = dynamic_cast<Module_Info2*>(descriptor)) gui->MergeGuiRecord(record);
    return true;
}

Module_Info* ModuleDatabase::FindExact(const CString& id) const {
    auto it = modules_.find(KeyOf(id));
    return it == modules_.end() ? nullptr : it->second.get();
}

Module_Info* ModuleDatabase::FindModule(const CString& id) const {
    // The exact match comes first, so a registered id that itself begins with "BI" is never read
    // as a number.
    if (Module_Info* found = FindExact(id)) return found;
    if (id.GetLength() < 2 || id[0] != 'B' || id[1] != 'I') return nullptr;
    // strtol semantics, saturating at the 32-bit range as a 32-bit long does.
    long long number = CStrToLong(id.GetString() + 2, nullptr, 10);
    if (number < 0) return nullptr;  // "-1" is no type, not the first type without a legacy number
    // Without the clamp the narrowing cast could wrap: 4294967297 would become 1 and find an
    // unrelated type. "BI12" gives 12, whose id is then looked up exactly.
    if (number > INT32_MAX) number = INT32_MAX;
    const CString legacyId = GetIdByLegacyNumber(int32_t(number));
    return legacyId.IsEmpty() ? nullptr : FindExact(legacyId);
}

CString ModuleDatabase::GetIdByLegacyNumber(int32_t legacyNumber) const {
    if (legacyNumber < 0) return CString();
    // A linear walk, as the map is keyed by id and has no index by number.
    for (const auto& [key, descriptor] : modules_) {
        if (descriptor->GetLegacyNumber() == legacyNumber) return descriptor->GetId();
    }
    return CString();
}

CDocOb* ModuleDatabase::CreateDocumentObject(const CString& id) const {
    // Goes through FindModule, so "BI" ids work here too. The factory receives the descriptor
    // found, not the id text asked for.
    Module_Info* descriptor = FindModule(id);
    if (!descriptor || !descriptor->GetDocumentFactory()) return nullptr;
    return descriptor->GetDocumentFactory()(descriptor);
}

// ---------------------------------------------------------------------------

void ModuleDatabase::InitFileTypes() {
    // If the filling throws, call_once leaves the flag unset and a later call tries again.
    std::call_once(fileTypesFilled_, [this] {
        for (int i = 0; i < kFileTypeCount; ++i) {
            fileTypes_[size_t(i)].extension = kFileTypes[i].extension;
            fileTypes_[size_t(i)].description = kFileTypes[i].description;
        }
        for (FileTypeEntry& entry : fileTypes_) entry.folder = GetDefaultFolder(entry.extension);
    });
}

const FileTypeEntry* ModuleDatabase::FindFileType(const CString& extension) const {
    for (const FileTypeEntry& entry : fileTypes_) {
        if (entry.extension.CompareNoCase(extension) == 0) return &entry;
    }
    return &fileTypes_[0];
}

CString ModuleDatabase::GetDefaultFolder(const CString& /*extension*/) const {
    CString path(GetOwnModulePath());
    path.Replace('/', '\\');
    // For "C:/app/wave.dll" this gives "C:\app\", and the return adds "wave\". With no backslash
    // ReverseFind gives -1, so the folder part is empty.
    const CString folder = path.Left(path.ReverseFind('\\') + 1);
    return folder + StripExtension(FileNameFromPath(path)) + "\\";
}

// ---------------------------------------------------------------------------

void ModuleDatabase::ScanModuleFile(const CString& folder, const CString& fileName, const CString& fullPath) {
    const CString extension = GetFileExtension(fileName);
    CString entry;
    entry.Format("%s\\%s", folder.GetString(), fileName.GetString());

    if (extension == "wq1" || extension == "dll") fileList_.Add(entry);
    if (extension != "wqp" && extension != "wqm") return;

    std::unique_ptr<DynamicLibrary> library = CurrentLibraryLoader().Load(fullPath.str());
    if (!library) return;

    // Inserts directly instead of calling RegisterModule, because duplicates are judged by library
    // path here.
    auto addModule = [&](int32_t moduleIndex) {
        auto descriptor = std::make_unique<Module_Info_Plugin>(fullPath, StripExtension(fileName), folder, 0x100,
                                                               "", int32_t(modules_.size()), moduleIndex);
        const CString id = descriptor->GetId();
        if (id.IsEmpty()) return;
        std::string key = KeyOf(id);
        auto existing = modules_.find(key);
        if (existing == modules_.end()) {
            modules_.emplace(std::move(key), std::move(descriptor));
            return;
        }
        // The same library met twice is no news; a type of the program of
        // the same id stays without a word.
        auto* other = dynamic_cast<Module_Info_Plugin*>(existing->second.get());
        if (other && other->GetDllPath() != fullPath) {
            CString text;
            text.Format("Module FOUND TWICE!, only one loaded\n%s\n%s", fullPath.GetString(),
                        other->GetDllPath().GetString());
            AfxMessageBox(text, MB_OK);
        }
    };

    if (void* symbol = library->Symbol("getModuleProperties")) {
        auto getModuleProperties = reinterpret_cast<GetModulePropertiesFunction>(symbol);
        // Aligned to 8 so that a library can store pointer-sized fields in it. The contents are
        // not read back; the return value alone decides.
        alignas(8) unsigned char properties[kPropertiesBufferSize];
        for (int32_t index = 0; index < kMaxModulesPerLibrary; ++index) {
            std::memset(properties, 0, sizeof properties);
            // A library answering non-zero for 0, 1 and 2 and zero for 3 offers three modules. The
            // first zero ends the scan, so indices must have no gaps.
            if (getModuleProperties(index, properties) == 0) break;
            addModule(index);
        }
    } else {
        // A library without the export is taken to hold a single module, index 0.
        addModule(0);
    }
    // The library is unloaded here; descriptors load it again when they need it.
}

void ModuleDatabase::ScanModuleFolder(const CString& folder, const CString& extensionFilter,
                                      const CString& subPath) {
    CString start = folder;
    // ScanFolderLevel joins folder and file name without a separator, so the backslash must be
    // there.
    if (!start.IsEmpty() && start[start.GetLength() - 1] != '\\') start += '\\';
    ScanFolderLevel(start, extensionFilter, subPath, 0);
}

void ModuleDatabase::ScanFolderLevel(const CString& folder, const CString& extensionFilter, const CString& subPath,
                                     int depth) {
    for (const std::string& name : NativeListDirectory(ResolveDocumentPath(folder.str()))) {
        if (name == "." || name == "..") continue;
        const CString fileName(name);
        const CString fullPath = folder + fileName;
        if (NativeIsDirectory(ResolveDocumentPath(fullPath.str()))) {
            // The starting folder is depth 0, so levels 0 to 63 are read and anything below is
            // skipped.
            if (depth + 1 >= kMaxFolderDepth) continue;
            CString subFolder;
            subFolder.Format("%s%s\\", folder.GetString(), fileName.GetString());
            // subPath grows relative to the start: from an empty one, folder "a" gives "a" and "b"
            // inside it gives "a\b".
            const CString deeper = subPath.IsEmpty() ? fileName : subPath + "\\" + fileName;
            ScanFolderLevel(subFolder, extensionFilter, deeper, depth + 1);
            continue;
        }
        const CString extension = GetFileExtension(fileName);
        // A substring test: the filter "dll;wqp" accepts both extensions, in any order and with
        // any separator.
        if (!extension.IsEmpty() && extensionFilter.Find(extension.GetString()) >= 0)
            ScanModuleFile(subPath, fileName, fullPath);
    }
}

void ModuleDatabase::RemoveDllPathsEndingWith(const CString& text) {
    // Runs backwards because RemoveAt shifts the later entries down, which would make a forward
    // loop skip one.
    for (int i = fileList_.GetSize() - 1; i >= 0; --i) {
        if (fileList_[i].Right(3) == text) fileList_.RemoveAt(i);
    }
}

// ---------------------------------------------------------------------------

namespace {

// The process's database: hooks first, then the built-in table (in the
// database's constructor), then the catalogue. An exception anywhere leaves
// the static unmade, so the next call starts again.
struct ProcessModuleDatabase {
    // Members are initialised in declaration order, so this must stay above the database, whose
    // constructor builds descriptors. The comma expression turns the call into an initialiser.
    bool hooksInstalled = (InstallModuleHooks(), true);
    ModuleDatabase database;
    ProcessModuleDatabase() { RegisterCatalogue(database); }
};

}  // namespace

ModuleDatabase& GetModuleDatabase() {
    // Initialisation of a local static is guarded by the language against concurrent first calls,
    // but re-entering it from the same thread is undefined, which is why registrations must not
    // come back here.
    static ProcessModuleDatabase instance;
    return instance.database;
}
