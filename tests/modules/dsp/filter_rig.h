// A single-module rig for the filter tests: a scripted source drives the
// filter's inputs (static values that change at exact samples, or running
// signals), and one recorder per chosen output keeps its samples by time
// together with every state the output announced. Only the chosen inputs
// and outputs are wired. The graph is built directly on an engine master,
// without a container or document.
#pragma once

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace filter_rig {

// Outputs of the source.
enum Input : int {
    SIGNAL = 0,
    PITCH,
    RESONANCE,
    BOOST_CUT,
    FREQ_SCALE,
    MODE,
    INPUT_COUNT,
};

inline bool IsAudio(int i) { return i <= BOOST_CUT; }

using Signal = std::function<float(int32_t time)>;

class ScriptedInputs : public ug_base {
public:
    struct Setting {
        bool running = false;
        float value = 0.0f;  // static value (enums as numbers)
        Signal signal;       // running: the sample at each time
    };
    struct Change {
        int32_t time;
        int input;
        Setting setting;
    };

    ScriptedInputs() {
        // The filters' plug defaults: Pitch and Resonance 5 V.
        settings[PITCH].value = 0.5f;
        settings[RESONANCE].value = 0.5f;
        SetRoutine(&ScriptedInputs::Write);
    }
    ug_base* Create() override { return new ScriptedInputs; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        for (int i = 0; i < INPUT_COUNT; ++i) {
            if (IsAudio(i))
                d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "A", DR_OUT, DT_AUDIO, "0", "", 0, "",
                                      &buffers[i]));
            else
                d.Add(InterfaceObject(&enums[i], M::Short, "E", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
        }
    }
    void LoadVariables() {
        for (int i = 0; i < INPUT_COUNT; ++i)
            if (!IsAudio(i)) enums[i] = static_cast<int16_t>(settings[i].value);
    }
    int32_t Open() override {
        int32_t r = ug_base::Open();
        const int32_t block = GetBlockSize();
        for (int i = 0; i < INPUT_COUNT; ++i) {
            if (!IsAudio(i)) continue;
            for (int32_t k = 0; k < block; ++k) buffers[i][k] = SampleOf(i, clock + k);
            if (settings[i].running) GetPlug(i)->SetState(clock, ST_RUN);
        }
        for (const Change& c : changes) ScheduleCall(c.time, &ScriptedInputs::Apply);
        return r;
    }
    void Apply() {
        for (const Change& c : changes) {
            if (c.time != clock) continue;
            settings[c.input] = c.setting;
            if (!IsAudio(c.input)) enums[c.input] = static_cast<int16_t>(c.setting.value);
            GetPlug(c.input)->SetState(clock, c.setting.running ? ST_RUN : ST_STATIC);
        }
    }
    void Write(int start, int count) {
        for (int i = 0; i < INPUT_COUNT; ++i) {
            if (!IsAudio(i)) continue;
            for (int k = 0; k < count; ++k) buffers[i][start + k] = SampleOf(i, clock + k);
        }
    }

    Setting settings[INPUT_COUNT];
    std::vector<Change> changes;
    float* buffers[INPUT_COUNT] = {};
    int16_t enums[INPUT_COUNT] = {};

private:
    float SampleOf(int i, int32_t t) const {
        const Setting& s = settings[i];
        return s.running ? s.signal(t) : s.value;
    }
};

class Recorder : public ug_base {
public:
    struct Announcement {
        int32_t time;
        state_type state;
    };

    Recorder() { SetRoutine(&Recorder::Copy); }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type state) override {
        announcements.push_back({time, state});
    }
    void Copy(int start, int count) {
        for (int k = 0; k < count; ++k) {
            const size_t t = static_cast<size_t>(static_cast<uint32_t>(clock)) + static_cast<size_t>(k);
            if (t < samples.size()) samples[t] = in[start + k];
        }
    }
    float* in = nullptr;
    std::vector<float> samples;
    std::vector<Announcement> announcements;
};

