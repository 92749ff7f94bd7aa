// The rig the module tests share: a scripted source drives a module's inputs
// (static values that change at exact samples, or running signals), and one
// recorder per chosen output keeps its samples by time together with every
// state the output announced. The graph is built directly on an engine
// master, without a container or document; each module family's rig is a
// thin layer that names the source outputs and wires them.
#pragma once

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace module_rig {

using Signal = std::function<float(int32_t time)>;

// What one source output carries.
struct Setting {
    bool running = false;
    float value = 0.0f;  // static value (enums and bools as numbers, 1.0 = 10 V)
    Signal signal;       // running: the sample at each time
};

// A new setting of one output from an exact sample on.
struct Change {
    int32_t time;
    int output;
    Setting setting;
};

// Something the source does to the graph at an exact sample (a note cut).
struct Action {
    int32_t time;
    std::function<void(int32_t time)> run;
    bool done = false;
};

// One output per AddOutput call, of the given datatype: DT_AUDIO outputs
// write their settings' samples into their blocks; DT_ENUM, DT_BOOL and
// DT_FLOAT outputs hold the static value in a variable. Every change
// announces ST_RUN or ST_STATIC on its output at its sample.
class ScriptedSource : public ug_base {
public:
    ScriptedSource() { SetRoutine(&ScriptedSource::Write); }
    ug_base* Create() override {
        auto* copy = new ScriptedSource;
        for (const Output& o : outputs_) copy->AddOutput(o.datatype, o.setting.value);
        return copy;
    }

    // Before the plugs are made.
    int AddOutput(int32_t datatype, float value = 0.0f) {
        outputs_.push_back({});
        outputs_.back().datatype = datatype;
        outputs_.back().setting.value = value;
        return static_cast<int>(outputs_.size()) - 1;
    }
    int OutputCount() const { return static_cast<int>(outputs_.size()); }
    bool IsAudio(int i) const { return Out(i).datatype == DT_AUDIO; }
    Setting& SettingOf(int i) { return outputs_[static_cast<size_t>(i)].setting; }

    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        for (Output& o : outputs_) {
            switch (o.datatype) {
                case DT_AUDIO:
                    d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "A", DR_OUT, DT_AUDIO, "0", "", 0, "",
                                          &o.block));
                    break;
                case DT_ENUM:
                    d.Add(InterfaceObject(&o.enum_value, M::Short, "E", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
                    break;
                case DT_BOOL:
                    d.Add(InterfaceObject(&o.bool_value, M::Bool, "B", DR_OUT, DT_BOOL, "0", "", 0, "", nullptr));
                    break;
                default:
                    d.Add(InterfaceObject(&o.float_value, M::Float, "F", DR_OUT, DT_FLOAT, "0", "", 0, "", nullptr));
                    break;
            }
        }
    }
    // Puts the initial settings into the variables (before connecting).
    void LoadVariables() {
        for (int i = 0; i < OutputCount(); ++i) StoreVariable(i);
    }
    int32_t Open() override {
        const int32_t r = ug_base::Open();
        const int32_t block = GetBlockSize();
        for (int i = 0; i < OutputCount(); ++i) {
            if (!IsAudio(i)) continue;
            for (int32_t k = 0; k < block; ++k) Out(i).block[k] = SampleOf(i, clock + k);
            if (Out(i).setting.running) GetPlug(i)->SetState(clock, ST_RUN);
        }
        for (const Change& c : changes) ScheduleCall(c.time, &ScriptedSource::Apply);
        for (const Action& a : actions) ScheduleCall(a.time, &ScriptedSource::Act);
        return r;
    }
    // Every change due at this sample.
    void Apply() {
        for (const Change& c : changes) {
            if (c.time != clock) continue;
            SettingOf(c.output) = c.setting;
            StoreVariable(c.output);
            GetPlug(c.output)->SetState(clock, c.setting.running ? ST_RUN : ST_STATIC);
        }
    }
    // One action due at this sample (each was scheduled once).
    void Act() {
        for (Action& a : actions) {
            if (a.time != clock || a.done) continue;
            a.done = true;
            a.run(clock);
            return;
        }
    }
    void Write(int start, int count) {
        for (int i = 0; i < OutputCount(); ++i) {
            if (!IsAudio(i)) continue;
            for (int k = 0; k < count; ++k) Out(i).block[start + k] = SampleOf(i, clock + k);
        }
    }

    std::vector<Change> changes;
    std::vector<Action> actions;

private:
    struct Output {
        int32_t datatype = DT_AUDIO;
        Setting setting;
        float* block = nullptr;
        int16_t enum_value = 0;
        bool bool_value = false;
        float float_value = 0.0f;
    };
    Output& Out(int i) { return outputs_[static_cast<size_t>(i)]; }
    const Output& Out(int i) const { return outputs_[static_cast<size_t>(i)]; }
    float SampleOf(int i, int32_t t) const {
        const Setting& s = Out(i).setting;
        return s.running ? s.signal(t) : s.value;
    }
    void StoreVariable(int i) {
        Output& o = Out(i);
        switch (o.datatype) {
            case DT_AUDIO: break;
            case DT_ENUM: o.enum_value = static_cast<int16_t>(o.setting.value); break;
            case DT_BOOL: o.bool_value = o.setting.value != 0.0f; break;
            default: o.float_value = o.setting.value; break;
        }
    }

    std::vector<Output> outputs_;
};

