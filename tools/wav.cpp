#include "tools/wav.h"

#include "platform/cstring.h"
#include "tools/file_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint16_t kMaxChannels = 1024;

// The GUID tail shared by the extensible sub-formats (after the 2-byte tag
// and 2 zero bytes): 00000000-0000-0010-8000-00AA00389B71.
constexpr uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Full scale is 32768 both ways (reading divides by it), so a round trip
// is exact to half a step; +1.0 itself clips to 32767.
int16_t ToPcm16(float x) {
    if (!(x == x)) return 0;  // not a number
    const float clipped = std::clamp(x, -1.0f, 1.0f);
    return int16_t(std::clamp(std::lround(double(clipped) * 32768.0), -32768L, 32767L));
}

bool Refuse(std::string& error, WavAudio& audio, std::string message) {
    audio.channels.clear();
    error = std::move(message);
    return false;
}

}  // namespace

std::vector<uint8_t> EncodeWav(const WavAudio& audio, WavSampleFormat format) {
    const uint16_t channels = uint16_t(std::min<size_t>(audio.channels.size(), kMaxChannels));
    size_t frames = 0;
    for (uint16_t c = 0; c < channels; ++c) frames = std::max(frames, audio.channels[c].size());
    const uint16_t bits = format == WavSampleFormat::Pcm16 ? 16 : 32;
    const uint16_t tag = format == WavSampleFormat::Pcm16 ? kFormatPcm : kFormatFloat;
    const uint16_t blockAlign = uint16_t(channels * (bits / 8));
    const bool extensible = channels > 2;
    const uint64_t dataBytes = uint64_t(frames) * blockAlign;
    const uint32_t fmtBytes = extensible ? 40 : 16;
    const bool needsFact = tag != kFormatPcm;
    const uint64_t riffBytes = 4 + (8 + fmtBytes) + (needsFact ? 12 : 0) + 8 + dataBytes + (dataBytes & 1);

    std::vector<uint8_t> b;
    b.reserve(size_t(riffBytes + 8));
    PutId(b, "RIFF");
    Put32(b, uint32_t(std::min<uint64_t>(riffBytes, 0xFFFFFFFFu)));
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, fmtBytes);
    Put16(b, extensible ? kFormatExtensible : tag);
    Put16(b, channels);
    Put32(b, uint32_t(audio.sampleRate));
    Put32(b, uint32_t(audio.sampleRate) * blockAlign);
    Put16(b, blockAlign);
    Put16(b, bits);
    if (extensible) {
        Put16(b, 22);    // extension size
        Put16(b, bits);  // valid bits
        Put32(b, 0);     // no speaker positions assigned
        Put16(b, tag);
        Put16(b, 0);
        b.insert(b.end(), kGuidTail, kGuidTail + 12);
    }
    if (needsFact) {
        PutId(b, "fact");
        Put32(b, 4);
        Put32(b, uint32_t(std::min<uint64_t>(frames, 0xFFFFFFFFu)));
    }
    PutId(b, "data");
    Put32(b, uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu)));
    for (size_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            const std::vector<float>& ch = audio.channels[c];
            const float x = i < ch.size() ? ch[i] : 0.0f;
            if (format == WavSampleFormat::Pcm16) {
                Put16(b, uint16_t(ToPcm16(x)));
            } else {
                uint32_t bits32;
                std::memcpy(&bits32, &x, 4);
                Put32(b, bits32);
            }
        }
    }
    if (dataBytes & 1) b.push_back(0);
    return b;
}

bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error, WavReadInfo* info) {
    WavReadInfo found;
    audio.channels.clear();
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Refuse(error, audio, "not a WAV file (no RIFF/WAVE header)");

    // The RIFF size is often wrong (streamed recordings); the file's own
    // length bounds the chunks instead.
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* samples = nullptr;
    uint64_t sampleBytes = 0;
    size_t pos = 12;
    while (size - pos >= 8) {
        const uint8_t* chunk = data + pos;
        const uint32_t length = Get32(chunk + 4);
        const size_t available = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !fmt) {
            if (length > available) return Refuse(error, audio, "WAV format chunk runs past the end of the file");
            fmt = chunk + 8;
            fmtSize = length;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !samples) {
            samples = chunk + 8;
            sampleBytes = length;
            if (length > available) {
                sampleBytes = available;
                found.truncated = true;
            }
        }
        if (length > available) break;
        pos += 8 + size_t(length) + (length & 1);
        if (pos > size) break;
    }
    if (!fmt) return Refuse(error, audio, "WAV file without a format chunk");
    if (!samples) return Refuse(error, audio, "WAV file without a data chunk");
    if (fmtSize < 16) return Refuse(error, audio, FormatC("WAV format chunk too short (%u bytes)", fmtSize));

    uint16_t tag = Get16(fmt);
    const uint16_t channels = Get16(fmt + 2);
    const uint32_t rate = Get32(fmt + 4);
    const uint16_t blockAlign = Get16(fmt + 12);
    const uint16_t bits = Get16(fmt + 14);
    if (tag == kFormatExtensible) {
        if (fmtSize < 40) return Refuse(error, audio, "extensible WAV format chunk too short");
        if (std::memcmp(fmt + 28, kGuidTail, 12) != 0 || Get16(fmt + 26) != 0)
            return Refuse(error, audio, "unknown extensible WAV sub-format");
        tag = Get16(fmt + 24);
    }
    found.formatTag = tag;
    found.bitsPerSample = bits;
    const bool pcm = tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = tag == kFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt)
        return Refuse(error, audio, FormatC("unsupported WAV sample format (tag %u, %u bits)", tag, bits));
    if (channels == 0 || channels > kMaxChannels)
        return Refuse(error, audio, FormatC("unsupported WAV channel count %u", channels));
    if (rate == 0 || rate > 0x7FFFFFFFu) return Refuse(error, audio, FormatC("bad WAV sample rate %u", rate));
    const uint32_t bytesPerSample = bits / 8u;
    if (blockAlign != channels * bytesPerSample)
        return Refuse(error, audio, FormatC("WAV block align %u does not match %u channels of %u bits", blockAlign,
                                            channels, bits));

    const size_t frames = size_t(sampleBytes / blockAlign);
    if (frames * blockAlign != sampleBytes && !found.truncated) found.truncated = true;
    audio.sampleRate = int32_t(rate);
    audio.channels.assign(channels, std::vector<float>(frames));
    const uint8_t* p = samples;
    for (size_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c, p += bytesPerSample) {
            float x = 0;
            if (flt && bits == 32) {
                uint32_t v = Get32(p);
                std::memcpy(&x, &v, 4);
            } else if (flt) {
                const uint64_t v = uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
                double d;
                std::memcpy(&d, &v, 8);
                x = float(d);
            } else if (bits == 8) {
                x = float(int(p[0]) - 128) / 128.0f;
            } else if (bits == 16) {
                x = float(int16_t(Get16(p))) / 32768.0f;
            } else if (bits == 24) {
                const int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
                x = float(v) / 8388608.0f;
            } else {
                x = float(double(int32_t(Get32(p))) / 2147483648.0);
            }
            audio.channels[c][i] = x;
        }
    }
    if (info) *info = found;
    error.clear();
    return true;
}

bool WriteWavFile(const std::string& path, const WavAudio& audio, WavSampleFormat format, std::string& error) {
    uint64_t frames = 0;
    for (const std::vector<float>& ch : audio.channels) frames = std::max<uint64_t>(frames, ch.size());
    const uint64_t bytes = frames * audio.channels.size() * 4;
    if (bytes > 0xFFFFFF00u) {
        error = "audio too long for a WAV file";
        return false;
    }
    return WriteFileBytes(path, EncodeWav(audio, format), error);
}

bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error, WavReadInfo* info) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    if (!DecodeWav(bytes.data(), bytes.size(), audio, error, info)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
