// Windows: the resource (type, id) is a real resource of the DLL, compiled
// in with windres, found with FindResource.
#include "platform/resource.h"

#include "platform/file_system.h"

#include <windows.h>

namespace {

// The id must fit in 16 bits because MAKEINTRESOURCEA keeps just the low word: 0x10001 would
// otherwise look up resource 1.
std::optional<std::vector<uint8_t>> ResourceOf(HMODULE module, const char* type, int32_t id) {
    if (!module || id < 0 || id > 0xFFFF) return std::nullopt;
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found) return std::nullopt;
    const DWORD size = ::SizeofResource(module, found);
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return std::nullopt;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The bytes are copied out because the locked pointer reaches into the module's mapping, which
    // LoadModuleResource gives up right after this returns.
    return std::vector<uint8_t>(p, p + size);
}

}  // namespace

std::optional<std::vector<uint8_t>> LoadModuleResource(const std::string& modulePath, const char* type, int32_t id) {
    if (modulePath.empty()) return std::nullopt;
    // Mapped as a data file, the module's resources can be read without its DllMain running.
    HMODULE module = ::LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return std::nullopt;
    auto bytes = ResourceOf(module, type, id);
    ::FreeLibrary(module);
    return bytes;
}

std::optional<std::vector<uint8_t>> LoadOwnResource(const char* type, int32_t id) {
    const std::string own = GetOwnModulePath();
    HMODULE self = nullptr;
    // The reference count is left unchanged, so this handle has no matching FreeLibrary.
    if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(&LoadOwnResource), &self)) {
        // A test may name another file as this module's.
        char buffer[MAX_PATH * 4];
        const DWORD n = ::GetModuleFileNameA(self, buffer, DWORD(sizeof buffer));
        // A result equal to the buffer size means a truncated path. That case, like a differing
        // name, falls through to loading by path.
        if (n > 0 && n < sizeof buffer && own == std::string(buffer, n)) return ResourceOf(self, type, id);
    }
    return LoadModuleResource(own, type, id);
}
