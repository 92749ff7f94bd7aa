// "MIDI Recorder" (ug_midi_recorder): records the channel messages that
// reach "MIDI In" into a Standard MIDI File: format 0, one track, division
// 0xE728 (25 frames per second, 40 ticks per frame: one tick per
// millisecond). Each event is written with its status byte (no running
// status), the channel bits cleared, and its delta time in whole
// milliseconds; system messages are not recorded; a note-on of velocity 0
// is written as a note-off; the track ends with an end-of-track event.
//
// Threads: the file is created when the engine opens and written when it
// closes (user-interface thread). In between, the audio thread only
// appends events to a buffer reserved at open (kBufferBytes): no file
// access, no allocation. When the buffer is full, recording stops (the
// events so far are kept) and the close says so.
//
// The file stays where the file services put a recording (the default
// folder of "mid" files, made when missing, or a folder below it): a name
// with a ".." component, an absolute path or a drive is refused, like a
// file that cannot be created.
#pragma once

#include "engine/ug_base.h"
#include "platform/cstring.h"
#include "platform/file.h"

#include <cstdint>
#include <vector>

class ug_midi_recorder : public ug_base {
public:
    enum : int32_t { PN_FILE_NAME = 0, PN_MIDI_IN, PN_CHANNEL };

    // The header chunk and the track chunk's header.
    static constexpr int32_t kHeaderBytes = 22;
    // Event bytes one engine run can record (about a million events).
    static constexpr size_t kBufferBytes = 4u * 1024u * 1024u;

    static constexpr const char* kOpenErrorMessage = "File open error : ";
    static constexpr const char* kWriteErrorMessage = "Error writing file";
    static constexpr const char* kBufferFullMessage =
        "Recording stopped: the recording buffer (4 MB) is full; the events before it are in the file";

    ug_midi_recorder();
    static ug_base* CreateObject() { return new ug_midi_recorder; }
    ug_base* Create() override { return new ug_midi_recorder; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // UET_MIDI is recorded; others go to ug_base. Audio thread.
    void HandleEvent(ug_event* e) override;
    void OnPlugStateChange(int32_t, connector*, state_type) override {}
    // ug_base::Open, then StartFile. User-interface thread.
    int32_t Open() override;
    // FinishFile, then ug_base::Close. User-interface thread.
    int32_t Close() override;

    // Creates the file and writes the header placeholders; on failure a
    // message, a halt request and false.
    bool StartFile();
    // Writes the recorded events, the end of the track and the final
    // header, and closes the file; nothing when no file is open.
    void FinishFile();
    // One message at a sample time (in time order). Audio thread.
    void Record(int32_t time, int32_t message);

    // Whether a name may be written: relative, without a ".." component.
    static bool IsSafeRecordingName(const CString& name);

    // Bound to the plugs.
    CString file_name;
    midi_input midi_in;

    int32_t EventBytes() const { return event_bytes; }
    bool IsFull() const { return full; }

private:
    void WriteHeader(uint32_t track_length);

    CFile file;
    std::vector<uint8_t> buffer;
    int32_t event_bytes = 0;
    int64_t last_ms = 0;
    bool full = false;
};
