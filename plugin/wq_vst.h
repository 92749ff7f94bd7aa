// The plug-in object: the one object through which a VST 2 host drives the
// plug-in. It owns the application (which owns the document and, while the
// plug-in is switched on, the engine), the editor and the host parameters,
// and answers every host question from the loaded patch: programs,
// parameters, input and output counts, unique id, names and flags.
//
// Threads: construction, destruction, resume, suspend, setSampleRate,
// programs, chunks, the editor and fxIdle on the host's user-interface
// thread; processReplacing, process and processEvents on its audio thread;
// setParameter on either. The flags `active` and `inProcess` are the only
// synchronisation between resume/suspend and the audio block: the switching
// side clears `active` and yields until no block is running.
#pragma once

#include "params/host_parameters.h"
#include "params/param_watcher.h"
#include "platform/audio_effect.h"
#include "plugin/wavequill_app.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CContainer;
class CUG;
class wq_vst_editor;

class WqVst : public AudioEffectX, public ParamWatcher, public AppEffect, public HostParameterSite {
public:
    // Host MIDI kept for the next block; more in one block are dropped (and
    // counted).
    static constexpr int32_t kPendingMidiCapacity = 1024;
    // MIDI events handed to the host per block; the rest wait in the output
    // module's ring for the next block.
    static constexpr int32_t kHostMidiOutCapacity = 512;

    // Loads the patch of the plug-in file and gathers everything the host
    // sees; `failed` is set when there is no patch or no main module (the
    // object must then be deleted). User-interface thread.
    WqVst(audioMasterCallback audioMaster, bool* failed);
    ~WqVst() override;

    // ---- AudioEffect / AudioEffectX ----
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void process(float** inputs, float** outputs, int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    void setProgram(int32_t program) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    void setSampleRate(float rate) override;
    void suspend() override;
    void resume() override;
    int32_t processEvents(VstEvents* events) override;
    bool canParameterBeAutomated(int32_t index) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool copyProgram(int32_t destination) override;
    bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override { return 1; }
    int32_t canDo(const char* text) override;
    int32_t fxIdle() override;

    // ---- ParamWatcher: the main module's "Program" parameter ----
    void OnValueChanged() override { OnProgramParameterChanged(); }
    void OnProgramParameterChanged();

    // ---- AppEffect ----
    intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    void ApplyPendingParameterValues() override;
    bool IsReplacing() const override { return replacing.load(std::memory_order_relaxed); }
    void BeginEngineChange() override;
    void EndEngineChange() override;

    // ---- HostParameterSite ----
    bool IsCreatingThread() override;
    bool HasEngine() override;
    void AutomateHost(int32_t index, float value) override;
    bool QueueAutomation(int32_t handle, uint32_t id, const void* payload, int32_t length) override;
    void RequestPendingApply() override;
    bool ApplyToEngineTwin(generic_parameter* parameter, float value) override;

    // The idle work of the user-interface thread: the engine's messages to
    // the panel, then the host values that no engine took.
    void ServiceIdle();

    CWavequillAppVST& GetApplication() { return application; }
    CUG* GetMainModule() const { return mainModule; }
    const HostParameterList& GetHostParameters() const { return parameters; }
    wq_vst_editor* GetVstEditor() const { return vstEditor.get(); }
    bool IsActive() const { return active.load(); }
    // Host MIDI events dropped because more than kPendingMidiCapacity came
    // for one block.
    uint32_t DroppedMidiCount() const { return droppedMidi.load(std::memory_order_relaxed); }

private:
    CContainer* MainContainer() const;
    // Clears `active` and yields until no block runs.
    void StopAudioBlocks();
    void ProcessBlock(float** inputs, float** outputs, int32_t sampleFrames);
    // Sets the initial delay to the engine's latency for the announced
    // block size; true when it changed. User-interface thread.
    bool ReportLatency();
    // Drops the pending host MIDI when resume asked for it. Audio thread.
    void TakePendingMidiDrop();

    CWavequillAppVST application;
    CUG* mainModule = nullptr;
    std::atomic<bool> active{false};
    std::atomic<bool> inProcess{false};
    std::atomic<bool> replacing{true};
    bool activeBeforeChange = false;
    HostParameterList parameters;
    std::unique_ptr<wq_vst_editor> vstEditor;

    // Host MIDI for the next block (audio thread only: processEvents and
    // the audio block).
    std::array<CWavequillAppBase::HostMidi, kPendingMidiCapacity> pendingMidi{};
    int32_t pendingMidiCount = 0;
    // Set by resume (which must not touch the audio thread's events), taken
    // by the audio thread's next processEvents or block. Any thread,
    // wait-free.
    std::atomic<bool> dropPendingMidi{false};
    std::atomic<uint32_t> droppedMidi{0};

    // The events list handed to the host: a VstEvents header with room for
    // kHostMidiOutCapacity pointers, and the events it points at (made once,
    // refilled each block).
    std::vector<uint8_t> hostEventsBytes;
    std::array<VstMidiEvent, kHostMidiOutCapacity> hostMidiOut{};
};

// The plug-in entry: null when the host answers 0 to audioMasterVersion or
// the patch cannot be loaded. User-interface thread.
AEffect* CreateWavequillEffect(audioMasterCallback audioMaster);
