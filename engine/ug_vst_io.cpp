/*
 * Carries audio and MIDI across the border between the host's block call and the engine's
 * sub-blocks. Open registers each module with the port owner and makes a list of host channel
 * pointers, one per audio plug; SetHostBuffers fills that list before a host block. The copy
 * routines then advance each pointer by the samples they handled, so successive calls within one
 * host block continue where the last one stopped. Host MIDI enters as records timed on the engine
 * clock, while the patch's MIDI waits in a ring until TakeHostMidi turns its times into offsets
 * within the finished block.
 */
#include "engine/ug_vst_io.h"

#include "engine/wq_audio_master.h"
#include "platform/vst2.h"

#include <algorithm>
#include <cstring>

namespace {

// The dynamic_cast gives null for a host that is no VstPortOwner and for a null host alike, so
// callers need just one test before registering.
VstPortOwner* PortOwnerOf(WqAudioMaster* master) {
    return master != nullptr ? dynamic_cast<VstPortOwner*>(master->GetHost()) : nullptr;
}


}  // namespace

// ------------------------------------------------------------------ ug_vst_in

ug_base* ug_vst_in::CreateObject() { return new ug_vst_in(); }
ug_base* ug_vst_in::Create() { return new ug_vst_in(); }

void ug_vst_in::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&midi_out_storage, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "0", "", 0,
                              "", nullptr));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Audio", DR_OUT, DT_AUDIO, "", "",
                              PF_AUTO_DUPLICATE, "", nullptr));
}

int32_t ug_vst_in::Open() {
    SetRoutine(&ug_vst_in::CopyInputs);
    if (VstPortOwner* owner = PortOwnerOf(master)) owner->SetInputModule(this);
    const int32_t status = ug_base::Open();
    // Sized after the plugs exist; the entries stay null, and the patch reads silence, until
    // SetHostBuffers runs.
    host_inputs.assign(static_cast<size_t>(HostChannelCount()), nullptr);
    // Host audio may change with every sample, so the outputs are announced as running at once;
    // receivers learn this through the state events that SetState queues.
    for (int32_t i = kFirstAudio; i < GetPlugCount(); ++i) {
        UPlug* p = GetPlug(i);
        if (p->datatype == DT_AUDIO) p->SetState(clock, ST_RUN);
    }
    // The first call starts the chain; Heartbeat schedules each following one itself.
    ScheduleCall(clock, &ug_vst_in::Heartbeat);
    return status;
}

int32_t ug_vst_in::Close() {
    // Unregisters before the base class closes, so the owner holds no pointer to a closed module.
    if (VstPortOwner* owner = PortOwnerOf(master)) owner->SetInputModule(nullptr);
    return ug_base::Close();
}

void ug_vst_in::SetHostBuffers(float** inputs) {
    // The pointers are copied because CopyInputs moves them forward; the host's own array must
    // stay as it was.
    for (size_t i = 0; i < host_inputs.size(); ++i) host_inputs[i] = inputs != nullptr ? inputs[i] : nullptr;
}

void ug_vst_in::SendHostMidi(int32_t delta_frames, int32_t message) {
    // The offset counts from the master's clock, with the module's own clock as the fallback. A
    // negative offset becomes 0, and the unsigned sum lets the time wrap at 32 bits without signed
    // overflow: clock 48000 and offset 37 give 48037.
    const int32_t now = master != nullptr ? master->clock : clock;
    midi_out_storage.Send(static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(std::max(0, delta_frames))),
                          message);
}

void ug_vst_in::SendHostEvents(const VstEvents* events) {
    if (events == nullptr) return;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = events->events[i];
        // The type must be tested before the cast below, since only events of this type have the
        // VstMidiEvent layout.
        if (e == nullptr || e->type != kVstMidiType) continue;
        const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
        const int32_t word = m->midiData[0] | (m->midiData[1] << 8) | (m->midiData[2] << 16);
        SendHostMidi(m->deltaFrames, word);
    }
}

