/*
 * Reads and writes WAV data in memory, converting between the file's sample formats and floats.
 * Reading goes through FindWavChunks, which locates the format and data chunks, then
 * ParseWavFormat, which checks the format, then ConvertWavSamples; DecodeWav runs all three and
 * splits the result by channel. Writing goes through WriteWavHeader and EncodeWavSamples, which
 * EncodeWav joins into a complete file image. Readers report failure by returning false with a
 * message in error. Multi-byte values are assembled byte by byte in little-endian order, so the
 * machine's byte order and alignment play no part.
 */
#include "modules/sample/wav_file.h"

#include "modules/sample/riff_file.h"
#include "platform/cstring.h"
#include "platform/file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The GUID tail shared by the extensible sub-formats (after the 2-byte tag
// and 2 zero bytes): 00000000-0000-0010-8000-00AA00389B71.
constexpr uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Like the other Put helpers, returns the position after what it wrote, so a header can be built
// as a chain of calls.
uint8_t* Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}

uint8_t* Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    return p + 4;
}

uint8_t* PutId(uint8_t* p, const char* id) {
    std::memcpy(p, id, 4);
    return p + 4;
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Always returns false, so a caller can store the message and leave in one statement.
bool Refuse(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

uint16_t BitsOf(WavSampleFormat format) { return format == WavSampleFormat::Pcm16 ? 16 : 32; }

}  // namespace

int16_t WavPcm16FromFloat(float x) {
    if (!(x == x)) return 0;  // not a number
    const float clipped = std::clamp(x, -1.0f, 1.0f);
    // -1.0 gives -32768, but +1.0 would give 32768, one more than int16_t holds, so the second
    // clamp brings it to 32767.
    return int16_t(std::clamp(std::lround(double(clipped) * 32768.0), -32768L, 32767L));
}

// format is reset first and filled only after the last check, so a refused chunk leaves it at its
// defaults.
bool ParseWavFormat(const uint8_t* fmt, uint32_t size, WavFormat& format, std::string& error) {
    format = WavFormat{};
    if (fmt == nullptr || size < 16) return Refuse(error, FormatC("WAV format chunk too short (%u bytes)", size));
    uint16_t tag = Get16(fmt);
    const uint16_t channels = Get16(fmt + 2);
    const uint32_t rate = Get32(fmt + 4);
    const uint16_t blockAlign = Get16(fmt + 12);
    const uint16_t bits = Get16(fmt + 14);
    // The extensible form keeps the real tag at byte 24, followed by two zero bytes and the GUID
    // tail. Replacing tag with it lets the checks below, and ConvertWavSamples later, treat both
    // forms alike.
    if (tag == kWavFormatExtensible) {
        if (size < 40) return Refuse(error, "extensible WAV format chunk too short");
        if (std::memcmp(fmt + 28, kGuidTail, 12) != 0 || Get16(fmt + 26) != 0)
            return Refuse(error, "unknown extensible WAV sub-format");
        tag = Get16(fmt + 24);
    }
    const bool pcm = tag == kWavFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = tag == kWavFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt) return Refuse(error, FormatC("unsupported WAV sample format (tag %u, %u bits)", tag, bits));
    if (channels == 0 || channels > kWavMaxChannels)
        return Refuse(error, FormatC("unsupported WAV channel count %u", channels));
    if (rate == 0 || rate > kWavMaxSampleRate) return Refuse(error, FormatC("bad WAV sample rate %u", rate));
    // Readers step through the data by frame size, so a file whose stated size disagrees is
    // refused: 6 channels of 24 bits must say 18.
    if (blockAlign != channels * (bits / 8u))
        return Refuse(error, FormatC("WAV block align %u does not match %u channels of %u bits", blockAlign,
                                     channels, bits));
    format.formatTag = tag;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    return true;
}

// count is in single samples, not frames, so in must hold count x bitsPerSample / 8 bytes. The
// format should have passed ParseWavFormat.
void ConvertWavSamples(const WavFormat& format, const uint8_t* in, size_t count, float* out) {
    const bool flt = format.formatTag == kWavFormatFloat;
    switch (format.bitsPerSample) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives about
            // 0.992.
            for (size_t i = 0; i < count; ++i) out[i] = float(int(in[i]) - 128) / 128.0f;
            break;
        case 16:
            for (size_t i = 0; i < count; ++i, in += 2) out[i] = float(int16_t(Get16(in))) / 32768.0f;
            break;
        case 24:
            for (size_t i = 0; i < count; ++i, in += 3) {
                // The three bytes go to the top of the word, and the shift down by 8 then extends
                // the sign: FF FF FF becomes 0xFFFFFF00 and ends as -1.
                const int32_t v = int32_t((uint32_t(in[0]) << 8) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 24)) >> 8;
                out[i] = float(v) / 8388608.0f;
            }
            break;
        case 32:
            for (size_t i = 0; i < count; ++i, in += 4) {
                const uint32_t v = Get32(in);
                if (flt) {
                    // Float data is taken bit for bit, so values beyond +-1.0 are not clipped.
                    std::memcpy(&out[i], &v, 4);
                } else {
                    // Double holds every 32-bit integer exactly, so rounding happens only in the
                    // final cast to float.
                    out[i] = float(double(int32_t(v)) / 2147483648.0);
                }
            }
            break;
        case 64:
            for (size_t i = 0; i < count; ++i, in += 8) {
                const uint64_t v = uint64_t(Get32(in)) | (uint64_t(Get32(in + 4)) << 32);
                double d;
                std::memcpy(&d, &v, 8);
                out[i] = float(d);
            }
            break;
        default:
            // Depths that ParseWavFormat refuses give silence, so out is filled in every case.
            std::fill(out, out + count, 0.0f);
            break;
    }
}

