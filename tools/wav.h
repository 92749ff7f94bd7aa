// RIFF WAVE files: writing 16-bit PCM or 32-bit float with any number of
// channels, and reading 8/16/24/32-bit PCM and 32/64-bit float (plain or
// WAVE_FORMAT_EXTENSIBLE). Readers take a memory buffer and check every
// length against the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// What a read found besides the samples.
struct WavReadInfo {
    uint16_t formatTag = 0;  // 1 PCM, 3 float (the sub-format for extensible files)
    uint16_t bitsPerSample = 0;
    // The data chunk claimed more bytes than the file holds; the whole
    // frames that are there were read.
    bool truncated = false;
};

// The bytes of a WAV file. Channels of unequal length are padded with
// silence to the longest. More than two channels use the extensible format.
std::vector<uint8_t> EncodeWav(const WavAudio& audio, WavSampleFormat format);

// Reads a WAV file image. False, with a message in error, for anything that
// is not a readable WAV file (the audio is then left empty).
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error,
               WavReadInfo* info = nullptr);

bool WriteWavFile(const std::string& path, const WavAudio& audio, WavSampleFormat format, std::string& error);
bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error, WavReadInfo* info = nullptr);
