// The plug-in shared object as a host sees it: loaded from a folder with its
// patch beside it (or embedded), driven only through the VST 2 interface by
// the command-line host's PluginHost, and measured on what it renders and
// answers.
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using pluginpatches::PatchOptions;

// Rendered channels.
using Channels = std::vector<std::vector<float>>;

// Each test copies the plug-in library into the fixture's scratch folder, writes a generated patch
// beside it, loads the copy through PluginHost, and checks the answers, messages and samples that
// come back. Install pairs the two files by sharing one stem, so the name a test picks also
// decides which patch gets loaded. Load is for plug-ins that should start, while LoadRefused
// returns the message text of those that should not. Audio flows only after Resume, and a changed
// block size is tested by suspending and resuming around it.
class WavequillVst : public ::testing::Test {
protected:
    // A copy of the plug-in named name.so with the patch bytes beside it as
    // name.dat (none when empty); returns the plug-in's path.
    std::string Install(const std::string& name, const std::vector<uint8_t>& patch,
                        const char* plugin = WAVEQUILL_VST_PATH) {
        // The shared stem is what ties library to patch: for Lonely.so the plug-in looks for
        // Lonely.dat in the same folder. Installing again under a used name overwrites the
        // library, but an empty patch leaves an earlier .dat in place, so cases within one test
        // use different names.
        const std::string path = folder.File(name + ".so");
        std::filesystem::copy_file(plugin, path, std::filesystem::copy_options::overwrite_existing);
        if (!patch.empty()) plugintest::WriteBytes(folder.File(name + ".dat"), patch);
        return path;
    }

    // The result is null when the plug-in refuses to load, so callers check it before the first
    // use.
    static std::unique_ptr<PluginHost> Load(const std::string& path, HostSettings settings = {}) {
        return plugintest::LoadHost(path, settings);
    }

    // Loads expecting a refusal; the plug-in's messages (standard error).
    static std::string LoadRefused(const std::string& path, HostSettings settings = {}) {
        return plugintest::LoadRefused(path, settings);
    }

    // PluginHost::Render appends to the channels it is given; starting from an empty set makes the
    // result exactly the frames of this call. Tests that gather several calls into one recording
    // use the host's method directly.
    static Channels Render(PluginHost& host, int64_t frames) {
        Channels out;
        host.Render(frames, out);
        return out;
    }

    // GoogleTest builds a new fixture for each test, so names need to differ only within a test.
    // Hosts are locals of the test body and are therefore gone before this folder is destroyed.
    plugintest::ScratchFolder folder;
};

// ------------------------------------------------------------ entry and patch

TEST_F(WavequillVst, TheEntryRefusesWithoutAHostVersionOrAPatch) {
    const std::string path = Install("Synth", pluginpatches::OscillatorPatch());
    // A host that reports version 0 is turned away silently: the expected message text is empty,
    // unlike the refusals further down, which each explain themselves.
    HostSettings noVersion;
    noVersion.hostVersion = 0;
    EXPECT_EQ(LoadRefused(path, noVersion), "");
    // With any version the same file loads.
    EXPECT_NE(Load(path), nullptr);

    // An empty patch makes Install skip the .dat file, so the message must name the full path the
    // plug-in tried.
    const std::string missing = Install("Lonely", {});
    const std::string stem = folder.File("Lonely");
    EXPECT_EQ(LoadRefused(missing), "[message] Lonely: Can't find plugin data file. (" + stem + ".dat)\n");

    std::vector<uint8_t> newer = pluginpatches::OscillatorPatch();
    // The document version is the archive's first item.
    ASSERT_GE(newer.size(), 4u);
    // The number is shown with its last two digits as decimals, so 95711 appears as V957.11 in the
    // message.
    const uint32_t version = 95711;
    // Writes the version least significant byte first, whatever the byte order of the machine:
    // 95711 is 0x000175DF, giving DF 75 01 00.
    for (int i = 0; i < 4; ++i) newer[size_t(i)] = uint8_t(version >> (8 * i));
    EXPECT_EQ(LoadRefused(Install("Newer", newer)),
              "[message] Load Cancelled.  File created by a newer version of Wavequill (V957.11). See Wavequill web "
              "site for latest version.\n");

    std::vector<uint8_t> cut = pluginpatches::OscillatorPatch();
    // Half an archive keeps its valid version at the front, so loading gets past the version check
    // and fails while reading the rest. Only the start of the message is compared, because rfind
    // with position 0 can match nowhere else.
    cut.resize(cut.size() / 2);
    // No box; the cause goes to standard error.
    EXPECT_EQ(LoadRefused(Install("Cut", cut)).rfind("Wavequill: the patch ", 0), 0u);
}

