// WAV files: round trips through both written formats at several channel
// counts, reading the formats other programs write (built by hand here),
// and damaged files refused or cut short without reading past their end.
#include "tools/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks WAV encoding and decoding in memory. Signal supplies audio for round trips through
// EncodeWav and DecodeWav, while Build lays out a file field by field from a Built, so the decoder
// also meets formats and contradictions that the encoder is not asked for. A failed decode must
// give a reason, and in the cases with a known fault it must also leave no channels behind.
WavAudio Signal(int channels, size_t frames, int32_t rate) {
    WavAudio a;
    a.sampleRate = rate;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> ch(frames);
        // Frequency and offset differ by channel, so mixed-up channels would show. With two
        // channels the lowest value is about -0.95, inside the 16-bit range; with eight it nears
        // -1.25, which float keeps.
        for (size_t i = 0; i < frames; ++i) ch[i] = float(std::sin(0.01 * double(i) * (c + 1))) * 0.9f - 0.05f * c;
        a.channels.push_back(ch);
    }
    return a;
}

TEST(WavFile, FloatRoundTripIsExactAtAnyChannelCount) {
    for (int channels : {1, 2, 3, 8}) {
        WavAudio in = Signal(channels, 1001, 48000);
        in.channels[0][5] = 3.5f;  // float keeps values beyond full scale
        WavAudio out;
        std::string error;
        const Bytes bytes = EncodeWav(in, WavSampleFormat::Float32);
        WavReadInfo info;
        ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), out, error, &info)) << error;
        EXPECT_EQ(info.formatTag, 3);
        EXPECT_EQ(info.bitsPerSample, 32);
        EXPECT_FALSE(info.truncated);
        EXPECT_EQ(out.sampleRate, 48000);
        EXPECT_EQ(out.channels, in.channels) << channels << " channels";
        // Float has the 18-byte format chunk with an empty extension at any
        // channel count (readers warn about extensible float).
        uint32_t fmtSize;
        // Offset 16 is the size field of the format chunk: 12 bytes of RIFF header and the 4 of
        // its id come before it.
        std::memcpy(&fmtSize, bytes.data() + 16, 4);
        EXPECT_EQ(fmtSize, 18u);
    }
}

TEST(WavFile, Pcm16RoundTripRoundsClipsAndSilencesNotANumber) {
    WavAudio in = Signal(2, 500, 44100);
    in.channels[0][0] = 1.5f;
    in.channels[0][1] = -7.0f;
    in.channels[1][2] = std::numeric_limits<float>::quiet_NaN();
    in.channels[1][3] = 0.5f;
    const Bytes bytes = EncodeWav(in, WavSampleFormat::Pcm16);
    // The header is 12 bytes of RIFF, 8 + 16 of format chunk and 8 of data header, 44 in all; a
    // frame is two channels of 2 bytes.
    EXPECT_EQ(bytes.size(), 44u + 500u * 4u);
    WavAudio out;
    std::string error;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), out, error)) << error;
    ASSERT_EQ(out.channels.size(), 2u);
    // Clipping is uneven: 1.5 stops at 32767, just below 1.0, while -7.0 reaches -32768, which is
    // exactly -1.0.
    EXPECT_EQ(out.channels[0][0], 32767.0f / 32768.0f);
    EXPECT_EQ(out.channels[0][1], -1.0f);
    EXPECT_EQ(out.channels[1][2], 0.0f);
    EXPECT_EQ(out.channels[1][3], 0.5f);
    // Starts at 4 because the samples before it include the special values set above. Rounding to
    // the nearest step may be off by half a step of 1/32768.
    for (int c = 0; c < 2; ++c)
        for (size_t i = 4; i < 500; ++i)
            ASSERT_NEAR(out.channels[size_t(c)][i], in.channels[size_t(c)][i], 0.5 / 32768 + 1e-9) << i;
}

TEST(WavFile, ShorterChannelsArePaddedWithSilence) {
    WavAudio in;
    // The longest channel sets the length, so the second one gains two zeros.
    in.channels = {{0.25f, 0.5f, 0.75f}, {1.0f}};
    const Bytes bytes = EncodeWav(in, WavSampleFormat::Float32);
    WavAudio out;
    std::string error;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), out, error)) << error;
    EXPECT_EQ(out.channels[1], (std::vector<float>{1.0f, 0.0f, 0.0f}));
}

// A hand-built file: a format chunk of the given fields and a data chunk.
struct Built {
    // The fields go into the header as they stand and may contradict each other, which the damaged
    // cases rely on.
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t blockAlign, bits;
    Bytes samples;
    Bytes extension;  // appended to the 16-byte format chunk
    Bytes before;     // chunks before "fmt "
};

