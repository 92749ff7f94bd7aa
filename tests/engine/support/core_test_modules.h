// Small modules and a fake host for the engine core's tests: graphs are
// built directly (no document model), opened on a master and processed.
#pragma once

#include "engine/lock_free_fifo.h"
#include "engine/ug_base.h"
#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace core_test {

// A module type's own event: parm1 = new level as an integer.
inline constexpr int32_t kSetLevelEvent = 100;

// Writes a level into its audio output; an event of kSetLevelEvent changes
// the level from its sample on.
class StepSource : public ug_base {
public:
    StepSource() { SetRoutine(&StepSource::Write); }
    ug_base* Create() override { return new StepSource; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
    }
    void HandleEvent(ug_event* e) override {
        if (e->type == kSetLevelEvent) {
            level = static_cast<float>(e->parm1);
            return;
        }
        ug_base::HandleEvent(e);
    }
    void Write(int start, int count) {
        for (int i = 0; i < count; ++i) out[start + i] = level;
    }

    float* out = nullptr;
    float level = 0.0f;
};

// Copies its audio input into `samples`, indexed by engine sample time.
class Recorder : public ug_base {
public:
    explicit Recorder(size_t capacity = 8192) { samples.assign(capacity, -1.0f); SetRoutine(&Recorder::Copy); }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "",
                              &in));
    }
    void Copy(int start, int count) {
        for (int i = 0; i < count; ++i) {
            const size_t t = static_cast<size_t>(clock) + static_cast<size_t>(i);
            if (t < samples.size()) samples[t] = in != nullptr ? in[start + i] : -2.0f;
        }
    }

    float* in = nullptr;
    std::vector<float> samples;
};

// A sink with a float input "A", an int input "B" and a MIDI input; it
// keeps a log of what it handled (reserved so that logging does not
// allocate).
class Probe : public ug_midi_device {
public:
    struct Entry {
        int32_t time;
        int32_t kind;  // 0 state change of A, 1 of B, 2 MIDI, 3 notify, 4 scheduled call
        float a;
        int32_t b;
        int32_t value;
    };
    Probe() { log.reserve(1024); }
    ug_base* Create() override { return new Probe; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&a, PlugMemberType::Float, "A", DR_IN, DT_FLOAT, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&b, PlugMemberType::None, "B", DR_IN, DT_INT, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&midi_in, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "",
                              nullptr));
    }
    void OnPlugStateChange(int32_t time, connector* c, state_type s) override {
        log.push_back({time, c->to == GetPlug(0) ? 0 : 1, a, b, s});
    }
    void OnMidiData(int32_t time, int32_t message) override { log.push_back({time, 2, a, b, message}); }
    void OnNotify(int x, int y) override {
        log.push_back({clock, 3, a, b, x * 1000 + y});
        ug_base::OnNotify(x, y);
    }
    void Tick() { log.push_back({clock, 4, a, b, 0}); }

    float a = 0.0f;
    int32_t b = 0;
    midi_input midi_in;
    std::vector<Entry> log;
};

// A float source with one output "Out" (its own variable).
class FloatSource : public ug_base {
public:
    ug_base* Create() override { return new FloatSource; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&value, PlugMemberType::Float, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&ivalue, PlugMemberType::None, "IntOut", DR_OUT, DT_INT, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "",
                              nullptr));
    }
    float value = 0.0f;
    int32_t ivalue = 0;
};

// A module with nothing to compute: it sleeps (leaves the run list) until
// an event arrives, and counts its routine calls.
class Sleeper : public ug_base {
public:
    Sleeper() { SetRoutine(&Sleeper::Idle); }
    ug_base* Create() override { return new Sleeper; }
    void Idle(int start, int count) {
        ++calls;
        SleepRoutine(start, count);
    }
    void HandleEvent(ug_event* e) override {
        handled_times.push_back(e->time);
        ug_base::HandleEvent(e);
    }
    int32_t calls = 0;
    std::vector<int32_t> handled_times;
};

// The host side: an engine-to-panel queue the master can write to, a
// handle, and a scripted transport.
class FakeHost : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    FakeHost() : queue(this) {}
    intptr_t CallHost(int32_t opcode, int32_t, intptr_t value, void*, float) override {
        ++calls;
        last_opcode = opcode;
        last_value = value;
        if (opcode == audioMasterGetTime && give_time) return reinterpret_cast<intptr_t>(&time_info);
        return 0;
    }
    int32_t GetHandle() const override { return 77; }
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnEngineNotify() override { ++engine_notifies; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}

    dsp_to_ui_que queue;
    VstTimeInfo time_info{};
    bool give_time = true;
    int32_t calls = 0;
    int32_t last_opcode = -1;
    intptr_t last_value = 0;
    int32_t engine_notifies = 0;
};

// Gives the module its master, its plugs and their storage.
inline void Prepare(WqAudioMaster& master, ug_base* m, int32_t sort_order = 0) {
    m->master = &master;
    m->sort_order = sort_order;
    m->CreateDescribedPlugs();
    m->AllocatePlugStorage();
    m->PrepareAudioPlugs();
}

// Attaches the master without a root and opens the modules, as the
// engine's start does; then marks the engine running.
inline void Start(WqAudioMaster& master, std::initializer_list<ug_base*> modules, bool running = true) {
    master.AttachModule(nullptr);
    for (ug_base* m : modules) m->Open();
    master.SetRunning(running);
    if (running) master.MarkAudioAlive(); else master.ClearAudioAlive();
}

}  // namespace core_test
