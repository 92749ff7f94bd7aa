// The wqhost executable, run as a child process: info, renders with notes,
// MIDI files, WAV input, parameters, programs and chunks, the MIDI the
// plug-in sends, progress, its exit codes and messages, and a third-party
// synthesizer (Debian's Kars) rendering a MIDI file to a WAV that sounds.
#include "tests/tools/tools_test_support.h"
#include "tools/wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives the wqhost command line from outside: a test lays its input files in a ScratchFolder, has
// RunWqHost start the program there, then judges the exit code, the two text streams and the files
// left behind. Audio is judged on samples read back through ReadOutput. The test synthesizer makes
// that exact, because its second channel holds a steady level while a note sounds, so note edges
// can be pinned to a sample, while its first channel follows the gain. The last test swaps in a
// third-party synthesizer, where only silence before the first note and loudness after it can be
// asked for.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A read that fails is recorded with EXPECT, not ASSERT, because gtest's ASSERT macros return
// without a value and so cannot stand in a function that returns the audio. The calling test
// therefore carries on after a failure.
WavAudio ReadOutput(const std::string& path) {
    WavAudio audio;
    std::string error;
    EXPECT_TRUE(ReadWavFile(path, audio, error)) << error;
    return audio;
}

// Takes magnitudes, so a negative swing counts as much as a positive one. An empty channel gives
// 0.
float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    return peak;
}

// The first sample at or above half of full level, or -1.
int64_t FirstAbove(const std::vector<float>& samples, float level, size_t from = 0) {
    // Compares the signed value, not its magnitude, which suits the level channel but would miss
    // the negative half of a wave. The index returned counts from the start of the vector, also
    // when the search begins at a later sample.
    for (size_t i = from; i < samples.size(); ++i)
        if (samples[i] >= level) return int64_t(i);
    return -1;
}

