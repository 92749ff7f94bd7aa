// Message boxes. Every box goes through one sink: it records the text and
// type (tests read them), writes the text to standard error and answers at
// once, as if the default button had been pressed. The application installs
// its own sink; until then a process-wide recording sink takes the boxes
// (module registration shows boxes before any application exists).
// Any thread except the audio thread, which sends "mbox" messages instead.
#pragma once

#include "platform/cstring.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// Box types and answers, as the Windows interface numbers them.
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxRecord {
    CString text;
    unsigned type;
};

class MessageBoxSink {
public:
    virtual ~MessageBoxSink() = default;
    // Shows (records) one box and returns the button that answers it.
    virtual int Show(const CString& text, unsigned type) = 0;
};

// Records boxes, writes each to standard error, answers with the default
// button. The record is bounded: it keeps the last kRecordCapacity boxes;
// when a box arrives with the record full, the oldest box is dropped and
// counted (a host that resumes a refused patch over and over must not grow
// the process without bound). Any thread except the audio thread.
class RecordingMessageBoxSink : public MessageBoxSink {
public:
    static constexpr size_t kRecordCapacity = 256;

    int Show(const CString& text, unsigned type) override;
    // The kept boxes, oldest first.
    std::vector<MessageBoxRecord> Records() const;
    // Boxes dropped from the front of the record since the last Clear.
    uint64_t DroppedCount() const;
    void Clear();
    void SetEcho(bool toStandardError) { echo_.store(toStandardError, std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    std::deque<MessageBoxRecord> records_;
    uint64_t dropped_ = 0;
    std::atomic<bool> echo_{true};
};

// The answer of the default button of a box type.
int DefaultMessageBoxAnswer(unsigned type);

// Installs a sink (not owned; null restores the process-wide recorder).
void SetMessageBoxSink(MessageBoxSink* sink);
// The process-wide recorder.
RecordingMessageBoxSink& DefaultMessageBoxSink();

int AfxMessageBox(const char* text, unsigned type = MB_OK);
