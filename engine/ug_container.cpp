#include "engine/ug_container.h"

#include "engine/ug_patch_param_modules.h"

#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "engine/ug_io_mod.h"
#include "engine/wq_audio_master.h"

#include <algorithm>
#include <limits>

namespace {

// Sort-order marks: a module not yet ordered, and one marked during a walk.
constexpr int32_t kUnordered = -1;
constexpr int32_t kMarked = -2;

// Extra order of a module that runs early, and the step between a module
// and the modules it feeds.
constexpr int32_t kEarlyBonus = 200;
constexpr int32_t kStageStep = 4;

// Only input and output plugs take part in the processing order: an edge
// runs from an output plug to an input plug.
bool IsOrderEdge(const connector* c) { return c->from->direction == DR_OUT && c->to->direction == DR_IN; }

// Calls f(receiving module) for every downstream edge of m: plugs from last
// to first, each plug's connections in order. f returns false to stop.
template <class F>
void ForEachReceiver(const ug_base* m, F&& f) {
    for (auto it = m->plugs.rbegin(); it != m->plugs.rend(); ++it) {
        const UPlug* plug = it->get();
        if (plug->direction != DR_OUT) continue;
        for (POSITION pos = plug->connections.GetHeadPosition(); pos;) {
            const connector* c = plug->connections.GetNext(pos);
            if (IsOrderEdge(c) && !f(c->to->owner)) return;
        }
    }
}

// Calls f(source module) for every upstream edge of m: plugs from first to
// last, each plug's connections in order.
template <class F>
void ForEachSource(const ug_base* m, F&& f) {
    for (const auto& p : m->plugs) {
        const UPlug* plug = p.get();
        if (plug->direction != DR_IN) continue;
        for (POSITION pos = plug->connections.GetHeadPosition(); pos;) {
            const connector* c = plug->connections.GetNext(pos);
            if (IsOrderEdge(c)) f(c->from->owner);
        }
    }
}

[[noreturn]] void ThrowFeedback(ug_base* first, ug_base* second) {
    throw WqException(WqException::kFeedbackPath, first, second);
}

// From p downstream, always to the first receiver that is not ordered yet,
// marking the modules left behind; stops at a module without such a
// receiver (a sink of the unordered part, or the point where a loop
// closes) and returns it. The marks are reset.
ug_base* FindLoopStart(ug_base* p, std::vector<ug_base*>& marked) {
    marked.clear();
    ug_base* current = p;
    for (;;) {
        ug_base* next = nullptr;
        ForEachReceiver(current, [&next](ug_base* receiver) {
            if (receiver->sort_order != kUnordered) return true;
            next = receiver;
            return false;
        });
        if (!next) break;
        current->sort_order = kMarked;
        marked.push_back(current);
        current = next;
    }
    for (ug_base* m : marked) m->sort_order = kUnordered;
    return current;
}

// The depth of p below its receivers: a module already ordered gives its
// order, one marked in this pass gives -2, any other marks itself and gives
// 1 + the largest value of its receivers (0 when it feeds nothing). Marks
// stay until the pass ends, then every marked module is reset. Walked with
// an explicit stack, so long chains cannot exhaust the thread's stack.
struct SortFrame {
    ug_base* module;
    int32_t plug;       // plug being walked, from the last down to 0
    POSITION position;  // next connection of that plug
    bool started;       // position is valid for this plug
    bool any;           // a receiver gave a value
    int32_t best;       // largest value given
};

// Lists the passes reuse, so that ordering a graph of many parts does not
// allocate for each part.
struct SortScratch {
    std::vector<ug_base*> marked;
    std::vector<SortFrame> stack;
};

int32_t CalcSortOrder(ug_base* p, SortScratch& scratch) {
    if (p->sort_order != kUnordered) return p->sort_order;

    using Frame = SortFrame;
    auto next_receiver = [](Frame& f) -> ug_base* {
        while (f.plug >= 0) {
            const UPlug* plug = f.module->plugs[static_cast<size_t>(f.plug)].get();
            if (plug->direction == DR_OUT) {
                if (!f.started) {
                    f.position = plug->connections.GetHeadPosition();
                    f.started = true;
                }
                while (f.position) {
                    const connector* c = plug->connections.GetNext(f.position);
                    if (IsOrderEdge(c)) return c->to->owner;
                }
            }
            --f.plug;
            f.started = false;
        }
        return nullptr;
    };

    std::vector<ug_base*>& marked = scratch.marked;
    std::vector<Frame>& stack = scratch.stack;
    marked.clear();
    stack.clear();
    auto enter = [&](ug_base* m) {
        m->sort_order = kMarked;
        marked.push_back(m);
        stack.push_back(Frame{m, m->GetPlugCount() - 1, nullptr, false, false, 0});
    };
    auto give = [](Frame& f, int32_t value) {
        f.best = f.any ? std::max(f.best, value) : value;
        f.any = true;
    };

    enter(p);
    int32_t result = 0;
    while (!stack.empty()) {
        ug_base* receiver = next_receiver(stack.back());
        if (!receiver) {
            const Frame& done = stack.back();
            const int32_t value = done.any ? 1 + done.best : 0;
            stack.pop_back();
            if (stack.empty())
                result = value;
            else
                give(stack.back(), value);
        } else if (receiver->sort_order != kUnordered) {
            give(stack.back(), receiver->sort_order);
        } else {
            enter(receiver);
        }
    }
    for (ug_base* m : marked) m->sort_order = kUnordered;
    return result;
}

// The sources of the freshly ordered p: unordered ones are marked and queued;
// a source that already sorts after p closes a loop.
void CheckUpstreamOrder(ug_base* p, std::vector<ug_base*>& pending) {
    ForEachSource(p, [p, &pending](ug_base* source) {
        if (source == p) ThrowFeedback(p, p);
        if (source->sort_order == kUnordered) {
            source->sort_order = kMarked;
            pending.push_back(source);
        } else if (source->sort_order >= 0 && source->sort_order < p->sort_order) {
            ThrowFeedback(p, source);
        }
    });
}

// Orders r once all its receivers are ordered: one stage above the largest
// of them; its unordered sources are queued in turn. A source that is
// already ordered below r's new order closes a loop; the exception names the
// last ordered source met.
void CalcSortOrder2(ug_base* r, std::vector<ug_base*>& pending) {
    if (r->sort_order >= 0) return;
    bool all_ordered = true;
    int32_t max_order = 0;
    ForEachReceiver(r, [&](ug_base* receiver) {
        if (receiver->sort_order < 0) {
            all_ordered = false;
            return false;
        }
        max_order = std::max(max_order, receiver->sort_order);
        return true;
    });
    if (!all_ordered) return;

    ug_base* remembered = nullptr;
    int32_t lowest_source = std::numeric_limits<int32_t>::max();
    ForEachSource(r, [&](ug_base* source) {
        if (source == r) {
            remembered = r;
        } else if (source->sort_order == kUnordered) {
            source->sort_order = kMarked;
            pending.push_back(source);
        } else if (source->sort_order >= 0) {
            remembered = source;
            lowest_source = std::min(lowest_source, source->sort_order);
        }
    });
    r->sort_order = max_order + kStageStep + ((r->flags & UGF_PROCESS_EARLY) ? kEarlyBonus : 0);
    if (lowest_source < r->sort_order) ThrowFeedback(r, remembered);
}

}  // namespace

