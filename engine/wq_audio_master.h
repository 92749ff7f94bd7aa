// WqAudioMaster: drives one DSP graph on the host's audio thread. Each host
// block it first hands over the messages other threads queued for the
// engine, then cuts the block into sub-blocks on a fixed grid of the
// engine's sample clock (starting at 0 at Attach) and calls every active
// module once per sub-block, in processing order.
//
// Everything that belongs to one engine instance lives here: sub-block
// size, sample rate, flags, queues, the run list, the event pool, the map
// from message handles to engine-side receivers. Two masters in one process
// are independent.
//
// The plug-in and application objects come later; the master reaches them
// through AudioMasterHost (null-safe: without a host the host callback
// answers 0, notifications go nowhere and engine-to-panel messages are not
// sent).
#pragma once

#include "engine/event_processor.h"
#include "engine/lock_free_fifo.h"
#include "engine/msg_targets.h"
#include "engine/ug_event.h"
#include "platform/cstring.h"
#include "platform/vst2.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

class dsp_patch_manager;
class ug_base;
class ug_container;
class CFile;
class my_input_stream;

// What the engine needs of the plug-in and the application.
class AudioMasterHost {
public:
    virtual ~AudioMasterHost() = default;
    // The host callback (audioMaster) through the plug-in object. Audio thread.
    virtual intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // Applies host parameters set from other threads. Audio thread.
    virtual void OnEngineNotify();
    // The application's message handle (the master registers under it).
    virtual int32_t GetHandle() const;
    // The application's engine-to-panel queue; null when there is none.
    virtual dsp_to_ui_que* GetUiQueue();
    // Completes a file name for a file type ("wav", "mid", ...) the way the
    // application's file services do; without an application the name stays
    // as it is. User-interface thread.
    virtual CString ExpandFilePath(const CString& name, const CString& file_type);
    // A data file for reading: on disk (the name completed as above), else a
    // file of that name that the document embeds, as a read-only memory
    // file; null when neither exists. The caller owns the file. Without an
    // application only the disk is searched. User-interface thread.
    virtual std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& file_type, unsigned open_flags);
};

