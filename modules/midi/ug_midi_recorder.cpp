/*
 * Collects channel messages in memory and turns them into a one-track MIDI file at close.
 * StartFile creates the file, writes a header with track length 0 and sizes the buffer;
 * HandleEvent passes MIDI events to Record, which appends them with their delta times; FinishFile
 * writes the events and the end of the track, then the header again with the true length. Record
 * ignores its input while the buffer is empty or full is set, so it does nothing before StartFile
 * and after FinishFile.
 */
#include "modules/midi/ug_midi_recorder.h"

#include "engine/ug_event.h"
#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Open flags of a recording: create, write, binary.
constexpr unsigned kCreateFlags = 0x9001;

constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Makes the folders of a recording's path that are missing (the default
// folder of recordings need not exist yet). The path was made from a safe
// name, so every folder made lies in the default folder or below it.
void MakeFoldersOf(const CString& path) {
    // Cuts the path at each separator and makes the part before it, outermost folder first:
    // a/b/c.mid makes a, then a/b. The search starts at 1 to skip a leading separator, and the
    // last part, the file name, is not made.
    const std::string native = ResolveDocumentPath(path.str());
    for (size_t sep = native.find_first_of("/\\", 1); sep != std::string::npos;
         sep = native.find_first_of("/\\", sep + 1)) {
        const std::string folder = native.substr(0, sep);
        if (!NativeIsDirectory(folder)) NativeCreateDirectory(folder);
    }
}

}  // namespace

ug_midi_recorder::ug_midi_recorder() { SetRoutine(&ug_base::SleepRoutine); }

void ug_midi_recorder::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&file_name, M::Text, "File Name", DR_IN, DT_TEXT, "wavequill", "mid", 0x10,
                              "A MIDI (*.mid) file.", nullptr));
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&midi_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 3,
                              "MIDI Channel", nullptr));
}

// Compares whole components, split at either kind of slash: sub/../x.mid is refused, while
// a..b.mid passes.
bool ug_midi_recorder::IsSafeRecordingName(const CString& name) {
    const std::string& s = name.str();
    if (s.empty()) return false;
    if (s[0] == '\\' || s[0] == '/' || s.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find_first_of("\\/", start);
        if (end == std::string::npos) end = s.size();
        if (s.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// ------------------------------------------------------------------ engine

int32_t ug_midi_recorder::Open() {
    const int32_t result = ug_base::Open();
    SetRoutine(&ug_base::SleepRoutine);
    StartFile();
    return result;
}

int32_t ug_midi_recorder::Close() {
    FinishFile();
    return ug_base::Close();
}

void ug_midi_recorder::HandleEvent(ug_event* e) {
    if (e->type == UET_MIDI) {
        Record(e->time, e->parm1);
        return;
    }
    ug_base::HandleEvent(e);
}

// ------------------------------------------------------------------- file

bool ug_midi_recorder::StartFile() {
    file.Close();
    event_bytes = 0;
    last_ms = 0;
    full = false;
    // Tested first, so a refused name makes no folder and opens no file. path serves the folders
    // and the error message; OpenFile gets the name as entered.
    const bool safe = IsSafeRecordingName(file_name);
    CString path = file_name;
    if (safe && master != nullptr && master->GetHost() != nullptr) {
        path = master->GetHost()->ExpandFilePath(file_name, "mid");
        MakeFoldersOf(path);
    }
    if (!safe || master == nullptr || !master->OpenFile(file, file_name, "mid", kCreateFlags)) {
        ShowMessage(CString(kOpenErrorMessage) + path);
        if (master != nullptr) master->RequestHalt();
        buffer.clear();
        buffer.shrink_to_fit();
        return false;
    }
    buffer.assign(kBufferBytes, 0);
    try {
        WriteHeader(0);
    } catch (const CException&) {
        ShowMessage(kWriteErrorMessage);
        if (master != nullptr) master->RequestHalt();
    }
    return true;
}

void ug_midi_recorder::WriteHeader(uint32_t track_length) {
    uint8_t header[kHeaderBytes] = {'M', 'T', 'h', 'd', 0, 0, 0, 6,
                                    0, 0,   // format 0
                                    0, 1,   // one track
                                    0xE7, 0x28,  // 25 frames per second, 40 ticks per frame
                                    'M', 'T', 'r', 'k', 0, 0, 0, 0};
    PutBe32(header + 18, track_length);
    file.Write(header, kHeaderBytes);
}

void ug_midi_recorder::FinishFile() {
    if (!file.IsOpen()) return;
    try {
        const uint32_t events = uint32_t(event_bytes);
        file.Seek(kHeaderBytes, CFile::begin);
        if (events > 0) file.Write(buffer.data(), events);
        file.Write(kEndOfTrack, sizeof kEndOfTrack);
        file.SeekToBegin();
        // The track length covers the events and the four end bytes: 8 bytes of events give 12.
        WriteHeader(events + uint32_t(sizeof kEndOfTrack));
        // A write the disk refused shows here at the latest.
        file.Flush();
    } catch (const CException&) {
        ShowMessage(kWriteErrorMessage);
        if (master != nullptr) master->RequestHalt();
    }
    // Reached after a failed write too, so the file is closed and the buffer released either way.
    file.Close();
    if (full) ShowMessage(kBufferFullMessage);
    buffer.clear();
    buffer.shrink_to_fit();
}

void ug_midi_recorder::Record(int32_t time, int32_t message) {
    if (full || buffer.empty()) return;
    uint8_t status = uint8_t(message & 0xF0);
    // System messages (and words without a status byte) are not recorded.
    if (status == 0xF0 || status < 0x80) return;
    const uint8_t data1 = uint8_t((message >> 8) & 0x7F);
    const uint8_t data2 = uint8_t((message >> 16) & 0x7F);
    if (status == 0x90 && data2 == 0) status = 0x80;
    const int64_t rate = std::max<int64_t>(1, static_cast<int64_t>(SampleRate()));
    // Worked out from the absolute sample time, so rounding does not add up from event to event.
    // At 44100 samples per second, time 50000 gives 1133 ms; after an event at 1000 ms the delta
    // is 133.
    const int64_t ms = int64_t(static_cast<uint32_t>(time)) * 1000 / rate;
    // Deltas are never negative, and a variable-length number holds at most
    // 28 bits.
    const int64_t delta = std::clamp<int64_t>(ms - last_ms, 0, 0x0FFFFFFF);

    uint8_t bytes[8];
    int n = 0;
    uint8_t groups[4];
    int g = 0;
    uint32_t v = uint32_t(delta);
    // Splits the delta into groups of 7 bits, low group first; they are then written in reverse
    // with the top bit set on each but the last, so 133 becomes the hex bytes 81 05.
    do {
        groups[g++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0 && g < 4);
    while (g > 0) {
        --g;
        bytes[n++] = uint8_t(groups[g] | (g > 0 ? 0x80 : 0));
    }
    bytes[n++] = status;
    bytes[n++] = data1;
    // Program change and channel pressure carry one data byte.
    if (status != 0xC0 && status != 0xD0) bytes[n++] = data2;

    // An event goes in whole or not at all, and the first that does not fit ends the recording,
    // even if a shorter one would still fit.
    if (size_t(event_bytes) + size_t(n) > buffer.size()) {
        full = true;
        return;
    }
    std::copy(bytes, bytes + n, buffer.begin() + event_bytes);
    event_bytes += n;
    // Moved when an event is stored, so the time across skipped messages falls into the next
    // delta.
    last_ms = ms;
}
