// "Audio In" and "Wave Player": the file's frames on the outputs at the
// gate's sample, every sample format and channel count, the gate, the
// sampler loop, the pitch input, the modes, embedded files, and damaged
// files refused with their messages (silence, no crash).
#include "modules/sample/ug_wave_in.h"
#include "modules/sample/wav_file.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/sample/support/sox.h"
#include "tests/modules/sample/support/wav_builder.h"
#include "tests/modules/sample/support/wave_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using wav_test::Bytes;
using wav_test::Layout;
using wave_rig::TempFolder;
using wave_rig::WaveRig;

// The interpolation table's off-centre taps at whole frames are not quite 0.
constexpr float kTapTolerance = 2e-6f;

// Frame f of a test signal (values that every sample size holds exactly).
double Value(int f, int channel = 0) {
    // k takes values 0 to 255, so the result lies in steps of 1/128 from -1 to 127/128, and an
    // 8-bit sample of it is k itself. Frame 0 gives -1, frame 1 gives (7 - 128) / 128 = -121/128.
    // Since 7 is odd, the pattern repeats after 256 frames; the 29 shifts each channel against the
    // others.
    const int k = (f * 7 + channel * 29) % 256;
    return (k - 128) / 128.0;
}

// Lays the values out frame by frame, channels side by side, as the data chunk stores them.
std::vector<double> Signal(int frames, int channels) {
    std::vector<double> v;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) v.push_back(Value(f, c));
    return v;
}

// Tests compare just the end of a message, because other text stands before it. The size check
// comes first, since the unsigned subtraction would wrap for a text shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One player on a file in its own folder, gate and pitch from the source.
template <class M = ug_wave_player>
struct Player {
    // The folder is declared before the rig because the rig's host needs its path. Members are
    // destroyed in reverse order, so the module is gone before its folder is deleted.
    explicit Player(const Bytes& file, float rate = 48000.0f, int32_t block = 64)
        : folder("wave_in"), rig(folder.Path().string(), rate, block) {
        // An empty byte vector means no file on disk at all, which the embedded and missing file
        // tests rely on. A test that wants a file of zero bytes writes it itself.
        if (!file.empty()) wave_rig::WriteBytes(folder.File("sound.wav"), file);
        // By default the gate is high from the first sample, so the file starts at once, and the
        // pitch input sits at 0.5, the 5 V at which a file plays at its original pitch.
        gate = rig.AddInput(DT_AUDIO, ug_wave_in::PN_GATE, 1.0f);
        pitch = rig.AddInput(DT_AUDIO, ug_wave_in::PN_PITCH, 0.5f);
        rig.RecordOutput(ug_wave_in::PN_LEFT_OUT);
        rig.RecordOutput(ug_wave_in::PN_RIGHT_OUT);
        // The first Render runs this, so a test can still change name and mode after building the
        // player. It captures this, so a Player must stay where it was constructed.
        rig.configure = [this](M& m) {
            m.file_name = name.c_str();
            m.mode = mode;
        };
    }
    const std::vector<float>& Left() const { return rig.Output(0); }
    const std::vector<float>& Right() const { return rig.Output(1); }

    TempFolder folder;
    WaveRig<M> rig;
    int gate = 0;
    int pitch = 0;
    std::string name = "sound";
    int16_t mode = ug_wave_in::MODE_FILE;
};