// One engine: the scripted source, one filter of type F, and a recorder per
// output in `outputs` (filter plug numbers). `inputs` maps each source
// output to the filter plug it feeds (-1: not wired).
template <class F>
struct Rig {
    Rig(std::vector<int32_t> input_plugs, std::vector<int32_t> output_plugs, float sample_rate = 44100.0f,
        int32_t host_block = 512)
        : host_block_size(host_block), input_map(std::move(input_plugs)), outputs(std::move(output_plugs)) {
        master.SetSampleRate(sample_rate);
        master.UpdateBlockSize(host_block);
        for (size_t i = 0; i < outputs.size(); ++i) recorders.push_back(std::make_unique<Recorder>());
    }
    void SetStatic(int input, float value) { inputs.settings[input] = {false, value, {}}; }
    void SetRunning(int input, Signal s) { inputs.settings[input] = {true, 0.0f, std::move(s)}; }
    void ChangeStatic(int32_t time, int input, float value) {
        inputs.changes.push_back({time, input, {false, value, {}}});
    }
    void ChangeRunning(int32_t time, int input, Signal s) {
        inputs.changes.push_back({time, input, {true, 0.0f, std::move(s)}});
    }

    void Start() {
        Prepare(&inputs, 8);
        inputs.LoadVariables();
        Prepare(&filter, 4);
        for (auto& r : recorders) {
            Prepare(r.get(), 0);
            r->announcements.reserve(256);
        }
        for (int k = 0; k < INPUT_COUNT && k < static_cast<int>(input_map.size()); ++k)
            if (input_map[static_cast<size_t>(k)] >= 0)
                ug_base::ConnectPlugs(inputs.GetPlug(k), filter.GetPlug(input_map[static_cast<size_t>(k)]));
        for (size_t i = 0; i < outputs.size(); ++i)
            ug_base::ConnectPlugs(filter.GetPlug(outputs[i]), recorders[i]->GetPlug(0));
        master.AttachModule(&inputs);
        filter.Open();
        for (auto& r : recorders) r->Open();
        started = true;
    }
    // Renders n more samples in host blocks; returns output 0 so far,
    // indexed by sample time.
    const std::vector<float>& Render(int32_t n) {
        if (!started) Start();
        for (auto& r : recorders) r->samples.resize(static_cast<size_t>(rendered + n), 0.0f);
        int32_t left = n;
        while (left > 0) {
            const int32_t d = std::min(left, host_block_size);
            master.ProcessBlock(d);
            left -= d;
        }
        rendered += n;
        return recorders[0]->samples;
    }
    const std::vector<float>& Output(size_t i = 0) const { return recorders[i]->samples; }
    const std::vector<Recorder::Announcement>& Announcements(size_t i = 0) const {
        return recorders[i]->announcements;
    }
    // The last state output i announced at or before time t (ST_STOP when none).
    state_type AnnouncedAt(int32_t t, size_t i = 0) const {
        state_type s = ST_STOP;
        for (const auto& a : recorders[i]->announcements)
            if (a.time <= t) s = a.state;
        return s;
    }
    bool FilterAsleep() const { return filter.suspended && !filter.IsInRunList(); }

    WqAudioMaster master;
    ScriptedInputs inputs;
    F filter;
    std::vector<std::unique_ptr<Recorder>> recorders;
    int32_t host_block_size;
    std::vector<int32_t> input_map;
    std::vector<int32_t> outputs;
    int32_t rendered = 0;
    bool started = false;

private:
    void Prepare(ug_base* m, int32_t sort_order) {
        m->master = &master;
        m->sort_order = sort_order;
        m->CreateDescribedPlugs();
        m->AllocatePlugStorage();
        m->PrepareAudioPlugs();
    }
};

// A sine of amplitude a at f Hz (rate fs), as a running input.
inline Signal Sine(double a, double f, double fs) {
    return [=](int32_t t) { return static_cast<float>(a * std::sin(2.0 * 3.14159265358979323846 * f * t / fs)); };
}

}  // namespace filter_rig