class WqAudioMaster : public EventProcessor,
                      public dsp_msg_target,
                      public ui_to_dsp_que_owner,
                      public que_automation_to_dsp_owner {
public:
    // Event records every engine has at least (see ug_event.h for the
    // policy). Attach adds what the graph can queue at once: each connection
    // its first value (all of them are queued when the graph opens) and one
    // change in flight, each module a scheduled call and a notification.
    // Bursts beyond that (MIDI, parameter changes) draw on the minimum;
    // what still finds the pool empty is dropped and counted.
    static constexpr int32_t kEventPoolMinimum = 8192;
    static constexpr int32_t kEventsPerConnection = 2;
    static constexpr int32_t kEventsPerModule = 2;
    // No graph sizes the pool beyond this many records.
    static constexpr int32_t kEventPoolLimit = 1 << 24;
    // Sub-block size and sample rate before UpdateBlockSize / SetSampleRate.
    static constexpr int32_t kDefaultBlockSize = 96;
    static constexpr float kDefaultSampleRate = 44100.0f;

    // Empty queues linked to this master, empty run list and map, tempo
    // 120, flags clear except drain-on-sender; registers itself under the
    // host's handle. User-interface thread.
    // The pool starts with `event_minimum` records.
    explicit WqAudioMaster(AudioMasterHost* host = nullptr, int32_t event_minimum = kEventPoolMinimum);
    // Clears running, empties the map, destroys the queues. Modules may be
    // deleted afterwards (the usual order is the DSP tree first): the run
    // list is unlinked, registered modules forget the master, and pending
    // events return to the pool, which goes with its last record.
    ~WqAudioMaster() override;

    // ---- engine parameters (per instance) ----

    // The sub-block size for a host block size (see the .cpp); at least 1.
    static int32_t ComputeSubBlockSize(int32_t host_block_size);
    // Sets this engine's sub-block size. User-interface thread, engine stopped.
    void UpdateBlockSize(int32_t host_block_size);
    int32_t GetBlockSize() const { return block_size; }
    void SetSampleRate(float rate) { sample_rate = rate; }
    float SampleRate() const { return sample_rate; }
    AudioMasterHost* GetHost() const { return host; }
    ug_event_pool& GetEventPool() { return *event_pool; }
    // Events dropped because the pool was empty.
    int32_t DroppedEventCount() const { return event_pool->DroppedCount(); }
    // The pool's size for a graph (the constructor's minimum, then
    // kEventsPerModule and kEventsPerConnection each), at most
    // kEventPoolLimit.
    static int32_t EventCapacityFor(int32_t minimum, int64_t modules, int64_t connections);
    // Grows the event pool to EventCapacityFor the graph under root (every
    // voice counted). Attach calls it; user-interface thread, engine stopped.
    void ReserveEventsFor(const ug_base* root);

    // ---- the block loop (audio thread) ----

    // Resets the clock and grid, empties the run list, sizes the event pool
    // for the graph (ReserveEventsFor) and opens the root container (null:
    // nothing to open). User-interface thread, engine stopped.
    void Attach(ug_container* root);
    // The same for a graph without a container (tests, tools): opens the
    // given module.
    void AttachModule(ug_base* root);
    void ProcessBlock(int32_t sample_count);
    // The same for samples of a host block that began earlier on the clock
    // (the plug-in buffers host calls into whole grid cells): the transport
    // is moved from the host block's start (GetTimeInfo).
    void ProcessBlock(int32_t sample_count, int32_t host_block_start);
    void ServiceQueues();

    // ---- run list (audio thread; graph build while stopped) ----

    void InsertRunList(EventProcessor* p);
    void RemoveRunList(EventProcessor* p);
    void ResumeProcessor(EventProcessor* p);
    EventProcessor* GetRunListHead() const { return run_list_head; }
    EventProcessor* GetCurrentProcessor() const { return current_processor; }

    // ---- message targets ----

    void RegisterTarget(dsp_msg_target* target, int32_t handle);
    void UnregisterTarget(int32_t handle);
    dsp_msg_target* FindTarget(int32_t handle) const;
    // Gives a module without a message handle (one the engine made itself)
    // an engine-private handle (negative) and registers it, so that "noti"
    // can reach it. Only while the engine is not running (the map is read
    // by the audio thread); a module that has a handle keeps it.
    void EnsureHandle(ug_base* module);

    // ---- queues ----

    // User-interface thread writes, audio thread reads.
    ui_to_dsp_que& GetGuiQueue() { return *ui_queue; }
    // Host automation thread writes, audio thread reads.
    que_automation_to_dsp& GetAutomationQueue() { return *automation_queue; }
    void DrainGuiQueue();
    void DrainAutomationQueue();
    // User-interface thread.
    void OnGuiQueueCommit() override;
    void OnGuiQueueFull() override;
    // Host automation thread.
    void OnAutomationQueueCommit() override;
    void OnAutomationQueueFull() override { OnAutomationQueueCommit(); }

    // ---- messages ----

    // User-interface thread: "noti" (time, ignored, module handle, a, b).
    void SendNotifyMessage(ug_base* module, int32_t a, int32_t b);
    // Audio thread (or the sender while the engine cannot run).
    void OnNotifyMessage(my_input_stream* stream);
    // The hook of notification 6; does nothing.
    virtual void OnNotify6(ug_base* module);
    // Audio thread: "mbox" (text, type) to the application.
    void SendMessageBox(const CString& text, int32_t box_type);
    // Audio thread: "refr" to a handle on the engine-to-panel queue.
    void SendRefresh(int32_t handle);
    // Sets halt and service requested; true.
    bool RequestHalt();

    // ---- flags shared between threads ----
    // Each flag is written by one side and read by the other. A request is
    // raised after the data it announces (queue commits, pending host
    // values) and service requested last, both with release ordering; the
    // block loop takes them with acquire ordering before it drains. All of
    // them: any thread, wait-free.

    // A host parameter was set from another thread: the next block applies
    // the pending host values (AudioMasterHost::OnEngineNotify).
    void RequestAppNotify();
    bool IsServiceRequested() const { return service_requested.load(std::memory_order_acquire); }
    bool IsHaltRequested() const { return halt.load(std::memory_order_acquire); }
    // Asks the engine to stop; the block loop does not read it.
    void RequestStop() { stop.store(true, std::memory_order_release); }
    bool IsStopRequested() const { return stop.load(std::memory_order_acquire); }
    // Set after Attach by whoever starts the engine; cleared when it stops.
    // User-interface thread, audio block excluded.
    void SetRunning(bool is_running) { running.store(is_running, std::memory_order_seq_cst); }
    bool IsRunning() const { return running.load(std::memory_order_seq_cst); }
    // The engine worker thread has started.
    void MarkWorkerStarted() { worker_started.store(true, std::memory_order_release); }
    bool IsWorkerStarted() const { return worker_started.load(std::memory_order_acquire); }
    // The audio thread shows itself alive ("VST Input"'s heartbeat); a
    // queue overflow clears it. Until it is set, messages committed to the
    // user-interface queue are handled on the sending thread.
    void MarkAudioAlive() { audio_alive.store(true, std::memory_order_release); }
    void ClearAudioAlive() { audio_alive.store(false, std::memory_order_release); }
    bool IsAudioAlive() const { return audio_alive.load(std::memory_order_acquire); }
    // Whether a sending thread may handle its own message while the audio
    // thread cannot (starts true).
    void SetDrainOnSenderAllowed(bool allowed) { drain_on_sender_allowed.store(allowed, std::memory_order_release); }

    // ---- host ----

    intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // The host's transport moved to the engine's position; null when the
    // host gives none. Audio thread.
    VstTimeInfo* GetTimeInfo(int32_t flags);
    // Opens `file` with the name completed for the file type (a file the
    // engine writes: recordings). User-interface thread.
    bool OpenFile(CFile& file, const CString& name, const CString& file_type, unsigned open_flags);
    // The data-file search of the application (AudioMasterHost::OpenDataFile):
    // how the sample, MIDI-file and wave modules open what they play.
    // User-interface thread (while the engine is built and opened).
    std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& file_type, unsigned open_flags);
    int32_t RunLoopStub(ug_container* root);

    // ---- positions (audio thread) ----

    int32_t GetGridBoundary() const { return grid_boundary; }
    int32_t GetSubBlockEnd() const { return sub_block_end; }
    int32_t GetBlockStart() const { return block_start; }

    // ---- fields ----
    // The clock is EventProcessor::clock: samples since Attach (wraps at 32
    // bits and is compared as unsigned).
    int32_t grid_boundary = 0;
    int32_t sub_block_end = 0;
    int32_t block_start = 0;

    VstTimeInfo transport{};

    // The patch managers of this engine, linked through themselves (each
    // adds itself when made and leaves when deleted; user-interface thread,
    // engine stopped). After its sub-blocks every block lets each one send
    // again the parameter values the user interface missed
    // (dsp_patch_manager::RetryConfirmations).
    dsp_patch_manager* patch_managers = nullptr;