// start is an offset into the engine's block only; the place in the host buffer is kept in the
// advancing pointer. Calls with (0, 40) and (40, 24) thus read host samples 0 to 39 and 40 to 63.
void ug_vst_in::CopyInputs(int start, int count) {
    for (size_t i = 0; i < host_inputs.size(); ++i) {
        UPlug* p = GetPlug(static_cast<int32_t>(i) + kFirstAudio);
        float* block = p != nullptr ? p->GetSamplePointer() : nullptr;
        if (block == nullptr) continue;
        // Taken by reference so that the advance below is kept in the list for the next call.
        float*& source = host_inputs[i];
        if (source != nullptr) {
            std::memcpy(block + start, source, sizeof(float) * static_cast<size_t>(count));
            source += count;
        } else {
            std::fill(block + start, block + start + count, 0.0f);
        }
    }
}

void ug_vst_in::Heartbeat() {
    if (master != nullptr) master->MarkAudioAlive();
    // Host values committed while the engine was not yet alive asked for no
    // drain; with nothing committed after them they would wait for good.
    if (master != nullptr && !master->GetAutomationQueue().IsEmpty()) master->OnAutomationQueueCommit();
    // At least one sample apart: a rate below 4 Hz would otherwise call
    // this again at the same time forever.
    const int32_t period = std::max<int32_t>(1, static_cast<int32_t>(SampleRate()) / 4);
    // At 44100 Hz the period is 11025 samples, so about four calls are made per second of audio.
    ScheduleCall(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(period)),
                 &ug_vst_in::Heartbeat);
}

// ----------------------------------------------------------------- ug_vst_out

ug_vst_out::ug_vst_out() { flags |= UGF_NO_POLY_MARKING; }

ug_base* ug_vst_out::CreateObject() { return new ug_vst_out(); }
ug_base* ug_vst_out::Create() { return new ug_vst_out(); }

void ug_vst_out::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&midi_in_storage, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "",
                              nullptr));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Audio", DR_IN, DT_AUDIO, "", "",
                              PF_AUTO_DUPLICATE | PF_UNBOUND | PF_SIGNAL_PATH, "", nullptr));
}

int32_t ug_vst_out::Open() {
    owner_plugin = PortOwnerOf(master);
    if (owner_plugin != nullptr) owner_plugin->SetOutputModule(this);
    // The ring is allocated on the first Open only; a later Open reuses its entries.
    if (midi_ring.entries == nullptr) midi_ring.Init();
    // Both read positions jump to the write position, which drops records left over from an
    // earlier run.
    reader_index = midi_ring.read_index = midi_ring.write_index;
    const int32_t status = ug_base::Open();
    SetRoutine(&ug_vst_out::ChooseMode);
    host_outputs.assign(static_cast<size_t>(HostChannelCount()), nullptr);
    return status;
}

int32_t ug_vst_out::Close() {
    // The pointer is cleared after unregistering, so a second Close does not call the owner again.
    if (owner_plugin != nullptr) owner_plugin->SetOutputModule(nullptr);
    owner_plugin = nullptr;
    return ug_base::Close();
}

void ug_vst_out::OnMidiData(int32_t time, int32_t message) {
    midi_message_rec rec;
    // The time stays on the engine clock here; it becomes an offset only in TakeHostMidi, where
    // the start of the host block is known.
    rec.time = time;
    rec.message = message;
    midi_ring.Push(rec);
}

void ug_vst_out::SetHostBuffers(float** outputs) {
    for (size_t i = 0; i < host_outputs.size(); ++i) host_outputs[i] = outputs != nullptr ? outputs[i] : nullptr;
    // The mode follows the host's call of this block (a host may mix
    // process and processReplacing), not only its first call after a start.
    if (routine == static_cast<ug_func>(&ug_vst_out::CopyOutputs) ||
        routine == static_cast<ug_func>(&ug_vst_out::AddOutputs))
        SetRoutine(&ug_vst_out::ChooseMode);
}