ug_container::ug_container() { SetRoutine(&ug_base::SleepRoutine); }

namespace {

bool InTree(const UPlug* plug) { return plug->owner != nullptr && plug->owner->deleted_with_tree; }

// The connectors joining two modules of the tree go all at once: every
// plug's list drops them, then they are freed, so that no connector is
// searched for in the lists at its ends, nor reported to an input array or
// an event list about to be freed. Connectors to modules outside the tree
// stay for the modules' own deletion.
void DeleteTreeConnectors(ug_container* root) {
    std::vector<ug_base*> modules;
    for (const auto& voice : root->voices) voice->CollectModules(modules);
    modules.push_back(root);
    for (ug_base* m : modules) m->deleted_with_tree = true;

    std::vector<connector*> doomed;
    for (ug_base* m : modules) {
        for (const auto& p : m->plugs) {
            bool all_in_tree = true;
            for (POSITION pos = p->connections.GetHeadPosition(); pos != nullptr;) {
                connector* c = p->connections.GetNext(pos);
                const bool in_tree = InTree(c->from) && InTree(c->to);
                all_in_tree = all_in_tree && in_tree;
                if (in_tree && c->to == p.get()) doomed.push_back(c);
            }
            if (all_in_tree) {
                p->connections.RemoveAll();
                continue;
            }
            for (POSITION pos = p->connections.GetHeadPosition(); pos != nullptr;) {
                const POSITION at = pos;
                connector* c = p->connections.GetNext(pos);
                if (InTree(c->from) && InTree(c->to)) p->connections.RemoveAt(at);
            }
        }
    }
    for (connector* c : doomed) {
        c->from = c->to = nullptr;
        delete c;
    }
}

}  // namespace

