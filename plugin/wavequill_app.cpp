/*
 * Carries one plug-in instance through its life: it loads a document, builds a DSP graph from the
 * document's modules, runs audio blocks through it and takes it down again. A non-null GetMaster()
 * means an engine exists, and MasterRunning() means blocks may pass through it; StartEngine,
 * StopEngine and TeardownEngine move between these states. The graph refers to the document's
 * modules, so the engine always goes before the document. Sound starts and stops requested from
 * the editor side are bracketed by the effect's BeginEngineChange and EndEngineChange.
 */
#include "plugin/wavequill_app.h"

#include "docmodel/container.h"
#include "docmodel/doc_ob.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_database.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "engine/graph_build.h"
#include "engine/message_streams.h"
#include "engine/patch_engine_link.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/uplug.h"
#include "modules/dsp/dsp_modules.h"
#include "modules/midi/midi_modules.h"
#include "modules/sample/sample_modules.h"
#if !defined(WQ_NO_PANEL)
#include "panel/controls/panel_control_factory.h"
#include "panel/skins/skin_manager.h"
#endif
#include "platform/message_box.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The factories and hooks the module database asks for when it fills; they
// must be in place before the first GetModuleDatabase().
void InstallModuleServices() {
    RegisterDocumentClasses();
    InstallDocumentModuleHooks();
    InstallDspModuleHooks();
    InstallMidiModuleHooks();
    InstallSampleModuleHooks();
#if !defined(WQ_NO_PANEL)
    InstallSkinServices();
    panel::InstallPanelControlFactory();
#endif
}

// The document module behind a DSP module. A module the engine inserted
// itself (an adder) has none: then the module fed by its last connected
// output is taken, at most four steps downstream.
CUG* DocumentModuleOf(ug_base* module) {
    // Step 0 is the module itself, so up to five modules are looked at. The limit also ends the
    // walk when it runs round a feedback loop, the very case this serves.
    for (int step = 0; module != nullptr && step <= 4; ++step) {
        if (module->document_object != nullptr) return module->document_object;
        ug_base* next = nullptr;
        // Outputs are tried from the highest index down until one yields a next module. If none
        // does, module becomes null and the walk ends without an answer.
        for (int32_t i = module->GetPlugCount() - 1; i >= 0 && next == nullptr; --i) {
            UPlug* plug = module->GetPlug(i);
            if (plug == nullptr || plug->direction != DR_OUT || !plug->IsConnected()) continue;
            connector* c = plug->connections.GetTail();
            if (c != nullptr && c->to != nullptr) next = c->to->owner;
        }
        module = next;
    }
    return nullptr;
}

CString TitleOfContainer(CUG* module) {
    // A module without a parent gives an empty title, which the feedback message then shows as is.
    CContainer* parent = module->GetParent();
    return parent != nullptr ? parent->GetTitle() : CString();
}

}  // namespace

// ------------------------------------------------------------ life cycle

void CWavequillAppBase::PatchLinkDeleter::operator()(patch_engine_link* link) const { delete link; }

CWavequillAppBase::CWavequillAppBase()
    : ui_msg_target(nullptr), creatingThread_(std::this_thread::get_id()), uiQueue_(this, kUiQueueBytes) {
    RegisterIn(&handles_);
}

CWavequillAppBase::~CWavequillAppBase() {
    TeardownEngine();
    // Done in the body, while handles_ still exists; members are destroyed only afterwards.
    RegisterIn(nullptr);
}

bool CWavequillAppBase::InitInstance() {
    // Process-wide set-up, once, whichever instance starts first (hosts
    // create instances on several threads); the others wait for it, and
    // afterwards everything it made is only read.
    static std::once_flag processSetUp;
    // If the set-up throws, the flag stays unset and the next instance to arrive tries again.
    std::call_once(processSetUp, [] {
        InstallModuleServices();
        BuildGammaTables();
        GetModuleDatabase().InitFileTypes();
    });
    // The x87 control word has no counterpart on SSE targets, where the
    // modules truncate explicitly; GDI+ is not used.
    return true;
}

// ------------------------------------------------------------ files

void CWavequillAppBase::ExtractEmbeddedFiles(EmbeddedFileList files) {
    fileServices_.ExtractEmbeddedFiles(std::move(files));
}

std::unique_ptr<CFile> CWavequillAppBase::OpenDataFile(const CString& name, const CString& fileType,
                                                       unsigned openFlags) {
    return fileServices_.OpenDataFile(name, fileType, openFlags);
}

bool CWavequillAppBase::BrowseForFile(bool open, const CString& fileType, CString& fileName) {
    return fileServices_.BrowseForFile(open, fileType, fileName);
}