TEST(WaveIn, PlugListsOfAudioInAndWavePlayer) {
    const char* file_help = "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
    std::vector<module_rig::PlugRow> rows = {
        {"Gate", DR_IN, DT_AUDIO, "1", "", 1, "Triggers wave file playback"},
        {"Pitch Shift", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Original Pitch"},
        {"Left Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
        {"Right Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
        {"File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 16, file_help},
        {"Mode", DR_IN, DT_ENUM, "1", "File,Soundcard In", 0, "Selects either live audio or Wave file playback"},
    };
    ug_wave_in in;
    module_rig::ExpectPlugs(in, rows, module_rig::Members::Checked);
    // The player's list is the same one without the last row, "Mode", and with a gate default of
    // 10 instead of 1.
    rows.pop_back();
    rows[0].default_value = "10";
    ug_wave_player player;
    module_rig::ExpectPlugs(player, rows, module_rig::Members::Checked);
}

// Full scale in the file is 0.5 on the outputs whatever the sample size;
// channels 1 and 2 go left and right, a mono file to both.
TEST(WaveIn, EverySampleFormatPlaysItsFramesFromTheGateSample) {
    Bytes list = riff_test::List("INFO", riff_test::Chunk("ISFT", riff_test::Text("odd")));
    struct Case {
        const char* name;
        Layout layout;
        Bytes before;
    };
    // The layout fields are tag, channels, rate, bits and, for extensible files, the sub-format
    // tag. The last case puts a 3-byte chunk before the data; RIFF pads odd chunks to an even
    // length, so a reader that ignores the padding would miss the data chunk.
    const Case cases[] = {
        {"8-bit unsigned", {1, 1, 48000, 8}, {}},
        {"16-bit", {1, 1, 48000, 16}, {}},
        {"24-bit", {1, 1, 48000, 24}, {}},
        {"32-bit", {1, 1, 48000, 32}, {}},
        {"32-bit float", {3, 1, 48000, 32}, {}},
        {"64-bit float", {3, 1, 48000, 64}, {}},
        {"16-bit stereo", {1, 2, 48000, 16}, {}},
        {"extensible 24-bit stereo", {0xFFFE, 2, 48000, 24, 1}, {}},
        {"extensible float, 6 channels", {0xFFFE, 6, 48000, 32, 3}, {}},
        {"LIST and odd chunk before the data", {1, 2, 48000, 16}, riff_test::Concat({list, riff_test::Chunk("junk", {1, 2, 3})})},
    };
    constexpr int kFrames = 5000;  // more than one buffer
    // Sample 37 lies inside the first block of 64, so playback has to begin in the middle of a
    // block.
    constexpr int kGateAt = 37;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.layout.channels;
        Player<> p(wav_test::File(c.layout, wav_test::Encode(c.layout, Signal(kFrames, channels)), c.before));
        // The player's gate would be high from the start, so it is set low here and raised at
        // kGateAt by the change below.
        p.rig.source.SettingOf(p.gate) = {false, 0.0f, {}};
        p.rig.source.changes.push_back({kGateAt, p.gate, {false, 1.0f, {}}});
        p.rig.Render(kGateAt + kFrames + 200);
        EXPECT_TRUE(p.rig.host.TakeMessages().empty());
        for (int t = 0; t < kGateAt; ++t) ASSERT_EQ(p.Left()[size_t(t)], 0.0f) << t;
        for (int f = 0; f < kFrames; ++f) {
            const size_t t = size_t(kGateAt + f);
            ASSERT_NEAR(p.Left()[t], 0.5 * Value(f, 0), kTapTolerance) << "frame " << f;
            ASSERT_NEAR(p.Right()[t], 0.5 * Value(f, channels > 1 ? 1 : 0), kTapTolerance) << "frame " << f;
        }
        // The sound rings out over the window's reach, then stops.
        for (size_t t = size_t(kGateAt + kFrames + 4); t < p.Left().size(); ++t) ASSERT_EQ(p.Left()[t], 0.0f) << t;
        // The left output must announce its stop at the exact sample: 37 + 5000 plus the tail the
        // window needs to ring out.
        EXPECT_EQ(p.rig.recorders[0]->announcements.back().state, ST_STOP);
        EXPECT_EQ(p.rig.recorders[0]->announcements.back().time, kGateAt + kFrames + ug_wave_in::kTailFrames);
    }
}

TEST(WaveIn, EightBitLevelsMatchSixteenBit) {
    Layout l8{1, 1, 48000, 8};
    Player<> p(wav_test::File(l8, {128, 255, 0, 192}));
    p.rig.Render(8);
    // Unsigned 8-bit samples are centred on 128, and full scale plays at 0.5. So 128 gives 0, 255
    // gives 127/128 halved, 0 gives -1 halved, and 192 gives 64/128 halved, which is 0.25.
    const std::vector<float> expected = {0.0f, 0.5f * 127.0f / 128.0f, -0.5f, 0.25f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p.Left()[i], expected[i], kTapTolerance) << i;
}

// A gate held over a file with a loop repeats the loop (its end frame
// played); releasing it plays on to the end.
TEST(WaveIn, HeldGateRepeatsTheLoopAndReleasePlaysTheRest) {
    constexpr int kFrames = 1000, kLoopStart = 200, kLoopEnd = 299;
    Layout l{1, 1, 48000, 16};
    Player<> p(wav_test::File(l, wav_test::Encode(l, Signal(kFrames, 1)), wav_test::SamplerChunk(kLoopStart, kLoopEnd)));
    constexpr int kRelease = 30000;
    // The release falls on the first sample of the second Render, so the whole first Render plays
    // with the gate held.
    p.rig.source.changes.push_back({kRelease, p.gate, {false, 0.0f, {}}});
    p.rig.Render(kRelease);
    for (int t = 0; t < kRelease; ++t) {
        // Both loop points are played, so the loop is 300 - 200 = 100 frames long. Sample 299
        // plays frame 299, sample 300 returns to 200, and sample 450 plays 200 + 250 % 100 = 250.
        const int f = t < kLoopEnd + 1 ? t : kLoopStart + (t - kLoopStart) % (kLoopEnd + 1 - kLoopStart);
        ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(f), kTapTolerance) << t;
    }
    p.rig.Render(20000);
    // After what was already buffered, frames 300 .. 999 once, then silence.
    const std::vector<float>& out = p.Left();
    // How much of the loop was already buffered at the release is not fixed here, so the test
    // searches for the first place where frames 300 to 999 follow each other without a gap.
    int tail_start = -1;
    // The bound leaves room for all 700 remaining frames after t, so the comparison below stays
    // within the output.
    for (int t = kRelease; t + (kFrames - kLoopEnd - 1) < int(out.size()); ++t) {
        bool match = true;
        for (int f = kLoopEnd + 1; f < kFrames && match; ++f)
            match = std::fabs(out[size_t(t + f - kLoopEnd - 1)] - 0.5 * Value(f)) < kTapTolerance;
        if (match) {
            tail_start = t;
            break;
        }
    }
    // A value still at -1 means the rest of the file was not found; the positions computed below
    // would then mean nothing.
    ASSERT_GE(tail_start, kRelease);
    const int end = tail_start + kFrames - kLoopEnd - 1;
    for (size_t t = size_t(end + ug_wave_in::kTailFrames); t < out.size(); ++t) ASSERT_EQ(out[t], 0.0f) << t;
}

TEST(WaveIn, SamplerLoopsThatDoNotFitAreIgnored) {
    Layout l{1, 1, 48000, 16};
    // The loops are, in turn, one that ends before it starts, one that ends past the 300 frames,
    // one at the top of the 32-bit range where end + 1 wraps to 0, and one that fits but comes
    // with a loop count of 0.
    for (auto [start, end, loops] : {std::tuple{50u, 40u, 1u}, std::tuple{10u, 400u, 1u},
                                     std::tuple{0xFFFFFFF0u, 0xFFFFFFFFu, 1u}, std::tuple{10u, 20u, 0u}}) {
        SCOPED_TRACE(start);
        Player<> p(wav_test::File(l, wav_test::Encode(l, Signal(300, 1)), wav_test::SamplerChunk(start, end, loops)));
        // The gate stays high, so a loop accepted by mistake would repeat instead of reaching
        // frame 299 and the silence after it.
        p.rig.Render(1000);
        for (int t = 0; t < 300; ++t) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t), kTapTolerance) << t;
        for (int t = 300 + ug_wave_in::kTailFrames; t < 1000; ++t) ASSERT_EQ(p.Left()[size_t(t)], 0.0f) << t;
    }
}