private:
    // Raises a request flag, then service requested (see above).
    void RaiseRequest(std::atomic<bool>& flag);

    // Flag bytes shared between threads; each written by one side. Any
    // thread, wait-free; only through the methods above.
    std::atomic<bool> service_requested{false};
    std::atomic<bool> halt{false};
    std::atomic<bool> ui_queue_pending{false};
    std::atomic<bool> automation_queue_pending{false};
    std::atomic<bool> app_notify_pending{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<bool> worker_started{false};
    std::atomic<bool> audio_alive{false};
    std::atomic<bool> drain_on_sender_allowed{true};

    // The run-list walk's next processor: kept up to date when processors
    // leave or enter the list during a call.
    EventProcessor* walk_next = nullptr;
    EventProcessor* run_list_head = nullptr;
    EventProcessor* run_list_tail = nullptr;
    // The processor inserted last (null once it leaves the list).
    EventProcessor* run_list_hint = nullptr;
    EventProcessor* current_processor = nullptr;

    AudioMasterHost* host;
    int32_t block_size = kDefaultBlockSize;
    float sample_rate = kDefaultSampleRate;
    int32_t event_minimum;
    ug_event_pool* event_pool;  // orphaned, not deleted, by the destructor
    std::unique_ptr<ui_to_dsp_que> ui_queue;
    std::unique_ptr<que_automation_to_dsp> automation_queue;
    std::unordered_map<int32_t, dsp_msg_target*> targets;
    int32_t next_private_handle = -1;
};
