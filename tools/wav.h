// WAV files on disk for the command-line host: the shared WAV code
// (modules/sample/wav_file.h) on whole files at native paths.
#pragma once

#include "modules/sample/wav_file.h"

#include <string>

bool WriteWavFile(const std::string& path, const WavAudio& audio, WavSampleFormat format, std::string& error);
bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error, WavReadInfo* info = nullptr);