// 6 V plays an octave up (every second frame), 4 V an octave down; a file
// at half the engine's rate plays its frames on every second sample. (6 V
// is 0.6f, a hair above 0.6: the position drifts by well under a
// thousandth of a frame over these lengths.)
TEST(WaveIn, PitchShiftAndFileRateSetTheStep) {
    constexpr float kTolerance = 2e-3f;
    Layout l{1, 1, 48000, 16};
    const Bytes file = wav_test::File(l, wav_test::Encode(l, Signal(4000, 1)));
    {
        Player<> p(file);
        // Rendering one sample builds the graph and opens the module before it is asked for steps.
        p.rig.Render(1);
        // Steps are fixed point with 24 fraction bits, so 1 << 24 is one frame per sample. An
        // input of 0.6 is 6 V, one octave above 5 V, hence 1 << 25; 0.4 halves the step to 1 <<
        // 23. The margin of 8 covers 0.6f and 0.4f not being exact.
        EXPECT_NEAR(p.rig.module.StepFromPitch(0.6f), 1 << 25, 8);
        EXPECT_NEAR(p.rig.module.StepFromPitch(0.4f), 1 << 23, 8);
        EXPECT_EQ(p.rig.module.StepFromPitch(0.5f), 1 << 24);
        // A tiny step rounds down to 0, and values that cannot be expressed as a step, too large
        // or not a number, give 0 as well.
        EXPECT_EQ(p.rig.module.StepFromPitch(-100.0f), 0);
        EXPECT_EQ(p.rig.module.StepFromPitch(100.0f), 0);  // does not fit
        EXPECT_EQ(p.rig.module.StepFromPitch(std::nanf("")), 0);
    }
    {
        Player<> p(file);
        p.rig.source.SettingOf(p.pitch) = {false, 0.6f, {}};
        p.rig.Render(3000);
        // Two frames per sample use up the 4000 frames at sample 2000. The check stops at 1990 so
        // that the interpolation window does not yet reach past the end of the file.
        for (int t = 0; t < 1990; ++t) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(2 * t), kTolerance) << t;
        for (int t = 2000 + ug_wave_in::kTailFrames; t < 3000; ++t) ASSERT_EQ(p.Left()[size_t(t)], 0.0f) << t;
    }
    {
        Player<> p(file);
        p.rig.source.SettingOf(p.pitch) = {false, 0.4f, {}};
        p.rig.Render(4000);
        // At half speed the odd samples fall between two frames and are interpolated, so just the
        // even ones have a known value.
        for (int t = 0; t < 4000; t += 2) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t / 2), kTolerance) << t;
    }
    {
        // A 24000 Hz file in a 48000 Hz engine advances 24000 / 48000 = 0.5 frames per sample with
        // the pitch left at 5 V.
        Layout half{1, 1, 24000, 16};
        Player<> p(wav_test::File(half, wav_test::Encode(half, Signal(4000, 1))));
        p.rig.Render(4000);
        for (int t = 0; t < 4000; t += 2) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t / 2), kTolerance) << t;
    }
    // A running pitch input is followed sample by sample.
    {
        Player<> p(file);
        // The true marks the input as running, and the function gives its value at each sample, so
        // the step changes at sample 100 in the middle of a block.
        p.rig.source.SettingOf(p.pitch) = {true, 0.0f, [](int32_t t) { return t < 100 ? 0.5f : 0.6f; }};
        p.rig.Render(600);
        for (int t = 0; t <= 100; ++t) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t), kTolerance) << t;
        // Sample 100 still plays frame 100, because the new step moves the position after it.
        // Sample 101 plays frame 100 + 2 * 1 = 102.
        for (int t = 101; t < 600; ++t)
            ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(100 + 2 * (t - 100)), kTolerance) << t;
    }
}

