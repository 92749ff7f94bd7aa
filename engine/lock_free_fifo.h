// Single-producer, single-consumer byte rings through which the user-interface
// thread, the host's automation thread and the audio thread talk without
// locks, and the three queues built on them.
//
// Positions: all three (read, write, committed) start equal to the size; a
// position p stands for buffer index p % size, and after each byte it becomes
// (p % size) + 1, so positions run 1..size. The queue is empty when read ==
// committed and full when (write % size) + 1 == read: it holds size - 1 bytes.
// Bytes between the committed and the write position are a message still
// being written; Commit publishes them (release), the reader loads the
// committed position (acquire) before it reads bytes, and the writer loads the
// read position (acquire) before it reuses space that the reader released.
//
// Writers never publish part of a message: when a byte cannot go in, the
// message being written is dropped whole (the write position falls back to the
// committed position and the rest of the message is ignored up to its Commit).
// Readers never wait: a read past the committed position yields zero bytes at
// once and leaves the read position where it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// Capacities, each with its overflow policy.
// User interface -> engine. Full: the writer waits (kFullWaitAttempts x
// kFullWaitIntervalMs), then the master's OnGuiQueueFull handles the queued
// messages on the sending thread; a message that still does not fit is dropped
// whole.
inline constexpr int32_t kUiToDspQueueSize = 4096;
// Host automation -> engine: 170 messages of 12 bytes ("ppca", one float).
// Many hosts write it from their audio thread, which also drains it, so its
// writer never waits. Full: the message is dropped whole at once, and the
// host parameter it carried keeps its latest value to send again after the
// next drain (param_info_new): the last value a host sets for a parameter
// always reaches the engine, a value overtaken before it could go is skipped.
inline constexpr int32_t kAutomationToDspQueueSize = 2048;
// Engine (audio thread) -> user interface. Full: no wait; the queue enters
// discard mode at once: the message being written and every further one are
// dropped until the user-interface thread's next drain, which first throws
// away everything committed and then leaves discard mode. About 770
// patch-parameter confirmations ("ppc" with a float, 13 bytes). What a
// discard loses is never the latest value of a patch parameter (its own, or
// that of the module output it watches): a confirmation that
// did not go in, or that lay in the queue when it overflowed, leaves its
// engine twin marked unsent, and the engine master sends each marked twin's
// value then current once per block as soon as the queue takes messages
// again (dsp_patch_manager::RetryConfirmations), filling it to three
// quarters at most, so that sending again never overflows it. Other
// messages are lost.
inline constexpr int32_t kDspToUiQueueSize = 10000;

// Bounded wait of the user-interface queue's writer when the queue is full:
// this many tests, this many milliseconds apart (half a second), then OnFull.
// The two queues an audio thread may write never wait (attempts 0). Each
// queue can be given other values (tests shrink them).
inline constexpr int32_t kFullWaitAttempts = 50;
inline constexpr uint32_t kFullWaitIntervalMs = 10;

class lock_free_fifo {
public:
    explicit lock_free_fifo(int32_t size);
    virtual ~lock_free_fifo();
    lock_free_fifo(const lock_free_fifo&) = delete;
    lock_free_fifo& operator=(const lock_free_fifo&) = delete;

    int32_t Size() const { return size_; }

    // ---- writer side (one writing thread at a time) ----

    // Writes n bytes with PutByte's rules (runs that fit are copied at once).
    // Returns false when the message being written has been dropped (now or
    // by an earlier byte).
    bool Write(const void* bytes, int32_t n);
    // Stores one byte, waiting (bounded) while the queue is full, then calling
    // OnFull; when the queue is still full, or discard mode is on, the message
    // being written is dropped whole. False when the byte did not go in.
    bool PutByte(uint8_t byte);
    // Publishes what was written since the last Commit. A dropped message is
    // not published; Commit then only ends it, so the next byte starts a new
    // message. Derived queues call their partner after publishing.
    virtual void Commit();
    // Called by PutByte when the queue stayed full through the bounded wait.
    // The base does nothing.
    virtual void OnFull();
    // Throws away what was written since the last Commit (a message that is
    // never sent) and ends it.
    void Abandon();
    // True while the message being written has been dropped.
    bool MessageDropped() const { return dropping_; }

    // Claim of the writer side for one message (used by
    // my_msg_que_output_stream): false when another thread is in the middle of
    // a message on this queue. Commit and Abandon release it. Any thread,
    // wait-free.
    bool TryBeginMessage();

    // Bounded wait when full (see kFullWaitAttempts). attempts 0: no wait.
    void SetFullWait(int32_t attempts, uint32_t interval_ms);
    int32_t FullWaitAttempts() const { return wait_attempts_; }
    // Number of wait intervals slept so far (a statistic of the writer).
    int32_t FullWaitsTaken() const { return waits_taken_; }

    // ---- reader side (one reading thread at a time) ----

