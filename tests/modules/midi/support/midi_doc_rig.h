// A rig for the MIDI module tests: a patch document written with the
// test-side writer (a root container holding modules of the catalogue by
// type id, their plug values and the wires between them), loaded as the
// plug-in loads it and built into an engine. Probes join after the build:
// a MIDI sink records (time, word) at an output, an audio recorder keeps an
// output's samples by time, a scripted audio source drives an input (it runs
// before every module of the patch), and MIDI words are sent into an input
// at exact samples before the block that holds them.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_midi_device.h"
#include "tests/engine/support/doc_patch_rig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CUG;

namespace midi_doc {

// One module of the document: its type, title and plug value texts by plug
// number (plugs not named keep their defaults).
struct ModuleSpec {
    std::string type;
    std::vector<std::pair<int16_t, std::string>> values;
    std::string title = {};
};

// A wire from output plug `from_plug` of module `from` to input plug
// `to_plug` of module `to` (indices into the module list).
struct WireSpec {
    int from;
    int16_t from_plug;
    int to;
    int16_t to_plug;
};

// The bytes of a current-version document whose root holds the modules and
// wires.
std::vector<uint8_t> WriteMidiDocument(const std::vector<ModuleSpec>& modules, const std::vector<WireSpec>& wires);

// Records every MIDI word it receives with its sample time.
class midi_sink : public ug_base {
public:
    midi_sink() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new midi_sink; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void HandleEvent(ug_event* e) override;
    midi_input in;
    std::vector<std::pair<int32_t, int32_t>> seen;
};

// A source of MIDI words: Send queues a word at its time on the receivers.
class midi_source : public ug_base {
public:
    midi_source() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new midi_source; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    midi_output out;
};

// Writes signal(time) into its audio output every sample.
class audio_source : public ug_base {
public:
    explicit audio_source(std::function<float(int32_t)> s = {}) : signal(std::move(s)) {
        SetRoutine(&audio_source::Write);
    }
    ug_base* Create() override { return new audio_source(signal); }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void Write(int start, int count);
    std::function<float(int32_t)> signal;
    float* out = nullptr;
};

// Keeps its audio input's samples by time.
class audio_recorder : public ug_base {
public:
    explicit audio_recorder(size_t length = 0) : samples(length, 0.0f) { SetRoutine(&audio_recorder::Copy); }
    ug_base* Create() override { return new audio_recorder(0); }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void Copy(int start, int count);
    float* in = nullptr;
    std::vector<float> samples;
};

class Rig {
public:
    // Loads the document (a failed load fails the test) at a host block
    // size and sample rate.
    Rig(const std::vector<ModuleSpec>& modules, const std::vector<WireSpec>& wires, int32_t block = 64,
        float rate = 44100.0f);

    // Builds the engine; then the probes below may join.
    void Build();
    CUG* Document(int module) const;
    ug_base* Dsp(int module) const;

    midi_source* SourceInto(int module, const char* input);
    midi_sink* SinkAt(int module, const char* output);
    audio_source* AudioInto(int module, const char* input, std::function<float(int32_t)> signal);
    audio_recorder* RecordAt(int module, const char* output, size_t length);
    // The same for the output with that plug number (several share a name).
    audio_recorder* RecordAt(int module, int32_t plug, size_t length);

    // Opens the graph (Attach).
    void Start();
    // Host blocks until the clock has passed `time`.
    void RunTo(int32_t time);
    void Run(int blocks = 1) { patch.Run(blocks); }

    doc_patch_rig::DocPatch patch;
    std::vector<CUG*> documents;

private:
    template <class T>
    T* Join(T* module, int32_t sort_order);
};

}  // namespace midi_doc