// Keeps an audio input's samples by time and every state announced to it,
// with the input's sample at that time.
class Recorder : public ug_base {
public:
    struct Announcement {
        int32_t time;
        state_type state;
        float value;
    };

    Recorder() { SetRoutine(&Recorder::Copy); }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    int32_t Open() override {
        const int32_t r = ug_base::Open();
        if (!keep_own_initial_events) DeleteAllEvents();
        return r;
    }
    void OnPlugStateChange(int32_t time, connector*, state_type state) override {
        announcements.push_back({time, state, in != nullptr ? in[GetBlockPosition()] : 0.0f});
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
    // When false, the initial value event the recorder queues for itself
    // while opening is dropped, so only what the module announces is kept.
    bool keep_own_initial_events = true;
};

// One engine: the scripted source, `module_count` modules of type M all fed
// by it, and a recorder per module per recorded output. Recorder number
// m * (outputs per module) + o keeps output o of module m.
template <class M>
class ModuleRig {
public:
    ModuleRig(std::vector<int32_t> output_plugs, float sample_rate, int32_t host_block, int module_count = 1)
        : host_block_size(host_block), output_plugs_(std::move(output_plugs)) {
        master.SetSampleRate(sample_rate);
        master.UpdateBlockSize(host_block);
        for (int m = 0; m < module_count; ++m) {
            modules.push_back(std::make_unique<M>());
            for (size_t o = 0; o < output_plugs_.size(); ++o) recorders.push_back(std::make_unique<Recorder>());
        }
    }

    // A source output of the datatype, static at `value` until set, feeding
    // `plug` of every module (-1: left unconnected); returns its number.
    int AddInput(int32_t datatype, int32_t plug, float value = 0.0f) {
        input_plugs_.push_back(plug);
        return inputs.AddOutput(datatype, value);
    }

    void SetStatic(int input, float value) { inputs.SettingOf(input) = {false, value, {}}; }
    void SetRunning(int input, Signal s) { inputs.SettingOf(input) = {true, 0.0f, std::move(s)}; }
    void ChangeStatic(int32_t time, int input, float value) {
        inputs.changes.push_back({time, input, {false, value, {}}});
    }
    void ChangeRunning(int32_t time, int input, Signal s) {
        inputs.changes.push_back({time, input, {true, 0.0f, std::move(s)}});
    }
    // Runs `run` with the time from within the source at that sample.
    void ActAt(int32_t time, std::function<void(int32_t time)> run) {
        inputs.actions.push_back({time, std::move(run)});
    }