// WAV numbers are stored low byte first; writing them by shifts gives that order on any machine.
void Put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// With nothing before the format chunk and no extension, the data size is at offset 40 and the
// samples start at 44.
Bytes Build(const Built& w) {
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, 0);  // fixed below
    PutId(b, "WAVE");
    b.insert(b.end(), w.before.begin(), w.before.end());
    PutId(b, "fmt ");
    Put32(b, uint32_t(16 + w.extension.size()));
    Put16(b, w.tag);
    Put16(b, w.channels);
    Put32(b, w.rate);
    Put32(b, w.rate * w.blockAlign);
    Put16(b, w.blockAlign);
    Put16(b, w.bits);
    b.insert(b.end(), w.extension.begin(), w.extension.end());
    PutId(b, "data");
    Put32(b, uint32_t(w.samples.size()));
    b.insert(b.end(), w.samples.begin(), w.samples.end());
    // The RIFF size leaves out its own id and size field, hence the 8. It can be filled in only
    // once the other chunks are in place.
    const uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

Bytes ExtensibleTail(uint16_t bits, uint16_t subTag) {
    Bytes e;
    // 22 counts the bytes after this field: 2 for the valid bits, 4 for the speaker mask and 16
    // for the sub-format id, whose first two bytes hold the tag.
    Put16(e, 22);
    Put16(e, bits);
    Put32(e, 3);  // front left and right
    Put16(e, subTag);
    Put16(e, 0);
    e.insert(e.end(), {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return e;
}

TEST(WavFile, ReadsTheSampleFormatsOtherProgramsWrite) {
    Bytes f64;
    for (double d : {0.25, -1.0}) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i) f64.push_back(uint8_t(v >> (8 * i)));
    }
    Bytes oddJunk;  // an odd-sized chunk before "fmt " is padded to an even length
    PutId(oddJunk, "junk");
    // The size says 3 although 4 bytes follow, since padding is not counted. A reader that skips
    // just 3 would look for the next chunk one byte early.
    Put32(oddJunk, 3);
    oddJunk.insert(oddJunk.end(), {'a', 'b', 'c', 0});
    Bytes info;  // a LIST with an odd-sized text inside
    PutId(info, "LIST");
    // Inside a list the padding does count: 4 for the list type, 8 for the inner header, 5 of text
    // and 1 of padding make 18.
    Put32(info, 4 + 8 + 5 + 1);
    PutId(info, "INFO");
    PutId(info, "ISFT");
    Put32(info, 5);
    info.insert(info.end(), {'s', 'o', 'x', '!', 0, 0});
    struct Case {
        const char* name;
        Built file;
        std::vector<float> expected;  // mono, or channel 0 then channel 1 interleaved as read
    };
    // 8-bit samples are unsigned around 0x80, so 0xC0 is 64/128 = 0.5. The wider integers are
    // signed with the low byte first: 0x00, 0x00, 0xC0 is 0xC00000, or -0.5.
    const Case cases[] = {
        {"8-bit", {1, 1, 8000, 1, 8, {0x80, 0xFF, 0x00, 0xC0}, {}, {}}, {0.0f, 127 / 128.0f, -1.0f, 0.5f}},
        {"16-bit", {1, 1, 8000, 2, 16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40}, {}, {}}, {-1.0f, 32767 / 32768.0f, 0.5f}},
        {"24-bit", {1, 1, 8000, 3, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xC0}, {}, {}},
         {-1.0f, 8388607 / 8388608.0f, -0.5f}},
        {"32-bit", {1, 1, 8000, 4, 32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {}, {}}, {-1.0f, 0.5f}},
        {"64-bit float", {3, 1, 8000, 8, 64, f64, {}, {}}, {0.25f, -1.0f}},
        {"extensible 24-bit stereo",
         {0xFFFE, 2, 96000, 6, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, ExtensibleTail(24, 1), {}},
         {0.5f, -0.5f}},
        {"chunk before the format", {1, 1, 8000, 2, 16, {0x00, 0x40}, {}, oddJunk}, {0.5f}},
        {"list before the format", {1, 1, 8000, 2, 16, {0x00, 0x40}, {}, info}, {0.5f}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Build(c.file);
        WavAudio out;
        std::string error;
        ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), out, error)) << c.name << ": " << error;
        std::vector<float> got;
        for (size_t i = 0; i < out.Frames(); ++i)
            for (const std::vector<float>& ch : out.channels) got.push_back(ch[i]);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(out.sampleRate, int32_t(c.file.rate)) << c.name;
    }
}

