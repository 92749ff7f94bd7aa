// The engine-master side of the application object (this file may include
// the master's header, which the document model's files cannot).
#include "engine/host_block_fifo.h"
#include "engine/ug_container.h"
#include "engine/ug_vst_io.h"
#include "engine/wq_audio_master.h"
#include "plugin/wavequill_app.h"

#include <algorithm>

namespace {

// The master's view of the application and the plug-in object.
class AppMasterHost : public AudioMasterHost, public VstPortOwner {
public:
    explicit AppMasterHost(CWavequillAppBase* app) : app_(app) {}
    intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override {
        return app_->CallHostFromEngine(opcode, index, value, ptr, opt);
    }
    void OnEngineNotify() override { app_->NotifyFromEngine(); }
    int32_t GetHandle() const override { return app_->GetHandle(); }
    dsp_to_ui_que* GetUiQueue() override { return &app_->GetUiQueue(); }
    void SetInputModule(ug_vst_in* module) override { input = module; }
    void SetOutputModule(ug_vst_out* module) override { output = module; }
    // "VST Output" writes into the host-call FIFO, which adds to or
    // overwrites the host's buffers as each call asks.
    bool IsReplacing() const override { return true; }
    CString ExpandFilePath(const CString& name, const CString& fileType) override {
        return ::ExpandFilePath(name, fileType);
    }
    std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& fileType, unsigned openFlags) override {
        return app_->OpenDataFile(name, fileType, openFlags);
    }

    ug_vst_in* input = nullptr;
    ug_vst_out* output = nullptr;

private:
    CWavequillAppBase* app_;
};

}  // namespace

struct CWavequillAppBase::EngineSlot {
    explicit EngineSlot(CWavequillAppBase* app) : host(app), master(&host) {}
    AppMasterHost host;
    WqAudioMaster master;
    HostBlockFifo fifo;
};

void CWavequillAppBase::EngineSlotDeleter::operator()(EngineSlot* slot) const { delete slot; }

void CWavequillAppBase::CreateMaster() {
    engine_.reset(new EngineSlot(this));
    engine_->master.UpdateBlockSize(hostBlockSize_);
    engine_->master.SetSampleRate(sampleRate_);
}

void CWavequillAppBase::DestroyMaster() { engine_.reset(); }

void CWavequillAppBase::AttachMaster() {
    if (!engine_) return;
    engine_->master.Attach(dspRoot_);
    // The port modules registered while the root opened.
    engine_->fifo.Prepare(engine_->master.GetBlockSize(),
                          engine_->host.input != nullptr ? engine_->host.input->HostChannelCount() : 0,
                          engine_->host.output != nullptr ? engine_->host.output->HostChannelCount() : 0);
}

void CWavequillAppBase::SetMasterRunning(bool running) {
    if (engine_) engine_->master.SetRunning(running);
}

bool CWavequillAppBase::MasterRunning() const { return engine_ && engine_->master.IsRunning(); }

WqAudioMaster* CWavequillAppBase::GetMaster() const { return engine_ ? &engine_->master : nullptr; }

int32_t CWavequillAppBase::GetEngineBlockSize() const { return engine_ ? engine_->master.GetBlockSize() : 0; }

ug_vst_in* CWavequillAppBase::GetInputModule() const { return engine_ ? engine_->host.input : nullptr; }

ug_vst_out* CWavequillAppBase::GetOutputModule() const { return engine_ ? engine_->host.output : nullptr; }

int32_t CWavequillAppBase::RunMaster(float** inputs, float** outputs, int32_t outputCount, int32_t sampleFrames,
                                     const HostMidi* midi, int32_t midiCount, VstMidiEvent* midiOut,
                                     int32_t capacity) {
    // Host calls reach the engine as whole grid cells (HostBlockFifo), so
    // that any cut of the stream into calls plays the same samples.
    HostBlockFifo& fifo = engine_->fifo;
    for (int32_t i = 0; i < midiCount; ++i) fifo.QueueHostMidi(midi[i].deltaFrames, midi[i].word);
    const bool replacing = effect_ == nullptr || effect_->IsReplacing();
    return fifo.Run(engine_->master, engine_->host.input, engine_->host.output, inputs, outputs, outputCount,
                    sampleFrames, replacing, midiOut, capacity);
}
