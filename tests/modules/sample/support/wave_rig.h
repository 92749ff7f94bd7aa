// The rig of the WAV module tests: an engine whose host keeps a folder of
// its own (names complete there, as the application's default folder for
// "wav"), files embedded in memory for reading, and the message boxes the
// modules show; a scripted source for the module's inputs and a recorder
// per output (those of tests/modules/dsp/module_rig.h).
#pragma once

#include "engine/lock_free_fifo.h"
#include "engine/message_streams.h"
#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "platform/file.h"
#include "tests/engine/support/core_test_modules.h"
#include "tests/modules/dsp/module_rig.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wave_rig {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

class WaveHost : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    explicit WaveHost(std::string folder) : folder_(std::move(folder)), queue(this) {}
    int32_t GetHandle() const override { return 91; }
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}
    // The folder joined with the name, ".wav" added when it has no extension.
    CString ExpandFilePath(const CString& name, const CString& file_type) override;
    // On disk in the folder first, then among `embedded` (by exact name).
    std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& file_type, unsigned open_flags) override;

    // The texts of the message boxes sent so far (taken from the queue).
    std::vector<std::string> TakeMessages();

    std::map<std::string, std::vector<uint8_t>> embedded;

private:
    std::string folder_;

public:
    dsp_to_ui_que queue;
};

// Gives a module its master, plugs and storage.
using core_test::Prepare;

// An engine with a scripted source and one module under test, whose outputs
// are kept by recorders.
template <class M>
class WaveRig {
public:
    WaveRig(const std::string& folder, float rate, int32_t host_block)
        : host(folder), master(&host), host_block_size(host_block) {
        master.SetSampleRate(rate);
        master.UpdateBlockSize(host_block);
    }
    // A source output of the datatype feeding `plug` of the module.
    int AddInput(int32_t datatype, int32_t plug, float value = 0.0f) {
        input_plugs.push_back(plug);
        return source.AddOutput(datatype, value);
    }
    void RecordOutput(int32_t plug) {
        output_plugs.push_back(plug);
        recorders.push_back(std::make_unique<module_rig::Recorder>());
    }
    // Builds the graph and opens it (the module's Open runs here).
    void Start() {
        Prepare(master, &source, 8);
        source.LoadVariables();
        Prepare(master, &module, 4);
        if (configure) configure(module);
        for (size_t i = 0; i < input_plugs.size(); ++i)
            ug_base::ConnectPlugs(source.GetPlug(static_cast<int32_t>(i)), module.GetPlug(input_plugs[i]));
        for (size_t i = 0; i < recorders.size(); ++i) {
            Prepare(master, recorders[i].get(), 0);
            ug_base::ConnectPlugs(module.GetPlug(output_plugs[i]), recorders[i]->GetPlug(0));
        }
        master.AttachModule(&source);
        module.Open();
        for (auto& r : recorders) r->Open();
        started = true;
    }
    void Render(int32_t n) {
        if (!started) Start();
        for (auto& r : recorders) r->samples.resize(static_cast<size_t>(rendered + n), 0.0f);
        for (int32_t left = n; left > 0;) {
            const int32_t d = left < host_block_size ? left : host_block_size;
            master.ProcessBlock(d);
            left -= d;
        }
        rendered += n;
    }
    // Closes the module, as the engine does when it stops.
    void Stop() { module.Close(); }
    const std::vector<float>& Output(size_t i = 0) const { return recorders[i]->samples; }

    WaveHost host;
    WqAudioMaster master;
    module_rig::ScriptedSource source;
    M module;
    // Sets the module's plug variables after its plugs took their defaults,
    // before it opens (what a document's plug values do).
    std::function<void(M&)> configure;
    std::vector<std::unique_ptr<module_rig::Recorder>> recorders;
    std::vector<int32_t> input_plugs;
    std::vector<int32_t> output_plugs;
    int32_t host_block_size;
    int32_t rendered = 0;
    bool started = false;
};

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace wave_rig
