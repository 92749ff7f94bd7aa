// Sample blocks for the buffers of plugs that have no block: an input with
// no source reads silence, an output nobody reads writes into scratch. In a
// built graph every input has a source (a hidden one carries its default);
// modules made on their own (tests, tools) may have none.
//
// Built with the module (Open, user-interface thread); read on the audio
// thread.
#pragma once

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"

#include <initializer_list>
#include <vector>

class unwired_inputs {
public:
    // Sizes both blocks for the module's sub-block (plus the spare samples)
    // and points every null input buffer at silence, every null output
    // buffer at scratch.
    void Bind(const ug_base& module, std::initializer_list<float**> inputs, std::initializer_list<float**> outputs) {
        const int32_t block = module.GetBlockSize() > 0 ? module.GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
        const size_t n = static_cast<size_t>(block) + USampBlock::kSpareSamples;
        silence_.assign(n, 0.0f);
        scratch_.assign(n, 0.0f);
        for (float** in : inputs)
            if (*in == nullptr) *in = silence_.data();
        for (float** out : outputs)
            if (*out == nullptr) *out = scratch_.data();
    }
    float* Silence() { return silence_.data(); }
    float* Scratch() { return scratch_.data(); }
    size_t Size() const { return silence_.size(); }

private:
    std::vector<float> silence_;
    std::vector<float> scratch_;
};
