/*
 * Answers a VST 2 host from the loaded patch. The constructor loads the document first, takes its
 * main module and derives programs, parameters, channel counts and delay from it; the later host
 * calls read those results. Both audio calls meet in ProcessBlock, which hands the MIDI gathered
 * by processEvents to the application and sends the host what comes back. Engine switching first
 * stops the audio block through the flags active and inProcess. Calls that switch the engine,
 * change the program, move chunks or do idle work first make this instance's handle table current.
 */
#include "plugin/wq_vst.h"

#include "docmodel/container.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/graph_build.h"
#include "engine/handle_table.h"
#include "engine/message_streams.h"
#include "engine/wq_audio_master.h"
#include "params/generic_parameter.h"
#include "platform/c_locale.h"
#include "platform/cpu.h"
#include "platform/file_system.h"
#include "plugin/wq_vst_editor.h"

#include <cstring>
#include <thread>

namespace {

void CopyOut(char* dest, const CString& text, size_t maxChars) { VstCopyText(dest, text.GetString(), maxChars); }

// Texts written into host buffers (the dispatcher cuts them again to the
// buffer sizes; these are the lengths the plug-in means).
constexpr size_t kProgramNameChars = 23;
constexpr size_t kVendorChars = 63;

}  // namespace

// ------------------------------------------------------------ life cycle

WqVst::WqVst(audioMasterCallback audioMaster, bool* failed) : AudioEffectX(audioMaster, 16, 0) {
    *failed = false;
    // The host then saves and restores state through getChunk and setChunk instead of a list of
    // parameter values.
    programsAreChunks(true);
    application.SetEffect(this);
    // Sized once for the longest list a block can send, so that ProcessBlock fills it without
    // allocating on the audio thread.
    hostEventsBytes.assign(VstEventsBytes(kHostMidiOutCapacity), 0);

    // Stays current to the end of the constructor, so it covers the loading as well as the
    // program, parameter and connection set-up below.
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    if (!application.InitInstance(CString(GetOwnModulePath().c_str()))) {
        *failed = true;
        // The constructor returns normally here, so the destructor does run when
        // CreateWavequillEffect deletes the object. It must cope with a null main module, no
        // editor and no built parameters.
        return;
    }
    CWavequillDocBase* doc = application.GetDocument();
    mainModule = doc != nullptr ? doc->GetMainModule() : nullptr;
    if (mainModule == nullptr) {
        *failed = true;
        return;
    }
    // Null when the main module is not a container. Such a patch still loads, but with a single
    // program, no watched "Program" parameter and no parameter list built.
    CContainer* main = MainContainer();
    if (main != nullptr) main->SetProgram(0);

    // A document with 64 programs gives 64 only if the main container has program control, else 1.
    // A count of 0 or less also becomes 1, so program 0 is valid for the range checks below.
    int32_t programs = doc->GetProgramCount();
    if (main == nullptr || !main->HasProgramControl()) programs = 1;
    if (programs < 1) programs = 1;
    if (main != nullptr) {
        if (generic_parameter* program = main->FindParameter("Program", false)) Watch(program);
    }
    setNumPrograms(programs);
    curProgram = 0;

    application.ConnectVstIo();

    if (main != nullptr) parameters.Build(main, this);
    // Must follow Build, which fills the list that is counted here.
    setNumParams(parameters.GetCount());

    setNumInputs(CountAudioPlugs(mainModule, DR_IN));
    setNumOutputs(CountAudioPlugs(mainModule, DR_OUT));

    canMono(doc->GetCanMono());
    canProcessReplacing(true);
    // Bit value 1 of the flag word makes the plug-in an instrument. The same word is read in
    // getOutputProperties (2) and canDo (8).
    isSynth((doc->GetFlagWord() & 1) != 0);
    hasVu(false);
    hasClip(false);
    vstEditor = std::make_unique<wq_vst_editor>(this);
    setEditor(vstEditor.get());

    needIdle();
    setUniqueID(doc->GetUniqueId());
    // The result is ignored: the host does not have the effect yet, so there is no change to
    // announce.
    ReportLatency();
}