// Each rising edge starts the file again from its first frame; a gate
// already high at the start counts as rising.
TEST(WaveIn, EachRisingGateRestartsTheFile) {
    Layout l{1, 1, 48000, 16};
    Player<> p(wav_test::File(l, wav_test::Encode(l, Signal(3000, 1))));
    // The file has no loop, so the falling gate at 500 changes nothing and the frames run on until
    // the next rise at 700.
    p.rig.source.changes.push_back({500, p.gate, {false, 0.0f, {}}});
    // The second gate is 0.8 high instead of 1, and the expected level stays the same: the gate
    // starts the file but does not scale it.
    p.rig.source.changes.push_back({700, p.gate, {false, 0.8f, {}}});
    p.rig.Render(1500);
    for (int t = 0; t < 700; ++t) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t), kTapTolerance) << t;
    for (int t = 700; t < 1500; ++t) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t - 700), kTapTolerance) << t;
}

TEST(WaveIn, AudioInPlaysOnlyInFileModeAndThePlayerAlways) {
    Layout l{1, 1, 48000, 16};
    const Bytes file = wav_test::File(l, wav_test::Encode(l, Signal(500, 1)));
    {
        Player<ug_wave_in> in(file);
        in.mode = ug_wave_in::MODE_SOUNDCARD_IN;
        in.rig.Render(400);
        // The comparison is exact: in soundcard mode the output is plain zeros, although the gate
        // is high and the file exists.
        EXPECT_EQ(in.Left(), std::vector<float>(400, 0.0f));
    }
    {
        Player<ug_wave_in> in(file);
        in.rig.Render(400);
        // One frame is enough to tell playing from silence: Value(10) is (70 - 128) / 128, about
        // -0.45.
        EXPECT_NEAR(in.Left()[10], 0.5 * Value(10), kTapTolerance);
    }
    {
        Player<ug_wave_player> player(file);
        player.mode = ug_wave_in::MODE_SOUNDCARD_IN;  // the player has no "Mode" plug: it keeps File
        // This replaces the player's usual configure step, which would also write the mode into
        // the module, so the module keeps the mode it has by itself.
        player.rig.configure = [](ug_wave_player& m) { m.file_name = "sound"; };
        player.rig.Render(400);
        EXPECT_NEAR(player.Left()[10], 0.5 * Value(10), kTapTolerance);
    }
}

