// The host ports of a patch: "VST Input" (ug_vst_in) brings the host's
// input buffers and the host's MIDI into the patch, "VST Output"
// (ug_vst_out) copies (or adds) the patch's audio into the host's output
// buffers and collects the patch's MIDI for the host.
//
// The plug-in object registers the two twins while they are open. It is
// reached through the master's host (AudioMasterHost): a host that also
// implements VstPortOwner gets the registrations and answers the
// replacing flag; any other host (tests, tools) gets none and the output
// copies (replacing).
//
// Plug 0 of each module is its MIDI plug; plugs 1.. are the "Audio" plugs,
// the n-th of them for host channel n - 1.
#pragma once

#include "engine/ug_midi_device.h"
#include "engine/uplug.h"

#include <cstdint>
#include <vector>

class ug_vst_in;
class ug_vst_out;
// platform/vst2.h (not included here: the document model declares names of
// its own that clash with it).
struct VstEvents;
struct VstMidiEvent;

// What the host port modules need of the plug-in object.
class VstPortOwner {
public:
    virtual ~VstPortOwner() = default;
    // Registration from Open (the module) to Close (null). Graph start and
    // teardown, audio block excluded.
    virtual void SetInputModule(ug_vst_in* module) = 0;
    virtual void SetOutputModule(ug_vst_out* module) = 0;
    // True when the host's last call was processReplacing, false for the
    // accumulating process. Audio thread.
    virtual bool IsReplacing() const = 0;
};

class ug_vst_in : public ug_base {
public:
    enum : int32_t { kMidiOut = 0, kFirstAudio = 1 };

    ug_vst_in() = default;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    int32_t Close() override;

    // Before each host block: the host's input channel pointers (the first
    // plug count - 1 of them; the host gives at least that many). Null: the
    // patch reads silence. Audio thread.
    void SetHostBuffers(float** inputs);
    // Host MIDI of the coming block: the word (status | data1 << 8 | data2
    // << 16) leaves "MIDI Out" at deltaFrames samples into the block. Call
    // between blocks (before WqAudioMaster::ProcessBlock). Audio thread.
    void SendHostMidi(int32_t delta_frames, int32_t message);
    // Every MIDI event of the list (other event types are ignored).
    void SendHostEvents(const VstEvents* events);

    void CopyInputs(int start, int count);
    void Heartbeat();
    // The host channels this module reads: one per "Audio" plug.
    int32_t HostChannelCount() const { return GetPlugCount() > 1 ? GetPlugCount() - 1 : 0; }

    midi_output midi_out_storage;

private:
    std::vector<float*> host_inputs;
};

class ug_vst_out : public ug_midi_device {
public:
    enum : int32_t { kMidiIn = 0, kFirstAudio = 1 };

    ug_vst_out();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    int32_t Close() override;
    // MIDI written to "MIDI In": {time, 0, word} into the ring.
    void OnMidiData(int32_t time, int32_t message) override;

    // Before each host block: the host's output channel pointers. Null: the
    // block's output is not written anywhere. The block then copies or adds
    // as the owner's IsReplacing answers for it. Audio thread.
    void SetHostBuffers(float** outputs);

    // After a host block that started at the engine time block_start and
    // lasted count samples: writes the ring's records that fall in the
    // block into out (at most capacity of them, oldest first) as VST MIDI
    // events with deltaFrames = time - block_start, and returns how many.
    // Records at or after the block end stay for a later block; a record
    // older than the block (it arrived late) leaves at deltaFrames 0.
    // Audio thread.
    int32_t TakeHostMidi(int32_t block_start, int32_t count, VstMidiEvent* out, int32_t capacity);

    void ChooseMode(int start, int count);
    // The host channels this module writes: one per "Audio" plug.
    int32_t HostChannelCount() const { return GetPlugCount() > 1 ? GetPlugCount() - 1 : 0; }
    void CopyOutputs(int start, int count);
    void AddOutputs(int start, int count);

    midi_input midi_in_storage;
    midi_message_ring midi_ring;

private:
    std::vector<float*> host_outputs;
    VstPortOwner* owner_plugin = nullptr;
    int32_t reader_index = 0;
};
