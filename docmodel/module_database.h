// The module database: every module type of the process, keyed by id, plus
// the table of file types and the list of DLL and document files that the
// module scan has met.
//
// One instance serves the process (GetModuleDatabase). It fills on its first
// use: the built-in table of old types first, then the catalogue's
// registrations in catalogue order; module libraries found among a
// document's embedded files add types at start-up. Filling and scanning
// happen on the user-interface thread; afterwards the database is only read
// and needs no lock. Descriptors are never removed while the process runs,
// so pointers to them and to their plug descriptors stay valid.
//
// Further instances can be made (tests): the constructor registers the
// built-in table only.
#pragma once

#include "docmodel/module_info.h"
#include "platform/collections.h"
#include "platform/cstring.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct FileTypeEntry {
    CString extension;
    CString description;
    CString folder;
};

class ModuleDatabase {
public:
    using ModuleMap = std::map<std::string, std::unique_ptr<Module_Info>>;

    static constexpr int kFileTypeCount = 12;
    // Ids are keys of at most this many characters; longer ones are cut.
    static constexpr int kMaxIdLength = 499;

    // Registers the types of the built-in table (legacy number = index).
    ModuleDatabase();
    // Deletes the descriptors in map order.
    ~ModuleDatabase();
    ModuleDatabase(const ModuleDatabase&) = delete;
    ModuleDatabase& operator=(const ModuleDatabase&) = delete;

    // Adds a descriptor. An empty id is refused silently (false). For an id
    // registered already the first descriptor stays, a message box says so
    // and the result is false. The descriptor is deleted unless it is kept.
    bool RegisterModule(std::unique_ptr<Module_Info> descriptor);
    bool RegisterModuleRecord(const ModuleRecord& record);
    // Adds the panel side of a type to its descriptor, making an empty
    // Module_Info2 when the id is new. A descriptor that is not a
    // Module_Info2 is left unchanged. Always true.
    bool RegisterGuiModuleRecord(const GuiModuleRecord& record);

    // The exact id (first 499 characters, case-sensitive); else, for "BI"
    // followed by a number, the type of that legacy number; else null.
    Module_Info* FindModule(const CString& id) const;
    // The id of the first type in key order with that legacy number; empty
    // when none has it or the number is negative (-1 means "none").
    CString GetIdByLegacyNumber(int32_t legacyNumber) const;
    // The type's document factory applied to its descriptor; null for an id
    // that is not registered or a type without document factory.
    CDocOb* CreateDocumentObject(const CString& id) const;

    // Fills the file-type table, each entry's folder being GetDefaultFolder.
    // Any thread: the first call fills it, every other call (on any
    // thread) returns once it is filled; afterwards the table is only read.
    void InitFileTypes();
    // The entry of that extension (ignoring case), else entry 0.
    const FileTypeEntry* FindFileType(const CString& extension) const;
    const FileTypeEntry& GetFileType(int index) const { return fileTypes_.at(size_t(index)); }
    // The folder of this shared object, then its file name without
    // extension, then a backslash (document form). The extension is not used.
    CString GetDefaultFolder(const CString& extension) const;

    // Lists "dll" and "wq1" files as folder\name, and registers the modules
    // of a module library ("wqp", "wqm") loaded from fullPath.
    void ScanModuleFile(const CString& folder, const CString& fileName, const CString& fullPath);
    // Walks a folder tree (folder ending in a backslash) and scans every file
    // whose extension occurs in the filter text; subPath is the folder
    // passed on to ScanModuleFile.
    void ScanModuleFolder(const CString& folder, const CString& extensionFilter, const CString& subPath);
    // Removes every file-list entry whose last three characters equal the text.
    void RemoveDllPathsEndingWith(const CString& text);

    const CStringArray& GetFileList() const { return fileList_; }
    const ModuleMap& GetModules() const { return modules_; }
    int GetModuleCount() const { return int(modules_.size()); }

private:
    static std::string KeyOf(const CString& id);
    Module_Info* FindExact(const CString& id) const;
    void ScanFolderLevel(const CString& folder, const CString& extensionFilter, const CString& subPath, int depth);

    CStringArray fileList_;
    std::array<FileTypeEntry, kFileTypeCount> fileTypes_;
    std::once_flag fileTypesFilled_;
    ModuleMap modules_;
};

// The process's database, filled on the first call. A construction that
// fails by an exception is retried on the next call. Nothing reached from
// the registrations may call it.
ModuleDatabase& GetModuleDatabase();
