#include "engine/lock_free_fifo.h"

#include "platform/clock.h"

#include <cstring>

lock_free_fifo::lock_free_fifo(int32_t size)
    : size_(size < 2 ? 2 : size),
      buffer_(new uint8_t[size_]()),
      read_(size_),
      write_(size_),
      committed_(size_),
      read_cache_(size_) {}

lock_free_fifo::~lock_free_fifo() = default;

bool lock_free_fifo::PutByte(uint8_t byte) {
    if (dropping_) return false;
    if (discarding_.load(std::memory_order_relaxed)) {
        DropMessage();
        return false;
    }
    const int32_t index = write_ % size_;
    const int32_t next = index + 1;
    // The cached read position can only lag behind the reader's, so it may
    // report full too early but never too late; reload it before believing.
    if (next == read_cache_) read_cache_ = read_.load(std::memory_order_acquire);
    if (next == read_cache_) {
        for (int32_t i = 0; i < wait_attempts_ && next == read_.load(std::memory_order_acquire); ++i) {
            SleepMs(wait_interval_ms_);
            ++waits_taken_;
        }
        if (next == read_.load(std::memory_order_acquire)) {
            OnFull();
            if (next == read_.load(std::memory_order_acquire) ||
                discarding_.load(std::memory_order_relaxed)) {
                DropMessage();
                return false;
            }
        }
        read_cache_ = read_.load(std::memory_order_acquire);
    }
    buffer_[index] = byte;
    write_ = next;
    return true;
}

bool lock_free_fifo::Write(const void* bytes, int32_t n) {
    // Byte by byte as PutByte would, but copying runs of bytes that are known
    // to fit at once; only a queue that looks full takes PutByte's path.
    const auto* p = static_cast<const uint8_t*>(bytes);
    int32_t i = 0;
    while (i < n) {
        if (dropping_) return false;
        int32_t space = FreeSpace();
        if (space == 0) {
            read_cache_ = read_.load(std::memory_order_acquire);
            space = FreeSpace();
        }
        if (space == 0 || discarding_.load(std::memory_order_relaxed)) {
            if (!PutByte(p[i])) return false;
            ++i;
            continue;
        }
        const int32_t index = write_ % size_;
        int32_t chunk = n - i;
        if (chunk > space) chunk = space;
        if (chunk > size_ - index) chunk = size_ - index;
        std::memcpy(&buffer_[index], p + i, size_t(chunk));
        write_ = index + chunk;
        i += chunk;
    }
    return !dropping_;
}

int32_t lock_free_fifo::FreeSpace() const {
    const int32_t held = ((write_ - read_cache_) % size_ + size_) % size_;
    return size_ - 1 - held;
}

void lock_free_fifo::DropMessage() {
    write_ = committed_.load(std::memory_order_relaxed);
    dropping_ = true;
}

bool lock_free_fifo::CommitWritten() {
    const bool published = !dropping_;
    if (published) committed_.store(write_, std::memory_order_release);
    dropping_ = false;
    writer_busy_.store(false, std::memory_order_release);
    return published;
}

void lock_free_fifo::Commit() { CommitWritten(); }

void lock_free_fifo::OnFull() {}

void lock_free_fifo::Abandon() {
    write_ = committed_.load(std::memory_order_relaxed);
    dropping_ = false;
    writer_busy_.store(false, std::memory_order_release);
}

bool lock_free_fifo::TryBeginMessage() {
    return !writer_busy_.exchange(true, std::memory_order_acquire);
}

void lock_free_fifo::SetFullWait(int32_t attempts, uint32_t interval_ms) {
    wait_attempts_ = attempts < 0 ? 0 : attempts;
    wait_interval_ms_ = interval_ms;
}

int32_t lock_free_fifo::Read(void* bytes, int32_t n) {
    auto* out = static_cast<uint8_t*>(bytes);
    if (n <= 0) return 0;
    int32_t read = read_.load(std::memory_order_relaxed);
    const int32_t committed = committed_.load(std::memory_order_acquire);
    int32_t taken = 0;
    while (taken < n && read != committed) {
        const int32_t index = read % size_;
        const int32_t end = committed > index ? committed : size_;  // contiguous run
        int32_t chunk = end - index;
        if (chunk > n - taken) chunk = n - taken;
        std::memcpy(out + taken, &buffer_[index], size_t(chunk));
        taken += chunk;
        read = index + chunk;
    }
    if (taken > 0) read_.store(read, std::memory_order_release);
    if (taken < n) std::memset(out + taken, 0, size_t(n - taken));
    return taken;
}

int32_t lock_free_fifo::BytesAvailable() const {
    const int32_t committed = committed_.load(std::memory_order_acquire);
    const int32_t read = read_.load(std::memory_order_relaxed);
    // Both lie in 1..size and at most size - 1 bytes are held, so the
    // difference modulo size is unambiguous.
    return ((committed - read) % size_ + size_) % size_;
}

int32_t lock_free_fifo::SkipToCommitted() {
    const int32_t dropped = BytesAvailable();
    read_.store(committed_.load(std::memory_order_acquire), std::memory_order_release);
    return dropped;
}

ui_to_dsp_que::ui_to_dsp_que(ui_to_dsp_que_owner* owner, int32_t size)
    : lock_free_fifo(size), owner_(owner) {}

void ui_to_dsp_que::Commit() {
    if (CommitWritten() && owner_ != nullptr) owner_->OnGuiQueueCommit();
}

void ui_to_dsp_que::OnFull() {
    if (owner_ != nullptr) owner_->OnGuiQueueFull();
}

que_automation_to_dsp::que_automation_to_dsp(que_automation_to_dsp_owner* owner, int32_t size)
    : lock_free_fifo(size), owner_(owner) {
    SetFullWait(0, 0);  // its writer may be the audio thread that drains it
}

void que_automation_to_dsp::Commit() {
    if (CommitWritten() && owner_ != nullptr) owner_->OnAutomationQueueCommit();
}

void que_automation_to_dsp::OnFull() {
    // The queue is full of committed messages. Those committed while the
    // engine asked for no drain (before its audio thread was alive) would
    // otherwise wait for a commit that can no longer happen: ask again.
    if (owner_ != nullptr) owner_->OnAutomationQueueFull();
}

dsp_to_ui_que::dsp_to_ui_que(dsp_to_ui_que_owner* owner, int32_t size)
    : lock_free_fifo(size), owner_(owner) {
    SetFullWait(0, 0);  // the audio thread writes here: never wait
}

void dsp_to_ui_que::Commit() {
    if (CommitWritten() && owner_ != nullptr) owner_->OnUiQueueCommit();
}

void dsp_to_ui_que::OnFull() {
    ++overflows_;
    discarding_.store(true, std::memory_order_release);
    if (owner_ != nullptr) owner_->OnUiQueueFull();
}

bool dsp_to_ui_que::DiscardIfOverflowed() {
    if (!discarding_.load(std::memory_order_acquire)) return false;
    // While discard mode lasts the writer commits nothing, so the committed
    // position is stable here.
    SkipToCommitted();
    discarding_.store(false, std::memory_order_release);
    return true;
}

void dsp_to_ui_que::DiscardAll() {
    SkipToCommitted();
    discarding_.store(false, std::memory_order_release);
}