TEST_F(WavequillVst, AnEmbeddedPatchWinsOverTheDataFileBesideIt) {
    // The disk patch gets its own title so that the effect name alone shows which of the two
    // patches was used.
    PatchOptions onDisk;
    onDisk.title = "On Disk";
    const std::string path = Install("Both", pluginpatches::OscillatorPatch(onDisk), WAVEQUILL_EMBEDDED_PATH);
    auto host = Load(path);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Text(effGetEffectName), "Embedded");
    EXPECT_EQ(host->Effect()->uniqueID, int32_t(0x5751656D));  // "WQem"
}

// ------------------------------------------------------------ what the host sees

TEST_F(WavequillVst, FlagsIdProgramsAndCanDoComeFromThePatch) {
    // One patch setup and the answers it must lead to. timeInfo is the expected canDo reply, where
    // VST 2 uses 1 for yes, -1 for no and 0 for don't know.
    struct Case {
        const char* name;
        int32_t flagWord;
        int32_t canMono;
        const char* uniqueId;
        int32_t programs;
        int32_t expectedFlags;
        int32_t expectedId;
        intptr_t timeInfo;
    };
    // These flags are expected whatever the patch says; the cases add the synth and mono flags on
    // top.
    constexpr int32_t kAlways = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks;
    // An identifier packs its four characters with the first in the highest byte, and a short one
    // is filled up with spaces: "ab" becomes 61 62 20 20. The last case shows that flag word 10
    // changes the time info answer but none of the effect flags.
    const Case cases[] = {
        {"Effect", 0, 0, "WQfx", 16, kAlways, 0x57516678, -1},
        {"SynthMono", 1, 1, "ab", 8, kAlways | effFlagsIsSynth | effFlagsCanMono, 0x61622020, -1},
        {"TimeInfo", 8 | 2, 0, "WQti", 128, kAlways, 0x57517469, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchOptions options;
        options.flagWord = c.flagWord;
        options.canMono = c.canMono;
        options.uniqueId = c.uniqueId;
        options.programCount = c.programs;
        options.title = c.name;
        auto host = Load(Install(c.name, pluginpatches::OscillatorPatch(options)));
        ASSERT_NE(host, nullptr);
        const AEffect* e = host->Effect();
        EXPECT_EQ(e->flags, c.expectedFlags);
        EXPECT_EQ(e->uniqueID, c.expectedId);
        EXPECT_EQ(e->numPrograms, c.programs);
        EXPECT_EQ(e->numInputs, 0);
        EXPECT_EQ(e->numOutputs, 1);
        EXPECT_EQ(host->Text(effGetEffectName), c.name);
        EXPECT_EQ(host->Text(effGetVendorString), "Wavequill");
        EXPECT_EQ(host->Dispatch(effGetVendorVersion), 1);
        EXPECT_EQ(host->CanDo("sendVstTimeInfo"), c.timeInfo);
        // The oscillator patch has no MIDI, so both answers are a definite no, while an unknown
        // string such as "xyz" gets 0.
        EXPECT_EQ(host->CanDo("receiveVstMidiEvent"), -1);
        EXPECT_EQ(host->CanDo("sendVstMidiEvent"), -1);
        EXPECT_EQ(host->CanDo("xyz"), 0);
        // Indexes start at zero, so with 16 programs the last name is "Prog 15" and index 16 is
        // already refused.
        EXPECT_EQ(host->ProgramName(c.programs - 1), "Prog " + std::to_string(c.programs - 1));
        // Program names by index stop at the program count.
        char name[64] = "unchanged";
        EXPECT_EQ(host->Dispatch(effGetProgramNameIndexed, c.programs, 0, name), 0);
        EXPECT_GE(host->Requests().needIdle, 1);
    }
}

TEST_F(WavequillVst, ParametersAreOfferedWritableFirstInByteOrder) {
    PatchOptions options;
    // The names are given out of order and in mixed case to expose the sorting. "Hidden" must not
    // be counted, which leaves four parameters.
    auto host = Load(Install("Params", pluginpatches::ParameterPatch(options, {"b", "a", "A", "Cutoff"}, {"Hidden"})));
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->Effect()->numParams, 4);
    // Plain byte comparison puts capitals before small letters: A is 65, C is 67, a is 97 and b is
    // 98. A host addresses parameters by index, so a change in this order would move its saved
    // automation to other parameters.
    const std::vector<std::string> order = {"A", "Cutoff", "a", "b"};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host->Text(effGetParamName, i), order[size_t(i)]);
        EXPECT_EQ(host->Dispatch(effCanBeAutomated, i), 1);
    }
    // Out of range: 0, an empty text, not automatable; sets are ignored.
    EXPECT_EQ(host->GetParameter(4), 0.0f);
    EXPECT_EQ(host->GetParameter(-1), 0.0f);
    EXPECT_EQ(host->Text(effGetParamName, 4), "");
    EXPECT_EQ(host->Text(effGetParamDisplay, 4), "");
    EXPECT_EQ(host->Dispatch(effCanBeAutomated, 4), 0);
    host->SetParameter(7, 0.5f);
    host->SetParameter(-1, 0.5f);
    // The host's own sets are not echoed back as automation.
    host->SetParameter(0, host->GetParameter(0));
    // Mirroring the value around one half gives a real change for anything but 0.5, so the empty
    // automation list covers a changed value as well as the unchanged one set just before.
    host->SetParameter(1, 1.0f - host->GetParameter(1));
    EXPECT_TRUE(host->Requests().automation.empty());
}