// out must have room for 2 bytes per sample in Pcm16 and 4 in Float32; floats are stored
// unclipped.
void EncodeWavSamples(WavSampleFormat format, const float* in, size_t count, uint8_t* out) {
    if (format == WavSampleFormat::Pcm16) {
        for (size_t i = 0; i < count; ++i) out = Put16(out, uint16_t(WavPcm16FromFloat(in[i])));
    } else {
        for (size_t i = 0; i < count; ++i) {
            uint32_t bits32;
            std::memcpy(&bits32, &in[i], 4);
            out = Put32(out, bits32);
        }
    }
}

// Float files keep the plain format tag at any channel count: sox warns
// about extensible float ("missing extended part") and writes them plain
// itself. PCM with more than two channels is extensible.
size_t WavHeaderSize(WavSampleFormat format, uint16_t channels) {
    const bool flt = format == WavSampleFormat::Float32;
    const bool extensible = channels > 2 && !flt;
    const size_t fmtBytes = extensible ? 40 : (flt ? 18 : 16);
    // RIFF header, format chunk with its 8-byte head, "fact" chunk for float, and the head of
    // "data". That makes 44 bytes for plain PCM, 58 for float and 68 for extensible PCM.
    // WriteWavHeader must emit exactly this many.
    return 12 + 8 + fmtBytes + (flt ? 12 : 0) + 8;
}

// out needs room for WavHeaderSize bytes; kWavHeaderMaxBytes is what the callers reserve. The
// samples themselves are the caller's to write.
size_t WriteWavHeader(WavSampleFormat format, uint16_t channels, uint32_t sampleRate, uint64_t frames,
                      uint8_t* out) {
    const uint16_t bits = BitsOf(format);
    const bool flt = format == WavSampleFormat::Float32;
    const uint16_t tag = flt ? kWavFormatFloat : kWavFormatPcm;
    const uint16_t blockAlign = uint16_t(channels * (bits / 8));
    const bool extensible = channels > 2 && !flt;
    const size_t header = WavHeaderSize(format, channels);
    // Capped because the size fields have 32 bits; a larger frame count would otherwise wrap to a
    // small, wrong size.
    const uint64_t dataBytes = std::min<uint64_t>(frames * blockAlign, kWavMaxDataBytes);
    const uint32_t fmtBytes = extensible ? 40 : (flt ? 18 : 16);
    uint8_t* p = out;
    p = PutId(p, "RIFF");
    // The RIFF size leaves out its own first 8 bytes and includes the pad byte after odd-sized
    // data, which the "data" size below does not count. 100 frames of 16-bit mono give 44 - 8 +
    // 200 = 236.
    p = Put32(p, uint32_t(header - 8 + dataBytes + (dataBytes & 1)));
    p = PutId(p, "WAVE");
    p = PutId(p, "fmt ");
    p = Put32(p, fmtBytes);
    p = Put16(p, extensible ? kWavFormatExtensible : tag);
    p = Put16(p, channels);
    p = Put32(p, sampleRate);
    p = Put32(p, sampleRate * blockAlign);
    p = Put16(p, blockAlign);
    p = Put16(p, bits);
    if (extensible) {
        p = Put16(p, 22);    // extension size
        p = Put16(p, bits);  // valid bits
        p = Put32(p, 0);     // no speaker positions assigned
        p = Put16(p, tag);
        p = Put16(p, 0);
        std::memcpy(p, kGuidTail, 12);
        p += 12;
    } else if (flt) {
        p = Put16(p, 0);  // no extension
    }
    if (flt) {
        p = PutId(p, "fact");
        p = Put32(p, 4);
        // Frames per channel, taken from the capped size so that it agrees with the "data" chunk.
        // The inner test avoids dividing by zero when there are no channels.
        p = Put32(p, uint32_t(dataBytes / (blockAlign ? blockAlign : 1)));
    }
    p = PutId(p, "data");
    p = Put32(p, uint32_t(dataBytes));
    return size_t(p - out);
}

