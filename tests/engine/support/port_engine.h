// An engine with a host for the host port modules, for tests whose
// translation units cannot include the engine master's header (it brings
// platform/vst2.h, whose names clash with the document model's).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ug_container;
class ug_vst_in;
class ug_vst_out;
class WqAudioMaster;

namespace porttest {

struct HostMidi {
    int32_t deltaFrames;
    int32_t word;  // status | data1 << 8 | data2 << 16
};

class PortEngine {
public:
    PortEngine();
    ~PortEngine();
    WqAudioMaster* Master();
    void SetSampleRate(float rate);
    // Attaches (opens) the tree.
    void Start(ug_container* root);
    // One host block: buffers, then the block.
    void Run(float** in, float** out, int32_t n);
    // Host MIDI for the coming block, as VST MIDI events through the input
    // module's event entry.
    void SendHostMidi(const std::vector<HostMidi>& events);
    // The output module's MIDI of the block that started at block_start.
    std::vector<HostMidi> TakeHostMidi(int32_t block_start, int32_t n);
    int32_t Clock() const;
    bool TakeAudioAlive();
    bool HasPriorRunList() const;
    ug_vst_in* Input() const;
    ug_vst_out* Output() const;
    void SetReplacing(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace porttest
