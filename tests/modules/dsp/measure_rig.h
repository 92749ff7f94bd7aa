// The rig of the measuring modules (meters, monitor, analyser, OS command,
// GenProg): the module rig's scripted source feeding one module of type M,
// recorders on chosen audio outputs, and an engine whose host holds an
// engine-to-panel queue, so that what the module sends to its panel
// ("prnt", "refr", "mbox") can be read back. Rendered block by block; with
// host block 1 the sub-block is one sample, so a value read after block t
// is the value after sample t.
#pragma once

#include "engine/lock_free_fifo.h"
#include "engine/message_streams.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"
#include "tests/modules/dsp/module_rig.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace measure_rig {

class UiQueueHost : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}
    dsp_to_ui_que queue{this};
};

// One message read back from the engine-to-panel queue.
struct PanelMessage {
    int32_t handle = 0;
    uint32_t id = 0;
    std::string text;  // "prnt" and "mbox"
    int32_t box_type = 0;
};

// Reads every message committed so far (ids the rig does not know end the
// read).
inline std::vector<PanelMessage> ReadPanelMessages(dsp_to_ui_que& queue) {
    std::vector<PanelMessage> messages;
    my_msg_que_input_stream s(&queue);
    while (s.Available() >= 8) {
        PanelMessage m;
        m.handle = s.ReadInt();
        m.id = static_cast<uint32_t>(s.ReadInt());
        if (m.id == kMsgPrint) {
            s.ReadString(m.text);
        } else if (m.id == kMsgMessageBox) {
            s.ReadString(m.text);
            m.box_type = s.ReadInt();
        } else if (m.id != kMsgRefresh) {
            messages.push_back(m);
            break;
        }
        messages.push_back(m);
    }
    return messages;
}

// The texts of the "prnt" messages among them.
inline std::vector<std::string> Printed(const std::vector<PanelMessage>& messages) {
    std::vector<std::string> texts;
    for (const PanelMessage& m : messages)
        if (m.id == kMsgPrint) texts.push_back(m.text);
    return texts;
}

template <class M>
struct Rig {
    // outputs: audio output plugs of the module to record.
    explicit Rig(int32_t host_block = 1, float sample_rate = 44100.0f, std::vector<int32_t> outputs = {})
        : host_block_size(host_block), output_plugs_(std::move(outputs)) {
        master.SetSampleRate(sample_rate);
        master.UpdateBlockSize(host_block);
        for (size_t o = 0; o < output_plugs_.size(); ++o) recorders.push_back(std::make_unique<module_rig::Recorder>());
    }

    // A source output of the datatype, static at `value` until changed,
    // feeding `plug` of the module; returns its number.
    int AddInput(int32_t datatype, int32_t plug, float value = 0.0f) {
        input_plugs_.push_back(plug);
        return inputs.AddOutput(datatype, value);
    }
    void SetRunning(int input, module_rig::Signal s) { inputs.SettingOf(input) = {true, 0.0f, std::move(s)}; }
    void ChangeStatic(int32_t time, int input, float value) {
        inputs.changes.push_back({time, input, {false, value, {}}});
    }
    void ChangeRunning(int32_t time, int input, module_rig::Signal s) {
        inputs.changes.push_back({time, input, {true, 0.0f, std::move(s)}});
    }

    void Start() {
        core_test::Prepare(master, &inputs, 8);
        inputs.LoadVariables();
        core_test::Prepare(master, &module, 4);
        for (auto& r : recorders) core_test::Prepare(master, r.get(), 0);
        for (size_t k = 0; k < input_plugs_.size(); ++k)
            ug_base::ConnectPlugs(inputs.GetPlug(static_cast<int32_t>(k)), module.GetPlug(input_plugs_[k]));
        for (size_t o = 0; o < output_plugs_.size(); ++o)
            ug_base::ConnectPlugs(module.GetPlug(output_plugs_[o]), recorders[o]->GetPlug(0));
        master.AttachModule(&inputs);
        module.Open();
        for (auto& r : recorders) r->Open();
        started = true;
    }
    void Run(int32_t n) {
        if (!started) Start();
        for (auto& r : recorders) r->samples.resize(static_cast<size_t>(rendered + n), 0.0f);
        for (int32_t left = n; left > 0;) {
            const int32_t d = std::min(left, host_block_size);
            master.ProcessBlock(d);
            left -= d;
        }
        rendered += n;
    }
    // Renders n samples and returns `read` after each host block.
    template <class T>
    std::vector<T> Trace(int32_t n, const std::function<T()>& read) {
        std::vector<T> values;
        values.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i += host_block_size) {
            Run(std::min(host_block_size, n - i));
            values.push_back(read());
        }
        return values;
    }
    std::vector<PanelMessage> Messages() { return ReadPanelMessages(host.queue); }

    M& Module() { return module; }
    bool Asleep() const { return module.suspended && !module.IsInRunList(); }
    const std::vector<float>& Output(size_t i = 0) const { return recorders[i]->samples; }

    UiQueueHost host;
    WqAudioMaster master{&host};
    module_rig::ScriptedSource inputs;
    M module;
    std::vector<std::unique_ptr<module_rig::Recorder>> recorders;
    int32_t host_block_size;
    int32_t rendered = 0;
    bool started = false;

private:
    std::vector<int32_t> output_plugs_;
    std::vector<int32_t> input_plugs_;
};

// Times (indices) at which a traced value differs from the one before.
template <class T>
std::vector<std::pair<int32_t, T>> Changes(const std::vector<T>& trace) {
    std::vector<std::pair<int32_t, T>> changes;
    for (size_t i = 0; i < trace.size(); ++i)
        if (i == 0 || !(trace[i] == trace[i - 1])) changes.push_back({static_cast<int32_t>(i), trace[i]});
    return changes;
}

}  // namespace measure_rig
