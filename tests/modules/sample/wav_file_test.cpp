// The WAV file code against sox: every format sox writes (8-bit unsigned,
// 16/24/32-bit integer, 32/64-bit float, plain and extensible, mono to six
// channels) reads as sox reads it; what we write sox reads without a
// warning and back to the same samples, and our headers are the bytes sox
// writes for the same layout.
#include "modules/sample/wav_file.h"
#include "tests/modules/sample/support/sox.h"
#include "tests/modules/sample/support/wave_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using wave_rig::TempFolder;

// Frames run in the outer loop and channels in the inner one, which is the order sox::ToFloat
// returns, so the two vectors compare index by index. Each channel must hold at least Frames()
// samples.
std::vector<float> Interleaved(const WavAudio& a) {
    std::vector<float> v;
    for (size_t f = 0; f < a.Frames(); ++f)
        for (const std::vector<float>& ch : a.channels) v.push_back(ch[f]);
    return v;
}

// The failed expectation records the path and the decoder's error but does not stop the test, so
// callers wrap the result in ASSERT_TRUE before they use the audio.
bool Decode(const std::string& path, WavAudio& audio, WavReadInfo* info = nullptr) {
    const std::vector<uint8_t> bytes = wave_rig::ReadBytes(path);
    std::string error;
    const bool ok = DecodeWav(bytes.data(), bytes.size(), audio, error, info);
    EXPECT_TRUE(ok) << path << ": " << error;
    return ok;
}

TEST(WavFile, ReadsEveryFormatSoxWritesAsSoxReadsIt) {
    if (!sox::Available()) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* options;
        uint16_t tag;
        uint16_t bits;
        float tolerance;  // sox converts through 32-bit integers
    };
    // Integers of up to 24 bits fit a float's significand, so those rows ask for equality. The
    // wavpcm row makes sox write the plain PCM tag for 24 bits, where its usual WAV writer uses
    // the extensible form; tag 1 is expected from both.
    const Case cases[] = {
        {"-e unsigned -b 8", 1, 8, 0.0f},
        {"-e signed -b 16", 1, 16, 0.0f},
        {"-e signed -b 24", 1, 24, 0.0f},
        {"-t wavpcm -e signed -b 24", 1, 24, 0.0f},
        {"-e signed -b 32", 1, 32, 0x1p-24f},
        {"-e floating-point -b 32", 3, 32, 0x1p-23f},
        {"-e floating-point -b 64", 3, 64, 0x1p-23f},
    };
    TempFolder folder("wav_sox_read");
    for (const Case& c : cases) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(std::string(c.options) + ", " + std::to_string(channels) + " channels");
            const std::string path = folder.File("in.wav");
            // The length 1001s counts samples, not seconds. It is odd, so mono 8-bit and 24-bit
            // data have an odd byte count (1001 and 3003). In stereo the channels get different
            // tones, so swapped channels would show.
            ASSERT_EQ(sox::Run("sox -D -r 22050 -c " + std::to_string(channels) + " -n -r 22050 -c " + std::to_string(channels) + " " + c.options + " " +
                               sox::Quote(path) + " synth 1001s sine 300 sine 1000 square 77 gain -1"),
                      0);
            WavAudio audio;
            WavReadInfo info;
            ASSERT_TRUE(Decode(path, audio, &info));
            EXPECT_EQ(info.formatTag, c.tag);
            EXPECT_EQ(info.bitsPerSample, c.bits);
            EXPECT_FALSE(info.truncated);
            EXPECT_EQ(audio.sampleRate, 22050);
            ASSERT_EQ(audio.channels.size(), size_t(channels));
            ASSERT_EQ(audio.Frames(), 1001u);
            const std::vector<float> ours = Interleaved(audio);
            const std::vector<float> theirs = sox::ToFloat(path);
            ASSERT_EQ(ours.size(), theirs.size());
            for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], c.tolerance) << "sample " << i;
        }
    }
}

// A recording cut short keeps its whole frames; a comment chunk is skipped.
TEST(WavFile, SoxFilesCutShortOrWithCommentsReadWhatIsThere) {
    if (!sox::Available()) GTEST_SKIP() << "sox is not installed";
    TempFolder folder("wav_sox_cut");
    const std::string path = folder.File("in.wav");
    ASSERT_EQ(sox::Run("sox -D -r 8000 -c 2 -n -r 8000 -c 2 -e signed -b 16 --comment 'made for the test' " + sox::Quote(path) +
                       " synth 500s sine 300"),
              0);
    WavAudio whole;
    ASSERT_TRUE(Decode(path, whole));
    ASSERT_EQ(whole.Frames(), 500u);
    std::vector<uint8_t> bytes = wave_rig::ReadBytes(path);
    // Cut inside the data: 3 bytes past frame 199 remain of the last frame.
    const size_t data_end = bytes.size();
    // This takes off 300 frames of 4 bytes, 1200 bytes, and keeps 3 of them, so the last frame
    // lacks one byte and must not be counted. Counting back from the end relies on the samples
    // being the last thing in the file.
    bytes.resize(data_end - (500 - 200) * 4 + 3);
    WavAudio cut;
    std::string error;
    WavReadInfo info;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), cut, error, &info)) << error;
    EXPECT_TRUE(info.truncated);
    ASSERT_EQ(cut.Frames(), 200u);
    // The second channel is compared because a slip in the frame layout would show there. Both
    // sides decode the same bytes, so equality is exact.
    for (size_t f = 0; f < 200; ++f) ASSERT_EQ(cut.channels[1][f], whole.channels[1][f]) << f;
}

