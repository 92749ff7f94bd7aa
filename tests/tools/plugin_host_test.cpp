// Hosting a VST 2 plug-in in process, through the test synthesizer: the
// entries and refusals of loading, the calling sequence (the synthesizer
// counts every breach), events on their exact sample at several block sizes,
// MIDI out at the frames it came in, inputs, parameters, programs, chunks,
// editor idle, and two instances side by side.
#include "tests/tools/tools_test_support.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loads builds of the test synthesizer in process and judges the host by what the synthesizer
// renders, echoes and counts. LoadSynth makes a host and leaves a null result to its caller;
// RenderNotes then resumes it, queues the events and renders in one go. Tests that queue or render
// in pieces make those calls themselves, in the same order. Many tests end with Suspend and then
// ask SynthErrors for an empty string, so a breach of the calling order fails them even where the
// audio is right.
std::unique_ptr<PluginHost> LoadSynth(const HostSettings& settings = {}, const char* path = WQ_TEST_SYNTH_PATH) {
    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::Load(path, settings, error);
    EXPECT_TRUE(host) << error;
    return host;
}

// The frame counts from the last Resume, not from the next block. A note-off carries velocity 0
// whatever was passed in, and the final false marks a short message, not a dump.
HostEvent Note(int64_t frame, bool on, uint8_t note = 60, uint8_t velocity = 127) {
    return HostEvent{frame, {uint8_t(on ? 0x90 : 0x80), note, uint8_t(on ? velocity : 0)}, false};
}

using Channels = std::vector<std::vector<float>>;

// Resume comes first because it drops pending events, so events queued before it would be lost.
// The host is still resumed on return: a caller that changes the rate or block size has to suspend
// it first.
Channels RenderNotes(PluginHost& host, const std::vector<HostEvent>& events, int64_t frames) {
    host.Resume();
    host.QueueEvents(events);
    Channels out;
    host.Render(frames, out);
    return out;
}

TEST(PluginHost, LoadsThroughEitherEntryAndFollowsTheLifeCycle) {
    struct Case {
        const char* path;
        const char* entry;
    };
    for (const Case& c : {Case{WQ_TEST_SYNTH_PATH, "VSTPluginMain"}, Case{WQ_TEST_SYNTH_MAIN_ONLY_PATH, "main"}}) {
        HostSettings settings;
        settings.sampleRate = 48000;
        settings.blockSize = 300;
        settings.tempo = 97.5;
        std::unique_ptr<PluginHost> host = LoadSynth(settings, c.path);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->EntryName(), c.entry);
        EXPECT_EQ(host->Effect()->uniqueID, VstFourCharCode("WqTs"));
        // Read before the first Resume, so the rate and block size must already have reached the
        // plug-in during Load.
        EXPECT_EQ(SynthProbe(*host, kProbeSampleRate), 48000);
        EXPECT_EQ(SynthProbe(*host, kProbeBlockSize), 300);
        Channels out = RenderNotes(*host, {Note(0, true)}, 1000);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].size(), 1000u);
        EXPECT_EQ(SynthProbe(*host, kProbeBlocks), 4);  // 300, 300, 300, 100
        // The probe answers with an integer, hence thousandths: a tempo of 97.5 comes back as
        // 97500.
        EXPECT_EQ(SynthProbe(*host, kProbeTempoMilli), 97500);
        // Four blocks were rendered, so this expects at least one time request per block; more are
        // allowed.
        EXPECT_GE(host->Requests().getTime, 4);
        EXPECT_EQ(host->Requests().wantMidi, 1);
        host->Suspend();
        // Asked after Suspend so that a breach made while suspending is counted too.
        EXPECT_EQ(SynthErrors(*host), "");
    }
}