    // Reads n bytes; bytes past the committed position read as 0 without
    // waiting. Returns the number of bytes actually taken from the queue.
    int32_t Read(void* bytes, int32_t n);
    // Committed bytes not yet read.
    int32_t BytesAvailable() const;
    bool IsEmpty() const { return BytesAvailable() == 0; }
    // Moves the read position to the committed position (drops everything
    // committed). Returns the number of bytes dropped.
    int32_t SkipToCommitted();

    // True while the queue drops every message (engine-to-panel queue only).
    // Any thread, wait-free.
    bool InDiscardMode() const { return discarding_.load(std::memory_order_acquire); }

protected:
    // Publishes the written bytes and releases the writer claim; false when
    // the message had been dropped (nothing new was published).
    bool CommitWritten();

    // Set by a queue whose writer must not wait (the audio thread's queue);
    // while set, every message is dropped whole.
    std::atomic<bool> discarding_{false};

private:
    void DropMessage();
    int32_t FreeSpace() const;  // writer side, from the cached read position

    const int32_t size_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::atomic<int32_t> read_;       // written by the reader only
    int32_t write_;                   // writer only
    std::atomic<int32_t> committed_;  // written by the writer only
    int32_t read_cache_;              // writer only: the read position last seen
    bool dropping_ = false;           // writer only
    std::atomic<bool> writer_busy_{false};
    int32_t wait_attempts_ = kFullWaitAttempts;
    uint32_t wait_interval_ms_ = kFullWaitIntervalMs;
    int32_t waits_taken_ = 0;
};

// The partners the queues report to. The engine master implements the two
// engine-side ones, the application the panel-side one.

class ui_to_dsp_que_owner {
public:
    // The user-interface queue committed a message. User-interface thread.
    virtual void OnGuiQueueCommit() = 0;
    // The user-interface queue stayed full through the bounded wait; the
    // partner may empty it on the calling thread. User-interface thread.
    virtual void OnGuiQueueFull() = 0;

protected:
    ~ui_to_dsp_que_owner() = default;
};

class que_automation_to_dsp_owner {
public:
    // The automation queue committed a message. The thread the host automates
    // from (possibly the audio thread): must not wait, lock or allocate.
    virtual void OnAutomationQueueCommit() = 0;
    // The automation queue refused a message because it is full of committed
    // ones: the partner asks for a drain as after a commit. Same thread and
    // rules. The base does nothing.
    virtual void OnAutomationQueueFull() {}

protected:
    ~que_automation_to_dsp_owner() = default;
};

class dsp_to_ui_que_owner {
public:
    // The engine-to-panel queue committed a message. Audio thread.
    virtual void OnUiQueueCommit() = 0;
    // The engine-to-panel queue overflowed and has entered discard mode.
    // Audio thread: must not wait, lock or allocate.
    virtual void OnUiQueueFull() = 0;

protected:
    ~dsp_to_ui_que_owner() = default;
};

// User interface -> engine. Written on the user-interface thread, read by the
// audio thread (or by the user-interface thread under the block exclusion).
class ui_to_dsp_que : public lock_free_fifo {
public:
    explicit ui_to_dsp_que(ui_to_dsp_que_owner* owner, int32_t size = kUiToDspQueueSize);
    void Commit() override;  // then owner->OnGuiQueueCommit
    void OnFull() override;  // owner->OnGuiQueueFull

private:
    ui_to_dsp_que_owner* owner_;
};

// Host automation -> engine. Written on the thread the host automates from
// (often its audio thread), read by the audio thread. Full: the message is
// dropped whole without waiting (see kAutomationToDspQueueSize).
class que_automation_to_dsp : public lock_free_fifo {
public:
    explicit que_automation_to_dsp(que_automation_to_dsp_owner* owner,
                                   int32_t size = kAutomationToDspQueueSize);
    void Commit() override;  // then owner->OnAutomationQueueCommit
    // owner->OnAutomationQueueFull: the partner asks for a drain of what the
    // full queue holds. The message being written is dropped.
    void OnFull() override;

private:
    que_automation_to_dsp_owner* owner_;
};

// Engine -> user interface. Written on the audio thread, which never waits
// here: a full queue enters discard mode at once. Read on the user-interface
// thread, which begins every drain with DiscardIfOverflowed.
class dsp_to_ui_que : public lock_free_fifo {
public:
    explicit dsp_to_ui_que(dsp_to_ui_que_owner* owner, int32_t size = kDspToUiQueueSize);
    void Commit() override;  // then owner->OnUiQueueCommit
    void OnFull() override;  // enters discard mode, then owner->OnUiQueueFull

    // Start of a drain (user-interface thread): in discard mode, drops
    // everything committed and leaves discard mode; true when it did. The
    // messages written after this call arrive normally.
    bool DiscardIfOverflowed();
    // Drops everything committed and leaves discard mode (the engine is torn
    // down; no writer runs). User-interface thread.
    void DiscardAll();
    // How many times the queue has overflowed (entered discard mode) so far.
    // Writer thread only.
    uint32_t OverflowCount() const { return overflows_; }

private:
    dsp_to_ui_que_owner* owner_;
    uint32_t overflows_ = 0;  // writer only
};