// Every channel has its own frequency and offset, so channels cannot be confused. The largest
// magnitude with 8 channels is 0.8 + 0.02 * 7 = 0.94, which stays below full scale and avoids
// clipping in the 16-bit format.
WavAudio TestSignal(int channels, int frames, int32_t rate) {
    WavAudio a;
    a.sampleRate = rate;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> ch(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) ch[size_t(i)] = 0.8f * float(std::sin(0.01 * i * (c + 1))) - 0.02f * c;
        a.channels.push_back(ch);
    }
    return a;
}

TEST(WavFile, WrittenFilesAreReadBySoxWithoutWarningsAndAlike) {
    if (!sox::Available()) GTEST_SKIP() << "sox is not installed";
    TempFolder folder("wav_sox_write");
    for (WavSampleFormat format : {WavSampleFormat::Pcm16, WavSampleFormat::Float32}) {
        for (int channels : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(channels) + (format == WavSampleFormat::Pcm16 ? " x 16-bit" : " x float"));
            const WavAudio audio = TestSignal(channels, 777, 96000);
            const std::string path = folder.File("out.wav");
            wave_rig::WriteBytes(path, EncodeWav(audio, format));
            std::string warnings, info;
            // The listing on standard output goes to a text file in the temporary folder, which is
            // removed with it. Run captures standard error separately, and at this verbosity it
            // has to be empty.
            EXPECT_EQ(sox::Run("sox --i " + sox::Quote(path) + " > " + sox::Quote(path + ".txt"), &warnings), 0);
            EXPECT_EQ(warnings, "");
            // With -V3 sox also reports plain information on standard error, so the text is
            // searched for WARN instead of being compared with an empty string. The null output
            // makes sox read the file through.
            EXPECT_EQ(sox::Run("sox -V3 " + sox::Quote(path) + " -n", &info), 0);
            EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
            WavAudio back;
            ASSERT_TRUE(Decode(path, back));
            // Our reading of the file is compared with sox's reading, not with the signal, since
            // 16-bit rounding has already moved the samples away from it.
            const std::vector<float> ours = Interleaved(back);
            const std::vector<float> theirs = sox::ToFloat(path);
            ASSERT_EQ(theirs.size(), ours.size());
            for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 0x1p-23f) << "sample " << i;
        }
    }
}

// For one and two channels our header is the one sox writes itself: the
// canonical 44 bytes for 16-bit, the 18-byte format chunk and "fact" for
// float.
TEST(WavFile, HeadersAreTheBytesSoxWrites) {
    if (!sox::Available()) GTEST_SKIP() << "sox is not installed";
    TempFolder folder("wav_sox_header");
    struct Case {
        WavSampleFormat format;
        const char* options;
        size_t header;
    };
    // The header sizes add up from the chunks: 12 for RIFF and WAVE, 8 + 16 for the format and 8
    // for the data header give 44. For float, 12 + (8 + 18) + (8 + 4) for "fact" + 8 gives 58.
    for (const Case& c : {Case{WavSampleFormat::Pcm16, "-e signed -b 16", 44}, Case{WavSampleFormat::Float32, "-e floating-point -b 32", 58}}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(c.options + std::string(" ") + std::to_string(channels));
            const std::string path = folder.File("sox.wav");
            ASSERT_EQ(sox::Run("sox -D -r 44100 -c " + std::to_string(channels) + " -n -r 44100 -c " + std::to_string(channels) + " " + c.options + " " +
                               sox::Quote(path) + " synth 1234s sine 300"),
                      0);
            const std::vector<uint8_t> theirs = wave_rig::ReadBytes(path);
            uint8_t ours[kWavHeaderMaxBytes];
            // Rate, channel count and the 1234 frames must match the sox command above, because
            // the size fields are part of the bytes compared.
            const size_t size = WriteWavHeader(c.format, uint16_t(channels), 44100, 1234, ours);
            ASSERT_EQ(size, c.header);
            EXPECT_EQ(WavHeaderSize(c.format, uint16_t(channels)), c.header);
            // Checked with ASSERT so that the range built from the first bytes of the sox file
            // below cannot run past its end.
            ASSERT_GE(theirs.size(), size);
            EXPECT_EQ(std::vector<uint8_t>(ours, ours + size), std::vector<uint8_t>(theirs.begin(), theirs.begin() + std::ptrdiff_t(size)));
        }
    }
}

}  // namespace
