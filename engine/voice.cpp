#include "engine/voice.h"

#include "docmodel/utilities.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"

#include <algorithm>

namespace {

const char kSeveralNoteSourcesMessage[] =
    "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put each in it's own "
    "container.";

}  // namespace

// ---- Voice ----

Voice::Voice(int32_t index) : index(index) {}

Voice::~Voice() {
    // Deleting a module deletes its plugs and their connectors, which
    // detach from the modules at the other end, so the order is free.
    for (ug_base* module : modules) delete module;
}

void Voice::Add(ug_base* module) {
    if (!module) return;
    modules.push_back(module);
    if ((module->flags & UGF_NOTE_SOURCE) == 0) return;
    if (!note_source) {
        note_source = module;
        return;
    }
    // A second note source in one voice: the patch cannot play. Tell the
    // user, halt the engine and stop the build, so that the plug-in stays
    // silent instead of running with two note sources in one voice.
    module->ShowMessage(kSeveralNoteSourcesMessage, 0);
    if (module->master) module->master->RequestHalt();
    void* document_container = module->container ? static_cast<void*>(module->container->document_object) : nullptr;
    throw WqException(WqException::kForbiddenNesting, document_container, nullptr);
}

void Voice::Open(WqAudioMaster* master) {
    for (ug_base* module : modules) {
        module->master = master;
        module->voice_id = index;
        module->Open();
    }
    asleep = false;
    active = true;
}

void Voice::Close() {
    if (!active) return;
    for (ug_base* module : modules) module->Close();
    active = false;
}

void Voice::SendProgramChange(ug_container* program_container, int32_t program) {
    if (!active) return;
    for (ug_base* module : modules) {
        if (module->program_container != program_container) continue;
        const int32_t time = module->master ? module->master->GetSubBlockEnd() : module->clock;
        module->QueueProgramChange(time, program);
    }
}

void Voice::CollectModules(std::vector<ug_base*>& list) const {
    for (ug_base* module : modules) {
        if (auto* sub = dynamic_cast<ug_container*>(module)) {
            for (const auto& voice : sub->voices) voice->CollectModules(list);
        }
        list.push_back(module);
    }
}

void Voice::SortByOrder() {
    // Ascending; a module goes before the first one whose order is equal or
    // greater, so modules of equal order end up in reverse of their old order.
    std::vector<ug_base*> sorted;
    sorted.reserve(modules.size());
    for (ug_base* module : modules) {
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [module](const ug_base* m) { return m->sort_order >= module->sort_order; });
        sorted.insert(at, module);
        if (auto* sub = dynamic_cast<ug_container*>(module)) sub->PrepareVoices();
    }
    modules.swap(sorted);
}

ug_base* Voice::FindFlagged(uint32_t flag) const {
    for (ug_base* module : modules)
        if (module->flags & flag) return module;
    return nullptr;
}

ug_base* Voice::FindIoModule() const { return FindFlagged(UGF_IO_MODULE); }
ug_base* Voice::FindPatchParamSetter() const { return FindFlagged(UGF_PATCH_PARAM_SETTER); }
ug_base* Voice::FindPatchParamWatcher() const { return FindFlagged(UGF_PATCH_PARAM_WATCHER); }

// ---- VoiceList ----

VoiceList::VoiceList() { voices.push_back(std::make_unique<Voice>(0)); }

VoiceList::~VoiceList() = default;

Voice* VoiceList::GetVoice(int32_t index) const {
    if (index < 0 || index >= GetVoiceCount()) return nullptr;
    return voices[static_cast<size_t>(index)].get();
}

void VoiceList::AddToLastVoice(ug_base* module) { GetLastVoice()->Add(module); }

void VoiceList::OpenVoices(WqAudioMaster* master) {
    for (const auto& voice : voices) voice->Open(master);
}

void VoiceList::CloseVoices() {
    for (const auto& voice : voices) voice->Close();
}

void VoiceList::BroadcastProgramChange(ug_container* program_container, int32_t program) {
    for (const auto& voice : voices) voice->SendProgramChange(program_container, program);
}

void VoiceList::PrepareVoices() {
    for (auto it = voices.rbegin(); it != voices.rend(); ++it) (*it)->SortByOrder();
    // Polyphony: when voice 0 has a note source that allocates voices
    // dynamically, voices 1 .. max_voices - 1 are appended here, each a copy
    // of voice 0's polyphonic modules.
}
