/*
 * Wraps the POSIX file calls in plain string functions and turns document paths into native ones.
 * ResolveDocumentPath matches a path against the disk one component at a time, using the existence
 * test and the folder listing. The module path comes from the dynamic loader unless an override is
 * set; a mutex guards that override. Failed system calls show up as false, 0 or an empty result.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

std::mutex g_pathMutex;
std::string g_ownPathOverride;

}  // namespace

// A folder counts as existing too, which ResolveDocumentPath needs for the middle components of a
// path.
bool NativeFileExists(const std::string& nativePath) {
    struct stat st;
    return !nativePath.empty() && ::stat(nativePath.c_str(), &st) == 0;
}

bool NativeIsDirectory(const std::string& nativePath) {
    struct stat st;
    return ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NativeCreateDirectory(const std::string& nativePath) {
    if (::mkdir(nativePath.c_str(), 0755) == 0) return true;
    // mkdir also fails when the name is taken: an existing folder is success, a plain file of that
    // name is not.
    return NativeIsDirectory(nativePath);
}

int64_t NativeFileWriteTime(const std::string& nativePath) {
    struct stat st;
    if (::stat(nativePath.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtime);
}

std::vector<std::string> NativeListDirectory(const std::string& nativePath) {
    std::vector<std::string> names;
    DIR* d = ::opendir(nativePath.empty() ? "." : nativePath.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the pick repeatable when two names differ only
    // in case.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ResolveDocumentPath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || NativeFileExists(p)) return p;
    // Walk the components, matching each case-insensitively where needed.
    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        if (!comp.empty()) {
            std::string candidate = out + comp;
            // With "skins/a.bmp" on disk, "Skins\A.BMP" becomes "skins/" and then "skins/a.bmp". A
            // component without a match keeps its spelling.
            if (!NativeFileExists(candidate)) {
                std::string folder = out.empty() ? "." : out;
                for (const std::string& name : NativeListDirectory(folder)) {
                    if (::strcasecmp(name.c_str(), comp.c_str()) == 0) {
                        candidate = out + name;
                        break;
                    }
                }
            }
            out = candidate;
        }
        if (j < p.size()) out += '/';
        i = j + 1;
    }
    return out;
}

std::string GetOwnModulePath() {
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_ownPathOverride.empty()) return g_ownPathOverride;
    }
    Dl_info info{};
    // The address of a function in this module makes dladdr name the plug-in's file rather than
    // the host's.
    if (::dladdr(reinterpret_cast<void*>(&GetOwnModulePath), &info) && info.dli_fname) return info.dli_fname;
    return {};
}

void SetOwnModulePathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_ownPathOverride = path;
}
