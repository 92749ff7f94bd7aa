// A single-module rig for the oscillator tests: a scripted source drives
// every input of one or more oscillators (static values that change at exact
// samples, or running signals), and a recorder keeps each oscillator's output
// by sample time. Graphs are built directly on an engine master, without a
// container or document.
#pragma once

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/ug_oscillator2.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace osc_rig {

// Outputs of the source, one per oscillator input, in the oscillator's order
// without "Audio Out".
enum Input : int {
    PITCH = 0,
    PULSE_WIDTH,
    WAVEFORM,
    SYNC,
    PHASE_MOD,
    FREQ_SCALE,
    PM_DEPTH,
    SMOOTH_PEAKS,
    SYNC_XFADE,
    INPUT_COUNT,
};

// The oscillator plug each source output feeds.
inline constexpr int32_t kOscPlugOf[INPUT_COUNT] = {
    ug_oscillator2::PN_PITCH,    ug_oscillator2::PN_PULSE_WIDTH,  ug_oscillator2::PN_WAVEFORM,
    ug_oscillator2::PN_SYNC,     ug_oscillator2::PN_PHASE_MOD,    ug_oscillator2::PN_FREQ_SCALE,
    ug_oscillator2::PN_PM_DEPTH, ug_oscillator2::PN_SMOOTH_PEAKS, ug_oscillator2::PN_SYNC_XFADE,
};

inline bool IsAudio(int i) { return i == PITCH || i == PULSE_WIDTH || i == SYNC || i == PHASE_MOD || i == PM_DEPTH; }

using Signal = std::function<float(int32_t time)>;

class ScriptedInputs : public ug_base {
public:
    struct Setting {
        bool running = false;
        float value = 0.0f;  // static value (enum and bool as numbers)
        Signal signal;       // running: the sample at each time
    };
    struct Change {
        int32_t time;
        int input;
        Setting setting;
    };

    ScriptedInputs() {
        // The oscillator's plug defaults: pitch 5 V, pulse width 5 V, saw,
        // PM depth 5 V, smooth peaks and sync crossfade on (1.0 is 10 V).
        settings[PITCH].value = 0.5f;
        settings[PULSE_WIDTH].value = 0.5f;
        settings[WAVEFORM].value = 1.0f;
        settings[PM_DEPTH].value = 0.5f;
        settings[SMOOTH_PEAKS].value = 1.0f;
        settings[SYNC_XFADE].value = 1.0f;
        SetRoutine(&ScriptedInputs::Write);
    }
    ug_base* Create() override { return new ScriptedInputs; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        for (int i = 0; i < INPUT_COUNT; ++i) {
            if (IsAudio(i)) {
                d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "A", DR_OUT, DT_AUDIO, "0", "", 0, "",
                                      &buffers[i]));
            } else if (i == WAVEFORM || i == FREQ_SCALE) {
                d.Add(InterfaceObject(&enums[i], M::Short, "E", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
            } else {
                d.Add(InterfaceObject(&bools[i], M::Bool, "B", DR_OUT, DT_BOOL, "0", "", 0, "", nullptr));
            }
        }
    }
    // Puts the initial settings into the variables (before connecting).
    void LoadVariables() {
        for (int i = 0; i < INPUT_COUNT; ++i) StoreVariable(i);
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
            StoreVariable(c.input);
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
    bool bools[INPUT_COUNT] = {};

private:
    float SampleOf(int i, int32_t t) const {
        const Setting& s = settings[i];
        return s.running ? s.signal(t) : s.value;
    }
    void StoreVariable(int i) {
        if (i == WAVEFORM || i == FREQ_SCALE) enums[i] = static_cast<int16_t>(settings[i].value);
        if (i == SMOOTH_PEAKS || i == SYNC_XFADE) bools[i] = settings[i].value != 0.0f;
    }
};

class Recorder : public ug_base {
public:
    Recorder() { SetRoutine(&Recorder::Copy); }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    void Copy(int start, int count) {
        for (int k = 0; k < count; ++k) {
            const size_t t = static_cast<size_t>(static_cast<uint32_t>(clock)) + static_cast<size_t>(k);
            if (t < samples.size()) samples[t] = in[start + k];
        }
    }
    float* in = nullptr;
    std::vector<float> samples;
};

// One engine with a scripted source, `count` oscillators fed by it and a
// recorder per oscillator.
struct Rig {
    explicit Rig(float sample_rate = 44100.0f, int32_t host_block = 512, int oscillators = 1)
        : host_block_size(host_block) {
        master.SetSampleRate(sample_rate);
        master.UpdateBlockSize(host_block);
        for (int i = 0; i < oscillators; ++i) {
            oscs.push_back(std::make_unique<ug_oscillator2>());
            recorders.push_back(std::make_unique<Recorder>());
        }
    }
    ScriptedInputs::Setting& Set(int input) { return inputs.settings[input]; }
    void SetStatic(int input, float value) { inputs.settings[input] = {false, value, {}}; }
    void SetRunning(int input, Signal s) { inputs.settings[input] = {true, 0.0f, std::move(s)}; }
    void ChangeStatic(int32_t time, int input, float value) {
        inputs.changes.push_back({time, input, {false, value, {}}});
    }
    void ChangeRunning(int32_t time, int input, Signal s) {
        inputs.changes.push_back({time, input, {true, 0.0f, std::move(s)}});
    }

    // Builds and opens the graph.
    void Start() {
        Prepare(&inputs, 8);
        inputs.LoadVariables();
        for (size_t i = 0; i < oscs.size(); ++i) {
            Prepare(oscs[i].get(), 4);
            Prepare(recorders[i].get(), 0);
            for (int k = 0; k < INPUT_COUNT; ++k)
                ug_base::ConnectPlugs(inputs.GetPlug(k), oscs[i]->GetPlug(kOscPlugOf[k]));
            ug_base::ConnectPlugs(oscs[i]->GetPlug(ug_oscillator2::PN_AUDIO_OUT), recorders[i]->GetPlug(0));
        }
        master.AttachModule(&inputs);
        for (size_t i = 0; i < oscs.size(); ++i) {
            oscs[i]->Open();
            recorders[i]->Open();
        }
        started = true;
    }
    // Renders n samples in host blocks; returns oscillator 0's output.
    const std::vector<float>& Render(int32_t n) {
        if (!started) Start();
        // Samples are indexed by time; what was rendered before stays.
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
    const std::vector<float>& Output(int i = 0) const { return recorders[static_cast<size_t>(i)]->samples; }
    ug_oscillator2& Osc(int i = 0) { return *oscs[static_cast<size_t>(i)]; }

    WqAudioMaster master;
    ScriptedInputs inputs;
    std::vector<std::unique_ptr<ug_oscillator2>> oscs;
    std::vector<std::unique_ptr<Recorder>> recorders;
    int32_t host_block_size;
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

// One static input setting of RenderStatic; any number type converts.
struct StaticSetting {
    template <class V>
    StaticSetting(int i, V v) : input(i), value(static_cast<float>(v)) {}
    int input;
    float value;
};

// n samples of one oscillator with the given static settings, from sample 0.
inline std::vector<float> RenderStatic(float fs, std::initializer_list<StaticSetting> settings, int32_t n,
                                       int32_t host_block = 512) {
    Rig rig(fs, host_block);
    for (const StaticSetting& s : settings) rig.SetStatic(s.input, s.value);
    return rig.Render(n);
}

}  // namespace osc_rig