LookupFillLock CWavequillAppBase::GetLookupTable(const CString& name, LookupTable** table, int32_t sampleRateTag,
                                                 bool integer) {
    return fileServices_.GetLookupTable(name, table, sampleRateTag, integer);
}

// ------------------------------------------------------------ engine

bool CWavequillAppBase::IsSoundRunning() { return MasterRunning(); }

void CWavequillAppBase::StartEngine(CContainer* container) {
    // StopEngine also tears down, so the check after it only catches an engine that was built but
    // is no longer running.
    if (IsSoundRunning()) StopEngine();
    // Every resume builds afresh for the current block size.
    if (GetMaster() != nullptr) TeardownEngine();
    runningContainer_ = container;
    if (!BuildEngine()) return;
    AttachMaster();
    // The modules are open: the panel controls hand their twins their values.
    AnnounceControlValues(runningContainer_);
    // Set last, because ProcessBlockWithMidi enters the graph as soon as this is true. A failed
    // build returns before this point and leaves the instance silent.
    SetMasterRunning(true);
}

void CWavequillAppBase::StopEngine() {
    // Only a running graph is closed: its modules were opened when StartEngine attached the
    // master. TeardownEngine returns at once when there is no engine.
    if (IsSoundRunning() && dspRoot_ != nullptr) dspRoot_->Close();
    TeardownEngine();
}

bool CWavequillAppBase::BuildEngine() {
    // An existing master must be torn down first, or this build would replace it while its graph
    // still stands. On every failure below, TeardownEngine undoes whatever part was made, which
    // works because the master is created first.
    if (runningContainer_ == nullptr || GetMaster() != nullptr) return false;
    CreateMaster();
    if (!CheckBeforeBuild()) {
        TeardownEngine();
        return false;
    }
    try {
        // The two steps are taken here rather than through BuildDspGraph so
        // that the modules an exception names still exist while the
        // message is made.
        patchLink_.reset(new patch_engine_link(GetMaster(), &handles_));
        GraphBuildOptions options;
        options.patch_link = patchLink_.get();
        dspRoot_ = CreateContainerTwin(runningContainer_, GetMaster(), options);
        FinaliseUgContainer(runningContainer_);
        return true;
    } catch (const WqException& e) {
        // An exception from CreateContainerTwin leaves dspRoot_ unassigned although the container
        // may already have its twin. Fetching it from the document lets the teardown reach the
        // partly built graph; a null twin simply stays null.
        if (dspRoot_ == nullptr) dspRoot_ = dynamic_cast<ug_container*>(runningContainer_->GetUg());
        ShowBuildFailure(e.code, e.first, e.second);
        TeardownEngine();
        return false;
    }
}

void CWavequillAppBase::ShowBuildFailure(int32_t code, void* first, void* second) {
    // Only for this code are the two pointers read as DSP modules. Codes other than the two
    // handled here show no message.
    if (code == WqException::kFeedbackPath) {
        CUG* a = DocumentModuleOf(static_cast<ug_base*>(first));
        CUG* b = DocumentModuleOf(static_cast<ug_base*>(second));
        if (a == nullptr || b == nullptr) {
            AfxMessageBox(kFeedbackShort, MB_OK);
            return;
        }
        // The lines are marked before the text is made, because the result decides whether the
        // message mentions the highlight.
        const bool marked = b->MarkFeedbackLinesTo(a);
        CString text;
        text.Format(kFeedbackFormat, marked ? kFeedbackHighlight : "", TitleOfContainer(a).GetString(),
                    a->GetTitle().GetString(), TitleOfContainer(b).GetString(), b->GetTitle().GetString());
        AfxMessageBox(text, MB_OK);
    } else if (code == WqException::kForbiddenNesting) {
        AfxMessageBox(kNestingMessage, MB_OK);
    }
}

// Safe to repeat: without a master it does nothing. The order matters, since the pending messages
// are discarded before the modules they may concern, and the graph and the patch link go before
// the master they were built with.
void CWavequillAppBase::TeardownEngine() {
    if (GetMaster() == nullptr) return;
    uiQueue_.DiscardAll();
    if (runningContainer_ != nullptr) {
        // With a container the graph is destroyed through the document tree it was built from;
        // without one only the root is left to delete, and deleting null does nothing.
        DestroyDspGraph(runningContainer_, dspRoot_);
    } else {
        delete dspRoot_;
    }
    dspRoot_ = nullptr;
    patchLink_.reset();
    DestroyMaster();
    AfterTeardown();
}

// The stop and start around structural edits work like suspend and resume,
// with the audio block kept out by the plug-in object, instead of waiting for
// flags that nothing in the plug-in sets.
void CWavequillAppBase::StopSoundAndWait() {
    if (GetMaster() == nullptr) return;
    // effect_ may be null, as when the application runs without a plug-in object; then no audio
    // block has to be kept out.
    if (effect_) effect_->BeginEngineChange();
    StopEngine();
    if (effect_) effect_->EndEngineChange();
}

