// Starting other programs: a program and its argument vector, never a shell.
// The child gets the given working folder (set for the child only; this
// process's current folder is never changed), this process's environment,
// and no descriptor of this process beyond standard input, output and error.
// Children are reaped by ReapChildren, which the starter's owner calls now
// and then; a child still running when its starter is destroyed is handed to
// a process-wide list that the next starter reaps.
//
// User-interface or launcher thread; never the audio thread (spawning
// allocates and waits for the kernel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts argv[0] (a path: the caller resolves bare names) with the
    // arguments argv[1..] and the working folder; true when the program
    // was started.
    virtual bool Start(const std::vector<std::string>& argv, const std::string& working_folder) = 0;
    // Collects children that have ended; the number still running.
    virtual int32_t ReapChildren() = 0;
};

// The posix_spawn starter.
class SpawnProcessStarter : public ProcessStarter {
public:
    SpawnProcessStarter() = default;
    ~SpawnProcessStarter() override;
    SpawnProcessStarter(const SpawnProcessStarter&) = delete;
    SpawnProcessStarter& operator=(const SpawnProcessStarter&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::string& working_folder) override;
    int32_t ReapChildren() override;

private:
    std::vector<int32_t> children_;
};

// The path of a program as a command names it: a name with a '/' is taken as
// it is (relative to `folder` when not absolute); a bare name is looked for
// first in `folder`, then in each folder of the PATH environment variable.
// Only regular files this process may execute count. Empty when none.
std::string FindProgram(const std::string& name, const std::string& folder);

// The folder of the shared object (or executable) holding this code.
std::string GetOwnModuleFolder();
