/*
 * Sends each box to the installed sink, or to a function-local static recorder while the global
 * pointer is null, and returns that sink's answer to the caller. The pointer is atomic and the
 * recorder guards its record with a mutex, so several threads may show boxes at once.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<MessageBoxSink*> g_sink{nullptr};

}  // namespace

// The icon bits (0xF0) play no part. Type 0x0124 is MB_YESNO with a question icon and
// MB_DEFBUTTON2: row 4, column 1, so IDNO.
int DefaultMessageBoxAnswer(unsigned type) {
    unsigned buttons = type & 0x0F;
    unsigned def = (type >> 8) & 0x0F;  // 0 first button, 1 second, 2 third
    static const int answers[][3] = {
        {IDOK, IDOK, IDOK},             // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},     // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},            // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},  // MB_RETRYCANCEL
    };
    // Unknown values fall back to the first row or column, which keeps both table indexes in
    // range.
    if (buttons > 5) buttons = 0;
    if (def > 2) def = 0;
    return answers[buttons][def];
}

int RecordingMessageBoxSink::Show(const CString& text, unsigned type) {
    {
        // The lock ends before the echo, so a slow standard error does not hold up other threads'
        // access to the record.
        std::lock_guard<std::mutex> lock(mutex_);
        if (records_.size() >= kRecordCapacity) {
            records_.pop_front();
            ++dropped_;
        }
        records_.push_back({text, type});
    }
    if (echo_.load(std::memory_order_relaxed)) std::fprintf(stderr, "[message] %s\n", text.GetString());
    return DefaultMessageBoxAnswer(type);
}

std::vector<MessageBoxRecord> RecordingMessageBoxSink::Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<MessageBoxRecord>(records_.begin(), records_.end());
}

uint64_t RecordingMessageBoxSink::DroppedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

void RecordingMessageBoxSink::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
    dropped_ = 0;
}

RecordingMessageBoxSink& DefaultMessageBoxSink() {
    static RecordingMessageBoxSink sink;
    return sink;
}

// A call that has already loaded the old pointer still uses it after the swap, so the old sink
// must outlive such calls.
void SetMessageBoxSink(MessageBoxSink* sink) { g_sink.store(sink); }

int AfxMessageBox(const char* text, unsigned type) {
    MessageBoxSink* sink = g_sink.load();
    if (!sink) sink = &DefaultMessageBoxSink();
    return sink->Show(CString(text), type);
}
