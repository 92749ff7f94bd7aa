// "Audio Out" and "Wave Recorder": what reaches the file (16-bit values,
// floats, mono or stereo by the "Right" wire) read back by our reader and by
// sox, when the engine is asked to halt, what the other modes leave alone,
// names that would lead outside the folder, and the messages.
#include "modules/sample/ug_wave_out.h"
#include "modules/sample/wav_file.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/sample/support/sox.h"
#include "tests/modules/sample/support/wave_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using wave_rig::TempFolder;
using wave_rig::WaveRig;

// A signal with full scale, its negative, half scale, values past full
// scale and small ones, all at known samples.
float Left(int32_t t) {
    // Samples 0 to 4 each test one rule of the 16-bit conversion. From sample 5 on the sine peaks
    // at 0.6, so nothing after the fixed values is clipped.
    switch (t) {
        case 0: return 1.0f;
        case 1: return -1.0f;
        case 2: return 0.5f;
        case 3: return 1.7f;
        case 4: return -3.0f;
        default: return 0.6f * static_cast<float>(std::sin(0.013 * t));
    }
}
// Stays between -0.4 and 0.2, so the 16-bit check on this channel needs no clamp. It also differs
// from Left, which lets swapped channels show up.
float Right(int32_t t) { return 0.3f * static_cast<float>(std::cos(0.029 * t)) - 0.1f; }