TEST(WaveIn, AFileEmbeddedInTheDocumentPlaysWhenNoneIsOnDisk) {
    Layout l{1, 2, 48000, 16};
    Player<> p({});
    p.name = "kept in the patch.wav";
    // The host looks for embedded files by the exact name, extension included, and the empty
    // folder makes the search on disk fail first.
    p.rig.host.embedded[p.name] = wav_test::File(l, wav_test::Encode(l, Signal(300, 2)));
    p.rig.Render(300);
    EXPECT_TRUE(p.rig.host.TakeMessages().empty());
    // The right output is checked because it must carry the second channel of the embedded stereo
    // file.
    for (int t = 0; t < 300; ++t) ASSERT_NEAR(p.Right()[size_t(t)], 0.5 * Value(t, 1), kTapTolerance) << t;
}

// A name that changes while the engine runs is read at the next start.
TEST(WaveIn, ANewNameWhileRunningWaitsForTheRestart) {
    Layout l{1, 1, 48000, 16};
    Player<> p(wav_test::File(l, wav_test::Encode(l, Signal(3000, 1))));
    p.rig.Render(200);
    p.rig.module.file_name = "other";
    auto* name_plug = p.rig.module.GetPlug(ug_wave_in::PN_FILE_NAME);
    // A connector made by hand lets the test report a change on the file name plug without an
    // event from the source.
    connector c(p.rig.source.GetPlug(p.pitch), name_plug);
    p.rig.module.OnPlugStateChange(200, &c, ST_STATIC);
    // The same change is reported twice, yet one message is expected below: the user is told once,
    // not at every change.
    p.rig.module.OnPlugStateChange(200, &c, ST_STATIC);
    const std::vector<std::string> messages = p.rig.host.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(EndsWith(messages[0], " : For change to take effect, Restart sound")) << messages[0];
    p.rig.Render(200);
    // Samples 200 to 399 continue the first file without a break, so the new name has not touched
    // the file already open.
    for (int t = 0; t < 400; ++t) ASSERT_NEAR(p.Left()[size_t(t)], 0.5 * Value(t), kTapTolerance) << t;
}

