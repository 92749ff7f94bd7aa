#include "platform/process_spawn.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Children whose starter is gone; the next ReapChildren of any starter
// collects them.
std::mutex g_orphans_mutex;
std::vector<pid_t> g_orphans;

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Reaps what has ended of `pids`; keeps the rest.
void ReapList(std::vector<pid_t>& pids) {
    size_t kept = 0;
    for (pid_t pid : pids) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // 0: still running. -1 with ECHILD: not ours any more (reaped by
        // someone else): drop it as well.
        if (r == 0) pids[kept++] = pid;
    }
    pids.resize(kept);
}

}  // namespace

SpawnProcessStarter::~SpawnProcessStarter() {
    ReapList(children_);
    if (children_.empty()) return;
    std::lock_guard<std::mutex> lock(g_orphans_mutex);
    g_orphans.insert(g_orphans.end(), children_.begin(), children_.end());
}

bool SpawnProcessStarter::Start(const std::vector<std::string>& argv, const std::string& working_folder) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    bool ok = true;
    if (!working_folder.empty() && ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()) != 0)
        ok = false;
    // Nothing of the host's beyond the standard streams reaches the child.
    if (ok && ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) ok = false;

    posix_spawnattr_t attributes;
    if (ok && ::posix_spawnattr_init(&attributes) != 0) ok = false;
    pid_t pid = -1;
    if (ok) {
        // The child starts with default signal handling and an empty mask,
        // whatever the host set up for itself.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        ok = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) == 0;
        ::posix_spawnattr_destroy(&attributes);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (!ok) return false;
    children_.push_back(pid);
    return true;
}

int32_t SpawnProcessStarter::ReapChildren() {
    ReapList(children_);
    {
        std::lock_guard<std::mutex> lock(g_orphans_mutex);
        ReapList(g_orphans);
    }
    return static_cast<int32_t>(children_.size());
}

std::string FindProgram(const std::string& name, const std::string& folder) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) {
        const std::string path = name[0] == '/' ? name : Join(folder, name);
        return IsExecutableFile(path) ? path : std::string();
    }
    if (!folder.empty()) {
        const std::string here = Join(folder, name);
        if (IsExecutableFile(here)) return here;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string list(path);
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(begin, end - begin);
        // An empty entry would mean this process's current folder, which
        // is the host's business: skipped.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = Join(dir, name);
            if (IsExecutableFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

std::string GetOwnModuleFolder() {
    const std::string path = GetOwnModulePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
