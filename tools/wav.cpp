/*
 * Moves whole WAV files between disk and memory, returning false with a message in error when a
 * step fails.
 */
#include "tools/wav.h"

#include "tools/file_bytes.h"

#include <algorithm>

bool WriteWavFile(const std::string& path, const WavAudio& audio, WavSampleFormat format, std::string& error) {
    uint64_t frames = 0;
    // The longest channel sets the length: channels of 100 and 80 samples count as 100 frames, 400
    // bytes in Pcm16.
    for (const std::vector<float>& ch : audio.channels) frames = std::max<uint64_t>(frames, ch.size());
    const uint64_t bytes = frames * audio.channels.size() * (format == WavSampleFormat::Pcm16 ? 2 : 4);
    if (bytes > kWavMaxDataBytes) {
        error = "audio too long for a WAV file";
        return false;
    }
    return WriteFileBytes(path, EncodeWav(audio, format), error);
}

bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error, WavReadInfo* info) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    if (!DecodeWav(bytes.data(), bytes.size(), audio, error, info)) {
        // Only decode errors gain the path here; read errors pass through as ReadFileBytes set
        // them.
        error = path + ": " + error;
        return false;
    }
    return true;
}
