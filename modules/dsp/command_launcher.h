// Running a command text as a program, the way the "OS Command" module does
// it: the text is split into an argument vector by the Windows command-line
// rules (SplitCommandLine), its program is found in the plug-in's folder and
// then in PATH, and it is started there, with the plug-in's folder as the
// child's working folder, without a shell: no text of a document is ever
// interpreted by one.
//
// The audio thread only posts: command_launcher keeps one preallocated slot
// and a launcher thread of its own that takes the command from it, starts
// it and reaps finished children. At most one command waits in the slot (a
// post while it is taken is dropped and counted), and starts are at least
// kMinimumLaunchIntervalMs apart (a command posted sooner waits in the slot
// until then), so a trigger at audio rate starts at most ten programs a
// second.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ProcessStarter;

// Splits a command line as Windows' CommandLineToArgv does: the program
// name ends at the first blank, or is the quoted text when it starts with a
// quote; in the arguments, blanks separate outside quotes, quotes group and
// are removed, 2n backslashes before a quote give n backslashes (the quote
// then groups), 2n+1 give n backslashes and a literal quote, other
// backslashes are literal, and "" inside quotes is a literal quote.
std::vector<std::string> SplitCommandLine(const std::string& text);

// Where the module's requests go. PostCommand: audio thread, wait-free,
// allocates nothing; false when the request was dropped.
class command_request_sink {
public:
    virtual bool PostCommand(int32_t sample_time, const char* text) = 0;

protected:
    ~command_request_sink() = default;
};

class command_launcher final : public command_request_sink {
public:
    // Bytes of a command text the slot holds, terminator included; a longer
    // text is refused (dropped), never cut.
    static constexpr int32_t kSlotCapacity = 2048;
    static constexpr uint32_t kMinimumLaunchIntervalMs = 100;
    // How often the launcher thread looks at the slot and its children.
    static constexpr unsigned kPollIntervalMs = 5;

    // `starter` (not owned) starts the programs; `folder` is where bare
    // program names are looked for first and the children's working folder.
    // With run_thread false nobody services the slot but the caller of
    // Service (tests). User-interface thread.
    command_launcher(ProcessStarter* starter, std::string folder, bool run_thread);
    // Stops and joins the launcher thread. User-interface thread.
    ~command_launcher();
    command_launcher(const command_launcher&) = delete;
    command_launcher& operator=(const command_launcher&) = delete;

    bool PostCommand(int32_t sample_time, const char* text) override;

    // One look at the slot: a posted command whose time has come is split,
    // resolved and started (or found to name no program: nothing happens);
    // finished children are reaped. Launcher thread.
    void Service();

    // Any thread.
    int32_t DroppedCount() const { return dropped_.load(std::memory_order_relaxed); }
    int32_t StartedCount() const { return started_.load(std::memory_order_relaxed); }
    // Children started and not yet reaped (as of the last Service).
    int32_t RunningCount() const { return running_.load(std::memory_order_relaxed); }
    bool IsSlotFree() const { return slot_state_.load(std::memory_order_acquire) == kFree; }

private:
    enum : int32_t { kFree = 0, kPosted = 1 };

    void Run();

    ProcessStarter* starter_;
    std::string folder_;
    // Written by the audio thread while free, read by the launcher thread
    // while posted; the state hands it over (release / acquire).
    char slot_[kSlotCapacity] = {};
    std::atomic<int32_t> slot_state_{kFree};
    std::atomic<int32_t> dropped_{0};
    std::atomic<int32_t> started_{0};
    std::atomic<int32_t> running_{0};
    bool have_started_ = false;
    uint32_t last_start_ms_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