// Serves one call only: it installs the chosen routine and also does this call's work through it,
// so no samples are lost in the switch.
void ug_vst_out::ChooseMode(int start, int count) {
    const bool replacing = owner_plugin == nullptr || owner_plugin->IsReplacing();
    if (replacing) {
        SetRoutine(&ug_vst_out::CopyOutputs);
        CopyOutputs(start, count);
    } else {
        SetRoutine(&ug_vst_out::AddOutputs);
        AddOutputs(start, count);
    }
}

void ug_vst_out::CopyOutputs(int start, int count) {
    for (size_t i = 0; i < host_outputs.size(); ++i) {
        float*& dest = host_outputs[i];
        if (dest == nullptr) continue;
        UPlug* p = GetPlug(static_cast<int32_t>(i) + kFirstAudio);
        const float* block = p != nullptr ? p->GetSamplePointer() : nullptr;
        // In replacing mode the host buffer may hold old data, so a plug without a block must
        // write zeros rather than skip the channel.
        if (block != nullptr) std::memcpy(dest, block + start, sizeof(float) * static_cast<size_t>(count));
        else std::fill(dest, dest + count, 0.0f);
        dest += count;
    }
}

void ug_vst_out::AddOutputs(int start, int count) {
    for (size_t i = 0; i < host_outputs.size(); ++i) {
        float*& dest = host_outputs[i];
        if (dest == nullptr) continue;
        UPlug* p = GetPlug(static_cast<int32_t>(i) + kFirstAudio);
        const float* block = p != nullptr ? p->GetSamplePointer() : nullptr;
        if (block != nullptr) {
            const float* src = block + start;
            int j = 0;
            // Four samples per turn, then the remainder: with count 10 this loop ends at j = 8 and
            // the next one handles samples 8 and 9.
            for (; j + 4 <= count; j += 4) {
                dest[j] += src[j];
                dest[j + 1] += src[j + 1];
                dest[j + 2] += src[j + 2];
                dest[j + 3] += src[j + 3];
            }
            for (; j < count; ++j) dest[j] += src[j];
        }
        // Advances even when nothing was added, so the channel stays in step with the others.
        dest += count;
    }
}

int32_t ug_vst_out::TakeHostMidi(int32_t block_start, int32_t count, VstMidiEvent* out, int32_t capacity) {
    int32_t n = 0;
    if (midi_ring.entries == nullptr) return 0;
    // When capacity is reached the remaining records stay in the ring for the next call.
    while (n < capacity && reader_index != midi_ring.write_index) {
        const midi_message_rec rec = midi_ring.PeekAt(reader_index);
        // Clock times wrap at 32 bits: compare as differences.
        const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(rec.time) - static_cast<uint32_t>(block_start));
        // Records are read in arrival order and the first one beyond the block ends the loop, so
        // later ones cannot overtake it. Across the wrap, time 0x80000005 with block start
        // 0x7FFFFFF0 gives delta 21.
        if (delta >= count) break;
        midi_ring.PopAt(reader_index);
        VstMidiEvent& e = out[n++];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        // The size after the type and size fields, as the interface counts it.
        e.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent)) - 8;
        e.deltaFrames = std::max(0, delta);
        // Unpacks the word from its lowest byte up: 0x643C90 becomes 0x90, 0x3C, 0x64.
        const uint8_t status = static_cast<uint8_t>(rec.message & 0xFF);
        e.midiData[0] = status;
        e.midiData[1] = static_cast<uint8_t>((rec.message >> 8) & 0xFF);
        // Program change and channel pressure have one data byte; the unused
        // one is marked 0xFF.
        const bool oneDataByte = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
        e.midiData[2] = oneDataByte ? 0xFF : static_cast<uint8_t>((rec.message >> 16) & 0xFF);
    }
    return n;
}