void CWavequillAppBase::StartSoundFor(CContainer* container) {
    if (container == nullptr) return;
    // The bracket spans the whole rebuild, including the teardown of an older engine inside
    // StartEngine, so no block meets a half-built graph.
    if (effect_) effect_->BeginEngineChange();
    StartEngine(container);
    if (effect_) effect_->EndEngineChange();
}

void CWavequillAppBase::StopSound() { StopSoundAndWait(); }

void CWavequillAppBase::StartSound() {
    CWavequillDocBase* doc = GetDocument();
    if (doc != nullptr) StartSoundFor(doc->GetRoot());
}

void CWavequillAppBase::ToggleSound() {
    if (IsSoundRunning())
        StopSound();
    else
        StartSound();
}

void CWavequillAppBase::ProcessBlock(float** inputs, float** outputs, int32_t outputCount, int32_t sampleFrames) {
    ProcessBlockWithMidi(inputs, outputs, outputCount, sampleFrames, nullptr, 0, nullptr, 0);
}

int32_t CWavequillAppBase::ProcessBlockWithMidi(float** inputs, float** outputs, int32_t outputCount,
                                                int32_t sampleFrames, const HostMidi* midi, int32_t midiCount,
                                                VstMidiEvent* midiOut, int32_t capacity) {
    if (MasterRunning() && dspRoot_ != nullptr)
        return RunMaster(inputs, outputs, outputCount, sampleFrames, midi, midiCount, midiOut, capacity);
    // Without a running engine the outputs are cleared only when the host wants them replaced. In
    // accumulating mode the buffers already hold other sound, and adding silence means leaving
    // them alone. No effect counts as replacing.
    if (effect_ == nullptr || effect_->IsReplacing()) SilenceOutputs(outputs, outputCount, sampleFrames);
    return 0;
}

// Null channels are skipped one by one. All-zero bytes are 0.0f, so 128 frames clear 512 bytes per
// channel.
void CWavequillAppBase::SilenceOutputs(float** outputs, int32_t outputCount, int32_t sampleFrames) {
    if (outputs == nullptr || sampleFrames <= 0) return;
    for (int32_t i = 0; i < outputCount; ++i)
        if (outputs[i] != nullptr) std::memset(outputs[i], 0, sizeof(float) * size_t(sampleFrames));
}

intptr_t CWavequillAppBase::CallHostFromEngine(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_ != nullptr ? effect_->CallHost(opcode, index, value, ptr, opt) : 0;
}

void CWavequillAppBase::NotifyFromEngine() {
    if (effect_ != nullptr) effect_->ApplyPendingParameterValues();
}

// ------------------------------------------------------------ queue and idle

void CWavequillAppBase::ServiceUiQueue() {
    // Messages go first, so clients they add or remove are already accounted for in this idle
    // pass.
    DrainUiQueue(uiQueue_, handles_);
    // OnIdle answers whether the object wants another call. The index moves on only when it does:
    // if the client at 1 is erased, the one from 2 slides into its place and is visited next. An
    // index also survives a reallocation when OnIdle adds a client.
    for (size_t i = 0; i < idleClients_.size();) {
        if (idleClients_[i]->OnIdle())
            ++i;
        else
            idleClients_.erase(idleClients_.begin() + std::ptrdiff_t(i));
    }
}

void CWavequillAppBase::OnMessage(uint32_t id, my_input_stream* stream) {
    if (id == MakeFourCC("mbox")) {
        CString text;
        // Text first, then type: the reads must follow the order in which the sender wrote them.
        stream->ReadString(text);
        const int32_t type = stream->ReadInt();
        AfxMessageBox(text, unsigned(type));
    } else if (id == MakeFourCC("refr")) {
        // A running engine is left alone; only one that has stopped but still exists is removed.
        if (GetMaster() != nullptr && !MasterRunning()) TeardownEngine();
    } else if (id == MakeFourCC("rest")) {
        StartSound();
    }
}

void CWavequillAppBase::AddIdleClient(CDocOb* object) {
    if (object == nullptr) return;
    // An object is listed once, however often it is added.
    if (std::find(idleClients_.begin(), idleClients_.end(), object) != idleClients_.end()) return;
    // On the creating thread the object gets its first idle call at once and is listed only if it
    // wants more. From another thread it is just listed, and its first call comes from
    // ServiceUiQueue.
    if (std::this_thread::get_id() == creatingThread_ && !object->OnIdle()) return;
    idleClients_.push_back(object);
}