// Damaged and unsupported files: the message, silence, no read past the
// bytes there (the sanitizer builds check that).
TEST(WaveIn, DamagedOrUnsupportedFilesAreRefusedWithTheirMessage) {
    const char* kNotValid = " : This is not a valid WAVE file format";
    const char* kPcm16 = " : This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
    const char* kPcmOrFloat = " : This WAVE file format is not supported.  Convert it to PCM or Float.";
    Layout good{1, 1, 48000, 16};
    const Bytes samples = wav_test::Encode(good, Signal(100, 1));
    const Bytes file = wav_test::File(good, samples);
    // The samples stay 16-bit whatever the header claims; these files are to be refused for their
    // format, before the data matters.
    auto with_format = [&](Layout l) { return wav_test::File(l, samples); };
    auto with_body = [&](Bytes fmt) {
        return riff_test::Riff("WAVE", riff_test::Concat({riff_test::Chunk("fmt ", fmt), riff_test::Chunk("data", samples)}));
    };
    Bytes short_fmt = wav_test::FormatBody(good);
    // The plain format body has 16 bytes. With 14 the bits per sample field is missing.
    short_fmt.resize(14);
    Bytes zero_rate = wav_test::FormatBody(good);
    // Bytes 4 to 7 of the body hold the sample rate, after two bytes of tag and two of channel
    // count.
    std::fill(zero_rate.begin() + 4, zero_rate.begin() + 8, 0);
    Bytes huge_rate = wav_test::FormatBody(good);
    std::fill(huge_rate.begin() + 4, huge_rate.begin() + 8, 0xFF);
    Bytes bad_guid = wav_test::FormatBody({0xFFFE, 1, 48000, 16, 1});
    // The sub-format tag still says PCM, but the last byte of the identifier it belongs to
    // differs, so a reader that looks at the tag alone would accept the file.
    bad_guid.back() ^= 1;
    // The chunk claims 4000 bytes although 16 follow.
    Bytes fmt_past_end = riff_test::Riff("WAVE", riff_test::Chunk("fmt ", wav_test::FormatBody(good), 4000));
    Bytes no_data = riff_test::Riff("WAVE", riff_test::Chunk("fmt ", wav_test::FormatBody(good)));
    Bytes no_fmt = riff_test::Riff("WAVE", riff_test::Chunk("data", samples));
    Bytes aiff = riff_test::Container("FORM", "AIFF", {});
    Bytes not_wave = riff_test::Riff("sfbk", {});
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    std::vector<Case> cases = {
        {"not RIFF", aiff, kNotValid},
        {"RIFF but not WAVE", not_wave, kNotValid},
        {"no format chunk", no_fmt, kNotValid},
        {"no data chunk", no_data, kNotValid},
        {"format chunk past the end", fmt_past_end, kNotValid},
        {"format chunk of 14 bytes", with_body(short_fmt), kNotValid},
        {"zero channels", with_format({1, 0, 48000, 16}), kNotValid},
        {"rate 0", with_body(zero_rate), kNotValid},
        {"absurd rate", with_body(huge_rate), kNotValid},
        {"12-bit PCM", with_format({1, 1, 48000, 12}), kPcm16},
        {"float with 16 bits read as 16-bit PCM, 12 refused", with_format({3, 1, 48000, 12}), kPcm16},
        {"ADPCM", with_format({2, 1, 48000, 4}), kPcmOrFloat},
        {"unknown extensible sub-format", with_body(bad_guid), kPcmOrFloat},
        {"extensible A-law", with_format({0xFFFE, 1, 48000, 8, 6}), kPcmOrFloat},
    };
    // Cut anywhere in the headers.
    for (size_t n : {size_t(0), size_t(4), size_t(11), size_t(12), size_t(19), size_t(30), size_t(43)}) {
        // The header is 44 bytes, and the cuts fall at its joints: an empty file, after "RIFF",
        // one byte short of "WAVE" being whole, after it, inside the format chunk's header (19)
        // and body (30), and one byte short of the complete data header (43).
        Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(n));
        cases.push_back({"cut", cut, kNotValid});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player<> p(c.file);
        // The player skips writing an empty file, which would test a missing file instead of one
        // with no bytes in it.
        if (c.file.empty()) wave_rig::WriteBytes(p.folder.File("sound.wav"), {});
        p.rig.Render(500);
        const std::vector<std::string> messages = p.rig.host.TakeMessages();
        // Exactly one message is required before its text is read, which also keeps messages[0]
        // valid.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(EndsWith(messages[0], c.message)) << messages[0];
        EXPECT_EQ(p.Left(), std::vector<float>(500, 0.0f));
        EXPECT_FALSE(p.rig.module.HasPlayableFile());
    }
}