ug_container::~ug_container() {
    // The connectors within the tree go first (the outermost container
    // does this for its whole tree), then the modules, while the container
    // itself is still whole: the connectors of a module that detach from
    // their far ends may reach this container's plugs.
    if (!deleted_with_tree) DeleteTreeConnectors(this);
    voices.clear();
}

ug_base* ug_container::CreateObject() { return new ug_container(); }

ug_base* ug_container::Create() { return new ug_container(); }

void ug_container::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::None, "Spare", DR_CONTAINER_IO, DT_AUDIO, "0", "", 0x4C,
                              "Connection to a module inside", nullptr));
    plugs.Add(InterfaceObject(&max_voices, PlugMemberType::Short, "Polyphony", DR_PARAMETER, DT_ENUM, "6",
                              "range 1,200", 0,
                              "Limits the number of notes you can play at once. (Changes take effect next time you "
                              "re-start the sound)",
                              nullptr));
    plugs.Add(InterfaceObject(&midi_automation_unused, PlugMemberType::Bool, "MIDI Automation", DR_PARAMETER, DT_BOOL,
                              "", "", 0x100, "", nullptr));
    plugs.Add(InterfaceObject(&show_controls_unused, PlugMemberType::Short, "Show Controls", DR_PARAMETER, DT_ENUM, "0",
                              "Off,On Panel,On Module", 0x100, "", nullptr));
}

int32_t ug_container::Open() {
    if (master) {
        master->EnsureHandle(this);
        master->InsertRunList(this);
    }
    flags |= UGF_OPEN;
    OpenVoices(master);
    return 0;
}

void ug_container::CountGraph(int64_t& modules, int64_t& connections) const {
    ug_base::CountGraph(modules, connections);
    for (const auto& voice : voices)
        for (const ug_base* module : voice->GetModules()) module->CountGraph(modules, connections);
}

int32_t ug_container::Close() {
    CloseVoices();
    return ug_base::Close();
}

void ug_container::HandleEvent(ug_event* e) {
    if (e->type == UET_PROG_CHANGE) {
        BroadcastProgramChange(program_container, e->parm1);
        return;
    }
    ug_base::HandleEvent(e);
}

dsp_patch_manager* ug_container::ForwardToContainer() {
    if (patch_manager) return patch_manager;
    return container ? container->ForwardToContainer() : nullptr;
}

ug_base* ug_container::Clone(ug_clone_lookup* lookup) {
    ug_base* clone = ug_base::Clone(lookup);
    auto* copy = dynamic_cast<ug_container*>(clone);
    if (copy == nullptr) return clone;
    copy->max_voices = max_voices;
    auto* pairs = dynamic_cast<CUGLookupList*>(lookup);
    CUGLookupList local;
    Voice* into = copy->GetVoice(0);
    into->CloneModulesFrom(GetVoice(0), pairs != nullptr ? pairs : &local);
    for (ug_base* m : into->GetModules()) m->container = copy;
    return clone;
}

void ug_container::ConnectLikeOriginal(ug_base* prototype, ug_clone_lookup* lookup) {
    ug_base::ConnectLikeOriginal(prototype, lookup);
    auto* original = dynamic_cast<ug_container*>(prototype);
    auto* pairs = dynamic_cast<CUGLookupList*>(lookup);
    if (original == nullptr || pairs == nullptr) return;
    GetVoice(0)->ConnectClonesLikePrototypes(original->GetVoice(0), pairs);
}

