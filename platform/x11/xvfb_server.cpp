/*
 * Runs a virtual X server as a child process owned by the returned object. Start checks the screen
 * text and the PATH before it spawns anything, reads the display number the child writes to a
 * pipe, then proves the display with a short test connection. Once the object holds the child's
 * pid, a failing step only has to return null: the destructor ends and reaps the process.
 */
#include "platform/x11/xvfb_server.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProgram = "Xvfb";

// Accepts three digit runs joined by two 'x'. "1024x768x24" ends with parts 2 and digit set;
// "1024x768" ends with parts 1, and "x768x24" fails at its first 'x' because no digit precedes it.
// The sizes themselves are not range-checked.
bool ValidScreen(const std::string& screen) {
    int parts = 0;
    bool digit = false;
    for (char c : screen) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == 'x' && digit) ++parts, digit = false;
        else return false;
    }
    return parts == 2 && digit;
}

// Asks politely first, then polls every 5 ms for up to 5 seconds before killing. waitpid collects
// the exit status, so no zombie stays behind; a result of -1 also ends the loop, as only 0 means
// the child still runs.
void Reap(int pid) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool XvfbServer::Installed() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        // An empty PATH entry means the current directory.
        if (folder.empty()) folder = ".";
        if (access((folder + "/" + kProgram).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

std::unique_ptr<XvfbServer> XvfbServer::Start(const std::string& screen, std::string& error, int timeoutMs) {
    if (!ValidScreen(screen)) {
        error = "bad screen '" + screen + "' (WIDTHxHEIGHTxDEPTH)";
        return nullptr;
    }
    if (!Installed()) {
        error = "Xvfb is not installed (Debian package xvfb)";
        return nullptr;
    }
    // The server writes its display number to this pipe once it accepts
    // connections.
    int fds[2];
    if (pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Only the read end is closed on exec: the child must inherit the write end under the very
    // number passed after -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string writeFd = std::to_string(fds[1]);
    std::vector<std::string> args = {kProgram, "-displayfd", writeFd, "-screen", "0", screen, "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char*> argv;
    // The pointers refer into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this copy of the write end is open, read never reports end of file, and a child that
    // exits early would go unnoticed until the timeout.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        error = std::string("cannot start Xvfb: ") + std::strerror(spawned);
        return nullptr;
    }
    std::unique_ptr<XvfbServer> server(new XvfbServer());
    server->pid_ = pid;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string number;
    bool done = false;
    while (!done) {
        // Recomputed each round, so interrupted or partial reads never extend the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server exited
        for (ssize_t i = 0; i < n; ++i) {
            // The digits may arrive in pieces; only the newline proves the number complete, so "1"
            // followed by "2\n" gives 12.
            if (buffer[i] == '\n') done = true;
            else if (buffer[i] >= '0' && buffer[i] <= '9' && number.size() < 8) number += buffer[i];
        }
    }
    close(fds[0]);
    if (!done || number.empty()) {
        error = "Xvfb did not come up (it exited or took longer than " + std::to_string(timeoutMs) + " ms)";
        return nullptr;  // the destructor stops it
    }
    server->name_ = ":" + number;
    // It said it is ready: check that it really answers.
    Display* display = XOpenDisplay(server->name_.c_str());
    if (!display) {
        error = "Xvfb on " + server->name_ + " accepts no connection";
        return nullptr;
    }
    XCloseDisplay(display);
    return server;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) Reap(pid_);
}