// Wires Left always and Right only for stereo. The tests never set a channel count: the presence
// of the second wire decides it, so this must be called before the rig renders.
template <class M>
void AddAudio(WaveRig<M>& rig, bool stereo) {
    const int l = rig.AddInput(DT_AUDIO, ug_wave_out::PN_LEFT);
    rig.source.SettingOf(l) = {true, 0.0f, &Left};
    if (stereo) {
        const int r = rig.AddInput(DT_AUDIO, ug_wave_out::PN_RIGHT);
        rig.source.SettingOf(r) = {true, 0.0f, &Right};
    }
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending. The messages are matched by their end because text comes before the " : " that
// the tests do not fix.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(WaveOut, PlugListsOfAudioOutAndWaveRecorder) {
    using module_rig::PlugRow;
    const char* file_help = "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
    ug_wave_out out;
    module_rig::ExpectPlugs(
        out,
        {
            {"Left (Mono)", DR_IN, DT_AUDIO, "", "", 512, ""},
            {"Right", DR_IN, DT_AUDIO, "", "", 512, ""},
            {"File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 16, file_help},
            {"Mode", DR_IN, DT_ENUM, "1", "File,Speaker,No Audio", 0,
             "'File' mode directs output to a WAV file, 'Speaker' to the default DirectSound device"},
            {"Sample Time", DR_PARAMETER, DT_DOUBLE, "4", "", 0, "Sets length of WAV file, in seconds"},
            {"Play Wavefile", DR_PARAMETER, DT_BOOL, "0", "", 0, "Plays sound once it is written to file"},
            {"Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0, "After writing to File, shows efficiency statistics"},
            {"Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0, "Sets the file format"},
        },
        module_rig::Members::Checked);
    // The first three rows equal those of Audio Out, but the fourth is Format here and Mode there.
    // The same plug position therefore has a different meaning in the two modules, and the length
    // setting is called Time Limit instead of Sample Time.
    ug_wave_recorder recorder;
    module_rig::ExpectPlugs(
        recorder,
        {
            {"Left (Mono)", DR_IN, DT_AUDIO, "", "", 512, ""},
            {"Right", DR_IN, DT_AUDIO, "", "", 512, ""},
            {"File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 16, file_help},
            {"Format", DR_PARAMETER, DT_ENUM, "0", "16 bit, 32 bit float", 0, "Sets the file format"},
            {"Time Limit", DR_PARAMETER, DT_DOUBLE, "4", "", 0, "Sets length of WAV file, in seconds"},
            {"Play Wavefile", DR_PARAMETER, DT_BOOL, "0", "", 0, "Plays sound once it is written to file"},
            {"Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0, "After writing to File, shows efficiency statistics"},
        },
        module_rig::Members::Checked);
}

// Every sample reaches the file, the partial last buffer too, in each
// format and channel count; independent readers agree.
TEST(WaveOut, SamplesReachTheFileAndReadBackIdentically) {
    struct Case {
        const char* name;
        bool stereo;
        int16_t format;
    };
    const Case cases[] = {
        {"16-bit mono", false, ug_wave_out::FORMAT_16_BIT},
        {"16-bit stereo", true, ug_wave_out::FORMAT_16_BIT},
        {"float mono", false, ug_wave_out::FORMAT_FLOAT},
        {"float stereo", true, ug_wave_out::FORMAT_FLOAT},
    };
    // 1300 is also 10 x 128 + 20, so it is no multiple of the 128 given to the rig.
    constexpr int32_t kFrames = 1300;  // two full buffers and a part, in any layout
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since all four write the same file name and a leftover file
        // could otherwise pass for the new one.
        TempFolder folder("wave_out_samples");
        WaveRig<ug_wave_recorder> rig(folder.Path().string(), 48000.0f, 128);
        AddAudio(rig, c.stereo);
        rig.configure = [&](ug_wave_recorder& m) {
            // Given without an extension, yet the file is looked for as take.wav below: the name
            // is completed on the way to the disk.
            m.file_name = "take";
            m.format = c.format;
        };
        rig.Render(kFrames);
        // Stop must come before the file is read, because the check expects the partly filled last
        // buffer to be there too.
        rig.Stop();
        EXPECT_TRUE(rig.host.TakeMessages().empty());

        const std::string path = folder.File("take.wav");
        const std::vector<uint8_t> bytes = wave_rig::ReadBytes(path);
        WavAudio audio;
        std::string error;
        WavReadInfo info;
        ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error, &info)) << error;
        EXPECT_FALSE(info.truncated);
        // Fatal on a mismatch, as are the frame counts, because the loops below index the channels
        // and samples without further checks.
        ASSERT_EQ(audio.channels.size(), c.stereo ? 2u : 1u);
        ASSERT_EQ(audio.Frames(), static_cast<size_t>(kFrames));
        EXPECT_EQ(audio.sampleRate, 48000);
        const bool is_float = c.format == ug_wave_out::FORMAT_FLOAT;
        // In a WAV header, tag 3 means IEEE float samples and tag 1 means integer PCM.
        EXPECT_EQ(info.formatTag, is_float ? 3 : 1);
        EXPECT_EQ(info.bitsPerSample, is_float ? 32 : 16);
        // The 16-bit values themselves: full scale gives 32735 either way,
        // half scale 16384; beyond full scale clips there too.
        if (!is_float) {
            // Finds the samples by counting back from the end, so the header length need not be
            // known: 1300 frames take 2600 bytes in mono and 5200 in stereo. This holds only while
            // the sample data is the last thing in the file.
            const size_t data = bytes.size() - size_t(kFrames) * (c.stereo ? 4 : 2);
            // Reads the left channel only, which comes first in each frame. The low byte is stored
            // first, and the cast brings back the sign: bytes 0x21 0x80 make 0x8021, which is
            // -32735.
            auto sample = [&](size_t frame) {
                const size_t at = data + frame * (c.stereo ? 4 : 2);
                return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
            };
            EXPECT_EQ(sample(0), 32735);
            EXPECT_EQ(sample(1), -32735);
            EXPECT_EQ(sample(2), 16384);
            EXPECT_EQ(sample(3), 32735);
            EXPECT_EQ(sample(4), -32735);
        }
        for (int32_t t = 0; t < kFrames; ++t) {
            const float l = Left(t);
            // The 16-bit path limits to 0.999, scales and rounds: 1.7 becomes 0.999 x 32768 =
            // 32735.2, stored as 32735 and read back as 32735 / 32768. Division by a power of two
            // is exact in a float, so equality can be asked for. In the float format 1.7 must come
            // back unclipped.
            const float expected = is_float ? l : std::round(std::clamp(l, -0.999f, 0.999f) * 32768.0f) / 32768.0f;
            ASSERT_EQ(audio.channels[0][size_t(t)], expected) << "frame " << t;
            if (c.stereo) {
                const float r = Right(t);
                const float er = is_float ? r : std::round(r * 32768.0f) / 32768.0f;
                ASSERT_EQ(audio.channels[1][size_t(t)], er) << "frame " << t;
            }
        }

        // Goes on to the next case instead of skipping here, so all four formats are still checked
        // by our reader. The skip is reported once, after the loop.
        if (!sox::Available()) continue;
        std::string warnings;
        // The listing itself is thrown away; what counts is that sox exits with 0 and has no
        // complaint about the header.
        EXPECT_EQ(sox::Run("sox --i " + sox::Quote(path) + " > /dev/null", &warnings), 0);
        EXPECT_EQ(warnings, "");
        const std::vector<float> by_sox = sox::ToFloat(path);
        ASSERT_EQ(by_sox.size(), size_t(kFrames) * audio.channels.size());
        for (size_t i = 0; i < by_sox.size(); ++i) {
            // sox returns the channels interleaved: in stereo, i = 5 is channel 1 of frame 2.
            const float ours = audio.channels[i % audio.channels.size()][i / audio.channels.size()];
            // sox works in 32-bit integers (clipping at full scale) through
            // single-precision arithmetic: within one float step of full scale.
            ASSERT_NEAR(by_sox[i], std::clamp(ours, -1.0f, 1.0f), 0x1p-23f) << "sample " << i;
        }
    }
    if (!sox::Available()) GTEST_SKIP() << "sox is not installed: checked by our reader only";
}

// The halt comes (rate x seconds) - 1 samples after the start, never before
// it; the file holds every frame rendered until the module closes.
TEST(WaveOut, AsksForTheHaltAfterItsTimeAndKeepsEveryFrameUntilClose) {
    struct Case {
        double seconds;
        float rate;
        int32_t halt_sample;
    };
    // The halt sample is seconds x rate - 1: 4 x 44100 - 1 = 176399 and 0.5 x 48000 - 1 = 23999. A
    // zero or negative time cannot go below 0, so the halt comes with the very first sample.
    const Case cases[] = {{4.0, 44100.0f, 176399}, {0.5, 48000.0f, 23999}, {0.0, 48000.0f, 0}, {-3.0, 48000.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        TempFolder folder("wave_out_halt");
        WaveRig<ug_wave_out> rig(folder.Path().string(), c.rate, 512);
        AddAudio(rig, false);
        rig.configure = [&](ug_wave_out& m) {
            m.file_name = "long";
            m.mode = ug_wave_out::MODE_FILE;
            m.sample_time = c.seconds;
        };
        // Started by hand because two cases render 0 samples next; the check that follows then
        // shows that starting alone does not ask for a halt.
        rig.Start();
        rig.Render(c.halt_sample);
        EXPECT_FALSE(rig.master.IsHaltRequested());
        // Renders exactly the halt sample. For half a second, samples 0 to 23998 are done and this
        // is number 23999, so a halt one sample early or late fails.
        rig.Render(1);
        EXPECT_TRUE(rig.master.IsHaltRequested());
        rig.Render(100);
        rig.Stop();
        WavAudio audio;
        std::string error;
        const std::vector<uint8_t> bytes = wave_rig::ReadBytes(folder.File("long.wav"));
        ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error)) << error;
        // The halt is only a request, and writing goes on after it: the samples before it, the
        // halt sample and 100 more, so 23999 + 101 = 24100 for half a second.
        EXPECT_EQ(audio.Frames(), static_cast<size_t>(c.halt_sample + 101));
    }
}

TEST(WaveOut, SpeakerAndNoAudioModesWriteNoFile) {
    struct Case {
        int16_t mode;
        bool halts;
    };
    // No Audio still keeps the time and asks for the halt, while Speaker runs on without an end.
    for (const Case& c : {Case{ug_wave_out::MODE_SPEAKER, false}, Case{ug_wave_out::MODE_NO_AUDIO, true}}) {
        SCOPED_TRACE(c.mode);
        TempFolder folder("wave_out_modes");
        WaveRig<ug_wave_out> rig(folder.Path().string(), 48000.0f, 256);
        AddAudio(rig, true);
        rig.configure = [&](ug_wave_out& m) {
            m.file_name = "never";
            m.mode = c.mode;
            m.sample_time = 0.01;
        };
        // With 0.01 seconds at 48000 the halt would fall on sample 479, so 2000 samples leave no
        // doubt about a mode that does not ask for it.
        rig.Render(2000);
        rig.Stop();
        EXPECT_EQ(rig.master.IsHaltRequested(), c.halts);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
        EXPECT_TRUE(rig.host.TakeMessages().empty());
    }
}

// A name from the patch never leads outside the folder the file services
// give: it is refused as a file that cannot be opened, and the engine halts.
TEST(WaveOut, NamesLeadingOutsideTheFolderAreRefused) {
    // The module gets the inner folder and the outer one is watched, so a file that climbs one
    // level up lands where the test can see it.
    TempFolder outer("wave_out_outer");
    const std::filesystem::path inner = outer.Path() / "recordings";
    std::filesystem::create_directories(inner);
    const std::string absolute = (outer.Path() / "absolute.wav").string();
    for (const std::string& name :
         {std::string("..\\escaped"), std::string("../escaped"), std::string("sub/../../escaped"), absolute,
          std::string("\\escaped"), std::string("C:\\escaped")}) {
        SCOPED_TRACE(name);
        WaveRig<ug_wave_recorder> rig(inner.string(), 48000.0f, 64);
        AddAudio(rig, false);
        rig.configure = [&](ug_wave_recorder& m) { m.file_name = name.c_str(); };
        rig.Render(600);
        rig.Stop();
        const std::vector<std::string> messages = rig.host.TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        // The message must quote the name as it was entered, without an added extension or a
        // resolved path.
        EXPECT_TRUE(EndsWith(messages[0], " : File open error : " + name)) << messages[0];
        EXPECT_TRUE(rig.master.IsHaltRequested());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outer.Path()), {}), 1);  // only "recordings"
        EXPECT_TRUE(std::filesystem::is_empty(inner));
    }
    // A name inside a sub-folder that exists is fine.
    std::filesystem::create_directories(inner / "day1");
    WaveRig<ug_wave_recorder> rig(inner.string(), 48000.0f, 64);
    AddAudio(rig, false);
    // The backslash counts as a folder separator here, so the file must appear inside day1 and not
    // as one file with a backslash in its name.
    rig.configure = [&](ug_wave_recorder& m) { m.file_name = "day1\\take"; };
    rig.Render(10);
    rig.Stop();
    EXPECT_TRUE(rig.host.TakeMessages().empty());
    EXPECT_TRUE(std::filesystem::exists(inner / "day1" / "take.wav"));
}

