#include "engine/voice.h"

#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_voice_modules.h"
#include "engine/wq_audio_master.h"

#include <algorithm>

namespace {

const char kSeveralNoteSourcesMessage[] =
    "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put each in it's own "
    "container.";

// The largest "Polyphony".
constexpr int32_t kMaxVoices = 200;

// Velocity of the cuts and of the pedal's note-offs.
constexpr int32_t kDefaultVelocity = 64;

bool IsNoteSourceModule(const ug_base* m) { return (m->flags & UGF_NOTE_SOURCE) != 0; }

bool AllocatesDynamically(ug_base* note_source) {
    auto* ns = dynamic_cast<voice_note_source*>(note_source);
    return ns == nullptr || ns->IsNoteSource();
}

// Every module of the voice, those of sub-containers (all their voices)
// included.
std::vector<ug_base*> AllModules(const Voice& voice) {
    std::vector<ug_base*> list;
    voice.CollectModules(list);
    return list;
}

// A container holding a polyphonic module is copied with its voice.
bool MarkPolyphonicContainers(ug_container* c) {
    bool any = false;
    for (const auto& v : c->voices) {
        for (ug_base* m : v->GetModules()) {
            if (auto* sub = dynamic_cast<ug_container*>(m)) {
                if (MarkPolyphonicContainers(sub)) m->SetPolyphonic(true);
            }
            if (m->flags & UGF_POLYPHONIC) any = true;
        }
    }
    return any;
}

// Moves every connection from a polyphonic output to a module that is
// neither polyphonic nor by reference onto an automatic adder that sums the
// voices: source -> adder plug 1, adder plug 0 -> receiver, and the
// receiver's linked plug becomes the adder's plug 1 (so the copies of the
// source reach the adder too). Where no adder can be made the connection
// stays.
void RewirePolyOutputs(ug_base* m) {
    std::vector<std::pair<UPlug*, UPlug*>> wires;
    for (const auto& p : m->plugs) {
        if (p->direction != DR_OUT) continue;
        for (POSITION pos = p->connections.GetHeadPosition(); pos;) {
            connector* c = p->connections.GetNext(pos);
            if (c->from != p.get()) continue;
            const ug_base* receiver = c->to->owner;
            if ((receiver->flags & UGF_POLYPHONIC) || c->to->IsByReference()) continue;
            wires.emplace_back(c->from, c->to);
        }
    }
    for (const auto& [from, to] : wires) {
        ug_base* receiver = to->owner;
        ug_container* where = receiver->container ? receiver->container : m->container;
        if (where == nullptr) continue;
        ug_base* adder = where->CreateAutoAdder(from->datatype);
        if (adder == nullptr || adder->GetPlugCount() < 2) {
            delete adder;  // never adopted when it has too few plugs
            continue;
        }
        adder->flags |= UGF_NO_POLY_MARKING;
        if (receiver->flags & UGF_POLY_INPUT_OK) adder->flags |= UGF_POLY_INPUT_OK;
        for (POSITION pos = to->connections.GetHeadPosition(); pos;) {
            connector* c = to->connections.GetNext(pos);
            if (c->from == from) {
                delete c;
                break;
            }
        }
        UPlug* collecting = adder->GetPlug(1);
        ug_base::ConnectPlugs(from, collecting);
        ug_base::ConnectPlugs(adder->GetPlug(0), to);
        to->linked = collecting;
    }
}

}  // namespace

// ---- CUGLookupList ----

ug_base* CUGLookupList::Lookup(ug_base* module) const {
    if (module == nullptr) return nullptr;
    if (!(module->flags & UGF_POLYPHONIC)) return module;
    for (const auto& [prototype, clone] : pairs)
        if (prototype == module) return clone;
    return nullptr;
}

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

void Voice::Release(ug_base* module) {
    auto it = std::find(modules.begin(), modules.end(), module);
    if (it == modules.end()) return;
    modules.erase(it);
    if (note_source == module) note_source = nullptr;
    if (monitor == module) monitor = nullptr;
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
    // That is a stable sort of the reversed list.
    for (ug_base* module : modules)
        if (auto* sub = dynamic_cast<ug_container*>(module)) sub->PrepareVoices();
    std::reverse(modules.begin(), modules.end());
    std::stable_sort(modules.begin(), modules.end(),
                     [](const ug_base* a, const ug_base* b) { return a->sort_order < b->sort_order; });
}