// Looks for fragments of the report, so lines may be added to it or reordered without breaking the
// test. The id is given as text and as hex of the same four characters: 'W' 'q' 'T' 's' are 57 71
// 54 73. The flags are a sum of bits: 0x1 + 0x10 + 0x20 + 0x100 = 0x131.
TEST(WqHost, InfoDescribesThePlugin) {
    ScratchFolder folder;
    const CommandResult r = RunWqHost(folder, {"info", WQ_TEST_SYNTH_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* part : {"entry: VSTPluginMain", "unique id: 'WqTs' (0x57715473)", "version: 1000",
                             "flags: 0x00000131 (HasEditor CanReplacing ProgramChunks IsSynth)", "inputs: 2",
                             "outputs: 2", "category: 2 (synth)", "programs: 3 (current 0)", "  1: \"Quiet\"",
                             "parameters: 2",
                             "  0: \"Gain\" value 0.500000 display \"1.000\" label \"x\" automatable",
                             "  1: \"Gate\" value 1.000000 display \"1.000\" label \"lvl\"",
                             "  receiveVstMidiEvent: yes (1)", "  offline: no (-1)", "effect name: \"WQ Test Synth\""}) {
        EXPECT_TRUE(Contains(r.out, part)) << "missing: " << part << "\n" << r.out;
    }
    // This build of the synthesizer is found through the older entry name, so info has to fall
    // back to "main" and say which one it used.
    const CommandResult m = RunWqHost(folder, {"info", WQ_TEST_SYNTH_MAIN_ONLY_PATH});
    EXPECT_EQ(m.exitCode, 0) << m.err;
    EXPECT_TRUE(Contains(m.out, "entry: main")) << m.out;
}

TEST(WqHost, RenderPutsNotesOnTheirSample) {
    ScratchFolder folder;
    const std::string out = folder.File("out.wav");
    // Division 96 at 240 bpm: tick 96 is 0.25 s, sample 2000 at 8 kHz.
    const std::string mid = folder.File("in.mid");
    std::string error;
    ASSERT_TRUE(WriteFileBytes(mid, BuildSmf(96, 250000, {{96, 0x90, 60, 127}, {96, 0x80, 60, 0}}), error));
    struct Case {
        std::vector<std::string> source;
        int64_t on, off;
    };
    // The expected samples are seconds times 8000: a start at 0.001 s is sample 8, and 0.002 s
    // later the note ends at sample 24. The second case lists the later note first, so it passes
    // only if notes are played by time and not in the order typed. In the MIDI case the event
    // times are deltas, so the note-off falls on tick 192, which is sample 4000.
    const Case cases[] = {
        {{"--notes", "0.001:60:127:0.002"}, 8, 24},
        {{"--notes", "0.3:72:127:0.1, 0.001:60:127:0.002"}, 8, 24},
        {{"--midi", mid}, 2000, 4000},
    };
    for (const Case& c : cases) {
        // Note timing must not depend on the block size. Sample 2000 starts a block when blocks
        // are 4 or 100 frames long, but lies 464 frames into the fourth block of 512, so both a
        // start on the edge and one inside a block are covered.
        for (const char* block : {"4", "100", "512"}) {
            std::vector<std::string> args = {"render", WQ_TEST_SYNTH_PATH, "-o", out, "--rate", "8000",
                                             "--block", block, "--length", "0.6", "--quiet"};
            args.insert(args.end(), c.source.begin(), c.source.end());
            const CommandResult r = RunWqHost(folder, args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");  // quiet
            const WavAudio audio = ReadOutput(out);
            EXPECT_EQ(audio.sampleRate, 8000);
            ASSERT_EQ(audio.channels.size(), 2u);
            // 0.6 s at 8000 Hz. The length asked for holds exactly, even where it is not a whole
            // number of blocks: 4800 is no multiple of 512.
            ASSERT_EQ(audio.Frames(), 4800u);
            EXPECT_EQ(FirstAbove(audio.channels[1], 0.5f), c.on) << c.source[1] << " block " << block;
            // The off sample is exclusive: the level has already dropped at c.off and is still up
            // one sample before it. Together the two checks pin the end of the note to one sample.
            EXPECT_LT(audio.channels[1][size_t(c.off)], 0.5f) << c.source[1] << " block " << block;
            EXPECT_GE(audio.channels[1][size_t(c.off - 1)], 0.5f) << c.source[1] << " block " << block;
        }
    }
}

TEST(WqHost, RenderCompensatesThePluginsReportedDelay) {
    // The delaying synthesizer answers kTestSynthDelay frames late and says
    // so: the file still has the note on its sample and its full length.
    ScratchFolder folder;
    const std::string out = folder.File("out.wav");
    for (const char* block : {"16", "512"}) {
        const CommandResult r = RunWqHost(folder, {"render", WQ_TEST_SYNTH_DELAY_PATH, "-o", out, "--rate", "8000",
                                                   "--block", block, "--length", "0.6", "--quiet", "--notes",
                                                   "0.25:60:127:0.25"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const WavAudio audio = ReadOutput(out);
        ASSERT_EQ(audio.channels.size(), 2u);
        ASSERT_EQ(audio.Frames(), 4800u);
        // 0.25 s at 8000 Hz is sample 2000. Without compensation the note would begin
        // kTestSynthDelay frames later, and its end at sample 4000 would move by the same amount.
        EXPECT_EQ(FirstAbove(audio.channels[1], 0.5f), 2000) << "block " << block;
        EXPECT_GE(audio.channels[1][3999], 0.5f) << "block " << block;
        EXPECT_LT(audio.channels[1][4000], 0.5f) << "block " << block;
    }
}

TEST(WqHost, RenderAppliesParametersProgramsAndChunks) {
    ScratchFolder folder;
    const std::string notes = "0:69:127:0.5";
    // Renders the same half-second note each time, so two results differ only through the extra
    // options. Each call needs its own file name, since the audio is read back from that file.
    auto render = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {"render", WQ_TEST_SYNTH_PATH, "-o", folder.File(name), "--notes", notes,
                                         "--length", "0.5", "--rate", "44100"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CommandResult r = RunWqHost(folder, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadOutput(folder.File(name));
    };
    const WavAudio plain = render("plain.wav", {});
    EXPECT_NEAR(Peak(plain.channels[0]), 1.0f, 1e-3f);  // gain 0.5 * 2
    // The option is given twice and both settings must take effect. Parameter 0 shows in the first
    // channel as twice its value, 0.25 * 2 = 0.5, and parameter 1 is the level of the second
    // channel itself.
    const WavAudio quieter = render("param.wav", {"--param", "0=0.25", "--param", "1=0.6"});
    EXPECT_NEAR(Peak(quieter.channels[0]), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(Peak(quieter.channels[1]), 0.6f);
    const WavAudio program = render("program.wav", {"--program", "1"});  // "Quiet": gain 0.1, gate 0.5
    EXPECT_NEAR(Peak(program.channels[0]), 0.2f, 1e-3f);
    EXPECT_FLOAT_EQ(Peak(program.channels[1]), 0.5f);

    // The state after a render goes out as a chunk; a new render that
    // starts from it sounds the same without the parameters.
    const std::string chunk = folder.File("state.bin");
    const WavAudio saved = render("saved.wav", {"--param", "0=0.25", "--param", "1=0.6", "--chunk-out", chunk});
    const WavAudio restored = render("restored.wav", {"--chunk-in", chunk});
    // Compares every sample for equality, with no tolerance: the chunk has to bring back the
    // parameters exactly. The next check shows that asking for a chunk does not change the sound
    // of the render that writes it.
    EXPECT_EQ(restored.channels, saved.channels);
    EXPECT_EQ(saved.channels, quieter.channels);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(chunk, bytes, error));
    EXPECT_EQ(bytes.size(), 16u);
    // Also through the program chunk.
    const std::string programChunk = folder.File("program.bin");
    render("saved2.wav", {"--param", "0=0.25", "--param", "1=0.6", "--chunk-out", programChunk, "--program-chunk"});
    // The option has to be given on the saving and on the restoring run, so that the state is read
    // back as the kind of chunk it was written as.
    EXPECT_EQ(render("restored2.wav", {"--chunk-in", programChunk, "--program-chunk"}).channels, quieter.channels);
}

TEST(WqHost, RenderFeedsAWavInputAndWritesMidiOutAndPcm16) {
    ScratchFolder folder;
    WavAudio input;
    input.sampleRate = 22050;
    // The channels differ, a constant and a ramp from 0 to 0.495, so swapped or doubled channels
    // would show up.
    input.channels.assign(2, std::vector<float>(1000));
    for (size_t i = 0; i < 1000; ++i) {
        input.channels[0][i] = 0.25f;
        input.channels[1][i] = float(i % 100) / 200.0f;
    }
    std::string error;
    ASSERT_TRUE(WriteWavFile(folder.File("in.wav"), input, WavSampleFormat::Float32, error));
    const std::string midiOut = folder.File("midi.txt");
    const CommandResult r =
        RunWqHost(folder, {"render", WQ_TEST_SYNTH_PATH, "-o", folder.File("out.wav"), "--input", folder.File("in.wav"),
                           "--midi-out", midiOut, "--notes", "0.01:60:100:0.01", "--length", "0.04"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const WavAudio out = ReadOutput(folder.File("out.wav"));
    EXPECT_EQ(out.sampleRate, 22050);  // the input's rate
    // --length wins over the input's 1000 frames: 0.04 s at 22050 Hz is 882.
    ASSERT_EQ(out.Frames(), 882u);
    // Stops before the note, which starts at sample 221. Up to there the output must equal the
    // input bit for bit, which the float format allows.
    for (size_t i = 0; i < 220; ++i) {
        EXPECT_EQ(out.channels[0][i], input.channels[0][i]) << i;
        EXPECT_EQ(out.channels[1][i], input.channels[1][i]) << i;
    }
    std::vector<uint8_t> text;
    ASSERT_TRUE(ReadFileBytes(midiOut, text, error));
    // Each line is the sample position followed by the MIDI bytes in hex: note 60 is 3C and
    // velocity 100 is 64. The start at 220.5 goes up to 221, and the end at 0.02 s is exactly 441.
    EXPECT_EQ(std::string(text.begin(), text.end()), "221 90 3C 64\n441 80 3C 00\n");  // 0.01 s is 220.5 samples
    EXPECT_TRUE(Contains(r.err, "2 MIDI events out")) << r.err;

    const CommandResult pcm = RunWqHost(folder, {"render", WQ_TEST_SYNTH_PATH, "-o", folder.File("pcm.wav"), "--input",
                                                 folder.File("in.wav"), "--format", "pcm16", "--quiet"});
    ASSERT_EQ(pcm.exitCode, 0) << pcm.err;
    WavReadInfo info;
    WavAudio pcmOut;
    ASSERT_TRUE(ReadWavFile(folder.File("pcm.wav"), pcmOut, error, &info));
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(pcmOut.Frames(), 1000u);  // the input's length, no tail without MIDI
    // The tolerance leaves room for 16-bit rounding, where one step is 1/32768, about 0.00003.
    EXPECT_NEAR(pcmOut.channels[0][10], 0.25f, 1e-4f);
}

TEST(WqHost, LongRendersReportProgress) {
    ScratchFolder folder;
    // The low rate keeps this cheap: 12 seconds of audio are only 12000 frames. --quiet is left
    // out because the progress lines go to standard error, which it silences.
    const CommandResult r = RunWqHost(
        folder, {"render", WQ_TEST_SYNTH_PATH, "-o", folder.File("long.wav"), "--rate", "1000", "--length", "12"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "wqhost: rendered 50% (")) << r.err;
    EXPECT_TRUE(Contains(r.err, "rendered 100%")) << r.err;
}

TEST(WqHost, ErrorsExitNonZeroWithAClearMessage) {
    ScratchFolder folder;
    const std::string out = folder.File("out.wav");
    const std::string badMidi = folder.File("bad.mid");
    const std::string cutMidi = folder.File("cut.mid");
    std::string error;
    // Serves two cases below. It is no MIDI file, and as a WAV file it has a valid RIFF/WAVE start
    // followed by two stray bytes, too few for a chunk header, so no format chunk is found.
    ASSERT_TRUE(WriteFileBytes(badMidi, std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0},
                               error));
    std::vector<uint8_t> cut = BuildSmf(96, 500000, {{0, 0x90, 60, 100}, {96, 0x80, 60, 0}});
    // Cuts the end of the track while its header still states the full length, so the reader is
    // led past the end of the file.
    cut.resize(cut.size() - 6);
    ASSERT_TRUE(WriteFileBytes(cutMidi, cut, error));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Code 2 is for a command line that is wrong in itself, code 1 mostly for trouble met while
    // doing the work. So "0=1.5" gives 2, as the value is out of range for any plug-in, but
    // "2=0.5" gives 1, as only the loaded plug-in tells that it has just parameters 0 and 1. Where
    // --midi and --notes clash, the unreadable MIDI file does not matter: the clash is reported
    // first.
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{"play", WQ_TEST_SYNTH_PATH}, 2, "unknown command 'play'"},
        {{"render", WQ_TEST_SYNTH_PATH}, 2, "render needs -o OUT.wav"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--bogus", "1"}, 2, "unknown option --bogus"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--param", "0=1.5"}, 2, "bad --param '0=1.5'"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--block", "0"}, 2, "bad --block '0'"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--rate", "44100,5"}, 2, "bad --rate"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--midi", badMidi, "--notes", "0:60:1:1"}, 2, "not both"},
        {{"info", WQ_TEST_SYNTH_PATH, "--midi", badMidi}, 2, "option --midi is for render"},
        {{"render", folder.File("none.so"), "-o", out}, 1, "cannot load plug-in"},
        {{"info", WQ_TEST_SYNTH_NULL_PATH}, 1, "null AEffect"},
        {{"info", WQ_TEST_SYNTH_BAD_MAGIC_PATH}, 1, "bad magic"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--midi", badMidi}, 1, "bad MIDI file"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--midi", cutMidi}, 1, "runs past the end of the file"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--midi", folder.File("none.mid")}, 1, "cannot open"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--notes", "0:128:100:1"}, 1, "note must be"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--program", "3"}, 1, "program 3 does not exist"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--param", "2=0.5"}, 1, "parameter 2 does not exist"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--input", badMidi}, 1, "WAV file without a format chunk"},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", folder.File("no/such/dir/out.wav")}, 1, "cannot create"},
    };
    for (const Case& c : cases) {
        // Joins the arguments for the failure text, which also works for the case without
        // arguments. EXPECT lets the remaining cases run after one fails.
        const CommandResult r = RunWqHost(folder, c.args);
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << line << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << line << "\nexpected: " << c.message << "\ngot: " << r.err;
    }
}

