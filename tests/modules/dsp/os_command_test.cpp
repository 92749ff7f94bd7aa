// "OS Command": what it asks to start and at which sample, how its launcher
// turns a command text into a program and arguments without a shell, how
// often it starts programs, and one real start of a harmless program.
#include "modules/dsp/command_launcher.h"
#include "modules/dsp/ug_system_command.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process_spawn.h"
#include "tests/modules/dsp/measure_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using measure_rig::Rig;

// Keeps what the module posts, with the sample.
class RecordingSink : public command_request_sink {
public:
    // Copies the text into a string, so a record stays valid after the module's buffer changes.
    // Returning true reports the command as taken, which lets each crossing arrive here as one
    // entry.
    bool PostCommand(int32_t sample_time, const char* text) override {
        posts.push_back({sample_time, text});
        return true;
    }
    std::vector<std::pair<int32_t, std::string>> posts;
};

// Keeps what the launcher starts instead of starting it.
class RecordingStarter : public ProcessStarter {
public:
    bool Start(const std::vector<std::string>& argv, const std::string& folder) override {
        starts.push_back(argv);
        folders.push_back(folder);
        return true;
    }
    int32_t ReapChildren() override { return 0; }
    std::vector<std::vector<std::string>> starts;
    std::vector<std::string> folders;
};

class ManualClock : public MillisecondClock {
public:
    uint32_t NowMs() const override { return ms; }
    uint32_t ms = 1000;
};

// Declare it after the clock it installs: locals are destroyed in reverse order, so the pointer is
// withdrawn before the clock dies.
class ClockScope {
public:
    explicit ClockScope(const MillisecondClock* c) { SetClock(c); }
    ~ClockScope() { SetClock(nullptr); }
};

// Wires one scripted trigger to a fresh module and returns a copy of what the module posted, since
// the sink dies with this call. The default length is one 128-sample block.
std::vector<std::pair<int32_t, std::string>> PostsFor(module_rig::Signal trigger, const char* command,
                                                      int32_t samples = 128) {
    Rig<ug_system_command> rig(128);
    RecordingSink sink;
    rig.Module().request_sink = &sink;
    rig.Module().command = command;
    const int in = rig.AddInput(DT_AUDIO, ug_system_command::PN_TRIGGER_IN, 0.0f);
    rig.SetRunning(in, std::move(trigger));
    rig.Run(samples);
    return sink.posts;
}