// ---- notes ----

void Voice::QueueOnNoteSource(int32_t time, int32_t type, int32_t ch, int32_t n, int32_t velocity) {
    if (note_source == nullptr) return;
    note_source->PostEvent(time, type, ch, n, reinterpret_cast<void*>(static_cast<intptr_t>(velocity)), true);
}

void Voice::NoteOn(int32_t time, int32_t ch, int32_t n, int32_t velocity) {
    channel = static_cast<int16_t>(ch);
    note = static_cast<int16_t>(n);
    start_time = 0;
    release_time = kHeld;
    held = true;
    free = false;
    retired = false;
    cut = false;
    sustained = false;
    if (asleep) Wake();
    if (note_source == nullptr) return;
    start_time = time;
    QueueOnNoteSource(time, UET_NOTE_ON, ch, n, velocity);
}

void Voice::NoteOff(int32_t time, int32_t ch, int32_t n, int32_t velocity) {
    sustained = false;
    held = false;
    release_time = time;
    QueueOnNoteSource(time, UET_NOTE_OFF, ch, n, velocity);
}

void Voice::CutNote(int32_t time, int32_t ch, int32_t n, int32_t velocity) {
    sustained = false;
    cut = true;
    held = false;
    release_time = time;
    QueueOnNoteSource(time, UET_NOTE_CUT, ch, n, velocity);
}

bool Voice::ReleasedMoreThan(int32_t time, int32_t n) const {
    if (held) return false;
    if (retired) return true;
    const auto since = static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(release_time));
    return since > n;
}

namespace {

// Sleep or wake every polyphonic module but the note sources, down into
// polyphonic sub-containers (a voice's copy of a container holds only
// copies, so all of it rests with the voice).
void SleepOrWake(const std::vector<ug_base*>& modules, bool sleep) {
    for (ug_base* m : modules) {
        if (!(m->flags & UGF_POLYPHONIC) || IsNoteSourceModule(m)) continue;
        if (auto* sub = dynamic_cast<ug_container*>(m))
            for (const auto& v : sub->voices) SleepOrWake(v->GetModules(), sleep);
        if (sleep) m->Sleep(); else m->Wake();
    }
}

}  // namespace

void Voice::Sleep() {
    if (held || asleep) return;
    SleepOrWake(modules, true);
    asleep = true;
    retired = true;
    release_time = 0;
}

void Voice::Wake() {
    SleepOrWake(modules, false);
    asleep = false;
}

// ---- copying ----

void Voice::CloneModulesFrom(Voice* prototype, CUGLookupList* lookup) {
    // The list is copied first: cloning a sub-container may add to voices.
    const std::vector<ug_base*> originals = prototype->modules;
    for (ug_base* m : originals) {
        if (!(m->flags & UGF_POLYPHONIC)) continue;
        ug_base* clone = m->Clone(lookup);
        if (clone == nullptr) continue;
        clone->SetPolyphonic(true);
        Add(clone);
        lookup->Add(m, clone);
        if (m == prototype->monitor) monitor = clone;
    }
}

void Voice::ConnectClonesLikePrototypes(Voice* prototype, CUGLookupList* lookup) {
    (void)prototype;
    // Only this voice's own clones: a cloned sub-container wires its inner
    // clones itself (ug_container::ConnectLikeOriginal).
    const std::vector<std::pair<ug_base*, ug_base*>> pairs = lookup->pairs;
    for (const auto& [original, clone] : pairs) {
        if (std::find(modules.begin(), modules.end(), clone) == modules.end()) continue;
        clone->ConnectLikeOriginal(original, lookup);
    }
}

void Voice::CloneFrom(Voice* prototype) {
    CUGLookupList lookup;
    CloneModulesFrom(prototype, &lookup);
    ConnectClonesLikePrototypes(prototype, &lookup);
}

