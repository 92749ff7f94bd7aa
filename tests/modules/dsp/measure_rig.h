// The rig of the measuring modules (meters, monitor, analyser, OS command,
// GenProg): the module rig's scripted source feeding one module, rendered
// block by block, with the display value (or anything else) sampled after
// each block. With host block 1 the sub-block is one sample, so a value
// read after block t is the value after sample t.
#pragma once

#include "tests/modules/dsp/module_rig.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace measure_rig {

template <class M>
struct Rig : module_rig::ModuleRig<M> {
    using Base = module_rig::ModuleRig<M>;
    explicit Rig(int32_t host_block = 1, float sample_rate = 44100.0f, std::vector<int32_t> outputs = {})
        : Base(std::move(outputs), sample_rate, host_block) {}

    // Renders n samples (without recorders: Render needs one).
    void Run(int32_t n) {
        if (!this->started) this->Start();
        for (auto& r : this->recorders) r->samples.resize(static_cast<size_t>(this->rendered + n), 0.0f);
        for (int32_t left = n; left > 0;) {
            const int32_t d = std::min(left, this->host_block_size);
            this->master.ProcessBlock(d);
            left -= d;
        }
        this->rendered += n;
    }
    // Renders n samples and returns `read` after each host block.
    template <class T>
    std::vector<T> Trace(int32_t n, const std::function<T()>& read) {
        std::vector<T> values;
        values.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i += this->host_block_size) {
            Run(std::min(this->host_block_size, n - i));
            values.push_back(read());
        }
        return values;
    }
};

// Times (indices) at which a traced value differs from the one before.
template <class T>
std::vector<std::pair<int32_t, T>> Changes(const std::vector<T>& trace) {
    std::vector<std::pair<int32_t, T>> changes;
    for (size_t i = 0; i < trace.size(); ++i)
        if (i == 0 || !(trace[i] == trace[i - 1])) changes.push_back({static_cast<int32_t>(i), trace[i]});
    return changes;
}

}  // namespace measure_rig