// The order matters: the audio block and the engine stop first, then the base lets go of the
// editor before it is destroyed, so no dangling pointer stays behind.
WqVst::~WqVst() {
    suspend();
    setEditor(nullptr);
    vstEditor.reset();
    // The adapters leave the patch's values before the document goes.
    Watch(nullptr);
    parameters.Clear();
    // The application is a member and is destroyed after this body, so it must no longer call back
    // into an object that is being taken down.
    application.SetEffect(nullptr);
}

CContainer* WqVst::MainContainer() const { return dynamic_cast<CContainer*>(mainModule); }

// ------------------------------------------------------------ switching

void WqVst::StopAudioBlocks() {
    // This side clears active and then reads inProcess, while ProcessBlock sets inProcess and then
    // reads active. With sequentially consistent order at least one side sees the other's write:
    // either the block turns silent or this loop waits for it. Weaker ordering could let both
    // miss. Never call this from inside a block, since it would wait for itself forever.
    active.store(false, std::memory_order_seq_cst);
    while (inProcess.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void WqVst::suspend() {
    StopAudioBlocks();
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    application.StopEngine();
}

void WqVst::resume() {
    // A host may call resume without a suspend before it, so a running block is stopped here too.
    StopAudioBlocks();
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    // Rate and block size are passed on before StartEngine, so that the engine starts with the
    // host's current values.
    application.SetSampleRate(getSampleRate());
    application.SetHostBlockSize(getBlockSize());
    // The audio thread owns the pending events: it drops them itself at
    // its next call.
    dropPendingMidi.store(true, std::memory_order_release);
    if (mainModule != nullptr && FindMidiInputPlug(mainModule) != nullptr) wantEvents(1);
    CWavequillDocBase* doc = application.GetDocument();
    application.StartEngine(doc != nullptr ? doc->GetRoot() : nullptr);
    needIdle();
    // ioChanged makes the host read the delay again, so it is called only when the delay really
    // differs.
    if (ReportLatency()) ioChanged();
    replacing.store(true);
    // Comes last: from here on a block may enter the engine, which must be started by then.
    active.store(true, std::memory_order_seq_cst);
}

bool WqVst::ReportLatency() {
    // The engine answers each sample one grid cell later (the host-call
    // FIFO); hosts compensate with the initial delay.
    const int32_t latency = WqAudioMaster::ComputeSubBlockSize(getBlockSize());
    if (cEffect.initialDelay == latency) return false;
    setInitialDelay(latency);
    return true;
}

void WqVst::TakePendingMidiDrop() {
    // The exchange reads and clears the request in one step, so a resume that comes just
    // afterwards sets it anew for the next call. Both callers do this before they add or use
    // events, which keeps events that arrive after the drop.
    if (dropPendingMidi.exchange(false, std::memory_order_acq_rel)) pendingMidiCount = 0;
}

void WqVst::setSampleRate(float rate) {
    if (rate == getSampleRate()) return;
    // The base must store the rate first, because resume reads it back with getSampleRate. While
    // switched off nothing more is needed: the next resume picks it up.
    AudioEffectX::setSampleRate(rate);
    if (active.load()) {
        suspend();
        resume();
    }
}

void WqVst::BeginEngineChange() {
    // Remembered so that EndEngineChange does not switch on a plug-in that was off before. The two
    // calls must not nest: a second Begin would store false, and the blocks would stay off.
    activeBeforeChange = active.load();
    StopAudioBlocks();
}

void WqVst::EndEngineChange() {
    if (activeBeforeChange) active.store(true, std::memory_order_seq_cst);
}

// ------------------------------------------------------------ audio

void WqVst::process(float** inputs, float** outputs, int32_t sampleFrames) {
    const ScopedFlushDenormals denormalsOff;
    // In VST 2 this older call adds to the output buffers instead of overwriting them; the flag
    // tells the application so through IsReplacing.
    replacing.store(false, std::memory_order_relaxed);
    ProcessBlock(inputs, outputs, sampleFrames);
}

void WqVst::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    // Each block is written the way the host called for it.
    const ScopedFlushDenormals denormalsOff;
    replacing.store(true, std::memory_order_relaxed);
    ProcessBlock(inputs, outputs, sampleFrames);
}

void WqVst::ProcessBlock(float** inputs, float** outputs, int32_t sampleFrames) {
    // Must be set before active is read. The other way round, StopAudioBlocks could find no block
    // running just as this one goes on into the engine.
    inProcess.store(true, std::memory_order_seq_cst);
    TakePendingMidiDrop();
    if (!active.load(std::memory_order_seq_cst)) {
        // Switched off: silence rather than whatever the buffers held.
        if (replacing.load(std::memory_order_relaxed))
            CWavequillAppBase::SilenceOutputs(outputs, cEffect.numOutputs, sampleFrames);
        // Events that come while switched off are discarded, so they do not pile up and sound late
        // after the next resume.
        pendingMidiCount = 0;
        // Each way out has to clear the flag, or StopAudioBlocks would never return.
        inProcess.store(false, std::memory_order_seq_cst);
        return;
    }
    const int32_t sent =
        application.ProcessBlockWithMidi(inputs, outputs, cEffect.numOutputs, sampleFrames, pendingMidi.data(),
                                         pendingMidiCount, hostMidiOut.data(), kHostMidiOutCapacity);
    pendingMidiCount = 0;
    if (sent > 0) {
        auto* list = reinterpret_cast<VstEvents*>(hostEventsBytes.data());
        list->numEvents = sent;
        list->reserved = 0;
        // The list holds pointers into hostMidiOut, not copies, so its events last only until the
        // next block refills that array.
        for (int32_t i = 0; i < sent; ++i) list->events[i] = reinterpret_cast<VstEvent*>(&hostMidiOut[size_t(i)]);
        // Sent while inProcess is still set, so a stop also waits until the host has returned from
        // this call.
        sendVstEventsToHost(list);
    }
    inProcess.store(false, std::memory_order_seq_cst);
}

int32_t WqVst::processEvents(VstEvents* events) {
    // Copied, so that the events outlive the host's list and several calls
    // before one block add up.
    TakePendingMidiDrop();
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = events->events[i];
        // Null entries and other event types, such as system exclusive, are skipped without being
        // counted as dropped.
        if (e == nullptr || e->type != kVstMidiType) continue;
        // When full, the earliest events are kept: 1030 events before one block leave 1024 pending
        // and add 6 to the count.
        if (pendingMidiCount >= kPendingMidiCapacity) {
            droppedMidi.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
        // The first MIDI byte goes lowest. A second byte of 60 and a third of 100 add 0x3C00 and
        // 0x640000. A negative frame offset is raised to 0, the start of the block.
        const int32_t word = m->midiData[0] | (m->midiData[1] << 8) | (m->midiData[2] << 16);
        pendingMidi[size_t(pendingMidiCount++)] = {m->deltaFrames < 0 ? 0 : m->deltaFrames, word};
    }
    return 1;
}

// ------------------------------------------------------------ parameters

void WqVst::setParameter(int32_t index, float value) {
    vst_parameter* parameter = parameters.At(index);
    // An index without a parameter is ignored, and so is an exactly equal value; a host that
    // echoes back an unchanged automated value therefore sets nothing off.
    if (parameter == nullptr || value == parameter->GetValue()) return;
    parameters.SetParameter(index, value);
}

float WqVst::getParameter(int32_t index) { return parameters.GetParameter(index); }

void WqVst::getParameterLabel(int32_t index, char* label) { CopyOut(label, parameters.GetLabel(index), kHostTextLength); }

void WqVst::getParameterDisplay(int32_t index, char* text) {
    CopyOut(text, parameters.GetDisplay(index), kHostTextLength);
}

void WqVst::getParameterName(int32_t index, char* text) { CopyOut(text, parameters.GetName(index), kHostTextLength); }

bool WqVst::canParameterBeAutomated(int32_t index) {
    vst_parameter* parameter = parameters.At(index);
    return parameter != nullptr && parameter->CanBeAutomated() && !parameter->IsReadOnly();
}

void WqVst::ApplyPendingParameterValues() { parameters.ApplyPendingValues(); }

bool WqVst::IsCreatingThread() { return std::this_thread::get_id() == application.GetCreatingThread(); }

bool WqVst::HasEngine() { return application.GetMaster() != nullptr; }

void WqVst::AutomateHost(int32_t index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }

bool WqVst::QueueAutomation(int32_t handle, uint32_t id, const void* payload, int32_t length) {
    WqAudioMaster* master = application.GetMaster();
    // False means that nothing was queued, either because no engine is running or because Send
    // failed. A length of 0 still sends a message, only without payload.
    if (master == nullptr) return false;
    my_msg_que_output_stream stream(&master->GetAutomationQueue(), handle, id);
    if (length > 0) stream.Write(payload, length);
    return stream.Send();
}

void WqVst::RequestPendingApply() {
    WqAudioMaster* master = application.GetMaster();
    if (master == nullptr) return;
    master->RequestAppNotify();
}

bool WqVst::ApplyToEngineTwin(generic_parameter* parameter, float value) {
    // Plain parameters have no engine twin of their own yet: the value is
    // applied on the user-interface thread at the next idle.
    (void)parameter;
    (void)value;
    return false;
}

// ------------------------------------------------------------ programs and chunks

void WqVst::setProgram(int32_t program) {
    if (program < 0 || program >= numPrograms) return;
    // Set before the container changes program. If that moves the watched "Program" parameter,
    // OnProgramParameterChanged finds its number equal to curProgram and returns instead of
    // calling in again.
    curProgram = program;
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    if (CContainer* main = MainContainer()) main->SetProgram(program);
}

void WqVst::setProgramName(const char* name) {
    if (CContainer* main = MainContainer()) main->SetFxProgramName(CString(name));
}

void WqVst::getProgramName(char* name) {
    CContainer* main = MainContainer();
    CopyOut(name, main != nullptr ? main->GetFxProgramName() : CString(), kProgramNameChars);
}

bool WqVst::getProgramNameIndexed(int32_t category, int32_t index, char* text) {
    (void)category;
    CContainer* main = MainContainer();
    if (main == nullptr || index < 0 || index >= numPrograms) {
        // A refused index still leaves a valid empty text in the host's buffer.
        text[0] = 0;
        return false;
    }
    CopyOut(text, main->GetProgramName(index), kProgramNameChars);
    return true;
}

bool WqVst::copyProgram(int32_t destination) {
    CContainer* main = MainContainer();
    if (main == nullptr || destination < 0 || destination >= numPrograms) return false;
    main->CopyProgramRange(destination, destination);
    return true;
}

int32_t WqVst::getChunk(void** data, bool isPreset) {
    CContainer* main = MainContainer();
    // Zero bytes tells the host there is no state; data is then left untouched.
    if (main == nullptr) return 0;
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    // The manager that holds the patch parameters the host sees: the main
    // module's own, or an ancestor's when it has none.
    return main->GetHostChunk(data, isPreset);
}

int32_t WqVst::setChunk(void* data, int32_t byteSize, bool isPreset) {
    CContainer* main = MainContainer();
    if (main == nullptr) return 0;
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    // SetHostChunk reports success as 0, the host expects 1.
    return main->SetHostChunk(data, byteSize, isPreset) == 0 ? 1 : 0;
}

void WqVst::OnProgramParameterChanged() {
    generic_parameter* program = GetWatchedParameter();
    if (program == nullptr) return;
    const CString text = program->GetValueText();
    const long long n = CStrToLong(text.GetString(), nullptr, 10);
    // Compared before narrowing to 32 bits. With 64 programs and program 3 current, the text "5"
    // switches, while "3" and "64" are ignored.
    if (n == curProgram || n < 0 || n >= numPrograms) return;
    setProgram(int32_t(n));
    // The change came from inside the patch, so the host must be told to refresh the program it
    // shows.
    updateDisplay();
}

// ------------------------------------------------------------ names and pins

bool WqVst::getOutputProperties(int32_t index, VstPinProperties* properties) {
    // Cleared before any check, so a refused index leaves blank properties instead of old
    // contents.
    std::memset(properties, 0, sizeof(VstPinProperties));
    CPlug2* plug = mainModule != nullptr && index >= 0 ? mainModule->FindPlug(DR_OUT, DT_AUDIO, index) : nullptr;
    if (plug == nullptr || index >= cEffect.numOutputs) return false;
    CWavequillDocBase* doc = application.GetDocument();
    const int32_t outputs = cEffect.numOutputs;
    // Stereo needs bit value 2 of the flag word and an even number of outputs. With the bit set,
    // four outputs are all marked stereo, three outputs none.
    const bool stereo = outputs >= 2 && outputs % 2 == 0 && doc != nullptr && (doc->GetFlagWord() & 2) != 0;
    properties->flags = stereo ? (kVstPinIsActive | kVstPinIsStereo) : kVstPinIsActive;
    const CString name = plug->GetName();
    VstCopyText(properties->label, name.GetString(), sizeof(properties->label) - 1);
    VstCopyText(properties->shortLabel, name.GetString(), sizeof(properties->shortLabel) - 1);
    return true;
}

bool WqVst::getEffectName(char* name) {
    CopyOut(name, mainModule != nullptr ? mainModule->GetTitle() : CString(), kHostTextLength);
    return true;
}

bool WqVst::getVendorString(char* text) {
    CWavequillDocBase* doc = application.GetDocument();
    CopyOut(text, doc != nullptr ? doc->GetVendorText() : CString(), kVendorChars);
    return true;
}

bool WqVst::getProductString(char* text) {
    CWavequillDocBase* doc = application.GetDocument();
    CopyOut(text, doc != nullptr ? doc->GetProductText() : CString(), kVendorChars);
    return true;
}

int32_t WqVst::canDo(const char* text) {
    // The answers follow the VST 2 convention: 1 for yes, -1 for no and 0 for a question this
    // plug-in does not know. The MIDI answers depend on whether the patch has a matching plug.
    if (std::strcmp(text, "receiveVstMidiEvent") == 0)
        return mainModule != nullptr && FindMidiInputPlug(mainModule) != nullptr ? 1 : -1;
    if (std::strcmp(text, "sendVstMidiEvent") == 0)
        return mainModule != nullptr && FindMidiOutputPlug(mainModule) != nullptr ? 1 : -1;
    if (std::strcmp(text, "sendVstTimeInfo") == 0) {
        CWavequillDocBase* doc = application.GetDocument();
        return doc != nullptr && (doc->GetFlagWord() & 8) != 0 ? 1 : -1;
    }
    return 0;
}

// ------------------------------------------------------------ idle and host

int32_t WqVst::fxIdle() {
    // With the editor open its own idle drains the queue.
    if (vstEditor == nullptr || !vstEditor->IsViewOpen()) ServiceIdle();
    // A result of 1 asks the host to keep making idle calls.
    return 1;
}

void WqVst::ServiceIdle() {
    HandleTable::CurrentScope scope(&application.GetHandleTable());
    application.ServiceUiQueue();
    parameters.ApplyDeferredValues();
}

intptr_t WqVst::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return callHost(opcode, index, value, ptr, opt);
}

// ------------------------------------------------------------ entry

AEffect* CreateWavequillEffect(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr) return nullptr;
    // Asked with a null effect because none exists yet.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        bool failed = false;
        // If the constructor throws, the language destroys the finished members and frees the
        // memory, so the handler below has nothing to delete.
        auto* effect = new WqVst(audioMaster, &failed);
        if (failed) {
            delete effect;
            return nullptr;
        }
        // The object lives on behind the AEffect until the host closes the plug-in.
        return effect->getAeffect();
    } catch (...) {
        // Nothing thrown while loading may reach the host.
        return nullptr;
    }
}