// The list holds plain pointers that ServiceUiQueue calls, so an object must be removed before it
// is destroyed.
void CWavequillAppBase::RemoveIdleClient(CDocOb* object) {
    auto it = std::find(idleClients_.begin(), idleClients_.end(), object);
    if (it != idleClients_.end()) idleClients_.erase(it);
}

// ------------------------------------------------------------ plug-in variant

CWavequillAppVST::CWavequillAppVST() = default;

// This cannot wait for the base destructor: document_ is a member of this class and would be gone
// before the engine that refers to it.
CWavequillAppVST::~CWavequillAppVST() { DropDocument(); }

void CWavequillAppVST::DropDocument() {
    // The engine refers to the document's modules: it goes first.
    StopEngine();
    TeardownEngine();
    document_.reset();
}

bool CWavequillAppVST::InitInstance() { return CWavequillAppBase::InitInstance(); }

bool CWavequillAppVST::InitInstance(const CString& dllPath) {
    if (!CWavequillAppBase::InitInstance()) return false;
    // The thread that loads the document counts as the creating one from here on, which decides
    // where AddIdleClient calls OnIdle directly.
    creatingThread_ = std::this_thread::get_id();
    // A path of 300 characters still passes; an empty or longer one fails before any document is
    // made.
    if (dllPath.IsEmpty() || dllPath.GetLength() > 300) return false;
    return LoadDocument(dllPath);
}

bool CWavequillAppVST::LoadDocument(const CString& dllPath) {
    DropDocument();
    // Makes this instance's handle table the current one for both the construction and the load,
    // and ends with the function.
    HandleTable::CurrentScope scope(&GetHandleTable());
    document_ = std::make_unique<CWavequillDocVST>(this);
    return document_->LoadPluginData(dllPath);
}

void CWavequillAppVST::AdoptDocument(std::unique_ptr<CWavequillDocVST> document) {
    DropDocument();
    // Takes ownership once the old engine and document are gone; null leaves the instance without
    // a document.
    document_ = std::move(document);
}

bool CWavequillAppVST::ConnectVstIo() {
    CContainer* root = document_ != nullptr ? document_->GetRoot() : nullptr;
    CUG* main = document_ != nullptr ? document_->GetMainModule() : nullptr;
    if (root == nullptr || main == nullptr) return false;
    // Both port modules are created and checked before either is inserted, so a failure here
    // leaves the document unchanged and the unique_ptrs free what was made.
    std::unique_ptr<CDocOb> outObject(GetModuleDatabase().CreateDocumentObject("VST Output"));
    std::unique_ptr<CDocOb> inObject(GetModuleDatabase().CreateDocumentObject("VST Input"));
    auto* out = dynamic_cast<CUG*>(outObject.get());
    auto* in = dynamic_cast<CUG*>(inObject.get());
    if (out == nullptr || in == nullptr) return false;
    // After the main module, so that it stays the root's first module.
    root->InsertChildAfter(outObject.release(), main);
    out->Init(false);
    // Placed after the output module, giving the order main, output, input.
    root->InsertChildAfter(inObject.release(), out);
    in->Init(false);

    // The count is taken once, so plugs that appear on the main module while connecting are not
    // visited.
    const int count = main->GetPlugCount();
    for (int i = 0; i < count; ++i) {
        CPlug2* plug = main->GetPlug(i);
        if (plug == nullptr || plug->IsUnusedSpare()) continue;
        // Seen from the main module: its outputs feed the "VST Output" module and its inputs are
        // fed by "VST Input". ConnectTo is called on the source plug in each case.
        const bool output = plug->GetDirection() == DR_OUT;
        if (plug->GetDatatype() == DT_AUDIO) {
            // The last plug of each port module is its spare "Audio" plug;
            // each connection makes a new one.
            if (output) {
                // The count is read again for every plug: if the spare is at index 1, the first
                // audio output takes it and the next one finds the new spare at index 2.
                if (CPlug2* spare = out->GetPlug(out->GetPlugCount() - 1)) plug->ConnectTo(spare);
            } else {
                if (CPlug2* spare = in->GetPlug(in->GetPlugCount() - 1)) spare->ConnectTo(plug);
            }
        } else if (plug->GetDatatype() == DT_MIDI) {
            // All MIDI plugs of one direction share a single named plug instead of a spare each.
            // Plugs of other data types stay unconnected.
            if (output) {
                if (CPlug2* midiIn = out->FindPlugByName("MIDI In")) plug->ConnectTo(midiIn);
            } else {
                if (CPlug2* midiOut = in->FindPlugByName("MIDI Out")) midiOut->ConnectTo(plug);
            }
        }
    }
    return true;
}

void CWavequillAppVST::GetHostStrings(CString& vendor, CString& second) {
    // Without a document both texts keep what the caller put in them.
    if (document_ == nullptr) return;
    vendor = document_->GetVendorText();
    second = document_->GetSecondHostText();
}