TEST(OsCommand, PostsItsCommandAtEachRisingCrossingSample) {
    using Posts = std::vector<std::pair<int32_t, std::string>>;
    struct Case {
        const char* name;
        module_rig::Signal trigger;
        const char* command;
        Posts expected;
    };
    // A sample of 1.0 is 10 V, so the threshold of 1.67 V is about 0.167. The dip to 0.25 is 2.5 V
    // and doesn't rearm the trigger; the one to 0.1 is 1 V and does, hence the second post at 60.
    // NaN from 10 to 49 leaves the level low, so the rise counts at 50.
    const Case cases[] = {
        {"two rises in one block", [](int32_t t) { return (t >= 10 && t < 20) || t >= 30 ? 0.5f : 0.0f; }, "run me",
         {{10, "run me"}, {30, "run me"}}},
        {"a dip that stays above 1.67 V",
         [](int32_t t) { return t < 10 ? 0.0f : (t >= 40 && t < 60 ? 0.25f : 0.5f); }, "run me", {{10, "run me"}}},
        {"a fall below 1.67 V and a rise again", [](int32_t t) { return t < 10 || (t >= 40 && t < 60) ? 0.1f : 0.5f; },
         "x", {{10, "x"}, {60, "x"}}},
        {"an empty command", [](int32_t t) { return t >= 10 ? 0.5f : 0.0f; }, "", {}},
        {"not a number keeps the level", [](int32_t t) { return t < 10 ? 0.0f : (t < 50 ? NAN : 0.5f); }, "y",
         {{50, "y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PostsFor(c.trigger, c.command), c.expected);
    }
}

TEST(OsCommand, ATriggerHighAtTheStartPostsAtTheFirstStateChangeAndTheModuleSleeps) {
    Rig<ug_system_command> rig(64);
    RecordingSink sink;
    rig.Module().request_sink = &sink;
    rig.Module().command = "start";
    rig.AddInput(DT_AUDIO, ug_system_command::PN_TRIGGER_IN, 0.5f);
    // Ten blocks of 64 samples with a constant trigger: the high level counts once as a rise, at
    // sample 0, and the later blocks add nothing.
    rig.Run(640);
    EXPECT_EQ(sink.posts, (std::vector<std::pair<int32_t, std::string>>{{0, "start"}}));
    EXPECT_TRUE(rig.Asleep());
}

// A program every machine of the platform has on its search path.
#if defined(_WIN32)
constexpr const char* kPresentProgram = "cmd";
#else
// The launcher looks the program up before it calls the starter, so even tests that start nothing
// real need a name that can be found.
constexpr const char* kPresentProgram = "true";
#endif

TEST(OsCommand, AnAudioRateTriggerStartsAtMostOneProgramPerTenthOfASecond) {
    ManualClock clock;
    ClockScope scope(&clock);
    RecordingStarter starter;
    command_launcher launcher(&starter, "/nowhere", false);

    Rig<ug_system_command> rig(441);  // 10 ms a block
    rig.Module().request_sink = &launcher;
    rig.Module().command = kPresentProgram;
    const int in = rig.AddInput(DT_AUDIO, ug_system_command::PN_TRIGGER_IN, 0.0f);
    // The level flips every 22 samples, a period of 44 samples, which is close to 1002 Hz at 44100
    // samples per second.
    rig.SetRunning(in, [](int32_t t) { return (t / 22) % 2 ? 0.5f : 0.0f; });  // 1 kHz
    for (int block = 0; block < 100; ++block) {  // one second
        rig.Run(441);
        // Time moves before Service runs, so the passes see 1010, 1020 and so on to 2000. Starts
        // 100 ms apart fall at 1010, 1110 up to 1910, which is ten; the bounds allow one either
        // way.
        clock.ms += 10;
        launcher.Service();
    }
    // About 1000 rises: one start at once, then one every 100 ms.
    EXPECT_GE(starter.starts.size(), 9u);
    EXPECT_LE(starter.starts.size(), 11u);
    EXPECT_GT(launcher.DroppedCount(), 900);
    ASSERT_FALSE(starter.starts.empty());
    EXPECT_EQ(starter.folders[0], "/nowhere");
}

TEST(CommandLine, SplitsByTheWindowsRulesAndKeepsShellCharactersLiteral) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    // Backslashes matter only before a quote: each pair there becomes one backslash, and an odd
    // one left over makes the quote literal. So three backslashes and a quote give one backslash
    // and a quote character, while two and a quote give one backslash and open a quoted part.
    // Inside quotes, a doubled quote stands for one.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        {"prog \"a b\" c\"d e\"f", {"prog", "a b", "cd ef"}},
        {"prog a\\\\b \\\\\\\"q", {"prog", "a\\\\b", "\\\"q"}},
        {"prog \\\\\"a b\"", {"prog", "\\a b"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog x;y $(rm -rf /) `id` a|b >out 'q' &", {"prog", "x;y", "$(rm", "-rf", "/)", "`id`", "a|b", ">out", "'q'", "&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandLine(c.text), c.args);
    }
}

class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("wq_os_command_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code reports file system errors without throwing, as an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

TEST(CommandLauncher, ABareNameIsLookedForInThePluginFolderFirstThenInPath) {
#if defined(_WIN32)
    GTEST_SKIP() << "runs touch, and marks a file executable the POSIX way";
#endif
    TempFolder folder;
    // A search that finds nothing would pass this check too, because an empty string doesn't
    // contain the folder either; the next line rules that out.
    EXPECT_EQ(FindProgram("touch", folder.str()).find(folder.str()), std::string::npos);
    EXPECT_FALSE(FindProgram("touch", folder.str()).empty());
    {
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // and closed before the next lookup.
        std::ofstream(folder / "touch") << "not run\n";
    }
    // Not executable: still the one in PATH.
    EXPECT_EQ(FindProgram("touch", folder.str()).find(folder.str()), std::string::npos);
    std::filesystem::permissions(folder / "touch", std::filesystem::perms::owner_all);
    EXPECT_EQ(FindProgram("touch", folder.str()), (folder / "touch").string());
    EXPECT_EQ(FindProgram("no-such-program-here", folder.str()), "");
    EXPECT_EQ(FindProgram("", folder.str()), "");
}

TEST(CommandLauncher, StartsARealProgramInThePluginFolderWithLiteralArgumentsAndReapsIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "runs touch, and marks a file executable the POSIX way";
#endif
    TempFolder folder;
    SetOwnModulePathForTesting((folder / "wavequill.so").string());
    SpawnProcessStarter starter;
    {
        command_launcher launcher(&starter, GetOwnModuleFolder(), true);
        ASSERT_TRUE(launcher.PostCommand(0, "touch marker \"semi;colon\" $HOME|x"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // RunningCount is also 0 before the start, so both counts are needed to tell finished from
        // not begun. The deadline turns a hang into a failed check.
        while ((launcher.StartedCount() == 0 || launcher.RunningCount() != 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(launcher.StartedCount(), 1);
        EXPECT_EQ(launcher.RunningCount(), 0);  // reaped
    }
    SetOwnModulePathForTesting("");
    // The child ran in the plug-in's folder, and every shell character
    // reached it as part of a file name.
    EXPECT_TRUE(std::filesystem::exists(folder / "marker"));
    EXPECT_TRUE(std::filesystem::exists(folder / "semi;colon"));
    EXPECT_TRUE(std::filesystem::exists(folder / "$HOME|x"));
}

TEST(CommandLauncher, ASecondCommandWhileOneWaitsIsDroppedAndCounted) {
    ManualClock clock;
    ClockScope scope(&clock);
    RecordingStarter starter;
    command_launcher launcher(&starter, "/nowhere", false);
    ASSERT_TRUE(launcher.PostCommand(0, (std::string(kPresentProgram) + " first").c_str()));
    // The slot holds one command, and the newcomer is refused rather than replacing the first,
    // which is still the one that starts.
    EXPECT_FALSE(launcher.PostCommand(1, (std::string(kPresentProgram) + " second").c_str()));
    EXPECT_EQ(launcher.DroppedCount(), 1);
    launcher.Service();
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0][1], "first");
    // Posted 50 ms after that start, a command waits in the slot for the
    // rest of the interval, then starts.
    clock.ms += 50;
    ASSERT_TRUE(launcher.PostCommand(2, (std::string(kPresentProgram) + " third").c_str()));
    launcher.Service();
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_FALSE(launcher.IsSlotFree());
    // The first start was at 1000 and this makes it 1100, exactly the 100 ms interval, so the
    // limit itself is enough.
    clock.ms += 50;
    launcher.Service();
    ASSERT_EQ(starter.starts.size(), 2u);
    EXPECT_EQ(starter.starts[1][1], "third");
}

TEST(CommandLauncher, ACommandNamingNoProgramStartsNothing) {
    RecordingStarter starter;
    command_launcher launcher(&starter, "/nowhere", false);
    // Posting only fills the slot; the lookup happens in Service, which frees the slot even though
    // it finds no program.
    EXPECT_TRUE(launcher.PostCommand(0, "no-such-program-here a b"));
    launcher.Service();
    EXPECT_TRUE(starter.starts.empty());
    EXPECT_TRUE(launcher.IsSlotFree());
    // A text longer than the slot is refused whole.
    const std::string long_text(command_launcher::kSlotCapacity, 'a');
    EXPECT_FALSE(launcher.PostCommand(0, long_text.c_str()));
    EXPECT_TRUE(launcher.IsSlotFree());
}

}  // namespace
