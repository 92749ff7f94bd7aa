/*
 * Loads shared libraries through dlopen behind a replaceable loader, held in a global pointer
 * where null selects the system one.
 */
#include "platform/dynamic_library.h"

#include "platform/file_system.h"

#include <atomic>
#include <dlfcn.h>

namespace {

class PosixLibrary : public DynamicLibrary {
public:
    explicit PosixLibrary(void* handle) : handle_(handle) {}
    // Symbol addresses taken from this library must not be used after this point.
    ~PosixLibrary() override { ::dlclose(handle_); }
    void* Symbol(const char* name) override { return ::dlsym(handle_, name); }

private:
    void* handle_;
};

class PosixLoader : public LibraryLoader {
public:
    std::unique_ptr<DynamicLibrary> Load(const std::string& path) override {
        // RTLD_NOW makes unresolved functions fail the load rather than a later call; RTLD_LOCAL
        // keeps the exports from resolving references in libraries loaded later.
        void* h = ::dlopen(ResolveDocumentPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) return nullptr;
        return std::make_unique<PosixLibrary>(h);
    }
};

std::atomic<LibraryLoader*> g_loader{nullptr};

}  // namespace

LibraryLoader& SystemLibraryLoader() {
    static PosixLoader loader;
    return loader;
}

LibraryLoader& CurrentLibraryLoader() {
    LibraryLoader* l = g_loader.load();
    return l ? *l : SystemLibraryLoader();
}

void SetLibraryLoader(LibraryLoader* loader) { g_loader.store(loader); }
