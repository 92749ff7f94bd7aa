// A rig for the note-source tests: one container on a bare engine master
// holding a "Midi to CV", a scripted source outside the voices (MIDI, the
// "Channel" value and a "Portamento Time" level), and per voice a probe that
// records the voice's four outputs by sample time. The probes feed a voice
// combiner, so every voice gets its voice monitor and may sleep.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_voice_modules.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_midi_to_cv.h"
#include "tests/engine/support/test_graph.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mtc_rig {

// Value of a recorded sample the probe never wrote (its voice slept).
inline constexpr float kNotRecorded = -100.0f;

// The module outside the voices that drives the note source's inputs.
class Source : public ug_base {
public:
    enum : int32_t { PN_MIDI = 0, PN_CHANNEL = 1, PN_PORTAMENTO = 2 };
    Source() { SetRoutine(&Source::Write); }
    ug_base* Create() override { return new Source; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
        d.Add(InterfaceObject(&channel, M::Short, "Channel", DR_OUT, DT_ENUM, "-1", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Portamento", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &portamento_out));
    }
    void Write(int start, int count) {
        for (int i = 0; i < count; ++i) portamento_out[start + i] = portamento;
    }

    midi_output midi_out;
    int16_t channel = -1;
    float portamento = 0.0f;
    float* portamento_out = nullptr;
};

// Per voice: records gate, pitch, velocity and aftertouch; its output (the
// gate) runs while any input runs.
class Probe : public ug_base {
public:
    enum : int32_t { GATE = 0, PITCH, VELOCITY, AFTERTOUCH, INPUTS, PN_OUT = INPUTS };
    static constexpr size_t kCapacity = 24000;
    Probe() {
        SetRoutine(&Probe::Record);
        for (auto& r : recorded) r.assign(kCapacity, kNotRecorded);
        cuts.reserve(16);
    }
    ug_base* Create() override { return new Probe; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        const char* names[INPUTS] = {"Gate", "Pitch", "Velocity", "Aftertouch"};
        for (int i = 0; i < INPUTS; ++i)
            d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, names[i], DR_IN, DT_AUDIO, "0", "", 0, "", &in[i]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    }
    // Follows its voice's note like an envelope: the note source tells it
    // of cut notes.
    int32_t Open() override {
        const int32_t result = ug_base::Open();
        if (Voice* v = GetVoice())
            if (auto* ns = dynamic_cast<envelope_note_source*>(v->note_source)) ns->AddEnvelope(this);
        return result;
    }
    void HandleEvent(ug_event* e) override {
        if (e->type == UET_NOTE_CUT) {
            cuts.push_back({e->time, e->parm1, e->parm2, static_cast<int32_t>(reinterpret_cast<intptr_t>(e->ptr))});
            return;
        }
        ug_base::HandleEvent(e);
    }
    void OnPlugStateChange(int32_t time, connector* c, state_type s) override {
        for (int i = 0; i < INPUTS; ++i)
            if (c->to == GetPlug(i)) states[i] = s;
        bool running = false;
        for (state_type st : states) running = running || st == ST_RUN;
        GetPlug(PN_OUT)->SetState(time, running ? ST_RUN : ST_STATIC);
    }
    void Record(int start, int count) {
        ++calls;
        for (int k = 0; k < count; ++k) {
            const auto t = static_cast<size_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(k));
            for (int i = 0; i < INPUTS; ++i)
                if (t < kCapacity && in[i] != nullptr) recorded[i][t] = in[i][start + k];
            out[start + k] = in[GATE] != nullptr ? in[GATE][start + k] : 0.0f;
        }
    }

    float* in[INPUTS] = {};
    float* out = nullptr;
    state_type states[INPUTS] = {ST_STOP, ST_STOP, ST_STOP, ST_STOP};
    std::vector<float> recorded[INPUTS];
    int64_t calls = 0;
    struct Cut {
        int32_t time, channel, note, velocity;
    };
    std::vector<Cut> cuts;
};

// "Channel" and "Portamento Time" reach every voice through the source's
// wires; the other settings are written into voice 0's module only, so the
// tests use them with one voice or in mono mode.
struct Settings {
    int32_t host_block = 64;
    float rate = 44100.0f;
    int16_t polyphony = 8;
    int16_t channel = -1;
    int16_t mono = 0;
    int16_t retrigger = 1;
    int16_t priority = ug_midi_to_cv::PRIORITY_LAST;
    int16_t bend_range = 12;
    float portamento = 0.0f;
    // Probes that stay in the run list when their voice sleeps (so every
    // sample is recorded).
    bool probes_never_sleep = true;
};

class Rig : public TestGraph {
public:
    explicit Rig(const Settings& s) : TestGraph(s.host_block, s.rate), settings(s) {
        root->max_voices = s.polyphony;
        source = Add(new Source);
        source->channel = s.channel;
        source->portamento = s.portamento;
        ns = Add(new ug_midi_to_cv);
        ns->mono = s.mono;
        ns->retrigger = s.retrigger;
        ns->mono_note_priority = s.priority;
        ns->bend_range = s.bend_range;
        probe = Add(new Probe);
        if (s.probes_never_sleep) probe->flags |= UGF_NEVER_SLEEPS;
        combiner = Add(ug_voice_combiner::CreateObject());
        Wire(source, Source::PN_MIDI, ns, ug_midi_to_cv::PN_MIDI_IN);
        Wire(source, Source::PN_CHANNEL, ns, ug_midi_to_cv::PN_CHANNEL);
        Wire(source, Source::PN_PORTAMENTO, ns, ug_midi_to_cv::PN_PORTAMENTO_TIME);
        Wire(ns, ug_midi_to_cv::PN_GATE, probe, Probe::GATE);
        Wire(ns, ug_midi_to_cv::PN_PITCH, probe, Probe::PITCH);
        Wire(ns, ug_midi_to_cv::PN_VELOCITY, probe, Probe::VELOCITY);
        Wire(ns, ug_midi_to_cv::PN_AFTERTOUCH, probe, Probe::AFTERTOUCH);
        Wire(probe, Probe::PN_OUT, combiner, 1);
        Build();
        master.Attach(root.get());
        master.SetRunning(true);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // A MIDI word at a sample time; send it before the block that holds it.
    void Send(int32_t time, int32_t word) { source->midi_out.Send(time, word); }
    void Send(int32_t time, int32_t status, int32_t d1, int32_t d2) { Send(time, status | d1 << 8 | d2 << 16); }
    void NoteOn(int32_t time, int32_t note, int32_t velocity = 100, int32_t channel = 0) {
        Send(time, 0x90 | channel, note, velocity);
    }
    void NoteOff(int32_t time, int32_t note, int32_t channel = 0) { Send(time, 0x80 | channel, note, 64); }
    // The "Channel" value changes at a sample time.
    void SetChannel(int32_t time, int16_t channel) {
        source->channel = channel;
        source->GetPlug(Source::PN_CHANNEL)->SetState(time, ST_STATIC);
    }
    // Runs host blocks until the clock has passed the time.
    void RunTo(int32_t time) {
        while (master.clock <= time) master.ProcessBlock(settings.host_block);
    }

    int32_t Voices() const { return root->GetVoiceCount(); }
    ug_midi_to_cv* NoteSourceOf(int32_t voice) const { return Find<ug_midi_to_cv>(voice); }
    Probe* ProbeOf(int32_t voice) const { return Find<Probe>(voice); }
    // The voice whose note source last started the note, or -1.
    int32_t VoiceOfNote(int32_t note) const {
        for (int32_t v = 0; v < Voices(); ++v)
            if (root->GetVoice(v)->held && NoteSourceOf(v)->current_note == note) return v;
        return -1;
    }
    float At(int32_t voice, int input, int32_t time) const {
        return ProbeOf(voice)->recorded[input][static_cast<size_t>(time)];
    }
    float Gate(int32_t v, int32_t t) const { return At(v, Probe::GATE, t); }
    float Pitch(int32_t v, int32_t t) const { return At(v, Probe::PITCH, t); }
    float Velocity(int32_t v, int32_t t) const { return At(v, Probe::VELOCITY, t); }
    float Aftertouch(int32_t v, int32_t t) const { return At(v, Probe::AFTERTOUCH, t); }
    bool InRunList(const EventProcessor* p) const {
        for (const EventProcessor* q = master.GetRunListHead(); q != nullptr; q = q->run_next)
            if (q == p) return true;
        return false;
    }

    Settings settings;
    Source* source = nullptr;
    ug_midi_to_cv* ns = nullptr;
    Probe* probe = nullptr;
    ug_base* combiner = nullptr;
};

}  // namespace mtc_rig