void Voice::PreparePolyphony() {
    if (note_source == nullptr) return;
    note_source->MarkPolyDownstream();
    std::vector<ug_base*> all = AllModules(*this);
    if (AllocatesDynamically(note_source)) {
        for (ug_base* m : all)
            if (m->HasPolyphonicInput()) m->MarkPolyUpstream();
        for (ug_base* m : all) m->ResolvePolyphony();
        for (ug_base* m : modules)
            if (auto* sub = dynamic_cast<ug_container*>(m); sub && MarkPolyphonicContainers(sub))
                m->SetPolyphonic(true);
        for (ug_base* m : all)
            if (m->flags & UGF_POLYPHONIC) RewirePolyOutputs(m);
        InsertVoiceMonitors();
        return;
    }
    // Fixed voices: the numbers the trigger gives its output groups travel
    // downstream; each module then takes its number upstream, and a module
    // reached by two numbers is shared (0).
    note_source->voice_id = 0;
    if (auto* ns = dynamic_cast<voice_note_source*>(note_source)) ns->AssignOutputVoices();
    for (ug_base* m : all) {
        if (m->voice_id <= 0) continue;
        const int32_t n = m->voice_id;
        m->voice_id = -1;
        m->PropagateVoiceUp(n);
    }
    for (ug_base* m : all)
        if (m->voice_id > 0) m->SetPolyphonic(true);
}

