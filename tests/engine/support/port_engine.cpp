/*
 * Wraps an engine master and a minimal host behind plain calls, so a test can attach a module
 * tree, feed it buffers and MIDI, and read back what comes out. The host keeps the input and
 * output modules it is given, and the wrapper's audio and MIDI calls go through those two
 * pointers. Start comes first, then for each block any MIDI, Run, and TakeHostMidi with that
 * block's start.
 */
#include "tests/engine/support/port_engine.h"

#include "engine/ug_container.h"
#include "engine/ug_vst_io.h"
#include "engine/wq_audio_master.h"
#include "platform/vst2.h"

namespace porttest {

namespace {

class PortHost : public AudioMasterHost, public VstPortOwner {
public:
    void SetInputModule(ug_vst_in* m) override { input = m; }
    void SetOutputModule(ug_vst_out* m) override { output = m; }
    bool IsReplacing() const override { return replacing; }
    ug_vst_in* input = nullptr;
    ug_vst_out* output = nullptr;
    bool replacing = true;
};

}  // namespace

struct PortEngine::Impl {
    // Declared before the master, which is constructed with its address, and therefore destroyed
    // after it.
    PortHost host;
    WqAudioMaster master{&host};
};

PortEngine::PortEngine() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
PortEngine::~PortEngine() = default;
WqAudioMaster* PortEngine::Master() { return &impl_->master; }
void PortEngine::SetSampleRate(float rate) { impl_->master.SetSampleRate(rate); }
void PortEngine::Start(ug_container* root) { impl_->master.Attach(root); }

void PortEngine::Run(float** in, float** out, int32_t n) {
    // Either pointer stays null until a module is set, so a tree without that port still runs.
    if (impl_->host.input) impl_->host.input->SetHostBuffers(in);
    if (impl_->host.output) impl_->host.output->SetHostBuffers(out);
    impl_->master.ProcessBlock(n);
}

void PortEngine::SendHostMidi(const std::vector<HostMidi>& events) {
    if (!impl_->host.input) return;
    // Sized once and never grown, because the list stores the addresses of these records.
    std::vector<VstMidiEvent> records(events.size());
    // The event list ends in a variable-length pointer array, so its byte size depends on the
    // event count.
    std::vector<uint8_t> bytes(VstEventsBytes(events.size()));
    auto* list = reinterpret_cast<VstEvents*>(bytes.data());
    list->numEvents = static_cast<int32_t>(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        VstMidiEvent& e = records[i];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = events[i].deltaFrames;
        // The status is the lowest byte: 0x643C90 gives 0x90, 0x3C, 0x64.
        e.midiData[0] = static_cast<uint8_t>(events[i].word & 0xFF);
        e.midiData[1] = static_cast<uint8_t>((events[i].word >> 8) & 0xFF);
        e.midiData[2] = static_cast<uint8_t>((events[i].word >> 16) & 0xFF);
        list->events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    impl_->host.input->SendHostEvents(list);
}

std::vector<HostMidi> PortEngine::TakeHostMidi(int32_t block_start, int32_t n) {
    std::vector<HostMidi> out;
    if (!impl_->host.output) return out;
    VstMidiEvent taken[32];
    // One call returns at most 32 events, and the non-MIDI ones among them are dropped below.
    const int32_t count = impl_->host.output->TakeHostMidi(block_start, n, taken, 32);
    for (int32_t i = 0; i < count; ++i) {
        if (taken[i].type != kVstMidiType) continue;
        out.push_back({taken[i].deltaFrames,
                       taken[i].midiData[0] | (taken[i].midiData[1] << 8) | (taken[i].midiData[2] << 16)});
    }
    return out;
}

int32_t PortEngine::Clock() const { return impl_->master.clock; }
// Reads the flag and then clears it, so a second call gives false unless the flag was set again in
// between.
bool PortEngine::TakeAudioAlive() { const bool alive = impl_->master.IsAudioAlive();
    impl_->master.ClearAudioAlive();
    return alive; }
bool PortEngine::HasPriorRunList() const { return impl_->master.GetRunListHead() != nullptr; }
ug_vst_in* PortEngine::Input() const { return impl_->host.input; }
ug_vst_out* PortEngine::Output() const { return impl_->host.output; }
void PortEngine::SetReplacing(bool on) { impl_->host.replacing = on; }

}  // namespace porttest
