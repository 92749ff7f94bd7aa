// Rigs for the MIDI file modules: Standard MIDI File bytes built by hand, a
// scratch folder the engine's file services resolve names in (".mid"
// appended when a name has none), the message boxes the engine sends, and
// a bare engine holding a "MIDI Player" (fed a tempo level) or a "MIDI
// Recorder" (fed scripted MIDI), with a sink recording every MIDI word
// that leaves the player and its sample time.
#pragma once

#include "engine/lock_free_fifo.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_midi_player.h"
#include "modules/midi/ug_midi_recorder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace midi_file_rig {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------ file bytes

void Append(Bytes& to, const Bytes& more);
void PutBe32(Bytes& to, uint32_t v);
void PutVarLen(Bytes& to, uint32_t v);
// "MThd" with the given fields (a header length above 6 pads with zeros).
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t header_length = 6);
Bytes Chunk(const char* id, const Bytes& body);
// A track chunk of the body followed by an end-of-track event.
Bytes TrackWithEnd(const Bytes& body);
// A tempo event (delta, FF 51 03, microseconds per quarter note).
Bytes Tempo(uint32_t delta, uint32_t us_per_quarter);
// Header and tracks (each given whole, as a chunk).
Bytes File(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks);

// -------------------------------------------------------- file services

// A folder of its own, removed afterwards; the engine's host completes
// names in it.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    void Write(const std::string& name, const Bytes& bytes) const;
    Bytes Read(const std::string& name) const;

    std::filesystem::path folder;
};

struct MessageBox {
    std::string text;
    int32_t type;
};

// The engine's host: the scratch folder as default folder, and an
// engine-to-panel queue whose message boxes the tests read.
class FileHost : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    explicit FileHost(const Scratch* scratch) : scratch(scratch) {}
    CString ExpandFilePath(const CString& name, const CString& file_type) override;
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}
    // Reads the message boxes queued so far.
    std::vector<MessageBox> TakeMessageBoxes();

    const Scratch* scratch;
    dsp_to_ui_que queue{this};
};

// ---------------------------------------------------------------- rigs

// Records every MIDI word it receives with its sample time.
class MidiSink : public ug_midi_device {
public:
    MidiSink() { seen.reserve(1 << 16); }
    ug_base* Create() override { return new MidiSink; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void OnMidiData(int32_t time, int32_t message) override { seen.push_back({time, message}); }
    midi_input in;
    struct Word {
        int32_t time;
        int32_t message;
    };
    std::vector<Word> seen;
};

// Drives an audio level (the player's "Tempo"), a text (its "File Name")
// and MIDI (the recorder's input).
class Source : public ug_base {
public:
    enum : int32_t { PN_LEVEL = 0, PN_MIDI, PN_TEXT };
    Source() { SetRoutine(&Source::Write); }
    ug_base* Create() override { return new Source; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // The level is in the block from the open on, as a constant source's
    // default is in the engine.
    int32_t Open() override;
    void Write(int start, int count) {
        for (int i = 0; i < count; ++i) out[start + i] = level;
    }
    float level = 0.0f;
    float* out = nullptr;
    midi_output midi_out;
    CString text;
};

struct PlayerSettings {
    std::string file = "song";  // in the scratch folder
    float rate = 44100.0f;
    int32_t host_block = 64;
    float tempo_volts = 12.0f;  // 10 V = 100 bpm
    bool ignore_tempo_changes = false;
    bool loop = false;
};

class PlayerRig {
public:
    PlayerRig(const Scratch& scratch, const PlayerSettings& settings);
    ~PlayerRig();
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    // Runs host blocks until the clock has passed the time (or the engine
    // was asked to halt: then one block more).
    void RunTo(int32_t time);
    // Changes the tempo level from the next sample on.
    void SetTempoVolts(float volts);
    // A new "File Name" from the next sample on.
    void SetFileName(const std::string& name);
    const std::vector<MidiSink::Word>& Seen() const { return sink->seen; }
    // The words of a status (high nibble, or a whole system status).
    std::vector<MidiSink::Word> Only(int32_t status) const;

    PlayerSettings settings;
    FileHost host;
    WqAudioMaster master{&host};
    std::unique_ptr<ug_container> root;
    Source* source = nullptr;
    ug_midi_player* player = nullptr;
    MidiSink* sink = nullptr;
    // The sample clock when the halt was first seen after a block (-1: none).
    int32_t halted_at = -1;
};

class RecorderRig {
public:
    RecorderRig(const Scratch& scratch, const std::string& file_name, float rate = 44100.0f,
                int16_t channel = -1, int32_t host_block = 64);
    ~RecorderRig();
    RecorderRig(const RecorderRig&) = delete;
    RecorderRig& operator=(const RecorderRig&) = delete;

    // A MIDI word at a sample time; the block that holds it must not have run.
    void Send(int32_t time, int32_t word) { source->midi_out.Send(time, word); }
    void RunTo(int32_t time);
    // Closes the engine (the recorder writes its file).
    void Stop();

    FileHost host;
    WqAudioMaster master{&host};
    std::unique_ptr<ug_container> root;
    Source* source = nullptr;
    ug_midi_recorder* recorder = nullptr;
    int32_t host_block;
    bool stopped = false;
};

}  // namespace midi_file_rig