TEST(WaveOut, AnEmptyNameWritesNothingAndSaysNothing) {
    TempFolder folder("wave_out_empty");
    WaveRig<ug_wave_recorder> rig(folder.Path().string(), 48000.0f, 64);
    AddAudio(rig, true);
    rig.configure = [](ug_wave_recorder& m) { m.file_name = ""; };
    // 1300 frames already go past two full buffers in any layout, so 3000 would have caused
    // several writes, not just one held back until the close.
    rig.Render(3000);
    rig.Stop();
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    EXPECT_TRUE(rig.host.TakeMessages().empty());
}

// Plug 2 or 3 ("Mode" on Audio Out, "Format" on the recorder) changing once
// the module runs asks for a restart; the values it starts with do not.
TEST(WaveOut, ChangesAfterTheStartAskForARestart) {
    TempFolder folder("wave_out_restart");
    WaveRig<ug_wave_recorder> rig(folder.Path().string(), 48000.0f, 64);
    AddAudio(rig, false);
    // Starts at 0, the plug's default, so the value arriving at the start must not count as a
    // change.
    const int format = rig.AddInput(DT_ENUM, ug_wave_out::PN_RESTART_WATCHED, 0.0f);
    rig.source.changes.push_back({300, format, {false, 1.0f, {}}});
    rig.configure = [](ug_wave_recorder& m) { m.file_name = "restart"; };
    // Covers samples 0 to 298, which ends just before the change at 300.
    rig.Render(299);
    EXPECT_TRUE(rig.host.TakeMessages().empty());
    rig.Render(100);
    const std::vector<std::string> messages = rig.host.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(EndsWith(messages[0], " : For change to take effect, Restart sound")) << messages[0];
    rig.Stop();
    // The file keeps the format it was opened with.
    WavAudio audio;
    std::string error;
    WavReadInfo info;
    const std::vector<uint8_t> bytes = wave_rig::ReadBytes(folder.File("restart.wav"));
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error, &info)) << error;
    EXPECT_EQ(info.bitsPerSample, 16);
    // 299 + 100 frames: the change neither stops the recording nor drops samples.
    EXPECT_EQ(audio.Frames(), 399u);
}