void Voice::InsertVoiceMonitors() {
    for (ug_base* m : AllModules(*this)) {
        if (!(m->flags & UGF_POLYPHONIC) || m == monitor) continue;
        for (const auto& p : m->plugs) {
            UPlug* out = p.get();
            if (out->direction != DR_OUT || out->datatype != DT_AUDIO || !out->IsConnected()) continue;
            bool leaves_voice = false;
            for (POSITION pos = out->connections.GetTailPosition(); pos;) {
                const connector* c = out->connections.GetPrev(pos);
                if (c->from != out) continue;
                const ug_base* receiver = c->to->owner;
                if (!(receiver->flags & (UGF_POLYPHONIC | UGF_POLY_INPUT_OK))) {
                    leaves_voice = true;
                    break;
                }
            }
            if (!leaves_voice) continue;
            if (monitor == nullptr) {
                Module_Info* type = GetModuleDatabase().FindModule("VoiceMonitor");
                ug_base* made = type ? type->CreateDspObject() : nullptr;
                if (made == nullptr) return;  // this build has no monitor: voices never sleep
                made->CreateDescribedPlugs();
                made->master = note_source ? note_source->master : m->master;
                made->PrepareAudioPlugs();
                made->SetPolyphonic(true);
                if (auto* vm = dynamic_cast<ug_voice_monitor*>(made)) vm->voice = this;
                ug_container* home = note_source && note_source->container ? note_source->container : m->container;
                if (home != nullptr) {
                    home->AdoptModuleInto(this, made);
                } else {
                    Add(made);
                }
                monitor = made;
            }
            UPlug* set_aside = out->linked;
            out->linked = nullptr;
            ug_base::ConnectPlugs(out, monitor->GetPlug(1));
            out->linked = set_aside;
        }
    }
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

bool VoiceList::HasDynamicNoteSource() const {
    ug_base* ns = voices.front()->note_source;
    return ns != nullptr && AllocatesDynamically(ns);
}

void VoiceList::PrepareVoices() {
    for (auto it = voices.rbegin(); it != voices.rend(); ++it) (*it)->SortByOrder();
    if (!HasDynamicNoteSource()) return;
    Voice* first = voices.front().get();
    // The parameter's range is 1..200; a stored value outside it is limited.
    const int32_t wanted = std::clamp<int32_t>(max_voices, 1, kMaxVoices);
    while (GetVoiceCount() < wanted) {
        voices.push_back(std::make_unique<Voice>(GetVoiceCount()));
        voices.back()->CloneFrom(first);
    }
}

void VoiceList::DistributeFixedVoices() {
    Voice* first = voices.front().get();
    first->PreparePolyphony();
    ug_base* ns = first->note_source;
    if (ns == nullptr || AllocatesDynamically(ns)) return;
    auto* self = dynamic_cast<ug_container*>(this);
    const std::vector<ug_base*> modules = first->GetModules();
    for (ug_base* m : modules) {
        const int32_t n = m->voice_id;
        if (n <= 0 || m == ns) continue;
        while (GetVoiceCount() <= n) {
            voices.push_back(std::make_unique<Voice>(GetVoiceCount()));
            Voice* v = voices.back().get();
            v->note_source = ns;
            v->note = static_cast<int16_t>(v->index);
        }
        first->Release(m);
        if (self != nullptr) self->AdoptModuleInto(GetVoice(n), m); else GetVoice(n)->Add(m);
    }
    for (auto i = GetVoiceCount() - 1; i >= 1; --i) GetVoice(i)->InsertVoiceMonitors();
}

int32_t VoiceList::AddVoice() {
    const int32_t index = GetVoiceCount();
    voices.push_back(std::make_unique<Voice>(index));
    Voice* v = voices.back().get();
    v->CloneFrom(voices.front().get());
    auto* self = dynamic_cast<ug_container*>(this);
    if (self != nullptr && (self->flags & UGF_OPEN)) v->Open(self->master);
    return index;
}

// ---- notes ----

int32_t VoiceList::NoteOn(int32_t time, int32_t channel, int32_t note, int32_t velocity, int32_t voice) {
    if (voice < 0) {
        if (voices.front()->free) {
            voice = 0;
        } else {
            // The longest released (a retired voice counts as released before
            // any other) and the oldest started, by distance from now; among
            // equals the highest index, as the scan runs from the last voice.
            int32_t released = -1;
            int32_t oldest = -1;
            uint64_t released_age = 0;
            uint64_t oldest_age = 0;
            for (auto i = GetVoiceCount() - 1; i >= 0; --i) {
                Voice* v = voices[static_cast<size_t>(i)].get();
                if (!v->retired && !v->cut && v->channel == channel && v->note == note)
                    v->CutNote(time, channel, note, kDefaultVelocity);
                if (!v->held) {
                    const uint64_t age =
                        v->retired ? (uint64_t{1} << 32)
                                   : static_cast<uint32_t>(static_cast<uint32_t>(time) -
                                                           static_cast<uint32_t>(v->release_time));
                    if (released < 0 || age > released_age) {
                        released = i;
                        released_age = age;
                    }
                }
                const uint64_t started = static_cast<uint32_t>(static_cast<uint32_t>(time) -
                                                               static_cast<uint32_t>(v->start_time));
                if (oldest < 0 || started > oldest_age) {
                    oldest = i;
                    oldest_age = started;
                }
            }
            // Every voice was made at build time: the audio thread makes none.
            voice = released >= 0 ? released : oldest;
        }
    }
    if (voice >= GetVoiceCount()) voice = 0;
    voices[static_cast<size_t>(voice)]->NoteOn(time, channel, note, velocity);
    return voice;
}

int32_t VoiceList::NoteOff(int32_t time, int32_t channel, int32_t note, int32_t velocity) {
    if (note & 0x8000) {
        for (const auto& v : voices) v->NoteOff(time, channel, note, velocity);
        return 0;
    }
    const int32_t i = FindHeldVoice(channel, note);
    if (i >= 0) voices[static_cast<size_t>(i)]->NoteOff(time, channel, note, velocity);
    return i;
}

int32_t VoiceList::FindHeldVoice(int32_t channel, int32_t note) const {
    for (auto i = GetVoiceCount() - 1; i >= 0; --i) {
        const Voice* v = voices[static_cast<size_t>(i)].get();
        if (v->note == note && v->channel == channel && v->held && !v->sustained) return i;
    }
    return -1;
}

int32_t VoiceList::SustainNote(int32_t, int32_t channel, int32_t note) {
    const int32_t i = FindHeldVoice(channel, note);
    if (i >= 0) voices[static_cast<size_t>(i)]->sustained = true;
    return i;
}

void VoiceList::ReleaseSustainedNote(int32_t time, int32_t channel) {
    for (const auto& v : voices)
        if (v->sustained && v->channel == channel) v->NoteOff(time, channel, v->note, kDefaultVelocity);
}

int32_t VoiceList::FreeVoiceOf(ug_base* note_source) {
    for (const auto& v : voices) {
        if (v->note_source != note_source) continue;
        v->note = 0;
        v->free = true;
        return v->index;
    }
    return -1;
}