TEST_F(WavequillVst, OutputPinsAreStereoOnlyInEvenCountsWithTheStereoFlag) {
    struct Case {
        int32_t outputs;
        int32_t flagWord;
        int32_t expectedFlags;
    };
    // Four outputs with flag 2 pair up as stereo. Three outputs have the flag but an odd count,
    // and two outputs have an even count but no flag, so neither is marked stereo.
    for (const Case c : {Case{4, 2, kVstPinIsActive | kVstPinIsStereo}, Case{3, 2, kVstPinIsActive},
                         Case{2, 0, kVstPinIsActive}}) {
        SCOPED_TRACE(c.outputs);
        PatchOptions options;
        options.flagWord = c.flagWord;
        const std::string name = "Pins" + std::to_string(c.outputs) + "_" + std::to_string(c.flagWord);
        auto host = Load(Install(name, pluginpatches::OscillatorPatch(options, c.outputs)));
        ASSERT_NE(host, nullptr);
        ASSERT_EQ(host->Effect()->numOutputs, c.outputs);
        for (int32_t i = 0; i < c.outputs; ++i) {
            VstPinProperties pin;
            // Filling the struct with a non-zero pattern means the flags and both labels,
            // including their terminating zeros, have to be written by the plug-in; a zeroed
            // struct would hide a missing terminator.
            std::memset(&pin, 0x55, sizeof(pin));
            ASSERT_EQ(host->Dispatch(effGetOutputProperties, i, 0, &pin), 1);
            EXPECT_EQ(pin.flags, c.expectedFlags);
            EXPECT_STREQ(pin.label, ("Out " + std::to_string(i + 1)).c_str());
            EXPECT_STREQ(pin.shortLabel, ("Out " + std::to_string(i + 1)).c_str());
        }
        VstPinProperties past{};
        // Valid pins are 0 to outputs - 1, so the count itself is the first index to be refused.
        EXPECT_EQ(host->Dispatch(effGetOutputProperties, c.outputs, 0, &past), 0);

        // Every output carries the same oscillator.
        host->Resume();
        const Channels out = Render(*host, 1024);
        ASSERT_EQ(out.size(), size_t(c.outputs));
        for (const auto& channel : out) EXPECT_EQ(channel, out[0]);
    }
}

// ------------------------------------------------------------ rendering

// The mean of the last `count` samples of a channel.
float Tail(const std::vector<float>& channel, size_t count) {
    // Summing in double keeps rounding well under the 1e-5 tolerance of the callers. The count
    // must be between 1 and the channel length, since the start index is an unsigned subtraction
    // and the sum is divided by the count.
    double sum = 0;
    for (size_t i = channel.size() - count; i < channel.size(); ++i) sum += channel[i];
    return float(sum / double(count));
}

