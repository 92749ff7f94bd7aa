// The application object: start-up of the module services, the loaded
// document, and the sound engine built from it on every resume (the engine
// master and the DSP twin of the document's root), plus the user-interface
// side of the engine-to-panel queue and the idle-client list.
//
// The engine master's header cannot be included next to the document
// model's, so the master lives behind EngineSlot (wavequill_app_engine.cpp).
//
// User-interface thread, except ProcessReplacing and the queue hooks (audio
// thread). Building, attaching and tearing down the engine happen only
// while the plug-in object keeps the audio block out.
#pragma once

#include "engine/handle_table.h"
#include "engine/lock_free_fifo.h"
#include "engine/msg_targets.h"
#include "plugin/app_command_helper.h"
#include "plugin/app_file_services.h"
#include "plugin/document_application.h"
#include "plugin/wavequill_doc.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CContainer;
class CDocOb;
class patch_engine_link;
class WqAudioMaster;
class ug_container;
class my_input_stream;
class ug_vst_in;
class ug_vst_out;
struct VstMidiEvent;

// What the application needs of the plug-in (effect) object.
class AppEffect {
public:
    virtual ~AppEffect() = default;
    // The host callback (audioMaster). Audio thread.
    virtual intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) = 0;
    // Applies host parameter values set from other threads. Audio thread.
    virtual void ApplyPendingParameterValues() = 0;
    // True when the host's last audio call was processReplacing.
    virtual bool IsReplacing() const = 0;
    // Around the stop and start of the sound outside suspend and resume:
    // the plug-in keeps its audio block out from Begin to End.
    virtual void BeginEngineChange() {}
    virtual void EndEngineChange() {}
};

class CWavequillAppBase : public DocumentApplication, public ui_msg_target, public dsp_to_ui_que_owner {
public:
    static constexpr int32_t kUiQueueBytes = 10000;
    static constexpr const char* kFeedbackFormat = "This patch contains a FEEDBACK path%s, Please remove.\n %s.%s -> %s.%s";
    static constexpr const char* kFeedbackShort = "This patch contains a FEEDBACK path, Please remove.";
    static constexpr const char* kFeedbackHighlight = " (highlighed in red)";
    static constexpr const char* kNestingMessage =
        "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same container (or in "
        "a sub-container).";

    CWavequillAppBase();
    ~CWavequillAppBase() override;
    CWavequillAppBase(const CWavequillAppBase&) = delete;
    CWavequillAppBase& operator=(const CWavequillAppBase&) = delete;

    // Gamma tables and the module database's file types; true. Registers
    // the document classes and module hooks first (idempotent), so the
    // database fills with every factory.
    virtual bool InitInstance();
    virtual CWavequillDocBase* GetDocument() = 0;

    // The plug-in object (not owned; may be null: no host, replacing mode).
    void SetEffect(AppEffect* effect) { effect_ = effect; }
    AppEffect* GetEffect() const { return effect_; }

    // ---- engine parameters (this instance only) ----
    void SetHostBlockSize(int32_t size) { hostBlockSize_ = size; }
    int32_t GetHostBlockSize() const { return hostBlockSize_; }
    void SetSampleRate(float rate) { sampleRate_ = rate; }
    float GetSampleRate() const { return sampleRate_; }

    // ---- engine ----
    // The resume path: a fresh engine for `container` (the document's root),
    // attached and running; after a failed build there is no engine.
    void StartEngine(CContainer* container);
    // The suspend path: closes and tears down a running engine.
    void StopEngine();
    // Creates the master and the DSP graph of the running container; false
    // (after the message box and the teardown) when the build fails.
    bool BuildEngine();
    void TeardownEngine();
    bool IsSoundRunning() override;
    // Structural edits while the plug-in runs: stop (StopSoundAndWait) and
    // rebuild (StartSoundFor the document's root), with the audio block
    // kept out through AppEffect.
    void StopSound() override;
    void StartSound() override;
    void ToggleSound();
    void StopSoundAndWait();
    void StartSoundFor(CContainer* container);

    // One host block (audio thread): runs the attached engine; without one
    // the outputs are cleared (replacing mode) or left alone.
    void ProcessBlock(float** inputs, float** outputs, int32_t outputCount, int32_t sampleFrames);
    // Host MIDI of one block: the word (status | data1 << 8 | data2 << 16)
    // at deltaFrames samples into the block (below 0 counts as 0).
    struct HostMidi {
        int32_t deltaFrames;
        int32_t word;
    };
    // ProcessBlock with MIDI: the host's events enter the patch through
    // "VST Input" at their samples, and the MIDI the patch sent to "VST
    // Output" for this block is written into midiOut (at most capacity
    // events, oldest first; later ones wait for the next block). Returns the
    // number of events written (0 without an engine). Audio thread.
    int32_t ProcessBlockWithMidi(float** inputs, float** outputs, int32_t outputCount, int32_t sampleFrames,
                                 const HostMidi* midi, int32_t midiCount, VstMidiEvent* midiOut,
                                 int32_t capacity);
    // Zeros in every output channel of a block (null channels skipped).
    static void SilenceOutputs(float** outputs, int32_t outputCount, int32_t sampleFrames);
    // The engine's host port modules while they are open (null otherwise).
    ug_vst_in* GetInputModule() const;
    ug_vst_out* GetOutputModule() const;