std::vector<uint8_t> EncodeWav(const WavAudio& audio, WavSampleFormat format) {
    const uint16_t channels = uint16_t(std::min<size_t>(audio.channels.size(), kWavMaxChannels));
    size_t frames = 0;
    // The longest channel sets the length; shorter ones are filled up with silence in the loop
    // below.
    for (uint16_t c = 0; c < channels; ++c) frames = std::max(frames, audio.channels[c].size());
    const size_t sampleBytes = BitsOf(format) / 8;
    const uint64_t dataBytes = uint64_t(frames) * channels * sampleBytes;
    std::vector<uint8_t> b(kWavHeaderMaxBytes);
    // The vector starts at the largest header size to give WriteWavHeader room, then shrinks to
    // the bytes actually used.
    b.resize(WriteWavHeader(format, channels, uint32_t(audio.sampleRate), frames, b.data()));
    const size_t header = b.size();
    // The new bytes are zero, which also takes care of the pad byte.
    b.resize(size_t(header + dataBytes + (dataBytes & 1)), 0);
    uint8_t* p = b.data() + header;
    for (size_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c, p += sampleBytes) {
            const std::vector<float>& ch = audio.channels[c];
            const float x = i < ch.size() ? ch[i] : 0.0f;
            EncodeWavSamples(format, &x, 1, p);
        }
    }
    return b;
}

// chunks.data points into the caller's memory, which must outlive chunks; only the format chunk is
// held as a separate copy.
bool FindWavChunks(const uint8_t* data, size_t size, WavChunks& chunks, std::string& error) {
    chunks = WavChunks{};
    // CMemFile is given the length as a 32-bit number, so larger input is refused before the cast
    // could cut it.
    if (!data || size < 12 || size > 0xFFFFFFFFu) return Refuse(error, "not a WAV file (no RIFF/WAVE header)");
    CMemFile file(data, unsigned(size));
    CRiffFile riff;
    uint32_t form = 0;
    if (riff.Open(file, form) || form != RiffFourCC("WAVE")) return Refuse(error, "not a WAV file (no RIFF/WAVE header)");
    std::vector<uint8_t> fmt;
    // Negative values mean "not found", which keeps a missing data chunk apart from one that is
    // present but empty.
    int32_t dataSize = -1;
    int64_t dataPosition = -1;
    int32_t fmtSize = -1;
    riff.AddMatch(CRiffFile::riff_match("Format", "WAVE", "fmt ", &fmt, &fmtSize, 1));
    riff.AddMatch(CRiffFile::riff_match("Data", "WAVE", "data", nullptr, &dataSize, 1, &dataPosition, true));
    const bool damaged = riff.Scan();
    // Damage after both chunks (a cut-off chunk at the end) leaves what was
    // found readable.
    if (fmtSize < 0) {
        if (damaged && riff.GetDamage() == CRiffFile::damage::chunk_too_long)
            return Refuse(error, "WAV format chunk runs past the end of the file");
        return Refuse(error, "WAV file without a format chunk");
    }
    if (dataPosition < 0) return Refuse(error, "WAV file without a data chunk");
    chunks.fmt = std::move(fmt);
    chunks.data = data + dataPosition;
    chunks.dataSize = uint64_t(std::max<int32_t>(dataSize, 0));
    // The four bytes before the samples hold the size the file claims. If it says 1000 and only
    // 600 were found, truncated is set and the 600 remain usable.
    const uint64_t claimed = Get32(data + dataPosition - 4);
    chunks.truncated = claimed > chunks.dataSize;
    return true;
}

bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error, WavReadInfo* info) {
    // Cleared first, so a refused file leaves no channels from an earlier one. The sample rate and
    // info change only on success.
    audio.channels.clear();
    WavChunks chunks;
    WavFormat format;
    if (!FindWavChunks(data, size, chunks, error)) return false;
    if (!ParseWavFormat(chunks.fmt.data(), uint32_t(chunks.fmt.size()), format, error)) return false;

    WavReadInfo found;
    found.formatTag = format.formatTag;
    found.bitsPerSample = format.bitsPerSample;
    found.truncated = chunks.truncated;
    const uint32_t blockAlign = format.BytesPerFrame();
    // Rounds down to whole frames: 10 bytes with 4-byte frames give 2 frames, and the 2 bytes left
    // over are dropped and reported as truncated.
    const size_t frames = size_t(chunks.dataSize / blockAlign);
    if (uint64_t(frames) * blockAlign != chunks.dataSize) found.truncated = true;
    audio.sampleRate = int32_t(format.sampleRate);
    audio.channels.assign(format.channels, std::vector<float>(frames));
    // Frame by frame through a small interleaved buffer.
    std::vector<float> frame(format.channels);
    const uint8_t* p = chunks.data;
    for (size_t i = 0; i < frames; ++i, p += blockAlign) {
        ConvertWavSamples(format, p, format.channels, frame.data());
        for (uint16_t c = 0; c < format.channels; ++c) audio.channels[c][i] = frame[c];
    }
    if (info) *info = found;
    error.clear();
    return true;
}