TEST_F(WavequillVst, TheEngineSubBlockFollowsTheHostBlockSizeOnEveryResume) {
    auto host = Load(Install("Delay", pluginpatches::DelayTimePatch()));
    ASSERT_NE(host, nullptr);
    host->Resume();
    // Four host blocks give the output time to settle, and only the last of them is checked sample
    // by sample.
    Channels out = Render(*host, 2048);
    ASSERT_EQ(out.size(), 1u);
    // 512 samples a host block: an engine sub-block of 128 samples.
    EXPECT_NEAR(out[0].back(), 0.290249f, 1e-5f);
    for (float v : std::vector<float>(out[0].end() - 512, out[0].end())) ASSERT_NEAR(v, 0.290249f, 1e-5f);

    // The new block size is set while suspended, and the following Resume takes it up. A block of
    // 64 is then its own sub-block, so the output falls from 128 / 44100 * 100 = 0.290249 to 64 /
    // 44100 * 100 = 0.145125.
    host->Suspend();
    host->SetBlockSize(64);
    host->Resume();
    out = Render(*host, 2048);
    EXPECT_NEAR(Tail(out[0], 512), 64.0f / 44100.0f * 100.0f, 1e-5f);
}

TEST_F(WavequillVst, AFeedbackPathShowsItsMessageOnEveryResumeAndStaysSilent) {
    auto host = Load(Install("Loop", pluginpatches::FeedbackLoopPatch()));
    ASSERT_NE(host, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ::testing::internal::CaptureStderr();
        // The engine is built during Resume, so the capture has to be open before this call. The
        // plug-in still counts as running afterwards, but renders zeros.
        host->Resume();
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find("[message] This patch contains a FEEDBACK path"), std::string::npos) << messages;
        EXPECT_NE(messages.find("Loop A"), std::string::npos) << messages;
        Channels out{std::vector<float>()};
        out[0].assign(0, 0.0f);
        out = Render(*host, 1024);
        ASSERT_EQ(out.size(), 1u);
        for (float v : out[0]) ASSERT_EQ(v, 0.0f);
        // Suspending lets the next pass resume from a stopped state, which is what brings the
        // message up again.
        host->Suspend();
    }
    // While running, only a new sample rate rebuilds the engine (and shows
    // the message again).
    ::testing::internal::CaptureStderr();
    // Puts the plug-in back into the running state. The message this causes is captured and
    // dropped, so the captures below hold only what the sample rate calls print.
    host->Resume();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // 44100 is the rate already in use, so nothing is rebuilt and nothing is printed; 48000 below
    // is a real change.
    host->Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    host->Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("FEEDBACK"), std::string::npos);
}

TEST_F(WavequillVst, EachBlockIsAddedOrReplacedAsTheHostCalls) {
    const std::string path = Install("Mixer", pluginpatches::OscillatorPatch());
    // Two instances of one patch, resumed alike and given equal blocks, produce the same samples.
    // One can therefore supply the expected signal for the other.
    auto reference = Load(path);
    auto mixed = Load(path);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(mixed, nullptr);
    reference->Resume();
    mixed->Resume();
    AEffect* r = reference->Effect();
    AEffect* m = mixed->Effect();
    for (int block = 0; block < 6; ++block) {
        SCOPED_TRACE(block);
        // The mixed buffer starts at 1.0 so the two calls can be told apart: adding must give the
        // signal plus 1, replacing must give the signal alone.
        std::vector<float> expected(512, 0.0f), got(512, 1.0f);
        float* e[] = {expected.data()};
        float* g[] = {got.data()};
        // The effect's own functions are called here, past the host. Null inputs are acceptable
        // because the oscillator patch has no input channels.
        r->processReplacing(r, nullptr, e, 512);
        // Even blocks accumulate into what the host has, odd ones replace it.
        const bool adding = block % 2 == 0;
        if (adding)
            m->process(m, nullptr, g, 512);
        else
            m->processReplacing(m, nullptr, g, 512);
        for (size_t i = 0; i < 512; ++i) ASSERT_FLOAT_EQ(got[i], expected[i] + (adding ? 1.0f : 0.0f)) << i;
    }
}

TEST_F(WavequillVst, SwitchedOffTheOutputsAreSilence) {
    auto host = Load(Install("Quiet", pluginpatches::OscillatorPatch()));
    ASSERT_NE(host, nullptr);
    // There has been no Resume yet. The buffer starts at 3.0, so zeros afterwards prove that a
    // switched-off plug-in writes silence and does not just leave the buffer alone.
    std::vector<float> buffer(256, 3.0f);
    float* outs[] = {buffer.data()};
    host->Effect()->processReplacing(host->Effect(), nullptr, outs, 256);
    for (float v : buffer) ASSERT_EQ(v, 0.0f);
    // Running, it plays.
    host->Resume();
    const Channels out = Render(*host, 2048);
    float peak = 0;
    for (float v : out[0]) peak = std::max(peak, std::fabs(v));
    // The lower bound shows that the oscillator is sounding, the upper one that its level stays
    // near full scale.
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.2f);
}

