// A single-envelope rig for the envelope tests: a scripted source drives
// every audio input of one envelope (static values that change at exact
// samples, or running signals, starting from the plug defaults), can cut
// the envelope's note at exact samples, and a recorder keeps the envelope's
// output by sample time together with the output states it announced. The
// graph is built directly on an engine master, without a container or
// document.
#pragma once

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/ug_env_base.h"
#include "platform/c_locale.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace env_rig {

using Signal = std::function<float(int32_t time)>;

// One output per audio input of the envelope, numbered as the envelope's
// plugs (outputs for other plugs exist but stay unconnected).
class ScriptedInputs : public ug_base {
public:
    struct Setting {
        bool running = false;
        float value = 0.0f;  // static value, 1.0 = 10 V
        Signal signal;       // running: the sample at each time
    };
    struct Change {
        int32_t time;
        int input;
        Setting setting;
    };

    explicit ScriptedInputs(int32_t outputs) : settings(static_cast<size_t>(outputs)),
                                               buffers(static_cast<size_t>(outputs), nullptr) {
        SetRoutine(&ScriptedInputs::Write);
    }
    ug_base* Create() override { return new ScriptedInputs(static_cast<int32_t>(settings.size())); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        for (size_t i = 0; i < settings.size(); ++i)
            d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "A", DR_OUT, DT_AUDIO, "0", "", 0, "",
                                  &buffers[i]));
    }
    int32_t Open() override {
        const int32_t r = ug_base::Open();
        const int32_t block = GetBlockSize();
        for (size_t i = 0; i < settings.size(); ++i) {
            for (int32_t k = 0; k < block; ++k) buffers[i][k] = SampleOf(i, clock + k);
            if (settings[i].running) GetPlug(static_cast<int32_t>(i))->SetState(clock, ST_RUN);
        }
        for (const Change& c : changes) ScheduleCall(c.time, &ScriptedInputs::Apply);
        for (int32_t t : cuts) ScheduleCall(t, &ScriptedInputs::Cut);
        return r;
    }
    void Apply() {
        for (const Change& c : changes) {
            if (c.time != clock) continue;
            settings[static_cast<size_t>(c.input)] = c.setting;
            GetPlug(c.input)->SetState(clock, c.setting.running ? ST_RUN : ST_STATIC);
        }
    }
    // The note cut of the voice allocator, on the envelope at this sample.
    void Cut() {
        if (envelope != nullptr) envelope->PostEvent(clock, UET_NOTE_CUT, 0, 0, nullptr, true);
    }
    void Write(int start, int count) {
        for (size_t i = 0; i < settings.size(); ++i)
            for (int k = 0; k < count; ++k) buffers[i][start + k] = SampleOf(i, clock + k);
    }

    std::vector<Setting> settings;
    std::vector<Change> changes;
    std::vector<int32_t> cuts;
    std::vector<float*> buffers;
    ug_base* envelope = nullptr;

private:
    float SampleOf(size_t i, int32_t t) const {
        const Setting& s = settings[i];
        return s.running ? s.signal(t) : s.value;
    }
};

// Keeps the samples by time and the states announced to its input.
class Recorder : public ug_base {
public:
    struct Announced {
        int32_t time;
        state_type state;
    };
    Recorder() { SetRoutine(&Recorder::Copy); }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type state) override { states.push_back({time, state}); }
    void Copy(int start, int count) {
        for (int k = 0; k < count; ++k) {
            const size_t t = static_cast<size_t>(static_cast<uint32_t>(clock)) + static_cast<size_t>(k);
            if (t < samples.size()) samples[t] = in[start + k];
        }
    }
    float* in = nullptr;
    std::vector<float> samples;
    std::vector<Announced> states;
};

// One engine with a scripted source, an envelope of type Env fed by it on
// all its audio inputs (at their default values until set), and a recorder
// of its "Signal Out".
template <class Env>
struct Rig {
    explicit Rig(float sample_rate = 44100.0f, int32_t host_block = 512) : host_block_size(host_block) {
        master.SetSampleRate(sample_rate);
        master.UpdateBlockSize(host_block);
        InterfaceObjectArray d;
        env.DescribePlugs(d);
        inputs = std::make_unique<ScriptedInputs>(d.GetSize());
        for (int32_t i = 0; i < d.GetSize(); ++i) {
            const InterfaceObject& p = d[i];
            if (p.GetDatatype() != DT_AUDIO) continue;
            if (p.GetDirection() == DR_IN) {
                audio_inputs.push_back(i);
                inputs->settings[static_cast<size_t>(i)].value =
                    static_cast<float>(CAtof(p.GetDefaultValue().GetString()) * 0.1);
            } else if (p.GetDirection() == DR_OUT) {
                output = i;
            }
        }
        inputs->envelope = &env;
    }
    // Values in volts.
    void SetStatic(int input, double volts) { inputs->settings[static_cast<size_t>(input)] = {false, V(volts), {}}; }
    void SetRunning(int input, Signal s) { inputs->settings[static_cast<size_t>(input)] = {true, 0.0f, std::move(s)}; }
    void ChangeStatic(int32_t time, int input, double volts) {
        inputs->changes.push_back({time, input, {false, V(volts), {}}});
    }
    void ChangeRunning(int32_t time, int input, Signal s) {
        inputs->changes.push_back({time, input, {true, 0.0f, std::move(s)}});
    }
    void CutAt(int32_t time) { inputs->cuts.push_back(time); }

    void Start() {
        Prepare(inputs.get(), 8);
        Prepare(&env, 4);
        Prepare(&recorder, 0);
        for (int i : audio_inputs) ug_base::ConnectPlugs(inputs->GetPlug(i), env.GetPlug(i));
        ug_base::ConnectPlugs(env.GetPlug(output), recorder.GetPlug(0));
        master.AttachModule(inputs.get());
        env.Open();
        recorder.Open();
        started = true;
    }
    // Renders n more samples in host blocks; returns the output by time.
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
    float Out(int32_t t) const { return recorder.samples[static_cast<size_t>(t)]; }
    // The last state announced at or before time t.
    state_type StateAt(int32_t t) const {
        state_type s = ST_STOP;
        for (const Recorder::Announced& a : recorder.states)
            if (a.time <= t) s = a.state;
        return s;
    }

    static float V(double volts) { return static_cast<float>(volts * 0.1); }

    WqAudioMaster master;
    Env env;
    std::unique_ptr<ScriptedInputs> inputs;
    Recorder recorder;
    std::vector<int> audio_inputs;
    int output = -1;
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

}  // namespace env_rig
