/*
 * Moves a command text from the posting thread to a started process through a one-entry mailbox.
 * PostCommand fills slot_ and only then marks it posted; Service, which Run calls in a loop,
 * copies the text out, frees the slot, and then splits, resolves and starts it. Only the poster
 * turns the state from free to posted and only Service turns it back, so the characters need no
 * lock, but posts must come from one thread at a time.
 */
#include "modules/dsp/command_launcher.h"

#include "platform/clock.h"
#include "platform/process_spawn.h"

#include <utility>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) return args;

    // The program name: no backslash rules.
    std::string program;
    // A quoted program ends at its closing quote even with no blank after it: "a b"c gives the
    // program a b and a first argument c. An unclosed quote takes the rest of the text.
    if (text[i] == '"') {
        ++i;
        while (i < n && text[i] != '"') program.push_back(text[i++]);
        if (i < n) ++i;  // the closing quote
    } else {
        while (i < n && !IsBlank(text[i])) program.push_back(text[i++]);
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < n && IsBlank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            const char c = text[i];
            if (c == '\\') {
                size_t run = 0;
                while (i < n && text[i] == '\\') {
                    ++run;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    // Three backslashes and a quote add one backslash and a literal quote; two add
                    // one backslash and leave the quote to open or close a group.
                    arg.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                    // An even run leaves the quote to the grouping below.
                } else {
                    arg.append(run, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.push_back(c);
            ++i;
        }
        // Reached for an empty arg too, so a bare "" still counts as an argument.
        args.push_back(std::move(arg));
    }
    return args;
}

command_launcher::command_launcher(ProcessStarter* starter, std::string folder, bool run_thread)
    : starter_(starter), folder_(std::move(folder)) {
    // Started in the body, once the members Run reads have been initialized.
    if (run_thread) thread_ = std::thread([this] { Run(); });
}

command_launcher::~command_launcher() {
    stop_.store(true, std::memory_order_release);
    // Joining first keeps the final ReapChildren from overlapping one made by Service on the
    // launcher thread.
    if (thread_.joinable()) thread_.join();
    if (starter_ != nullptr) starter_->ReapChildren();
}

bool command_launcher::PostCommand(int32_t, const char* text) {
    if (text == nullptr) return false;
    if (slot_state_.load(std::memory_order_acquire) != kFree) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    int32_t k = 0;
    while (text[k] != 0 && k < kSlotCapacity - 1) {
        slot_[k] = text[k];
        ++k;
    }
    // 2047 characters still fit with their terminator. A refused text leaves slot_ partly
    // overwritten, which is harmless because the state stays kFree.
    if (text[k] != 0) {  // longer than the slot: refused, not cut
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slot_[k] = 0;
    slot_state_.store(kPosted, std::memory_order_release);
    return true;
}

void command_launcher::Service() {
    if (slot_state_.load(std::memory_order_acquire) == kPosted) {
        const uint32_t now = timeGetTime();
        // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x54 is 100 ms. When
        // it is too early the slot stays posted and a later call tries again.
        if (!have_started_ || now - last_start_ms_ >= kMinimumLaunchIntervalMs) {
            const std::string command(slot_);
            // Freed only after the copy, since the poster may overwrite slot_ from here on.
            slot_state_.store(kFree, std::memory_order_release);
            const std::vector<std::string> args = SplitCommandLine(command);
            if (!args.empty() && starter_ != nullptr) {
                std::vector<std::string> argv = args;
                argv[0] = FindProgram(args[0], folder_);
                if (!argv[0].empty()) {
                    // The interval counts from every attempt that named a
                    // program, started or not.
                    have_started_ = true;
                    last_start_ms_ = now;
                    if (starter_->Start(argv, folder_)) started_.fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    }
    if (starter_ != nullptr) running_.store(starter_->ReapChildren(), std::memory_order_relaxed);
}

void command_launcher::Run() {
    while (!stop_.load(std::memory_order_acquire)) {
        Service();
        SleepMs(kPollIntervalMs);
    }
}