TEST(WaveOut, ReportStatsTellsTheSecondsRendered) {
    TempFolder folder("wave_out_stats");
    WaveRig<ug_wave_recorder> rig(folder.Path().string(), 44100.0f, 441);
    AddAudio(rig, false);
    rig.configure = [](ug_wave_recorder& m) {
        m.file_name = "stats";
        m.report_stats = true;
    };
    // 66150 / 44100 gives the 1.5 seconds expected in the message.
    rig.Render(66150);
    rig.Stop();
    const std::vector<std::string> messages = rig.host.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    // The time taken and the efficiency differ from run to run, so only the fixed words around
    // them are compared.
    EXPECT_NE(m.find(" : 1.5 seconds of sound rendered in "), std::string::npos) << m;
    EXPECT_NE(m.find(" s.  Efficiency = "), std::string::npos) << m;
    EXPECT_TRUE(EndsWith(m, "%\n")) << m;
}

}  // namespace

namespace {

// An engine torn down without closing its modules still leaves a file whose
// header counts what was written.
TEST(WaveOut, AModuleDeletedWithoutCloseLeavesACompleteFile) {
    TempFolder folder("wave_out_deleted");
    {
        // The inner scope destroys the rig without a call to Stop, and the file is read only after
        // that.
        WaveRig<ug_wave_recorder> rig(folder.Path().string(), 44100.0f, 100);
        AddAudio(rig, true);
        rig.configure = [](ug_wave_recorder& m) {
            m.file_name = "torn";
            m.format = ug_wave_out::FORMAT_FLOAT;
        };
        rig.Render(700);
    }
    WavAudio audio;
    std::string error;
    WavReadInfo info;
    const std::vector<uint8_t> bytes = wave_rig::ReadBytes(folder.File("torn.wav"));
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error, &info)) << error;
    EXPECT_FALSE(info.truncated);
    EXPECT_EQ(audio.sampleRate, 44100);
    ASSERT_EQ(audio.Frames(), 700u);
    // The last frame of the second channel is right only if all the data before it was written in
    // full and in order.
    EXPECT_EQ(audio.channels[1][699], Right(699));
}

}  // namespace