TEST_F(WavequillVst, MidiPassesThroughAtItsSampleAndLateEventsKeepTheirOffset) {
    HostSettings settings;
    // With blocks of 100 the sub-block is 100 too, which makes the frame sums below easy to
    // follow.
    settings.blockSize = 100;
    auto host = Load(Install("Through", pluginpatches::MidiThroughPatch()), settings);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->CanDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host->CanDo("sendVstMidiEvent"), 1);
    host->Resume();
    EXPECT_GE(host->Requests().wantMidi, 1);

    // Every event leaves later by the delay the plug-in reports (one
    // sub-block: 100 for blocks of 100).
    const int32_t delay = host->Effect()->initialDelay;
    EXPECT_EQ(delay, 100);

    // Through the host's own scheduling: a note at frame 10 of block 0.
    host->QueueEvents({HostEvent{10, {0x90, 60, 100}}, HostEvent{250, {0xC3, 7, 0}}});
    // The extra delay frames let the last event out: the note at 10 leaves at 110 and the program
    // change at 250 leaves at 350, inside the 400 frames rendered.
    Render(*host, 300 + delay);
    std::vector<HostEvent> got = host->MidiOutput();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].frame, 10 + delay);
    EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(got[1].frame, 250 + delay);
    // A program change leaves with 0xFF as its second data byte.
    ASSERT_GE(got[1].bytes.size(), 2u);
    EXPECT_EQ(got[1].bytes[0], 0xC3);
    EXPECT_EQ(got[1].bytes[1], 7);

    // Sent straight to the plug-in: deltaFrames 130 in a block of 100
    // leaves in the next block at 30; -5 counts as 0.
    VstMidiEvent late{};
    late.type = kVstMidiType;
    late.byteSize = sizeof(VstMidiEvent);
    late.deltaFrames = 130;
    late.midiData[0] = 0x80;
    late.midiData[1] = 60;
    // Copied after the shared fields are filled in, so only the offset and the status byte differ.
    VstMidiEvent early = late;
    early.deltaFrames = -5;
    early.midiData[0] = 0x91;
    // VstEvents ends in an array of pointers whose length varies, so its storage is sized for two
    // entries. The list holds pointers to the two local events, which stay alive through the
    // render below.
    std::vector<uint8_t> bytes(VstEventsBytes(2));
    auto* list = reinterpret_cast<VstEvents*>(bytes.data());
    list->numEvents = 2;
    list->events[0] = reinterpret_cast<VstEvent*>(&early);
    list->events[1] = reinterpret_cast<VstEvent*>(&late);
    // Direct events count from the start of the next block, so the expected frames are relative to
    // this position: start + 100 for the early one and start + 230 for the late one. Both fall
    // within the 300 frames rendered next.
    const int64_t start = host->Position();
    EXPECT_EQ(host->Dispatch(effProcessEvents, 0, 0, list), 1);
    Render(*host, 200 + delay);
    got = host->MidiOutput();
    // The host's MIDI record keeps growing, so the first two entries are still those from the
    // queued events and the new ones begin at index 2.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].frame, start + delay);
    EXPECT_EQ(got[2].bytes[0], 0x91);
    EXPECT_EQ(got[3].frame, start + 130 + delay);
    EXPECT_EQ(got[3].bytes[0], 0x80);
}

