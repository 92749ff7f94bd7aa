// Zero samples for the audio inputs of a module that have no source, and a
// scratch block for an output that has none: one sub-block plus the spare
// samples, made when the module opens.
//
// Prepare: user-interface thread (Open, engine stopped); Cover and
// CoverOutput allocate nothing (they may run on the audio thread).
#pragma once

#include "engine/uplug.h"
#include "engine/wq_audio_master.h"

#include <cstdint>
#include <vector>

class input_silence {
public:
    void Prepare(int32_t block_size) {
        const int32_t block = block_size > 0 ? block_size : WqAudioMaster::kDefaultBlockSize;
        zeros_.assign(static_cast<size_t>(block) + USampBlock::kSpareSamples, 0.0f);
        scratch_.assign(zeros_.size(), 0.0f);
    }
    // A null input reads zeros.
    void Cover(float*& samples) {
        if (samples == nullptr) samples = zeros_.data();
    }
    // A null output writes into a block of its own.
    void CoverOutput(float*& samples) {
        if (samples == nullptr) samples = scratch_.data();
    }
    const float* Zeros() const { return zeros_.data(); }

private:
    std::vector<float> zeros_;
    std::vector<float> scratch_;
};