    WqAudioMaster* GetMaster() const;
    // The engine's sub-block size; 0 without an engine.
    int32_t GetEngineBlockSize() const;
    ug_container* GetDspRoot() const { return dspRoot_; }
    CContainer* GetRunningContainer() const { return runningContainer_; }

    // ---- queue and idle ----
    virtual void ServiceUiQueue();
    // "mbox", "refr", "rest"; other ids are ignored.
    void OnMessage(uint32_t id, my_input_stream* stream) override;
    void AddIdleClient(CDocOb* object) override;
    void RemoveIdleClient(CDocOb* object) override;
    const std::vector<CDocOb*>& GetIdleClients() const { return idleClients_; }

    dsp_to_ui_que& GetUiQueue() { return uiQueue_; }
    HandleTable& GetHandleTable() { return handles_; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}

    // ---- files (see plugin/app_file_services.h) ----
    // The embedded files of the document just read: only the first
    // document's are taken. Module libraries and other files are extracted
    // into the plug-in's own folder (ModuleDatabase::GetDefaultFolder) and
    // scanned; "mid", "wav" and "sf2" files stay in memory.
    void ExtractEmbeddedFiles(EmbeddedFileList files) override;
    const EmbeddedFileList& GetEmbeddedFiles() const { return fileServices_.GetEmbeddedFiles(); }
    // A data file on disk, else an embedded file of that name held in
    // memory; null when neither exists. Modules reach it through the engine
    // master (WqAudioMaster::OpenDataFile).
    std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& fileType, unsigned openFlags);
    bool BrowseForFile(bool open, const CString& fileType, CString& fileName) override;
    [[nodiscard]] LookupFillLock GetLookupTable(const CString& name, LookupTable** table, int32_t sampleRateTag,
                                                bool integer);
    AppFileServices& GetFileServices() { return fileServices_; }

    std::thread::id GetCreatingThread() const { return creatingThread_; }
    // Where the panel view forwards context-menu commands.
    AppCommandHelper& GetCommandHelper() { return commandHelper_; }

    // Called by the engine master's host (audio thread).
    intptr_t CallHostFromEngine(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void NotifyFromEngine();

protected:
    virtual void AfterTeardown() {}
    virtual bool CheckBeforeBuild() { return true; }
    void ShowBuildFailure(int32_t code, void* first, void* second);

    std::thread::id creatingThread_;

private:
    struct EngineSlot;
    struct EngineSlotDeleter {
        void operator()(EngineSlot* slot) const;
    };
    // Engine-master side (wavequill_app_engine.cpp).
    void CreateMaster();
    void DestroyMaster();
    void AttachMaster();
    void SetMasterRunning(bool running);
    bool MasterRunning() const;
    int32_t RunMaster(float** inputs, float** outputs, int32_t outputCount, int32_t sampleFrames,
                      const HostMidi* midi, int32_t midiCount, VstMidiEvent* midiOut, int32_t capacity);

    HandleTable handles_;
    AppCommandHelper commandHelper_{this};
    dsp_to_ui_que uiQueue_;
    AppEffect* effect_ = nullptr;
    std::unique_ptr<EngineSlot, EngineSlotDeleter> engine_;
    // The engine side of the patch memory (made with each engine; owns the
    // engine's patch managers).
    struct PatchLinkDeleter {
        void operator()(patch_engine_link* link) const;
    };
    std::unique_ptr<patch_engine_link, PatchLinkDeleter> patchLink_;
    ug_container* dspRoot_ = nullptr;
    CContainer* runningContainer_ = nullptr;
    int32_t hostBlockSize_ = 512;
    float sampleRate_ = 44100.0f;
    std::vector<CDocOb*> idleClients_;
    AppFileServices fileServices_;
};

class CWavequillAppVST : public CWavequillAppBase {
public:
    CWavequillAppVST();
    ~CWavequillAppVST() override;

    // The base start-up, the creating thread, then LoadDocument(dllPath).
    bool InitInstance(const CString& dllPath);
    bool InitInstance() override;
    // Replaces any document with one read from the plug-in file at dllPath.
    bool LoadDocument(const CString& dllPath);
    // Replaces any document with `document` (built elsewhere, e.g. in code).
    void AdoptDocument(std::unique_ptr<CWavequillDocVST> document);
    CWavequillDocBase* GetDocument() override { return document_.get(); }
    CWavequillDocVST* GetVstDocument() { return document_.get(); }
    void GetHostStrings(CString& vendor, CString& second);
    // Adds "VST Output" and "VST Input" to the root after the main module and
    // wires the main module's audio and MIDI plugs to them (unused spares
    // stay out). False without a document, main module or those types.
    bool ConnectVstIo();

private:
    void DropDocument();
    std::unique_ptr<CWavequillDocVST> document_;
};
