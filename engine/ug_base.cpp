/*
 * Runs a module by interleaving its audio routine with its queue of timed events, and looks after
 * its plugs, wires, sleep, clones and voice marks. Plugs are created and given storage first, then
 * wired; Open places the module in the master's run list and queues the initial input values. From
 * then on Process renders up to each event, stores the values due at that time and passes the
 * events to the virtual handlers, which may change the routine for the next stretch. The module's
 * clock, event queue and static countdown tie these steps together, while the master supplies the
 * block size, the sample rate and the position within the block.
 */
#include "engine/ug_base.h"

#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/container_seams.h"
#include "engine/message_streams.h"
#include "engine/wq_audio_master.h"
#include "platform/demangle.h"
#include "platform/text_encoding.h"

#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Times are compared as unsigned, so order holds past the signed limit: 2147483647 is before
// -2147483648, which reads as 2147483648.
inline bool TimeAtOrBefore(int32_t t, int32_t clock) { return static_cast<uint32_t>(t) <= static_cast<uint32_t>(clock); }

// Signed overflow is undefined in C++, so the sum is made unsigned and wraps: 2147483647 plus 1
// gives -2147483648.
inline int32_t AddTime(int32_t t, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(n));
}

// Differences survive the same wrap: -2147483648 minus 2147483647 gives 1.
inline int32_t SubTime(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

// With DoNothing in place, Process has a routine to call even if the derived class sets none.
ug_base::ug_base() : routine(&ug_base::DoNothing) {}

ug_base::~ug_base() {
    // A clone carries its prototype's handle, so the registration is removed only if it points at
    // this very object.
    if (registered_target && master != nullptr && master->FindTarget(handle) == this) master->UnregisterTarget(handle);
    // Storage that a plug borrows from the module (its members) is already
    // gone: nothing may reach it while the connectors come off.
    for (auto& p : plugs) {
        if (!(p->plug_flags & UPF_OWNS_STORAGE) && p->data != &p->own_value) p->data = nullptr;
    }
    DeletePlugs();
    DeleteAllEvents();
}

// ------------------------------------------------------------------ plugs

void ug_base::CreatePlugs(CUG* document) {
    // Plugs from the document module's own plug list come with the document
    // model; until then every module describes its own.
    (void)document;
    CreateDescribedPlugs();
    PrepareAudioPlugs();
}

void ug_base::CreateDescribedPlugs() {
    InterfaceObjectArray descriptions;
    DescribePlugs(descriptions);
    for (int32_t i = 0; i < descriptions.GetSize(); ++i) {
        const InterfaceObject& d = descriptions[i];
        // Skipped descriptions take no plug index. If the second of three descriptions is unbound,
        // the third becomes plug 1.
        if (d.GetFlags() & (PF_UNBOUND | PF_AUTO_DUPLICATE)) continue;
        AppendPlug(new UPlug(this, d));
    }
}

void ug_base::CreateClonePlugs(ug_base* prototype) {
    CreateDescribedPlugs();
    // The prototype may have more plugs than its description yields. Copying the rest in order
    // keeps the plug indices of clone and prototype equal, which ConnectLikeOriginal relies on.
    for (int32_t i = GetPlugCount(); i < prototype->GetPlugCount(); ++i) {
        auto* copy = new UPlug(this, *prototype->plugs[static_cast<size_t>(i)]);
        AppendPlug(copy);
        // The copies name no member of this module: they get storage of
        // their own, as the prototype's did when it was made.
        copy->AllocateStorage();
    }
    // Comes last so that the counts and bindings made there take in the copied plugs as well.
    PrepareAudioPlugs();
}

void ug_base::AppendPlug(UPlug* plug) {
    plug->owner = this;
    // The list takes ownership of the plug.
    plugs.emplace_back(plug);
}

UPlug* ug_base::GetPlug(int32_t index) const {
    if (index < 0 || index >= GetPlugCount()) return nullptr;
    return plugs[static_cast<size_t>(index)].get();
}

UPlug* ug_base::GetFlaggedPlug(int32_t n) const {
    for (const auto& p : plugs) {
        // The counter n drops only on parameter plugs, so it numbers those alone, from 0. With an
        // audio plug followed by two parameters, n = 1 finds the third plug. A negative or too
        // large n gives null.
        if ((p->plug_flags & UPF_PARAMETER) && n-- == 0) return p.get();
    }
    return nullptr;
}

UPlug* ug_base::FindPlugByName(const char* name) const {
    for (const auto& p : plugs) {
        if (p->name == name) return p.get();
    }
    return nullptr;
}

void ug_base::DeletePlugs() {
    // The wires come off while the module's plugs still exist, since a wire may join two plugs of
    // the same module. A second call finds an empty list and does nothing, as when a derived
    // destructor has already made the first.
    for (auto& p : plugs) p->DeleteConnectors();
    plugs.clear();
}

void ug_base::PrepareAudioPlugs() {
    // Counting starts from 0 so that a repeated call does not double the totals.
    audio_inputs = 0;
    audio_outputs = 0;
    for (auto& p : plugs) {
        if (p->datatype != DT_AUDIO) continue;
        if (p->direction == DR_IN) ++audio_inputs;
        if (p->direction == DR_OUT) ++audio_outputs;
        p->AllocateStorage();
    }
}

void ug_base::AllocatePlugStorage() {
    for (auto& p : plugs) p->AllocateStorage();
}

void ug_base::ApplyDocumentDefaults() {
    // The document plugs and the DSP plugs side by side: the DSP plugs are
    // the document plugs that have a counterpart (no unused spare, no
    // panel-only plug), in document order.
    if (document_object == nullptr) return;
    for (POSITION pos = document_object->GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = document_object->GetPlugList().GetNext(pos);
        const int32_t index = document_object->GetDspPlugIndex(plug);
        if (index < 0 || !plug->IsValueFromDocument()) continue;
        UPlug* dsp = GetPlug(index);
        if (dsp == nullptr) continue;
        // An empty text holds no number: such a plug keeps what its module
        // starts with (an unwired spare stays without a hidden source).
        const CString text = plug->GetPlugValueText();
        // For a text plug an empty text is a real value and is applied.
        if (text.IsEmpty() && dsp->datatype != DT_TEXT) continue;
        dsp->SetDefaultFromText(text);
    }
}

connector* ug_base::ConnectPlugs(UPlug* from, UPlug* to) {
    if (from == nullptr || to == nullptr) return nullptr;
    // Follow the linked chains to their ends (a chain never loops, but do
    // not trust it blindly).
    for (int guard = 0; from->linked != nullptr && guard < 1000; ++guard) from = from->linked;
    // An input that already has an adder is linked to the adder's collecting plug. A third source
    // therefore ends up there, and as that plug is by reference it takes the wire directly without
    // another adder.
    for (int guard = 0; to->linked != nullptr && guard < 1000; ++guard) to = to->linked;

    // An ordinary input takes one wire directly; a by-reference input takes any number.
    if (to->connections.IsEmpty() || to->IsByReference()) {
        auto* c = new connector(from, to);
        if (to->IsByReference()) {
            if (to->datatype != DT_MIDI && to->data != nullptr) to->GetByRefStorage()->OnSourceConnected(from);
            // A merger's input: the source sends through its own plug as
            // with any other receiver.
            if (to->datatype == DT_MIDI && from->datatype == DT_MIDI && from->data != nullptr)
                from->GetMidiOutput()->plug = from;
        } else if (from->datatype == DT_AUDIO) {
            // The input reads its source's block in place.
            to->own_value.ptr = from->GetBlock();
        } else if (from->data != nullptr && to->data != nullptr) {
            if (from->datatype == DT_MIDI) {
                to->GetMidiInput()->plug = to;
                from->GetMidiOutput()->plug = from;
            } else {
                to->CopyValueFrom(*from);
            }
        }
        if (to->datatype != DT_MIDI && !to->IsParameter() && from->state < ST_STATIC) from->state = ST_STATIC;
        return c;
    }

    // A second source: an automatic adder goes between. Only audio and MIDI
    // have adders; any other datatype is refused, and so is a connection
    // whose container makes no adder. The existing wire stays then.
    connector* existing = to->connections.GetHead();
    UPlug* previous = existing->from;
    if (previous->datatype != DT_AUDIO && previous->datatype != DT_MIDI) return nullptr;
    ug_base* receiver = to->owner;
    ug_base* adder = receiver != nullptr ? ContainerCreateAutoAdder(receiver->container, previous->datatype) : nullptr;
    // Refusals happen before the existing wire is touched, so a failed call leaves the old
    // connection working.
    if (adder == nullptr || adder->GetPlugCount() < 2) return nullptr;
    // The input must be empty before the adder's output is wired to it, or that call would see a
    // second source and ask for another adder. The previous source was read beforehand, as the
    // connector is gone after this.
    delete existing;
    UPlug* collecting = adder->GetPlug(1);
    // The new source becomes the adder's first entry and the previous one its second. The caller
    // receives this connector, whose receiving end is the adder's input and not the plug that was
    // asked for.
    connector* c = ConnectPlugs(from, collecting);
    ConnectPlugs(previous, collecting);
    ConnectPlugs(adder->GetPlug(0), to);
    // Set only after the adder's output is wired: with the link in place, that call would have
    // followed it and connected the adder to its own input.
    to->linked = collecting;
    return c;
}

// ------------------------------------------------------------- processing

void ug_base::Process(int sample_count) {
    const int32_t m = master != nullptr ? master->clock : clock;
    const int32_t b = master != nullptr ? master->GetGridBoundary() : 0;
    // The offset into the block comes from the master's clock: at clock 1000 with a grid boundary
    // of 960, rendering starts at sample 40.
    int start = SubTime(m, b);
    const int32_t end = AddTime(clock, sample_count);
    int remaining = sample_count;

    for (;;) {
        ug_event* head = events.GetHead();
        if (head == nullptr) break;
        // Run up to the first event. An event before the clock (no sender
        // makes one) is due at once.
        int k;
        // Only events before the end of the stretch split it. From clock 1000 with 64 samples,
        // events at 1016 and 1040 give runs of 16, 24 and 24 samples; an event at 1064 waits for
        // the next call.
        if (static_cast<uint32_t>(head->time) < static_cast<uint32_t>(end)) {
            k = TimeAtOrBefore(head->time, clock) ? 0 : SubTime(head->time, clock);
        } else {
            k = remaining;
        }
        // The routine pointer is read again for each run, so a routine set by a handler takes over
        // at the exact sample of its event.
        if (k > 0) {
            (this->*routine)(start, k);
            remaining -= k;
            clock = AddTime(clock, k);
            start += k;
            if (remaining <= 0) {
                clock = end;
                return;
            }
        }
        // Value pass: every value snapshot due now is in place before any
        // event of this time is handled.
        int32_t due = 0;
        // The scan stops at the first later event, so it relies on the queue being in time order.
        for (ug_event* e = events.GetHead(); e != nullptr && TimeAtOrBefore(e->time, clock); e = e->next) {
            if (e->type == UET_STAT_CHANGE) ApplyValueEvent(e);
            ++due;
        }
        // Dispatch pass, in queue order. Events that handlers add for this
        // same time come after these and get their own value pass on the
        // next round.
        for (; due > 0; --due) {
            ug_event* e = events.GetHead();
            // Checked again because a handler may have removed events that were counted, for
            // example by dropping those of a connector.
            if (e == nullptr || !TimeAtOrBefore(e->time, clock)) break;
            // Taken off the queue before handling, so that a handler which clears events cannot
            // release the one in use.
            events.Remove(e);
            e->time = clock;  // an overdue event acts now
            HandleEvent(e);
            ReleaseEvent(e);
        }
    }
    if (remaining > 0) (this->*routine)(start, remaining);
    clock = end;
}

void ug_base::ApplyValueEvent(const ug_event* e) {
    const auto* c = static_cast<const connector*>(e->ptr);
    if (c == nullptr) return;
    UPlug* to = c->to;
    if (to->data == nullptr || to->IsByReference()) return;
    // Types that fit the event's 32-bit field use the snapshot taken when the event was queued.
    // Doubles and texts do not fit and are copied from the source as it is now. Audio has nothing
    // to store, since its input reads the source's block.
    switch (to->datatype) {
        case DT_ENUM: to->SetEnum(static_cast<int16_t>(e->parm2)); break;
        case DT_BOOL: to->SetBool(e->parm2 != 0); break;
        // Copies the bits: the integer field carries a float's bit pattern, and a conversion would
        // change the value.
        case DT_FLOAT: std::memcpy(to->data, &e->parm2, 4); break;
        case DT_INT: to->SetInt(e->parm2); break;
        case DT_DOUBLE:
        case DT_TEXT: to->CopyValueFrom(*c->from); break;
        default: break;
    }
}

void ug_base::HandleEvent(ug_event* e) {
    switch (e->type) {
        case UET_STAT_CHANGE: {
            auto* c = static_cast<connector*>(e->ptr);
            if (c == nullptr) return;
            const auto st = static_cast<state_type>(e->parm1);
            // The state is stored before the handler runs, so the handler sees the new one.
            // ST_STATIC lasts only for that call and then becomes ST_STOP, while ST_RUN stays
            // until the next change.
            c->to->state = st;
            OnPlugStateChange(e->time, c, st);
            if (st == ST_STATIC) c->to->state = ST_STOP;
            return;
        }
        case UET_UI_NOTIFY: OnNotify(e->parm1, e->parm2); return;
        case UET_PARAMETER_SET: {
            UPlug* p = GetPlug(e->parm1);
            if (p == nullptr) return;
            if (p->data != nullptr && !p->IsByReference()) {
                switch (p->datatype) {
                    case DT_ENUM: p->SetEnum(static_cast<int16_t>(e->parm2)); break;
                    case DT_BOOL: p->SetBool(e->parm2 != 0); break;
                    case DT_FLOAT: std::memcpy(p->data, &e->parm2, 4); break;
                    case DT_INT: p->SetInt(e->parm2); break;
                    case DT_TEXT:
                        // A text without a block of its own is already in
                        // the plug (a patch parameter's twin puts it there).
                        // A block is converted into the plug's reserved
                        // storage unit by unit: no temporary text.
                        if (e->extra != nullptr) {
                            std::string& text = static_cast<CString*>(p->data)->str();
                            text.clear();
                            for (const auto* u = static_cast<const char16_t*>(e->extra); *u != 0; ++u)
                                text.push_back(static_cast<char>(Utf16ToCp1252(*u)));
                        }
                        break;
                    default: break;
                }
            }
            // The value has to be in the plug before the state goes out, because QueueStateChange
            // takes its snapshot from the source at the moment of queueing.
            p->SetState(e->time, ST_STATIC);
            return;
        }
        case UET_CALL_ROUTINE:
            if (e->routine != nullptr) (this->*(e->routine))();
            return;
        // Other types, such as UET_MIDI and UET_PROG_CHANGE, have no effect here.
        default: return;
    }
}

// Set like any other routine, so the suspension happens on the next run and is tried again on
// later runs while events are waiting.
void ug_base::SleepRoutine(int, int) { Suspend(); }

void ug_base::DoNothing(int, int) {}

void ug_base::Suspend() {
    // Waiting events need Process to reach their time, so the module stays in the run list until
    // its queue is empty.
    if (!events.IsEmpty() || suspended) return;
    if (master != nullptr) master->RemoveRunList(this);
    suspended = true;
}

// Without a master the block size is 0, and so is the countdown.
void ug_base::ResetStaticCountdown() { static_countdown = GetBlockSize(); }

void ug_base::SendInitialValues() {
    for (auto& p : plugs) {
        if (p->direction != DR_IN && p->direction != DR_PARAMETER) continue;
        POSITION pos = p->connections.GetHeadPosition();
        while (pos != nullptr) {
            connector* c = p->connections.GetNext(pos);
            if (c->to != p.get()) continue;
            // An idle source is announced as ST_STATIC, so the receiver hears of its value at
            // least once; a running source stays ST_RUN.
            const state_type st = c->from->state > ST_STATIC ? c->from->state : ST_STATIC;
            QueueStateChange(clock, c, st);
            p->CopyValueFrom(*c->from);
        }
    }
}

void ug_base::CountGraph(int64_t& modules, int64_t& connections) const {
    ++modules;
    for (const auto& p : plugs) {
        for (POSITION pos = p->connections.GetHeadPosition(); pos != nullptr;) {
            // A wire is counted only at its receiving end, so a sum over several modules does not
            // count it twice. The totals are added to, not reset.
            if (p->connections.GetNext(pos)->to == p.get()) ++connections;
        }
    }
}

void ug_base::DropConnectorEvents(connector* c) {
    for (ug_event* e = events.GetHead(); e != nullptr;) {
        // The next event is fetched first, as the current one may be released. Queued events hold
        // a bare pointer to their connector, so they must be dropped before it is deleted.
        ug_event* next = e->next;
        if (e->type == UET_STAT_CHANGE && e->ptr == c) {
            events.Remove(e);
            ReleaseEvent(e);
        }
        e = next;
    }
}

// ---------------------------------------------------------------- queueing

void ug_base::QueueMidiEvent(int32_t time, int32_t message, UPlug* input) {
    PostEvent(time, UET_MIDI, message, 0, input, true);
}

void ug_base::QueueStateChange(int32_t time, connector* c, state_type state) {
    // The value is captured now, so a source that changes twice before the events are due delivers
    // both values in turn. If no event can be had, the change is not queued.
    ug_event* e = NewEvent(time, UET_STAT_CHANGE, state, c->from->ValueSnapshot(), c);
    if (e == nullptr) return;
    if (IsSleeping()) {
        DropStaleEvents(c);
        AddEvent(e, false);
    } else {
        AddEvent(e, true);
    }
}

void ug_base::ScheduleCall(int32_t time, ug_scheduled_func r) {
    ug_event* e = NewEvent(time, UET_CALL_ROUTINE, 0, 0, nullptr);
    if (e == nullptr) return;
    // HandleEvent calls the function once Process reaches the given time, between two rendered
    // stretches.
    e->routine = r;
    AddEvent(e, true);
}

void ug_base::QueueProgramChange(int32_t time, int32_t program) {
    PostEvent(time, UET_PROG_CHANGE, program, 0, nullptr, true);
}

// ------------------------------------------------------- virtual defaults

void ug_base::OnNotify(int a, int) {
    if (a == 1) {
        for (auto& p : plugs) {
            // Clearing the flag makes the pending default go out once; a second notification finds
            // nothing to send.
            if (p->direction == DR_OUT && (p->plug_flags & UPF_DEFAULT_PENDING)) {
                p->SetState(clock, ST_STATIC);
                p->plug_flags &= ~UPF_DEFAULT_PENDING;
            }
        }
    } else if (a == 6) {
        if (master != nullptr) master->OnNotify6(this);
    }
}

ug_base* ug_base::Clone(ug_clone_lookup*) {
    // The virtual Create gives a fresh object of the same class, and InitClone then fills in what
    // it shares with this one.
    ug_base* clone = Create();
    InitClone(clone);
    return clone;
}

void ug_base::InitClone(ug_base* clone) {
    // The clone goes in directly behind this module: a chain of P and A becomes P, B, A when B is
    // cloned from P.
    clone->next_clone = next_clone;
    next_clone = clone;
    clone->document_object = document_object;
    clone->handle = handle;
    clone->sort_order = sort_order;
    clone->container = container;
    clone->program_container = program_container;
    clone->master = master;
    // Container and master are set by now, so the clone knows its engine's block size when its
    // plugs get storage.
    clone->CreateClonePlugs(this);
    // The clone has not been opened and is in no run list, so it must not inherit the open or
    // sleeping flag.
    clone->flags = (flags & ~(UGF_SLEEPING | UGF_OPEN)) | UGF_CLONE;
}

void ug_base::Sleep() {
    // Such a module stays in the run list and is not flagged as sleeping.
    if (flags & UGF_NEVER_SLEEPS) return;
    if (master != nullptr) master->RemoveRunList(this);
    flags |= UGF_SLEEPING;
}

void ug_base::Wake() {
    if (!(flags & UGF_SLEEPING)) return;
    flags &= ~UGF_SLEEPING;
    // Sleeping and suspended are separate conditions. A module that had also suspended itself
    // returns to work only if events are waiting; otherwise it stays out of the run list until
    // something resumes it.
    if (!suspended) {
        if (master != nullptr) master->InsertRunList(this);
    } else if (!events.IsEmpty()) {
        Resume();
    }
    // A countdown interrupted halfway starts over, so the still value is written through a whole
    // block again. One that had finished stays finished.
    if (static_countdown > 0) static_countdown = GetBlockSize();
}

void ug_base::OnPlugStateChange(int32_t, connector*, state_type) {}

void ug_base::DescribePlugs(InterfaceObjectArray&) {}

int32_t ug_base::Open() {
    static_countdown = GetBlockSize();
    if (master != nullptr) {
        master->EnsureHandle(this);
        master->InsertRunList(this);
    }
    for (size_t i = plugs.size(); i-- > 0;) {
        UPlug* p = plugs[i].get();
        // A block made before the module knew its engine is remade for the
        // engine's sub-block size (receivers are pointed at the new one).
        if (p->datatype == DT_AUDIO && p->direction == DR_OUT) p->AllocateStorage();
        // The module's own sample pointer is set after the block may have been remade; taken
        // earlier, it could point into the old block.
        if (p->bound_slot != nullptr) *p->bound_slot = p->GetSamplePointer();
    }
    // These events are stamped with the current clock, so the first Process call handles them
    // before it renders a sample.
    SendInitialValues();
    flags |= UGF_OPEN;
    return 0;
}

int32_t ug_base::Close() {
    flags &= ~UGF_OPEN;
    return 0;
}

void ug_base::OnMessage(int32_t id, my_input_stream* stream) {
    if (static_cast<uint32_t>(id) == kMsgNotify && master != nullptr) master->OnNotifyMessage(stream);
}

void ug_base::OnMessage(uint32_t id, my_input_stream* stream) {
    // A suspended module is resumed first, so that whatever the message changes gets processed. A
    // sleeping one is left to Wake.
    if (suspended && !IsSleeping()) Resume();
    // The cast selects the signed overload; without it this function would call itself without
    // end.
    OnMessage(static_cast<int32_t>(id), stream);
}

bool ug_base::HasPolyphonicInput() {
    for (auto& p : plugs) {
        if (p->direction == DR_IN && (p->plug_flags & UPF_POLY_MARK) && (p->plug_flags & UPF_POLY_PASSES)) return true;
    }
    return false;
}

void ug_base::MarkPolyDownstream() {
    if (flags & (UGF_DOWNSTREAM_MARK | UGF_NO_POLY_MARKING)) return;
    // Marked before the walk, so a feedback loop that leads back here stops at the test above.
    flags |= UGF_DOWNSTREAM_MARK;
    for (size_t i = 0; i < plugs.size(); ++i) {
        UPlug* p = plugs[i].get();
        if (p->direction != DR_OUT) continue;
        POSITION pos = p->connections.GetHeadPosition();
        while (pos != nullptr) {
            connector* c = p->connections.GetNext(pos);
            if (c->from == p) c->to->MarkPolyAndPropagate();
        }
    }
}

void ug_base::MarkPolyUpstream() {
    // Only modules already marked downstream take part, so the downstream pass has to be complete
    // before this one starts.
    if (!(flags & UGF_DOWNSTREAM_MARK) || (flags & UGF_UPSTREAM_MARK)) return;
    flags |= UGF_UPSTREAM_MARK;
    for (size_t i = 0; i < plugs.size(); ++i) {
        UPlug* p = plugs[i].get();
        if (p->direction != DR_IN) continue;
        POSITION pos = p->connections.GetHeadPosition();
        while (pos != nullptr) {
            connector* c = p->connections.GetNext(pos);
            if (c->to == p) c->from->PropagateUpstream();
        }
    }
}

void ug_base::ResolvePolyphony() {
    // Needs the results of both passes; a module with just one of the marks stays as it is.
    if ((flags & UGF_DOWNSTREAM_MARK) && (flags & UGF_UPSTREAM_MARK)) flags |= UGF_POLYPHONIC;
}

void ug_base::PropagateVoiceDown(int32_t voice) {
    if (voice_id == 0 || voice_id == voice || (flags & UGF_NO_POLY_MARKING)) return;
    // A negative id means no voice yet, and 0 means shared by several. A module reached with voice
    // 3 takes 3; reached later with 5 it becomes 0, and further calls return at once. The id can
    // change only twice this way, which also ends the walk in a loop.
    voice_id = voice_id < 0 ? voice : 0;
    for (size_t i = 0; i < plugs.size(); ++i) {
        UPlug* p = plugs[i].get();
        if (p->direction != DR_OUT) continue;
        POSITION pos = p->connections.GetHeadPosition();
        while (pos != nullptr) {
            connector* c = p->connections.GetNext(pos);
            // The walk stays among modules of the same container.
            if (c->from == p && c->to->owner->container == container) c->to->owner->PropagateVoiceDown(voice);
        }
    }
}

void ug_base::PropagateVoiceUp(int32_t voice) {
    if (voice_id == 0 || voice_id == voice || (flags & UGF_NO_POLY_MARKING)) return;
    voice_id = voice_id < 0 ? voice : 0;
    for (size_t i = 0; i < plugs.size(); ++i) {
        UPlug* p = plugs[i].get();
        // MIDI inputs are not followed. Unlike the downward walk, this one has no container test.
        if (p->direction != DR_IN || p->datatype == DT_MIDI) continue;
        POSITION pos = p->connections.GetHeadPosition();
        while (pos != nullptr) {
            connector* c = p->connections.GetNext(pos);
            if (c->to == p) c->from->owner->PropagateVoiceUp(voice);
        }
    }
}

void ug_base::BindPlugVariable(int32_t, UPlug*) {}

bool ug_base::BuildPartner(CUG*, ug_container*, ug_container*) { return true; }

void ug_base::ConnectLikeOriginal(ug_base* prototype, ug_clone_lookup* lookup) {
    // Take the prototype's wires as (from, to) pairs first: connecting may
    // put adders in and so change the lists being read.
    std::vector<std::pair<UPlug*, UPlug*>> wires;
    for (auto& p : prototype->plugs) {
        POSITION pos = p->connections.GetHeadPosition();
        while (pos != nullptr) {
            connector* c = p->connections.GetNext(pos);
            wires.emplace_back(c->from, c->to);
        }
    }
    for (const auto& [from, to] : wires) {
        if (from->owner == prototype) {
            UPlug* mine = GetPlug(from->GetIndex());
            // The lookup translates the receiver to its counterpart; without a lookup, the clone
            // feeds the original receiver. A receiver that yields null is passed over.
            ug_base* receiver = lookup != nullptr ? lookup->Lookup(to->owner) : to->owner;
            if (mine == nullptr || receiver == nullptr) continue;
            UPlug* target = receiver->GetPlug(to->GetIndex());
            if (target != nullptr) ConnectPlugs(mine, target);
        } else if (to->owner == prototype) {
            // For a wire between two polyphonic modules, making it here as well would connect the
            // same pair twice. A source that is not polyphonic is wired to this clone directly.
            if (from->owner->flags & UGF_POLYPHONIC) continue;  // the source's clone wires it
            UPlug* mine = GetPlug(to->GetIndex());
            if (mine != nullptr) ConnectPlugs(from, mine);
        }
    }
}

void ug_base::OnProgramChange(int32_t, int32_t) {}

dsp_patch_manager* ug_base::ForwardToContainer() { return ContainerForwardToContainer(container); }

bool ug_base::IsIdle() { return events.IsEmpty(); }

// ---------------------------------------------------------------- messages

void ug_base::SendNotify(int32_t a, int32_t b) {
    if (master != nullptr) master->SendNotifyMessage(this, a, b);
}

void ug_base::RequestGuiRefresh() {
    // The refresh-pending flag lives on the document object; a module
    // without one has nobody to refresh.
    if (document_object == nullptr || master == nullptr) return;
    master->SendRefresh(handle);
}

CString ug_base::GetModuleName() const {
    // Without a document object: the class name.
    std::string name = DemangleTypeName(typeid(*this).name());
    // Some compilers put this word in front of a class name.
    if (name.compare(0, 6, "class ") == 0) name.erase(0, 6);
    return CString(name);
}

void ug_base::ShowMessage(const CString& text, int32_t box_type) {
    if (master != nullptr) master->SendMessageBox(GetModuleName() + " : " + text, box_type);
}

// ----------------------------------------------------------------- queries

Voice* ug_base::GetVoice() const { return ContainerGetVoice(container, voice_id); }

ug_base* ug_base::GetPrimaryUg() { return this; }

ug_base* ug_base::GetFirstDownstreamModule() const {
    // The search runs from the last plug back, so the result belongs to the connected output with
    // the highest index, through the first wire in its list.
    for (size_t i = plugs.size(); i-- > 0;) {
        const UPlug* p = plugs[i].get();
        if (p->direction != DR_OUT || p->connections.IsEmpty()) continue;
        return p->connections.GetHead()->to->owner;
    }
    return nullptr;
}

int16_t ug_base::GetCurrentProgram() const { return 0; }

void ug_base::SetPolyphonic(bool on) {
    if (on) flags |= UGF_POLYPHONIC; else flags &= ~UGF_POLYPHONIC;
}

void ug_base::SetDownstreamMark(bool on) {
    if (on) flags |= UGF_DOWNSTREAM_MARK; else flags &= ~UGF_DOWNSTREAM_MARK;
}

void ug_base::SetUpstreamMark(bool on) {
    if (on) flags |= UGF_UPSTREAM_MARK; else flags &= ~UGF_UPSTREAM_MARK;
}

int32_t ug_base::GetBlockSize() const { return master != nullptr ? master->GetBlockSize() : 0; }

float ug_base::SampleRate() const { return master != nullptr ? master->SampleRate() : 0.0f; }

LookupFillLock ug_base::GetSharedLookup(const CString& name, ULookup** table, bool sampleRateDependent) {
    // A table that depends on the sample rate is looked up with the rate cut to a whole number,
    // such as 44100; the others use -1 and so are shared across rates.
    return GetSharedLookupTable(name, table, sampleRateDependent ? int32_t(SampleRate()) : -1);
}

LookupFillLock ug_base::GetSharedIntLookup(const CString& name, ULookup_Integer** table, bool sampleRateDependent) {
    return GetSharedIntLookupTable(name, table, sampleRateDependent ? int32_t(SampleRate()) : -1);
}

// The leading colons reach the free function; without them this method would call itself.
const ULookup* ug_base::GetSincInterpolationTable() { return ::GetSincInterpolationTable(); }

// Takes ownership of the object. The descriptions can hold addresses of its members, and these are
// dead once it is deleted, so only the other parts of a description may be used afterwards.
void DescribeAndDeleteDspObject(ug_base* object, InterfaceObjectArray& plugs) {
    if (object == nullptr) return;
    object->DescribePlugs(plugs);
    delete object;
}
