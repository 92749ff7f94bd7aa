// Loading shared libraries and finding their exports (module libraries and
// hosted plug-ins). A loader interface lets tests put in-process fakes in
// place of real files. User-interface thread only.
#pragma once

#include <memory>
#include <string>

class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;  // unloads
    // The address of an export, or null.
    virtual void* Symbol(const char* name) = 0;
};

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // Null when the library cannot be loaded.
    virtual std::unique_ptr<DynamicLibrary> Load(const std::string& path) = 0;
};

// dlopen/dlsym/dlclose; the path is a document path (see file_system.h).
LibraryLoader& SystemLibraryLoader();
// The loader in use: the system's unless a test installed another (not owned).
LibraryLoader& CurrentLibraryLoader();
void SetLibraryLoader(LibraryLoader* loader);