TEST(WavFile, DamagedFilesAreRefusedWithAReason) {
    const Built good = {1, 1, 8000, 2, 16, {0x00, 0x40}, {}, {}};
    // Starts from a fresh copy of the good file, so changes do not carry over from one case to the
    // next.
    auto with = [&](auto change) {
        Built b = good;
        change(b);
        return Build(b);
    };
    Bytes noData = Build(good);
    noData.resize(noData.size() - 10);  // cut inside the data chunk's header
    Bytes noFmt = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    PutId(noFmt, "data");
    Put32(noFmt, 0);
    // The format chunk has 14 bytes where the basic fields need 16. It is complete and a data
    // chunk follows, so its length is what must be refused.
    Bytes shortFmt = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 14, 0, 0, 0};
    shortFmt.resize(shortFmt.size() + 14, 1);
    PutId(shortFmt, "data");
    Put32(shortFmt, 0);
    // Claims 100 bytes of format chunk where two are left.
    Bytes fmtPastEnd = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 100, 0, 0, 0, 1, 0};
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "not a WAV file"},
        {"AIFF", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, "not a WAV file"},
        {"no format chunk", noFmt, "without a format chunk"},
        {"format chunk past the end", fmtPastEnd, "past the end"},
        {"no data chunk", noData, "without a data chunk"},
        {"short format chunk", shortFmt, "too short"},
        {"A-law", with([](Built& b) { b.tag = 6; b.bits = 8; b.blockAlign = 1; }), "unsupported WAV sample format"},
        {"12-bit", with([](Built& b) { b.bits = 12; }), "unsupported WAV sample format"},
        {"16-bit float", with([](Built& b) { b.tag = 3; b.bits = 16; }), "unsupported WAV sample format"},
        {"no channels", with([](Built& b) { b.channels = 0; b.blockAlign = 0; }), "channel count"},
        {"rate 0", with([](Built& b) { b.rate = 0; }), "sample rate"},
        {"block align", with([](Built& b) { b.blockAlign = 3; }), "block align"},
        {"extensible too short", with([](Built& b) { b.tag = 0xFFFE; b.extension = {0, 0}; }), "too short"},
        {"extensible unknown", with([](Built& b) {
             b.tag = 0xFFFE;
             b.extension = ExtensibleTail(16, 1);
             // The tag at the start of the id stays valid, so this is refused only if the rest of
             // the id is compared as well.
             b.extension.back() ^= 1;
         }),
         "sub-format"},
    };
    for (const Case& c : cases) {
        WavAudio out;
        // Filled beforehand to show that a failed decode clears old audio and does not leave it
        // for the caller.
        out.channels = {{1.0f}};
        std::string error;
        EXPECT_FALSE(DecodeWav(c.file.data(), c.file.size(), out, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(out.channels.empty()) << c.name;
    }
}

TEST(WavFile, DataChunkLongerThanTheFileReadsTheWholeFramesThere) {
    // The 7 bytes are really there, yet with 4 bytes to a frame 3 are left over, and that alone
    // has to set the truncated flag.
    Bytes bytes = Build({1, 2, 8000, 4, 16, {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00}, {}, {}});
    // The data chunk claims 7 bytes: one whole stereo frame and a part.
    WavAudio out;
    std::string error;
    WavReadInfo info;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), out, error, &info)) << error;
    EXPECT_TRUE(info.truncated);
    ASSERT_EQ(out.Frames(), 1u);
    // A recording cut short: its header still claims a million bytes.
    const uint32_t claimed = 1000000;
    // Offset 40 is the data size field. The claim now runs far past the end, so the frame count
    // has to come from the bytes present.
    std::memcpy(bytes.data() + 40, &claimed, 4);
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), out, error, &info)) << error;
    EXPECT_TRUE(info.truncated);
    EXPECT_EQ(out.Frames(), 1u);
    // The second sample of the frame is 0xC000, -16384, which is -0.5.
    EXPECT_EQ(out.channels[1][0], -0.5f);
}

TEST(WavFile, NoTruncationOrDamageReadsOutOfBounds) {
    const Bytes good = EncodeWav(Signal(3, 5, 44100), WavSampleFormat::Float32);
    // Tries every length from nothing to the whole file. A shortened file may still decode, with
    // fewer frames, but then its channels must be equally long; otherwise there must be a reason.
    for (size_t n = 0; n <= good.size(); ++n) {
        WavAudio out;
        std::string error;
        if (DecodeWav(good.data(), n, out, error)) {
            for (const std::vector<float>& ch : out.channels) EXPECT_EQ(ch.size(), out.Frames());
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // Puts small and large values into one byte at a time near the start, where sizes and counts
    // are stored. Success and refusal are both accepted; what counts is that the decoder returns.
    for (size_t i = 0; i < 80 && i < good.size(); ++i) {
        for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0xFF)}) {
            Bytes damaged = good;
            damaged[i] = v;
            WavAudio out;
            std::string error;
            (void)DecodeWav(damaged.data(), damaged.size(), out, error);
        }
    }
}

}  // namespace
