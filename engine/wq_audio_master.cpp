/*
 * Runs one DSP graph in sub-blocks and carries messages between it and the other threads. A sender
 * commits to a queue, the commit callback raises a pending flag, and the next ProcessBlock passes
 * through ServiceQueues to the drains, which look up receivers by handle with FindTarget.
 * ProcessBlock then walks the run list once per sub-block and advances the clock; processors may
 * enter or leave the list during that walk, so InsertRunList and RemoveRunList share walk_next
 * with it. The target map has no lock, which is why Attach and handle assignment belong before
 * SetRunning(true).
 */
#include "engine/wq_audio_master.h"

#include "engine/container_seams.h"
#include "engine/dsp_patch_manager.h"
#include "engine/message_streams.h"
#include "engine/ug_base.h"
#include "platform/clock.h"
#include "platform/file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The sum is formed unsigned because the sample clock wraps and signed overflow is undefined in
// C++: INT32_MAX plus 1 gives INT32_MIN here.
inline int32_t AddTime(int32_t t, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(n));
}

// Gives the signed distance from b to a, which stays right across the wrap as long as the two
// times lie less than 2^31 samples apart.
inline int32_t SubTime(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The file at `path` opened as asked; null when it cannot be.
std::unique_ptr<CFile> OpenOnDisk(const CString& path, unsigned open_flags) {
    auto file = std::make_unique<CFile>();
    if (file->Open(path.GetString(), open_flags)) return file;
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------ AudioMasterHost

intptr_t AudioMasterHost::CallHost(int32_t, int32_t, intptr_t, void*, float) { return 0; }
void AudioMasterHost::OnEngineNotify() {}
int32_t AudioMasterHost::GetHandle() const { return 0; }
dsp_to_ui_que* AudioMasterHost::GetUiQueue() { return nullptr; }
CString AudioMasterHost::ExpandFilePath(const CString& name, const CString&) { return name; }

std::unique_ptr<CFile> AudioMasterHost::OpenDataFile(const CString& name, const CString& file_type,
                                                     unsigned open_flags) {
    // Goes through the virtual ExpandFilePath, so a host that overrides only the name completion
    // changes this search as well.
    return OpenOnDisk(ExpandFilePath(name, file_type), open_flags);
}

// -------------------------------------------------------------- WqAudioMaster

WqAudioMaster::WqAudioMaster(AudioMasterHost* host_object, int32_t event_minimum_records)
    : host(host_object),
      event_minimum(event_minimum_records > 0 ? event_minimum_records : 0),
      event_pool(new ug_event_pool(event_minimum)),
      ui_queue(std::make_unique<ui_to_dsp_que>(this)),
      automation_queue(std::make_unique<que_automation_to_dsp>(this)) {
    // The master is itself an EventProcessor, so its own master pointer leads back to itself. The
    // initializers above rely on the member order in the class: event_minimum has to be declared
    // before event_pool, which is sized from it.
    master = this;
    transport.tempo = 120.0;
    const int32_t h = host != nullptr ? host->GetHandle() : 0;
    // Handle 0 means that there is no handle, so without a host handle the master stays out of the
    // target map.
    if (h != 0) RegisterTarget(this, h);
}

WqAudioMaster::~WqAudioMaster() {
    SetRunning(false);
    // Unlink whatever is still in the run list, so that modules deleted
    // later do not reach back into this master for it.
    for (EventProcessor* p = run_list_head; p != nullptr;) {
        // The successor is read first because the next line clears the links.
        EventProcessor* next = p->run_next;
        p->run_prev = p->run_next = nullptr;
        p->in_run_list = false;
        p = next;
    }
    run_list_head = run_list_tail = run_list_hint = nullptr;
    // Modules deleted after the master forget it.
    for (auto& [h, target] : targets) {
        if (auto* m = dynamic_cast<ug_base*>(target)) {
            m->registered_target = false;
            // A module that has since been given to another master keeps that one.
            if (m->master == this) m->master = nullptr;
        }
    }
    targets.clear();
    // The master's own events go back while the pool is still attached. Orphan comes last, since
    // records held by modules can still return to the pool after the master is gone.
    DeleteAllEvents();
    ui_queue.reset();
    automation_queue.reset();
    event_pool->Orphan();
}

// ---------------------------------------------------------------- parameters

int32_t WqAudioMaster::ComputeSubBlockSize(int32_t n) {
    // A sub-block is at least one sample: a size of 0 would stop the block
    // loop from advancing.
    if (n < 1) return 1;
    if (n < 96) return n;
    // Looks for a divisor of n, so that whole sub-blocks fill the host block exactly. The first
    // loop takes the largest divisor d up to n / 96, which gives the smallest size of at least 96;
    // d = 1 fits in any case. For n = 441, k is 4 and d = 3 gives 147.
    const int32_t k = n / 96;
    int32_t c = n;
    for (int32_t d = k; d >= 1; --d) {
        if (n % d == 0) {
            c = n / d;
            break;
        }
    }
    // A size below 96 that lies closer to 96.
    const int32_t m = std::max(192 - c, 30);
    for (int32_t d = k + 1; d < n / m; ++d) {
        if (n % d == 0) {
            c = n / d;
            break;
        }
    }
    return c;
}

// The engine has to be stopped because the next boundary is computed from grid_boundary plus this
// size. With the boundary at 96 and the clock at 150, a change to 32 would put the next boundary
// at 128, behind the clock, and give a negative sub-block length.
void WqAudioMaster::UpdateBlockSize(int32_t host_block_size) { block_size = ComputeSubBlockSize(host_block_size); }

// ---------------------------------------------------------------- block loop

void WqAudioMaster::Attach(ug_container* root) {
    AttachModule(ContainerAsModule(root));
}

void WqAudioMaster::AttachModule(ug_base* root) {
    clock = 0;
    grid_boundary = 0;
    sub_block_end = 0;
    block_start = 0;
    halt.store(false, std::memory_order_relaxed);
    ui_queue_pending.store(false, std::memory_order_relaxed);
    stop.store(false, std::memory_order_relaxed);
    service_requested.store(false, std::memory_order_release);
    while (run_list_head != nullptr) RemoveRunList(run_list_head);
    master = this;
    if (root != nullptr) {
        // The pool is sized before Open because opening the graph already queues events.
        ReserveEventsFor(root);
        root->master = this;
        root->Open();
    }
}

int32_t WqAudioMaster::EventCapacityFor(int32_t minimum, int64_t modules, int64_t connections) {
    // Computed in 64 bits so that large counts reach the limit instead of overflowing. A minimum
    // of 8192 with 100 modules and 300 connections gives 8192 + 200 + 600 = 8992.
    const int64_t wanted = int64_t{minimum} + int64_t{kEventsPerModule} * std::max<int64_t>(modules, 0) +
                           int64_t{kEventsPerConnection} * std::max<int64_t>(connections, 0);
    return static_cast<int32_t>(std::min<int64_t>(wanted, kEventPoolLimit));
}

void WqAudioMaster::ReserveEventsFor(const ug_base* root) {
    if (root == nullptr) return;
    int64_t modules = 0, connections = 0;
    root->CountGraph(modules, connections);
    event_pool->Reserve(EventCapacityFor(event_minimum, modules, connections));
}

void WqAudioMaster::ServiceQueues() {
    // Each flag is cleared before its queue is drained. A commit that arrives during the drain
    // raises it again and is served by a later block; clearing afterwards could lose that request.
    if (automation_queue_pending.exchange(false, std::memory_order_acq_rel)) DrainAutomationQueue();
    if (ui_queue_pending.exchange(false, std::memory_order_acq_rel)) DrainGuiQueue();
    if (app_notify_pending.exchange(false, std::memory_order_acq_rel) && host != nullptr) host->OnEngineNotify();
}

void WqAudioMaster::ProcessBlock(int32_t n) { ProcessBlock(n, clock); }

void WqAudioMaster::ProcessBlock(int32_t n, int32_t host_block_start) {
    if (n <= 0) return;
    if (block_size < 1) block_size = 1;
    if (service_requested.exchange(false, std::memory_order_acq_rel)) ServiceQueues();

    block_start = host_block_start;
    // grid_boundary is the last grid line reached and b the next one. From clock 0 with size 96, a
    // call for 100 samples runs 96 and then 4; the next call starts at 100 and first runs the 92
    // samples left up to 192. The grid thus keeps its place whatever lengths the host asks for.
    int32_t b = AddTime(grid_boundary, block_size);
    do {
        int32_t d;
        // A call can end exactly on a grid line without moving grid_boundary, so the move is made
        // here, when the next sub-block begins.
        if (b == clock) {
            grid_boundary = b;
            b = AddTime(b, block_size);
            d = block_size;
        } else {
            d = SubTime(b, clock);
        }
        d = std::min(d, n);
        sub_block_end = AddTime(clock, d);
        for (EventProcessor* p = run_list_head; p != nullptr; p = walk_next) {
            current_processor = p;
            // Stored in a member before the call, because Process may remove p or its successor,
            // or insert a processor between them.
            walk_next = p->run_next;
            p->Process(d);
        }
        current_processor = nullptr;
        walk_next = nullptr;
        clock = AddTime(clock, d);
        n -= d;
    } while (n > 0);
    for (dsp_patch_manager* m = patch_managers; m != nullptr; m = m->NextInMaster()) m->RetryConfirmations();
}

// ------------------------------------------------------------------ run list

void WqAudioMaster::InsertRunList(EventProcessor* p) {
    if (p == nullptr || p->in_run_list) return;
    // The list runs from the highest sort order down; p goes after the last
    // processor of its order or a higher one. A build opens its modules in
    // sorted order, so p mostly belongs at one end or right after the
    // processor inserted before it.
    EventProcessor* after = nullptr;
    EventProcessor* hint = run_list_hint;
    // The hint fits only if it is the last processor of an order at or above p's. If neither the
    // hint nor the tail fits, the list is searched from the head; a head of lower order leaves
    // `after` null and p becomes the new head. In a list of orders 9, 7, 7, 3, a new 7 goes after
    // the second 7.
    if (hint != nullptr && hint->sort_order >= p->sort_order &&
        (hint->run_next == nullptr || hint->run_next->sort_order < p->sort_order)) {
        after = hint;
    } else if (run_list_tail != nullptr && run_list_tail->sort_order >= p->sort_order) {
        after = run_list_tail;
    } else if (run_list_head != nullptr && run_list_head->sort_order >= p->sort_order) {
        for (EventProcessor* q = run_list_head; q != nullptr && q->sort_order >= p->sort_order; q = q->run_next)
            after = q;
    }
    p->run_prev = after;
    p->run_next = after != nullptr ? after->run_next : run_list_head;
    if (p->run_next != nullptr) p->run_next->run_prev = p; else run_list_tail = p;
    if (after != nullptr) after->run_next = p; else run_list_head = p;
    p->in_run_list = true;
    run_list_hint = p;

    // The time from which p will run: the current clock, or the end of this sub-block if the walk
    // is already past its place.
    int32_t start = clock;
    if (current_processor != nullptr) {
        if (current_processor->sort_order < p->sort_order) {
            // Its turn in this sub-block has passed.
            start = sub_block_end;
        } else if (p->run_next == walk_next) {
            // It lands between the processor now running and the next one:
            // it runs in this sub-block.
            walk_next = p;
        }
    }
    p->ClampEventTimes(start);
}

void WqAudioMaster::RemoveRunList(EventProcessor* p) {
    if (p == nullptr || !p->in_run_list) return;
    // Has to happen while p's links are intact, or the walk would go on to a processor that has
    // left the list. The hint is dropped for the same reason.
    if (walk_next == p) walk_next = p->run_next;
    if (run_list_hint == p) run_list_hint = nullptr;
    if (p->run_prev != nullptr) p->run_prev->run_next = p->run_next; else run_list_head = p->run_next;
    if (p->run_next != nullptr) p->run_next->run_prev = p->run_prev; else run_list_tail = p->run_prev;
    p->run_prev = p->run_next = nullptr;
    p->in_run_list = false;
}

void WqAudioMaster::ResumeProcessor(EventProcessor* p) {
    // Does not clear the suspended flag; a processor already in the list is left where it is.
    if (p != nullptr && p->suspended) InsertRunList(p);
}

// ------------------------------------------------------------------- targets

void WqAudioMaster::RegisterTarget(dsp_msg_target* target, int32_t h) {
    if (target == nullptr) return;
    auto it = targets.find(h);
    // The latest registration of a handle wins, and a module it displaces no longer counts as
    // registered.
    if (it != targets.end() && it->second != target) {
        if (auto* m = dynamic_cast<ug_base*>(it->second)) m->registered_target = false;
    }
    targets[h] = target;
    target->handle = h;
    if (auto* m = dynamic_cast<ug_base*>(target)) m->registered_target = true;
}

void WqAudioMaster::UnregisterTarget(int32_t h) {
    auto it = targets.find(h);
    if (it == targets.end()) return;
    if (auto* m = dynamic_cast<ug_base*>(it->second)) m->registered_target = false;
    targets.erase(it);
}

dsp_msg_target* WqAudioMaster::FindTarget(int32_t h) const {
    auto it = targets.find(h);
    return it != targets.end() ? it->second : nullptr;
}

void WqAudioMaster::EnsureHandle(ug_base* module) {
    // The audio thread reads the map without a lock, so no entry may be added while running.
    // Private handles count down from -1, skipping any that are taken.
    if (module == nullptr || module->handle != 0 || IsRunning()) return;
    while (targets.count(next_private_handle) != 0) --next_private_handle;
    RegisterTarget(module, next_private_handle--);
}

// -------------------------------------------------------------------- queues

void WqAudioMaster::DrainGuiQueue() {
    DrainDspQueue(*ui_queue, [this](int32_t h) { return FindTarget(h); });
}

void WqAudioMaster::DrainAutomationQueue() {
    DrainDspQueue(*automation_queue, [this](int32_t h) { return FindTarget(h); });
}

void WqAudioMaster::OnGuiQueueCommit() {
    // The flag is of use only if an audio thread will come to read it. Otherwise the sender drains
    // the queue itself, or, where that is not allowed, the messages wait in the queue.
    if (IsRunning() && IsAudioAlive()) {
        RaiseRequest(ui_queue_pending);
    } else if (drain_on_sender_allowed.load(std::memory_order_acquire)) {
        DrainGuiQueue();
    }
}

void WqAudioMaster::OnGuiQueueFull() {
    // With the alive mark cleared, later commits also take the sender's path until the audio
    // thread marks itself alive again.
    ClearAudioAlive();
    DrainGuiQueue();
}

void WqAudioMaster::OnAutomationQueueCommit() {
    // Unlike the user-interface queue, this one is not drained by the sender; without a live audio
    // thread the data stays queued.
    if (IsRunning() && IsAudioAlive()) RaiseRequest(automation_queue_pending);
}

// ------------------------------------------------------------------ messages

void WqAudioMaster::SendNotifyMessage(ug_base* module, int32_t a, int32_t b) {
    if (module == nullptr) return;
    EnsureHandle(module);
    if (module->handle == 0) return;  // running: no new handle can be given out now
    my_msg_que_output_stream s(ui_queue.get(), module->handle, kMsgNotify);
    // OnNotifyMessage reads these five integers in the same order, so both must change together.
    s.WriteInt(static_cast<int32_t>(timeGetTime()));
    s.WriteInt(int32_t{0});
    // The module travels as its handle, never as an address.
    s.WriteInt(module->handle);
    s.WriteInt(a);
    s.WriteInt(b);
    s.Send();
}

void WqAudioMaster::OnNotifyMessage(my_input_stream* stream) {
    stream->ReadInt();  // time
    stream->ReadInt();  // ignored
    const int32_t module_handle = stream->ReadInt();
    const int32_t a = stream->ReadInt();
    const int32_t b = stream->ReadInt();
    auto* module = dynamic_cast<ug_base*>(FindTarget(module_handle));
    // The handle may have been unregistered while the message was queued; the notification is then
    // dropped.
    if (module == nullptr) return;
    // Clones share their primary's handle: the primary's message is theirs.
    const bool primary = (module->flags & UGF_CLONE) == 0;
    for (ug_base* u = module; u != nullptr; u = primary ? u->next_clone : nullptr) {
        if (!IsRunning()) {
            u->OnNotify(a, b);
        } else {
            // While running, the notification becomes an event at the current clock, so the module
            // takes it in its own processing; while stopped, the call is made directly.
            u->PostEvent(clock, UET_UI_NOTIFY, a, b, nullptr, true);
        }
    }
}

void WqAudioMaster::OnNotify6(ug_base*) {}

void WqAudioMaster::SendMessageBox(const CString& text, int32_t box_type) {
    dsp_to_ui_que* q = host != nullptr ? host->GetUiQueue() : nullptr;
    if (q == nullptr) return;
    my_msg_que_output_stream s(q, handle, kMsgMessageBox);
    s.WriteString(text.GetString());
    s.WriteInt(box_type);
    s.Send();
}

void WqAudioMaster::SendRefresh(int32_t target_handle) {
    dsp_to_ui_que* q = host != nullptr ? host->GetUiQueue() : nullptr;
    if (q == nullptr) return;
    my_msg_que_output_stream s(q, target_handle, kMsgRefresh);
    s.Send();
}

void WqAudioMaster::RaiseRequest(std::atomic<bool>& flag) {
    // The order matters: a block that sees service_requested with acquire ordering also sees the
    // flag stored before it. Reversed, a block could use up the service request and miss the flag.
    flag.store(true, std::memory_order_release);
    service_requested.store(true, std::memory_order_release);
}

bool WqAudioMaster::RequestHalt() {
    // ServiceQueues does not consume halt; it stays set until the next Attach.
    RaiseRequest(halt);
    return true;
}

void WqAudioMaster::RequestAppNotify() { RaiseRequest(app_notify_pending); }

// ---------------------------------------------------------------------- host

intptr_t WqAudioMaster::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return host != nullptr ? host->CallHost(opcode, index, value, ptr, opt) : 0;
}

VstTimeInfo* WqAudioMaster::GetTimeInfo(int32_t request) {
    const intptr_t answer = CallHost(audioMasterGetTime, 0, request | kVstPpqPosValid | kVstBarsValid, nullptr, 0.0f);
    if (answer == 0) return nullptr;
    // Copied so that the corrections below leave the host's own structure alone. The returned
    // pointer refers to this copy, which the next call overwrites.
    std::memcpy(&transport, reinterpret_cast<const void*>(answer), sizeof(VstTimeInfo));
    // Distance from the host block's start to the current grid line. It is negative when the block
    // began inside a cell: a start of 100 with the boundary at 96 gives -4.
    const int32_t e = SubTime(grid_boundary, block_start);
    transport.samplePos += e;
    if (request & kVstPpqPosValid) {
        // MIDI clocks (24 per quarter note) per sample. A host that gives no
        // usable tempo leaves the musical position as it gave it.
        const double f = transport.tempo * 24.0 / (static_cast<double>(sample_rate) * 60.0);
        if (f > 0.0 && std::isfinite(f)) {
            // At tempo 120 and 44100 Hz, f is about 0.00109, or one clock in 918.75 samples. From
            // position 1.0 with e = 96, d is about 24.104.
            const double d = transport.ppqPos * 24.0 + e * f;
            transport.ppqPos = d / 24.0;
            if (request & kVstBarsValid) transport.barStartPos = std::floor(transport.ppqPos);
            // Counts back to the clock at or before the position, so it is zero or negative: -96
            // in that example. A very slow tempo can exceed the 32-bit range, where the cast would
            // be undefined, hence the limit.
            const double to_clock = (std::floor(d) - d) / f;
            transport.samplesToNextClock =
                to_clock > -static_cast<double>(INT32_MAX) ? static_cast<int32_t>(to_clock) : -INT32_MAX;
            transport.flags |= kVstPpqPosValid;
        }
    }
    return &transport;
}

bool WqAudioMaster::OpenFile(CFile& file, const CString& name, const CString& file_type, unsigned open_flags) {
    // Without a host the name is used as given. A false result means that the file could not be
    // opened.
    const CString path = host != nullptr ? host->ExpandFilePath(name, file_type) : name;
    return file.Open(path.GetString(), open_flags);
}

std::unique_ptr<CFile> WqAudioMaster::OpenDataFile(const CString& name, const CString& file_type,
                                                   unsigned open_flags) {
    if (host != nullptr) return host->OpenDataFile(name, file_type, open_flags);
    return OpenOnDisk(name, open_flags);
}

int32_t WqAudioMaster::RunLoopStub(ug_container*) { return 0; }
