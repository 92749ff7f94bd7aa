// Windows: CreateProcess with a command line quoted as the C runtime parses
// it, no handle of this process inherited. Windows keeps no zombies: a
// child's handle is closed at once and ReapChildren counts the children
// still running by their ids.
#include "platform/process_spawn.h"

#include "platform/file_system.h"

#include <cstdlib>
#include <windows.h>

namespace {

// Finds programs, starts them and counts those still running. FindProgram turns a name into a file
// path, which suits Start because CreateProcess does not search PATH for an application name given
// separately. Start records the new process id, and ReapChildren later drops the ids of children
// that have ended, without waiting for them.
bool IsAbsolute(const std::string& p) {
    // "C:\x" and "\\server\x" pass; "C:x" and "\x" do not, as they still depend on the current
    // folder or drive.
    return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) ||
           (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'));
}

bool IsProgramFile(const std::string& path) {
    const DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

// The file, or the file with ".exe" when the name has no extension.
std::string Existing(const std::string& path) {
    if (IsProgramFile(path)) return path;
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "C:\v1.2\tool" the dot is at 5 and the
    // slash at 7, so ".exe" is tried.
    if ((dot == std::string::npos || (slash != std::string::npos && dot < slash)) && IsProgramFile(path + ".exe"))
        return path + ".exe";
    return {};
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::string& line, const std::string& arg) {
    if (!line.empty()) line += ' ';
    // An empty argument must be quoted, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: one backslash and a quote become three
        // backslashes and a quote, while elsewhere they stay as they are.
        if (c == '"') line.append(backslashes * 2 + 1, '\\');
        else line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    // Trailing backslashes are doubled, or the last would turn the closing quote into a literal
    // one.
    line.append(backslashes * 2, '\\');
    line += '"';
}

}  // namespace

SpawnProcessStarter::~SpawnProcessStarter() = default;

bool SpawnProcessStarter::Start(const std::vector<std::string>& argv, const std::string& working_folder) {
    if (argv.empty() || argv[0].empty()) return false;
    std::string line;
    for (const std::string& a : argv) AppendQuoted(line, a);
    // CreateProcessA takes the command line as a writable, null-terminated buffer.
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(argv[0].c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          working_folder.empty() ? nullptr : working_folder.c_str(), &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    children_.push_back(int32_t(info.dwProcessId));
    return true;
}

int32_t SpawnProcessStarter::ReapChildren() {
    size_t kept = 0;
    for (int32_t id : children_) {
        HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(id));
        // An id that cannot be opened is dropped from the list.
        if (!h) continue;
        const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
        ::CloseHandle(h);
        // Survivors move forward in place, as kept never passes the reading position: of 10, 20
        // and 30 with 20 ended, 10 and 30 remain and the answer is 2.
        if (running) children_[kept++] = id;
    }
    children_.resize(kept);
    return static_cast<int32_t>(children_.size());
}

std::string FindProgram(const std::string& name, const std::string& folder) {
    if (name.empty()) return {};
    // A name with a slash is a path, taken from the folder when relative and never looked up in
    // PATH.
    if (name.find_first_of("\\/") != std::string::npos)
        return Existing(IsAbsolute(name) ? name : Join(folder, name));
    if (!folder.empty())
        if (std::string here = Existing(Join(folder, name)); !here.empty()) return here;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string list(path);
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(';', begin);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(begin, end - begin);
        // A relative entry would depend on the host's current folder: skipped.
        if (IsAbsolute(dir))
            if (std::string candidate = Existing(Join(dir, name)); !candidate.empty()) return candidate;
        // The last entry has no semicolon, so its end is the list's size; begin then goes one past
        // that and the loop stops.
        begin = end + 1;
    }
    return {};
}

std::string GetOwnModuleFolder() {
    const std::string path = GetOwnModulePath();
    const size_t slash = path.find_last_of("\\/");
    // This also covers an empty module path. Otherwise the slash is left off: "C:\app\x.dll" gives
    // "C:\app".
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}
