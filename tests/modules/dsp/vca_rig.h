// A single-module rig for the VCA tests: a scripted source drives "Signal",
// "Volume" and "Response Curve" (static values that change at exact samples,
// or running signals), and a recorder keeps the VCA's output by sample time
// together with every state the output announced. The graph is built
// directly on an engine master, without a container or document.
#pragma once

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/ug_vca.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vca_rig {

// Outputs of the source, in the VCA's input order.
enum Input : int {
    SIGNAL = 0,
    VOLUME,
    CURVE,
    INPUT_COUNT,
};

inline constexpr int32_t kVcaPlugOf[INPUT_COUNT] = {ug_vca::PN_SIGNAL, ug_vca::PN_VOLUME,
                                                    ug_vca::PN_RESPONSE_CURVE};

using Signal = std::function<float(int32_t time)>;

class ScriptedInputs : public ug_base {
public:
    struct Setting {
        bool running = false;
        float value = 0.0f;  // static value (the curve as a number)
        Signal signal;       // running: the sample at each time
    };
    struct Change {
        int32_t time;
        int input;
        Setting setting;
    };

    ScriptedInputs() {
        // The VCA's plug defaults: Signal 0 V, Volume 8 V, Exponential.
        settings[VOLUME].value = 0.8f;
        settings[CURVE].value = ug_vca::RC_EXPONENTIAL;
        SetRoutine(&ScriptedInputs::Write);
    }
    ug_base* Create() override { return new ScriptedInputs; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "S", DR_OUT, DT_AUDIO, "0", "", 0, "", &buffers[SIGNAL]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "V", DR_OUT, DT_AUDIO, "0", "", 0, "", &buffers[VOLUME]));
        d.Add(InterfaceObject(&curve, M::Short, "C", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
    }
    void LoadVariables() { curve = static_cast<int16_t>(settings[CURVE].value); }
    int32_t Open() override {
        int32_t r = ug_base::Open();
        const int32_t block = GetBlockSize();
        for (int i : {SIGNAL, VOLUME}) {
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
            if (c.input == CURVE) curve = static_cast<int16_t>(c.setting.value);
            GetPlug(c.input)->SetState(clock, c.setting.running ? ST_RUN : ST_STATIC);
        }
    }
    void Write(int start, int count) {
        for (int i : {SIGNAL, VOLUME})
            for (int k = 0; k < count; ++k) buffers[i][start + k] = SampleOf(i, clock + k);
    }

    Setting settings[INPUT_COUNT];
    std::vector<Change> changes;
    float* buffers[INPUT_COUNT] = {};
    int16_t curve = ug_vca::RC_EXPONENTIAL;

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
        float value;  // the input's sample at that time
    };

    Recorder() { SetRoutine(&Recorder::Copy); }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    // Only what the VCA announces is recorded: the recorder's own initial
    // value event is dropped.
    int32_t Open() override {
        const int32_t r = ug_base::Open();
        DeleteAllEvents();
        return r;
    }
    void OnPlugStateChange(int32_t time, connector*, state_type state) override {
        announcements.push_back({time, state, in[GetBlockPosition()]});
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

// One engine: the scripted source, one VCA and a recorder of its output.
struct Rig {
    explicit Rig(int32_t host_block = 512, float sample_rate = 44100.0f) : host_block_size(host_block) {
        master.SetSampleRate(sample_rate);
        master.UpdateBlockSize(host_block);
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
        Prepare(&vca, 4);
        Prepare(&recorder, 0);
        recorder.announcements.reserve(256);
        for (int k = 0; k < INPUT_COUNT; ++k) ug_base::ConnectPlugs(inputs.GetPlug(k), vca.GetPlug(kVcaPlugOf[k]));
        ug_base::ConnectPlugs(vca.GetPlug(ug_vca::PN_OUTPUT), recorder.GetPlug(0));
        master.AttachModule(&inputs);
        vca.Open();
        recorder.Open();
        started = true;
    }
    // Renders n more samples in host blocks; returns the output so far,
    // indexed by sample time.
    const std::vector<float>& Render(int32_t n) {
        if (!started) Start();
        recorder.samples.resize(static_cast<size_t>(rendered + n), 0.0f);
        int32_t left = n;
        while (left > 0) {
            const int32_t d = std::min(left, host_block_size);
            master.ProcessBlock(d);
            left -= d;
        }
        rendered += n;
        return recorder.samples;
    }
    const std::vector<float>& Output() const { return recorder.samples; }
    const std::vector<Recorder::Announcement>& Announcements() const { return recorder.announcements; }
    // What the output announced after the start (at time 0 the initial
    // values of the inputs arrive one by one, and each may be announced).
    std::vector<Recorder::Announcement> Later() const {
        std::vector<Recorder::Announcement> later;
        for (const auto& a : recorder.announcements)
            if (a.time > 0) later.push_back(a);
        return later;
    }
    // The last state the output announced at or before time t (ST_STOP when none).
    state_type AnnouncedAt(int32_t t) const {
        state_type s = ST_STOP;
        for (const auto& a : recorder.announcements)
            if (a.time <= t) s = a.state;
        return s;
    }
    bool VcaAsleep() const { return vca.suspended && !vca.IsInRunList(); }

    WqAudioMaster master;
    ScriptedInputs inputs;
    ug_vca vca;
    Recorder recorder;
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

}  // namespace vca_rig