TEST(PluginHost, RefusesWhatIsNotAUsablePlugin) {
    ScratchFolder folder;
    const std::string text = folder.File("text.so");
    std::string error;
    // The file exists but holds plain text, which keeps a failed load apart from the missing file
    // of the first case.
    ASSERT_TRUE(WriteFileBytes(text, std::vector<uint8_t>{'n', 'o', 't', '\n'}, error));
    HostSettings refusing;
    refusing.hostVersion = 0;
    struct Case {
        std::string path;
        HostSettings settings;
        const char* reason;
    };
    const Case cases[] = {
        {folder.File("missing.so"), {}, "no such file"},
        {text, {}, "not a loadable shared object"},
        {WQ_TEST_SYNTH_NO_ENTRY_PATH, {}, "exports neither VSTPluginMain nor main"},
        {WQ_TEST_SYNTH_NULL_PATH, {}, "null AEffect"},
        {WQ_TEST_SYNTH_BAD_MAGIC_PATH, {}, "bad magic"},
        // A plug-in that finds the host's version 0 creates nothing.
        {WQ_TEST_SYNTH_PATH, refusing, "null AEffect"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a reason left by the case before cannot satisfy the search
        // below.
        error.clear();
        EXPECT_FALSE(PluginHost::Load(c.path, c.settings, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

TEST(PluginHost, EventsTakeEffectOnTheirSampleAtAnyBlockSize) {
    // Note-ons and note-offs around and on block boundaries; output 1 is the
    // gate, 1.0 from the sample of a note-on to the sample of its note-off.
    const int64_t frames[] = {10, 63, 64, 99, 100, 511, 512, 700, 1023, 1100};
    std::vector<HostEvent> events;
    // The default velocity of 127 gives a gate of 127/127, which is why the expected values can be
    // exactly 1.0.
    for (size_t i = 0; i < std::size(frames); ++i) events.push_back(Note(frames[i], i % 2 == 0));
    std::vector<float> expected(1200, 0.0f);
    for (size_t i = 0; i < std::size(frames); i += 2)
        for (int64_t t = frames[i]; t < frames[i + 1]; ++t) expected[size_t(t)] = 1.0f;

    // With blocks of 1, an event can have no offset within its block. With 37, the 1200 frames
    // make 32 full blocks and a last one of 16.
    for (int32_t block : {64, 100, 512, 1, 37}) {
        HostSettings settings;
        settings.blockSize = block;
        std::unique_ptr<PluginHost> host = LoadSynth(settings);
        ASSERT_TRUE(host);
        Channels out = RenderNotes(*host, events, 1200);
        EXPECT_EQ(out[1], expected) << "block " << block;
        // The sine starts at phase 0 on the note-on sample, then moves.
        EXPECT_EQ(out[0][10], 0.0f);
        EXPECT_NE(out[0][11], 0.0f);
        EXPECT_EQ(out[0][9], 0.0f);
        // Echoed MIDI leaves at the frames it came in.
        ASSERT_EQ(host->MidiOutput().size(), events.size()) << "block " << block;
        // Compared index by index, so the echoes must also keep the order in which the events were
        // queued.
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(host->MidiOutput()[i].frame, events[i].frame) << "block " << block;
            EXPECT_EQ(host->MidiOutput()[i].bytes, events[i].bytes);
        }
        host->Suspend();
        EXPECT_EQ(SynthErrors(*host), "") << "block " << block;
    }
}

TEST(PluginHost, EventsQueuedBetweenRendersLandInTheNextBlocks) {
    HostSettings settings;
    settings.blockSize = 64;
    std::unique_ptr<PluginHost> host = LoadSynth(settings);
    ASSERT_TRUE(host);
    host->Resume();
    Channels out;
    host->Render(100, out);
    // Frame 50 has passed: it goes at the start of the next block (100).
    host->QueueEvents({Note(150, false), Note(50, true)});
    // Render appends to the channels it is given: 100 frames are there already and 200 more make
    // the 300 checked below.
    host->Render(200, out);
    ASSERT_EQ(out[1].size(), 300u);
    for (size_t t = 0; t < 300; ++t) EXPECT_EQ(out[1][t], t >= 100 && t < 150 ? 1.0f : 0.0f) << t;
    ASSERT_EQ(host->MidiOutput().size(), 2u);
    EXPECT_EQ(host->MidiOutput()[0].frame, 100);
    EXPECT_EQ(host->MidiOutput()[1].frame, 150);
    // A resume starts again at frame 0 with nothing pending or collected.
    host->Suspend();
    host->Resume();
    EXPECT_EQ(host->Position(), 0);
    EXPECT_TRUE(host->MidiOutput().empty());
    // A short render after the restart, so the synthesizer checks the calling sequence of a second
    // run as well.
    host->Render(10, out);
    host->Suspend();
    EXPECT_EQ(SynthErrors(*host), "");
}

TEST(PluginHost, SysExGoesThroughWithItsBytes) {
    std::unique_ptr<PluginHost> host = LoadSynth();
    ASSERT_TRUE(host);
    const std::vector<uint8_t> dump = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The dump and the first note share frame 5. The note-off at 700 has to fall in a later block
    // for the dump to be at index 1: with a default block longer than 700 frames, both notes would
    // leave first and the dump would move to index 2.
    RenderNotes(*host, {HostEvent{5, dump, true}, Note(5, true), Note(700, false)}, 1000);
    ASSERT_EQ(host->MidiOutput().size(), 3u);
    // The synthesizer sends short messages first, then dumps, per block.
    EXPECT_EQ(host->MidiOutput()[1].frame, 5);
    EXPECT_TRUE(host->MidiOutput()[1].sysex);
    EXPECT_EQ(host->MidiOutput()[1].bytes, dump);
    host->Suspend();
    EXPECT_EQ(SynthErrors(*host), "");
}

TEST(PluginHost, InputsReachThePluginAndBothProcessCallsAgree) {
    Channels input(2, std::vector<float>(700));
    // A rising ramp on one channel and a falling sawtooth on the other, so swapped or shifted
    // inputs would show in the output.
    for (size_t i = 0; i < 700; ++i) {
        input[0][i] = float(i) / 700.0f;
        input[1][i] = -float(i % 50) / 50.0f;
    }
    const std::vector<HostEvent> events = {Note(20, true), Note(400, false), Note(450, true, 72, 64)};
    Channels results[2];
    const char* paths[2] = {WQ_TEST_SYNTH_PATH, WQ_TEST_SYNTH_ACCUMULATE_PATH};
    for (int v = 0; v < 2; ++v) {
        HostSettings settings;
        settings.blockSize = 128;
        std::unique_ptr<PluginHost> host = LoadSynth(settings, paths[v]);
        ASSERT_TRUE(host);
        // The second build lacks the replacing flag, so the host has to use the accumulating call.
        // That call adds to its output buffers, so the results agree only if these are zero before
        // each block.
        EXPECT_EQ(bool(host->Effect()->flags & effFlagsCanReplacing), v == 0);
        host->Resume();
        host->QueueEvents(events);
        // The input runs out at 700 frames; after that it is silence.
        host->Render(800, results[v], &input);
        host->Suspend();
        EXPECT_EQ(SynthErrors(*host), "");
    }
    EXPECT_EQ(results[0], results[1]);
    const Channels& out = results[0];
    // No note sounds before frame 20, so the input must come through unchanged.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(out[0][i], input[0][i]) << i;
    // Frame 100 lies in the first note, at full velocity, and 420 in the gap between 400 and 450,
    // where the gate adds nothing.
    EXPECT_EQ(out[1][100], input[1][100] + 1.0f);
    EXPECT_EQ(out[1][420], input[1][420]);
    // The second note has velocity 64, a gate of 64/127, which has no exact binary value; hence
    // the tolerance. At 750 the input has ended and the gate is left alone.
    EXPECT_FLOAT_EQ(out[1][500], input[1][500] + 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(out[1][750], 64.0f / 127.0f);
}

TEST(PluginHost, ParametersProgramsAndTexts) {
    std::unique_ptr<PluginHost> host = LoadSynth();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->Text(effGetParamName, 0), "Gain");
    EXPECT_EQ(host->Text(effGetParamName, 1), "Gate");
    EXPECT_EQ(host->Text(effGetParamLabel, 1), "lvl");
    EXPECT_EQ(host->Text(effGetParamDisplay, 0), "1.000");
    host->SetParameter(0, 0.25f);
    EXPECT_EQ(host->GetParameter(0), 0.25f);
    EXPECT_EQ(host->Text(effGetParamDisplay, 0), "0.500");
    EXPECT_EQ(host->ProgramName(1), "Quiet");
    EXPECT_EQ(host->ProgramName(2), "Loud");
    host->SetProgram(2);
    EXPECT_EQ(host->Dispatch(effGetProgram), 2);
    // Selecting a program loads its own parameter values, so the 0.25 set above is replaced.
    EXPECT_EQ(host->GetParameter(0), 1.0f);
    // 1 means that the plug-in can, -1 that it cannot.
    EXPECT_EQ(host->CanDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host->CanDo("offline"), -1);
    EXPECT_EQ(host->Text(effGetEffectName), "WQ Test Synth");
    EXPECT_EQ(SynthErrors(*host), "");
}

TEST(PluginHost, ChunkRestoresStateInANewInstanceAndBothRenderAlike) {
    const std::vector<HostEvent> events = {Note(0, true), Note(300, false), Note(310, true, 67, 90)};
    for (bool programChunk : {false, true}) {
        std::unique_ptr<PluginHost> a = LoadSynth();
        ASSERT_TRUE(a);
        // The program is selected before the parameters are set, since selecting it afterwards
        // would overwrite them.
        a->SetProgram(1);
        a->SetParameter(0, 0.3f);
        a->SetParameter(1, 0.7f);
        const std::vector<uint8_t> chunk = a->GetChunk(programChunk);
        ASSERT_EQ(chunk.size(), 16u);

        std::unique_ptr<PluginHost> b = LoadSynth();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->SetChunk(chunk, programChunk), 1);
        EXPECT_EQ(b->Dispatch(effGetProgram), 1);
        EXPECT_EQ(b->GetParameter(0), 0.3f);
        EXPECT_EQ(b->GetParameter(1), 0.7f);
        // Both instances start from Resume with the same events, so a difference in the samples
        // would come from state the chunk did not carry.
        EXPECT_EQ(RenderNotes(*a, events, 600), RenderNotes(*b, events, 600));
        // A damaged chunk changes nothing.
        std::vector<uint8_t> damaged = chunk;
        damaged[0] = 'X';
        // A refused chunk answers 0, and the parameter still has its restored value.
        EXPECT_EQ(b->SetChunk(damaged, programChunk), 0);
        EXPECT_EQ(b->GetParameter(1), 0.7f);
    }
}

TEST(PluginHost, ANewBlockSizeAndRateApplyAfterSuspend) {
    std::unique_ptr<PluginHost> host = LoadSynth();
    ASSERT_TRUE(host);
    RenderNotes(*host, {}, 1000);
    host->Suspend();
    host->SetBlockSize(64);
    host->SetSampleRate(96000);
    // The new values have to reach the plug-in at once, while it is suspended, not at the next
    // Resume.
    EXPECT_EQ(SynthProbe(*host, kProbeBlockSize), 64);
    EXPECT_EQ(SynthProbe(*host, kProbeSampleRate), 96000);
    // The count includes the blocks of the first render, so the difference is compared: 640 frames
    // in blocks of 64 are 10.
    const intptr_t before = SynthProbe(*host, kProbeBlocks);
    RenderNotes(*host, {Note(100, true)}, 640);
    EXPECT_EQ(SynthProbe(*host, kProbeBlocks) - before, 10);
    host->Suspend();
    EXPECT_EQ(SynthErrors(*host), "");
}

TEST(PluginHost, EditorIdleIsCalledAboutEveryTwentyMilliseconds) {
    for (bool idle : {true, false}) {
        HostSettings settings;
        settings.sampleRate = 44100;
        settings.blockSize = 256;
        settings.editIdle = idle;
        std::unique_ptr<PluginHost> host = LoadSynth(settings);
        ASSERT_TRUE(host);
        // One second at a call every 20 ms would be 50 calls. A block of 256 frames lasts about
        // 5.8 ms, so calls held to block ends may come up to a block late: every four blocks,
        // about 23 ms, still gives some 43.
        RenderNotes(*host, {}, 44100);
        const intptr_t calls = SynthProbe(*host, kProbeEditIdles);
        // The host's own count must match the calls that arrived, with idling switched off too.
        EXPECT_EQ(calls, host->Requests().editIdleCalls);
        if (idle) {
            EXPECT_GE(calls, 40);  // one second
            EXPECT_LE(calls, 60);
        } else {
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(PluginHost, TwoInstancesWithDifferentBlockSizesRenderAsEachDoesAlone) {
    const std::vector<HostEvent> events = {Note(3, true), Note(333, false), Note(700, true, 64, 30)};
    // Renders with a single instance that is destroyed on return, so the two references are made
    // before the pair exists.
    auto alone = [&](int32_t block, double rate) {
        HostSettings s;
        s.blockSize = block;
        s.sampleRate = rate;
        std::unique_ptr<PluginHost> host = LoadSynth(s);
        return RenderNotes(*host, events, 2048);
    };
    const Channels soloA = alone(64, 44100), soloB = alone(512, 48000);
    HostSettings sa, sb;
    // The rate of this instance stays at its default, which has to be 44100 for the output to
    // equal soloA.
    sa.blockSize = 64;
    sb.blockSize = 512;
    sb.sampleRate = 48000;
    std::unique_ptr<PluginHost> a = LoadSynth(sa), b = LoadSynth(sb);
    ASSERT_TRUE(a && b);
    a->Resume();
    b->Resume();
    a->QueueEvents(events);
    b->QueueEvents(events);
    Channels outA, outB;
    // Eight turns of 256 frames make the same 2048 as the solo renders. A turn is four blocks for
    // a but half a block for b, so b also shows that shorter blocks do not change the sound.
    // Taking turns would expose state shared between the instances.
    for (int i = 0; i < 8; ++i) {
        a->Render(256, outA);
        b->Render(256, outB);
    }
    EXPECT_EQ(outA, soloA);
    EXPECT_EQ(outB, soloB);
    EXPECT_NE(outA[0], outB[0]);  // the rates differ, so the sines do
    a->Suspend();
    b->Suspend();
    EXPECT_EQ(SynthErrors(*a), "");
    EXPECT_EQ(SynthErrors(*b), "");
}

}  // namespace
