// Windows: paths as documents store them (backslashes, names that match
// whatever their case) are the system's own, so they are used as given.
#include "platform/file_system.h"

#include <algorithm>
#include <mutex>
#include <windows.h>

namespace {

// Answers questions about files through the system's ANSI calls and finds the path of the module
// holding this code. Failures come back as false, 0 or an empty result. The mutex guards the
// override path, which GetOwnModulePath prefers to the real one while it is not empty.
std::mutex g_pathMutex;
std::string g_ownPathOverride;

}  // namespace

bool NativeFileExists(const std::string& nativePath) {
    return !nativePath.empty() && ::GetFileAttributesA(nativePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool NativeIsDirectory(const std::string& nativePath) {
    const DWORD a = ::GetFileAttributesA(nativePath.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool NativeCreateDirectory(const std::string& nativePath) {
    if (::CreateDirectoryA(nativePath.c_str(), nullptr)) return true;
    // A folder that already exists counts as success, but a file of that name does not.
    return NativeIsDirectory(nativePath);
}

int64_t NativeFileWriteTime(const std::string& nativePath) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(nativePath.c_str(), GetFileExInfoStandard, &data)) return 0;
    // 100 ns steps since 1601 to seconds since 1970.
    const uint64_t ticks = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // 116444736010000000 ticks are 11644473601 seconds, which gives 1; fractions are dropped. A
    // failed query also answers 0.
    return int64_t(ticks / 10000000ULL) - 11644473600LL;
}

std::vector<std::string> NativeListDirectory(const std::string& nativePath) {
    std::vector<std::string> names;
    std::string pattern = nativePath.empty() ? std::string(".") : nativePath;
    // "C:\docs" becomes "C:\docs\*", and an empty path lists the current folder.
    if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = found.cFileName;
        if (n != "." && n != "..") names.push_back(n);
    } while (::FindNextFileA(h, &found));
    ::FindClose(h);
    // The system's order depends on the file system; sorting by bytes makes it stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ResolveDocumentPath(const std::string& path) { return path; }

std::string GetOwnModulePath() {
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_ownPathOverride.empty()) return g_ownPathOverride;
    }
    HMODULE self = nullptr;
    // This function's own address selects the module, so code in a DLL gets the DLL's path and not
    // the host program's. The reference count stays as it was, so nothing is freed.
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&GetOwnModulePath), &self))
        return {};
    char buffer[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(self, buffer, DWORD(sizeof buffer));
    // A result that fills the buffer was cut short and is refused.
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

void SetOwnModulePathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_ownPathOverride = path;
}
