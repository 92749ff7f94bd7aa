// Windows: LoadLibrary, GetProcAddress and FreeLibrary.
#include "platform/dynamic_library.h"

#include "platform/file_system.h"

#include <atomic>
#include <windows.h>

namespace {

// Loads libraries through a replaceable loader, falling back to the system's when none is
// installed. A loaded library owns its module handle and frees it on destruction, so an address
// from Symbol must not be used after that.
class Win32Library : public DynamicLibrary {
public:
    explicit Win32Library(HMODULE handle) : handle_(handle) {}
    ~Win32Library() override { ::FreeLibrary(handle_); }
    void* Symbol(const char* name) override { return reinterpret_cast<void*>(::GetProcAddress(handle_, name)); }

private:
    HMODULE handle_;
};

class Win32Loader : public LibraryLoader {
public:
    std::unique_ptr<DynamicLibrary> Load(const std::string& path) override {
        HMODULE h = ::LoadLibraryA(ResolveDocumentPath(path).c_str());
        if (!h) return nullptr;
        return std::make_unique<Win32Library>(h);
    }
};

std::atomic<LibraryLoader*> g_loader{nullptr};

}  // namespace

LibraryLoader& SystemLibraryLoader() {
    static Win32Loader loader;
    return loader;
}

LibraryLoader& CurrentLibraryLoader() {
    LibraryLoader* l = g_loader.load();
    return l ? *l : SystemLibraryLoader();
}

// The loader is not owned and must outlive its use; null brings the system's back.
void SetLibraryLoader(LibraryLoader* loader) { g_loader.store(loader); }