    // Builds and opens the graph.
    void Start() {
        core_test::Prepare(master, &inputs, 8);
        inputs.LoadVariables();
        for (size_t m = 0; m < modules.size(); ++m) {
            core_test::Prepare(master, modules[m].get(), 4);
            for (size_t o = 0; o < output_plugs_.size(); ++o) {
                Recorder& r = RecorderOf(m, o);
                core_test::Prepare(master, &r, 0);
                r.announcements.reserve(256);
            }
            for (size_t k = 0; k < input_plugs_.size(); ++k) {
                if (input_plugs_[k] < 0) continue;
                ug_base::ConnectPlugs(inputs.GetPlug(static_cast<int32_t>(k)), modules[m]->GetPlug(input_plugs_[k]));
            }
            for (size_t o = 0; o < output_plugs_.size(); ++o)
                ug_base::ConnectPlugs(modules[m]->GetPlug(output_plugs_[o]), RecorderOf(m, o).GetPlug(0));
        }
        master.AttachModule(&inputs);
        for (size_t m = 0; m < modules.size(); ++m) {
            modules[m]->Open();
            for (size_t o = 0; o < output_plugs_.size(); ++o) RecorderOf(m, o).Open();
        }
        started = true;
    }
    // Renders n more samples in host blocks; returns recorder 0's samples so
    // far, indexed by sample time (what was rendered before stays).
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

    M& Module(size_t m = 0) { return *modules[m]; }
    const M& Module(size_t m = 0) const { return *modules[m]; }
    const std::vector<float>& Output(size_t i = 0) const { return recorders[i]->samples; }
    const std::vector<Recorder::Announcement>& Announcements(size_t i = 0) const {
        return recorders[i]->announcements;
    }
    // The last state recorder i was announced at or before time t (ST_STOP
    // when none).
    state_type AnnouncedAt(int32_t t, size_t i = 0) const {
        state_type s = ST_STOP;
        for (const auto& a : recorders[i]->announcements)
            if (a.time <= t) s = a.state;
        return s;
    }
    // Module m took its sleep: suspended and out of the run list.
    bool Asleep(size_t m = 0) const { return modules[m]->suspended && !modules[m]->IsInRunList(); }

    WqAudioMaster master;
    ScriptedSource inputs;
    std::vector<std::unique_ptr<M>> modules;
    std::vector<std::unique_ptr<Recorder>> recorders;
    int32_t host_block_size;
    int32_t rendered = 0;
    bool started = false;

private:
    Recorder& RecorderOf(size_t m, size_t o) { return *recorders[m * output_plugs_.size() + o]; }

    std::vector<int32_t> output_plugs_;
    std::vector<int32_t> input_plugs_;
};

// One plug as a module should describe it.
struct PlugRow {
    const char* name;
    int32_t direction;
    int32_t datatype;
    const char* default_value;
    const char* metadata;
    int32_t flags;
    const char* help;
};

// Whether ExpectPlugs also checks where each plug reaches into the module.
enum class Members { Unchecked, Checked };

// Checks the module's plug descriptions against `rows`, in order. With
// Members::Checked, also that audio plugs reach the module's buffer pointer
// and the others its variable.
inline void ExpectPlugs(ug_base& module, const std::vector<PlugRow>& rows, Members members = Members::Unchecked) {
    InterfaceObjectArray d;
    module.DescribePlugs(d);
    ASSERT_EQ(d.GetSize(), static_cast<int32_t>(rows.size()));
    for (int32_t i = 0; i < d.GetSize(); ++i) {
        const InterfaceObject& p = d[i];
        const PlugRow& r = rows[static_cast<size_t>(i)];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.GetName(), r.name);
        EXPECT_EQ(p.GetDirection(), r.direction);
        EXPECT_EQ(p.GetDatatype(), r.datatype);
        EXPECT_EQ(p.GetDefaultValue(), r.default_value);
        EXPECT_EQ(p.GetMetadata(), r.metadata);
        EXPECT_EQ(p.GetFlags(), r.flags);
        EXPECT_EQ(p.GetHelp(), r.help);
        if (members == Members::Unchecked) continue;
        if (r.datatype == DT_AUDIO)
            EXPECT_NE(p.GetValueMember(), nullptr);
        else
            EXPECT_NE(p.GetParameterMember(), nullptr);
    }
}

}  // namespace module_rig
