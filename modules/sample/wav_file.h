// RIFF WAVE files: writing 16-bit PCM or 32-bit float with any number of
// channels, and reading 8-bit unsigned, 16/24/32-bit PCM and 32/64-bit float
// (plain or WAVE_FORMAT_EXTENSIBLE), mono to many channels. Readers take
// memory and check every length against the bytes that are there.
//
// Written files follow what common readers expect without a warning: PCM
// with up to two channels gets the canonical 44-byte header, with more the
// extensible format; float gets the 18-byte format chunk (with its empty
// extension size) and a "fact" chunk with the frame count, at any channel
// count (the bytes sox writes itself).
//
// Plain code without the engine: the command-line host and the recording
// and playing modules share it. Any thread; the header and sample routines
// (WriteWavHeader, ConvertWavSamples, EncodeWavSamples) allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint16_t kWavFormatPcm = 1;
inline constexpr uint16_t kWavFormatFloat = 3;
inline constexpr uint16_t kWavFormatExtensible = 0xFFFE;
inline constexpr uint16_t kWavMaxChannels = 1024;
// Rates above this are taken for a damaged header.
inline constexpr uint32_t kWavMaxSampleRate = 10000000;
// The longest header WriteWavHeader writes is 68 bytes (extensible PCM).
inline constexpr size_t kWavHeaderMaxBytes = 80;
// The most sample bytes a written file holds: the RIFF size field is 32
// bits and counts the header too.
inline constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFu - kWavHeaderMaxBytes;

// Non-interleaved audio: one vector per channel, all of the same length.
struct WavAudio {
    int32_t sampleRate = 44100;
    std::vector<std::vector<float>> channels;

    size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

enum class WavSampleFormat {
    Pcm16,    // samples times 32768, rounded and clipped; not-a-number becomes 0
    Float32,  // IEEE float, as it is
};

// The sample layout of a format chunk, after resolving the extensible form.
struct WavFormat {
    uint16_t formatTag = 0;  // kWavFormatPcm or kWavFormatFloat
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;

    uint32_t BytesPerSample() const { return bitsPerSample / 8u; }
    uint32_t BytesPerFrame() const { return BytesPerSample() * channels; }
};

// What a read found besides the samples.
struct WavReadInfo {
    uint16_t formatTag = 0;  // 1 PCM, 3 float (the sub-format for extensible files)
    uint16_t bitsPerSample = 0;
    // The data chunk claimed more bytes than the file holds; the whole
    // frames that are there were read.
    bool truncated = false;
};

// Reads a format chunk's bytes (`size` of them). False, with the reason in
// error, for a chunk that is too short, a sample format not listed above,
// no channels or more than kWavMaxChannels, a rate of 0 or above
// kWavMaxSampleRate, or a block align that does not match.
bool ParseWavFormat(const uint8_t* fmt, uint32_t size, WavFormat& format, std::string& error);

// Converts `count` samples of the format's kind from little-endian bytes to
// floats with full scale 1.0: 8-bit as (byte - 128) / 128, n-bit integers
// divided by 2^(n-1), floats as they are. `in` holds count * BytesPerSample
// bytes.
void ConvertWavSamples(const WavFormat& format, const uint8_t* in, size_t count, float* out);

// Writes `count` samples as 16-bit PCM (see WavSampleFormat) or 32-bit float
// into out (2 or 4 bytes each, little-endian).
void EncodeWavSamples(WavSampleFormat format, const float* in, size_t count, uint8_t* out);
// One sample as 16-bit PCM: clipped to -1..1, times 32768, rounded, +1.0
// giving 32767; not a number gives 0.
int16_t WavPcm16FromFloat(float x);

// The size of the header WriteWavHeader writes for that layout (it does not
// depend on the length, so a placeholder can be written first).
size_t WavHeaderSize(WavSampleFormat format, uint16_t channels);
// Writes the header of a file with `frames` frames of that layout into out
// (at least kWavHeaderMaxBytes); returns its size. The data follows it.
// Lengths beyond the 32-bit fields are cut to kWavMaxDataBytes.
size_t WriteWavHeader(WavSampleFormat format, uint16_t channels, uint32_t sampleRate, uint64_t frames, uint8_t* out);

// The bytes of a WAV file. Channels of unequal length are padded with
// silence to the longest.
std::vector<uint8_t> EncodeWav(const WavAudio& audio, WavSampleFormat format);

// The chunks of a WAV file image that readers need, found by the RIFF chunk
// reader: the format chunk (a copy) and the sample bytes (cut to what the
// file holds; `truncated` says so). Chunks before "data" (LIST and others)
// are skipped. False, with the reason, for a file that is not RIFF WAVE or
// lacks one of them.
struct WavChunks {
    std::vector<uint8_t> fmt;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    bool truncated = false;
};
bool FindWavChunks(const uint8_t* data, size_t size, WavChunks& chunks, std::string& error);

// Reads a WAV file image. False, with a message in error, for anything that
// is not a readable WAV file (the audio is then left empty).
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error,
               WavReadInfo* info = nullptr);