void ug_container::AdoptModule(ug_base* module) {
    module->container = this;
    AddToLastVoice(module);
}

void ug_container::AdoptModuleInto(Voice* voice, ug_base* module) {
    module->container = this;
    voice->Add(module);
}

ug_base* ug_container::GetIoModule() {
    Voice* first = GetVoice(0);
    if (!first) return nullptr;
    if (ug_base* io = first->FindIoModule()) return io;
    auto* io = new ug_io_mod();
    io->master = master;
    AdoptModule(io);
    return io;
}

ug_base* ug_container::GetPatchParamSetter() {
    Voice* first = GetVoice(0);
    if (first == nullptr) return nullptr;
    if (ug_base* found = first->FindPatchParamSetter()) return found;
    return FindOrMakePatchParamSetter(this);
}

ug_base* ug_container::GetPatchParamWatcher() {
    Voice* first = GetVoice(0);
    if (first == nullptr) return nullptr;
    if (ug_base* found = first->FindPatchParamWatcher()) return found;
    return FindOrMakePatchParamWatcher(this);
}

ug_base* ug_container::CreateAutoAdder(int datatype) {
    const char* id = nullptr;
    if (datatype == DT_AUDIO)
        id = "Float Adder";
    else if (datatype == DT_MIDI)
        id = "MIDI Adder2";
    else
        return nullptr;
    Module_Info* type = GetModuleDatabase().FindModule(id);
    if (!type) return nullptr;
    ug_base* adder = type->CreateDspObject();
    if (!adder) return nullptr;
    adder->CreateDescribedPlugs();
    adder->master = master;
    AdoptModule(adder);
    adder->PrepareAudioPlugs();
    return adder;
}

void ug_container::DisconnectIo() {
    // Innermost first. The list is taken before any wire moves: moving
    // wires may add adders to the voices.
    std::vector<ug_container*> subs;
    for (const auto& voice : voices)
        for (ug_base* module : voice->GetModules())
            if (auto* sub = dynamic_cast<ug_container*>(module)) subs.push_back(sub);
    for (ug_container* sub : subs) sub->DisconnectIo();
    DistributeFixedVoices();

    for (auto i = static_cast<int32_t>(plugs.size()) - 1; i >= 0; --i) {
        UPlug* plug = plugs[static_cast<size_t>(i)].get();
        UPlug* proxy = plug->proxy;
        if (!proxy || !proxy->IsConnected()) continue;
        if (plug->direction == DR_OUT) {
            // The module inside that drives the output now feeds the
            // receivers outside.
            connector* inner = proxy->connections.GetHead();
            plug->linked = inner->from;
            delete inner;
            if (plug->IsConnected()) plug->DisconnectAll();
        } else if (plug->direction == DR_IN && plug->IsConnected()) {
            // The module outside now feeds the receivers inside.
            connector* outer = plug->connections.GetHead();
            proxy->linked = outer->from;
            delete outer;
            proxy->DisconnectAll();
        }
    }
}

void ug_container::SortModules() {
    std::vector<ug_base*> list;
    for (const auto& voice : voices) voice->CollectModules(list);

    std::vector<ug_base*> pending;
    SortScratch scratch;
    size_t head = 0;
    for (;;) {
        while (head < list.size() && list[head]->sort_order >= 0) ++head;
        if (head == list.size()) break;

        ug_base* p = FindLoopStart(list[head], scratch.marked);
        p->sort_order = CalcSortOrder(p, scratch) + ((p->flags & UGF_PROCESS_EARLY) ? kEarlyBonus : 0);

        pending.clear();
        CheckUpstreamOrder(p, pending);
        // Only a module that feeds nothing but itself comes out without an
        // order, and CheckUpstreamOrder has refused it; the test keeps the
        // loop advancing whatever the graph.
        if (p->sort_order < 0) ThrowFeedback(p, p);
        for (size_t i = 0; i < pending.size(); ++i) {
            ug_base* r = pending[i];
            CalcSortOrder2(r, pending);
            if (r->sort_order == kMarked) r->sort_order = kUnordered;
        }
    }
}