// Debian's "Kars" (package dpf-plugins-vst) exports only "main"; a host
// that plays it is not one tuned to our own plug-in.
std::string FindKars() {
    // The first folder that has the file wins. An empty result means it was found in none, and the
    // caller has to check for that before using the path.
    for (const char* path : {"/usr/lib/vst/Kars-vst.so", "/usr/lib/x86_64-linux-gnu/vst/Kars-vst.so",
                             "/usr/local/lib/vst/Kars-vst.so"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

TEST(WqHost, RendersTheKarsSynthesizerFromAMidiFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "Kars is a Linux plug-in (Debian's dpf-plugins-vst)";
#endif
    const std::string kars = FindKars();
    // A missing plug-in fails the test instead of skipping it, so an incomplete setup does not go
    // unnoticed.
    ASSERT_FALSE(kars.empty()) << "Kars-vst.so not found in /usr/lib/vst: install the Debian package "
                                  "dpf-plugins-vst (tools/setup.sh installs it)";
    ScratchFolder folder;
    const CommandResult info = RunWqHost(folder, {"info", kars});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "entry: main")) << info.out;
    EXPECT_TRUE(Contains(info.out, "IsSynth")) << info.out;

    // A chord at 0.25 s (tick 96 at 240 bpm), held for 0.5 s.
    const std::string mid = folder.File("chord.mid");
    std::string error;
    // Times are deltas from the event before, so a 0 puts an event on the same tick as its
    // predecessor. Notes 60 and 64 end at tick 192 (0.5 s), and note 67 at tick 288 (0.75 s).
    ASSERT_TRUE(WriteFileBytes(mid,
                               BuildSmf(96, 250000,
                                        {{96, 0x90, 60, 100},
                                         {0, 0x90, 64, 100},
                                         {0, 0x90, 67, 100},
                                         {96, 0x80, 60, 0},
                                         {0, 0x80, 64, 0},
                                         {96, 0x80, 67, 0}}),
                               error));
    const std::string out = folder.File("kars.wav");
    const CommandResult r =
        RunWqHost(folder, {"render", kars, "-o", out, "--midi", mid, "--rate", "44100", "--block", "256"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const WavAudio audio = ReadOutput(out);
    ASSERT_FALSE(audio.channels.empty());
    // No --length is given, and the last MIDI event is at 0.75 s, so a full second shows that the
    // render runs on past it. It also keeps the loops below in range, as they read up to sample
    // 33075.
    ASSERT_GE(audio.Frames(), size_t(44100));
    const size_t onset = 11025;  // 0.25 s
    double sum = 0;
    size_t n = 0;
    for (const std::vector<float>& ch : audio.channels) {
        for (size_t i = 0; i < onset; ++i) EXPECT_LT(std::fabs(ch[i]), 1e-4f) << "sound before the first note at " << i;
        // Sums the squares from 0.25 s to 0.75 s, the time in which at least one note is held. n
        // counts samples over all channels, so the result is one RMS value for the whole file's
        // channels together.
        for (size_t i = onset; i < onset + 22050; ++i, ++n) sum += double(ch[i]) * double(ch[i]);
    }
    const double rms = std::sqrt(sum / double(n));
    EXPECT_GT(rms, 0.01) << "Kars rendered (near) silence";
}

}  // namespace