// What readers commonly accept plays: a data chunk longer than the file
// (its whole frames), a float tag with 16 bits (read as PCM), junk after the
// data that runs past the end.
TEST(WaveIn, CutOrOddFilesPlayWhatIsThere) {
    Layout l{1, 2, 48000, 16};
    Bytes cut = wav_test::File(l, wav_test::Encode(l, Signal(100, 2)));
    // The data chunk still claims 400 bytes while 397 remain, which is 99 frames of 4 bytes and
    // one byte more.
    cut.resize(cut.size() - 3);  // 99 whole frames and a part
    // The samples are encoded as 16-bit integers with the layout l, while the header above them
    // carries the float tag.
    Bytes float16 = wav_test::File({3, 2, 48000, 16}, wav_test::Encode(l, Signal(100, 2)));
    // The last chunk claims 9999 bytes and has 2. It stands after the samples, so it must not keep
    // them from playing.
    Bytes junk_after = wav_test::File(l, wav_test::Encode(l, Signal(100, 2)), {}, riff_test::Chunk("junk", {1, 2}, 9999));
    for (const auto& [name, file, frames] :
         {std::tuple{"cut", cut, 99}, std::tuple{"float tag, 16 bits", float16, 100}, std::tuple{"junk after", junk_after, 100}}) {
        SCOPED_TRACE(name);
        Player<> p(file);
        p.rig.Render(300);
        EXPECT_TRUE(p.rig.host.TakeMessages().empty());
        for (int t = 0; t < frames; ++t) ASSERT_NEAR(p.Right()[size_t(t)], 0.5 * Value(t, 1), kTapTolerance) << t;
        for (int t = frames + ug_wave_in::kTailFrames; t < 300; ++t) ASSERT_EQ(p.Right()[size_t(t)], 0.0f) << t;
    }
}

