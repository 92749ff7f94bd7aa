// "VST Input" and "VST Output" on a graph made directly: VST MIDI events
// become engine MIDI at their sample, pieces of a host block fill the host
// buffers in order.
#include "engine/ug_container.h"
#include "engine/ug_midi_device.h"
#include "engine/ug_vst_io.h"
#include "engine/wq_audio_master.h"
#include "platform/vst2.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the sample time and word of every MIDI event it receives.
class MidiProbe : public ug_midi_device {
public:
    MidiProbe() { flags |= UGF_NO_POLY_MARKING; }
    ug_base* Create() override { return new MidiProbe(); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&input, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
    }
    void OnMidiData(int32_t time, int32_t message) override {
        times.push_back(time);
        words.push_back(message);
    }
    midi_input input;
    std::vector<int32_t> times;
    std::vector<int32_t> words;
};

struct Rig {
    explicit Rig(int32_t host_block) {
        master.UpdateBlockSize(host_block);
        root.master = &master;
    }
    template <class T>
    T* Add(T* m, int32_t extra_audio_plugs, int32_t direction) {
        m->master = &master;
        root.AdoptModule(m);
        m->CreateDescribedPlugs();
        // The document's "Audio" spares, as the graph build makes them.
        for (int32_t i = 0; i < extra_audio_plugs; ++i) m->AppendPlug(new UPlug(m, direction, DT_AUDIO));
        m->PrepareAudioPlugs();
        return m;
    }
    ~Rig() { root.Close(); }
    WqAudioMaster master;
    ug_container root;
};

TEST(VstPorts, HostMidiBecomesEngineMidiAtItsSample) {
    Rig rig(64);
    auto* in = rig.Add(new ug_vst_in(), 0, DR_OUT);
    auto* probe = rig.Add(new MidiProbe(), 0, DR_IN);
    ASSERT_NE(ug_base::ConnectPlugs(in->GetPlug(0), probe->GetPlug(0)), nullptr);
    rig.root.SortModules();
    rig.master.Attach(&rig.root);
    rig.master.ProcessBlock(64);  // the block does not start at clock 0

    const int32_t start = rig.master.clock;
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 10;
    note.midiData[0] = 0x90;
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvent other{};
    other.type = kVstSysExType;
    std::vector<uint8_t> bytes(VstEventsBytes(2));
    auto* list = reinterpret_cast<VstEvents*>(bytes.data());
    list->numEvents = 2;
    list->events[0] = &other;  // not MIDI: ignored
    list->events[1] = reinterpret_cast<VstEvent*>(&note);
    in->SendHostEvents(list);
    rig.master.ProcessBlock(64);
    ASSERT_EQ(probe->times.size(), 1u);
    EXPECT_EQ(probe->times[0], start + 10);
    EXPECT_EQ(probe->words[0], 0x90 | (60 << 8) | (100 << 16));
}

TEST(VstPorts, PiecesOfAHostBlockFillTheHostBuffersInOrder) {
    // A sub-block grid of 28 cuts a host block of 100 into 28, 28, 28, 16;
    // grids of 72 and 1 into other pieces.
    for (int32_t grid : {28, 72, 1, 100}) {
        SCOPED_TRACE(grid);
        Rig rig(grid);
        // The master's sub-block size for the host block size.
        auto* in = rig.Add(new ug_vst_in(), 2, DR_OUT);
        auto* out = rig.Add(new ug_vst_out(), 2, DR_IN);
        ASSERT_NE(ug_base::ConnectPlugs(in->GetPlug(1), out->GetPlug(2)), nullptr);
        ASSERT_NE(ug_base::ConnectPlugs(in->GetPlug(2), out->GetPlug(1)), nullptr);
        rig.root.SortModules();
        rig.master.Attach(&rig.root);
        std::vector<float> a(100), b(100), x(100, -1.0f), y(100, -1.0f);
        for (int i = 0; i < 100; ++i) {
            a[static_cast<size_t>(i)] = static_cast<float>(i);
            b[static_cast<size_t>(i)] = -static_cast<float>(i) - 0.5f;
        }
        float* ins[2] = {a.data(), b.data()};
        float* outs[2] = {x.data(), y.data()};
        in->SetHostBuffers(ins);
        out->SetHostBuffers(outs);
        rig.master.ProcessBlock(100);
        // Crossed over: host input 0 -> host output 1 and back.
        EXPECT_EQ(x, b);
        EXPECT_EQ(y, a);
    }
}

}  // namespace