TEST_F(WavequillVst, TheStateChunkRestoresIntoANewInstance) {
    const std::string path =
        Install("Chunky", pluginpatches::ParameterPatch(PatchOptions{}, {"Cutoff", "Resonance"}));
    auto first = Load(path);
    ASSERT_NE(first, nullptr);
    // The program is chosen first because the rename and the parameter change both apply to the
    // current program.
    first->SetProgram(3);
    char name[] = "Warm Pad";
    first->Dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(first->Text(effGetProgramName), "Warm Pad");
    first->SetParameter(1, 1.0f - first->GetParameter(1));
    const std::vector<uint8_t> bank = first->GetChunk();
    ASSERT_FALSE(bank.empty());

    auto second = Load(path);
    ASSERT_NE(second, nullptr);
    // A new instance starts with the patch's names, so "Warm Pad" can only reach it through the
    // chunk.
    EXPECT_EQ(second->ProgramName(3), "Prog 3");
    second->SetChunk(bank);
    // A chunk leaves the current program as it is.
    EXPECT_EQ(second->Dispatch(effGetProgram), 0);
    EXPECT_EQ(second->ProgramName(3), "Warm Pad");
    // The restored parameter values are compared once both instances are on program 3.
    second->SetProgram(3);
    EXPECT_EQ(second->Text(effGetProgramName), "Warm Pad");
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(second->GetParameter(i), first->GetParameter(i)) << i;
    // Saving again must give identical bytes, which shows that nothing was lost or altered on the
    // way in.
    EXPECT_EQ(second->GetChunk(), bank);

    // One program alone carries its name.
    const std::vector<uint8_t> program = first->GetChunk(true);
    ASSERT_FALSE(program.empty());
    // A single-program chunk goes into whichever program is current. Moving to 5 shows that it
    // does not return to slot 3, where it was saved.
    second->SetProgram(5);
    second->SetChunk(program, true);
    EXPECT_EQ(second->Text(effGetProgramName), "Warm Pad");

    first->Resume();
    second->Resume();
    // The second instance now plays program 5 with the contents of the first one's program 3, so
    // equal samples show that the sound was carried over along with the name.
    EXPECT_EQ(Render(*first, 4096), Render(*second, 4096));
}

TEST_F(WavequillVst, TwoInstancesWithTheirOwnRatesAndBlocksRenderAsEachDoesAlone) {
    const std::string path = Install("Twins", pluginpatches::DelayTimePatch());
    HostSettings small;
    small.blockSize = 64;
    small.sampleRate = 48000.0;
    HostSettings large;
    large.blockSize = 512;

    // Each solo recording is made in its own scope, so the first instance is destroyed before the
    // second loads and neither can affect the other.
    Channels alone64, alone512;
    {
        auto a = Load(path, small);
        ASSERT_NE(a, nullptr);
        a->Resume();
        alone64 = Render(*a, 4096);
    }
    {
        auto b = Load(path, large);
        ASSERT_NE(b, nullptr);
        b->Resume();
        alone512 = Render(*b, 4096);
    }
    // At 48000 with a sub-block of 64 the value is 64 / 48000 * 100 = 0.13333; at 44100 with 128
    // it is 0.290249. The values are far enough apart to reveal settings leaking between
    // instances.
    EXPECT_NEAR(Tail(alone64[0], 256), 64.0f / 48000.0f * 100.0f, 1e-5f);
    EXPECT_NEAR(Tail(alone512[0], 256), 0.290249f, 1e-5f);

    auto a = Load(path, small);
    auto b = Load(path, large);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Resume();
    b->Resume();
    Channels togetherA, togetherB;
    // Taking turns every 512 frames interleaves the two engines in one process. Render appends, so
    // eight turns build the same 4096 frames as the solo recordings, and the comparison is exact.
    for (int step = 0; step < 8; ++step) {
        a->Render(512, togetherA);
        b->Render(512, togetherB);
    }
    EXPECT_EQ(togetherA, alone64);
    EXPECT_EQ(togetherB, alone512);
}

// ------------------------------------------------------------ editor

TEST_F(WavequillVst, TheEditorHasThePanelSizeBeforeItOpensAndReopens) {
    PatchOptions options;
    options.panelWidth = 640;
    options.panelHeight = 480;
    auto host = Load(Install("Panel", pluginpatches::OscillatorPatch(options)));
    ASSERT_NE(host, nullptr);
    ERect* rect = nullptr;
    // A host sizes its window from this rectangle before opening the editor, so it must be right
    // already. The plug-in hands out a pointer to its own rectangle; bottom is the panel height
    // and right its width.
    ASSERT_EQ(host->Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 480);
    EXPECT_EQ(rect->right, 640);
    // The second pass opens the editor after a close. In a build without the panel, idle and close
    // are still sent after the refused open and have to be harmless.
    for (int i = 0; i < 2; ++i) {
#if defined(WQ_NO_PANEL)
        EXPECT_EQ(host->Dispatch(effEditOpen, 0, 0, nullptr), 0) << "a build without the panel opens no editor";
#else
        EXPECT_EQ(host->Dispatch(effEditOpen, 0, 0, nullptr), 1);
#endif
        host->Dispatch(effEditIdle);
        host->Dispatch(effEditClose);
    }
    // An idle call after the editor has closed must also be accepted.
    host->Dispatch(effIdle);
}

}  // namespace