TEST(WaveIn, AMissingFileIsReportedOnce) {
    Player<> p({});
    p.name = "nowhere";
    p.rig.Render(100);
    const std::vector<std::string> messages = p.rig.host.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(EndsWith(messages[0], " : Can't open: nowhere. Check: filename is correct, check it's a WAVE file, "
                                      "check your directory settings (Audio/Preferences)"))
        << messages[0];
    // The gate stays high for another 5000 samples, and neither a second message nor any sound may
    // come of it.
    p.rig.Render(5000);
    EXPECT_TRUE(p.rig.host.TakeMessages().empty());
    EXPECT_EQ(p.Left(), std::vector<float>(5100, 0.0f));
}

// A file sox writes plays what sox reads from it, at half scale.
TEST(WaveIn, PlaysWhatSoxReadsFromItsOwnFiles) {
    if (!sox::Available()) GTEST_SKIP() << "sox is not installed";
    for (const char* encoding : {"-e unsigned -b 8", "-e signed -b 24", "-e floating-point -b 64"}) {
        SCOPED_TRACE(encoding);
        Player<> p({});
        const std::string path = p.folder.File("sound.wav");
        // sox has to write the file before the first Render, which opens it. At 48000 Hz, 0.05
        // seconds are 2400 frames, or 4800 interleaved values in stereo. The channels carry
        // different tones, so left and right cannot be swapped unnoticed.
        ASSERT_EQ(sox::Run("sox -D -n -r 48000 -c 2 " + std::string(encoding) + " " + sox::Quote(path) +
                           " synth 0.05 sine 440 sine 1234 gain -2"),
                  0);
        const std::vector<float> by_sox = sox::ToFloat(path);
        ASSERT_EQ(by_sox.size(), 4800u);
        p.rig.Render(2400);
        for (size_t f = 0; f < 2400; ++f) {
            // The sox samples are interleaved, so frame f has its left value at 2 * f and its
            // right value at 2 * f + 1.
            ASSERT_NEAR(p.Left()[f], 0.5f * by_sox[2 * f], 1e-6f) << f;
            ASSERT_NEAR(p.Right()[f], 0.5f * by_sox[2 * f + 1], 1e-6f) << f;
        }
    }
}

}  // namespace

namespace {

// Any cut and any damaged header byte of a file with a loop: refused or
// played, never a read past the bytes there (checked by the sanitizers).
TEST(WaveIn, NoCutOrDamagedByteReadsOutOfBounds) {
    Layout l{1, 2, 48000, 24};
    const Bytes good =
        wav_test::File(l, wav_test::Encode(l, Signal(40, 2)), wav_test::SamplerChunk(5, 30));
    std::vector<Bytes> files;
    // The cuts are 3 bytes apart, the size of one 24-bit sample, and run from the empty file
    // through the headers and the data.
    for (size_t n = 0; n < good.size(); n += 3) files.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(n));
    // RIFF and WAVE take 12 bytes, the format chunk 24, the sampler chunk 68 and the data header
    // 8, together 112. The first 120 bytes therefore cover every header field and the first 8
    // bytes of samples.
    for (size_t i = 0; i < 120 && i < good.size(); ++i) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x7F), uint8_t(0xFF)}) {
            files.push_back(good);
            files.back()[i] = v;
        }
    }
    for (const Bytes& file : files) {
        Player<> p(file);
        if (file.empty()) wave_rig::WriteBytes(p.folder.File("sound.wav"), {});
        // The pitch sweeps from 3 V to almost 8 V every 500 samples, so the step goes from a
        // quarter to nearly eight times normal speed, and reads near the loop points and the
        // file's end happen at many fractional positions.
        p.rig.source.SettingOf(p.pitch) = {true, 0.0f, [](int32_t t) { return 0.3f + 0.001f * float(t % 500); }};
        p.rig.Render(700);
        // Full scale plays at 0.5, so 1.0 leaves room for overshoot from the interpolation. A
        // result that is not a number fails the comparison too. Messages are not checked, since a
        // damaged file may be either refused or played.
        for (float x : p.Left()) ASSERT_LE(std::fabs(x), 1.0f);
    }
}

}  // namespace
