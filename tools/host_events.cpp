/*
 * Turns two sources of MIDI, a parsed file and a typed note list, into HostEvents that carry raw
 * message bytes and a sample frame. Both paths convert time to frames first and then sort, because
 * the host sends events in frame order. The file path keeps the file's order within a frame, while
 * the note list puts note-offs first. Note text is split at commas, then at colons, and each field
 * is parsed and range-checked before any event is made.
 */
#include "tools/host_events.h"

#include "platform/c_locale.h"
#include "platform/cstring.h"

#include <algorithm>
#include <cmath>

std::vector<HostEvent> EventsFromMidiFile(const SmfFile& file, double sampleRate) {
    std::vector<HostEvent> events;
    for (const SmfEvent& e : file.Events()) {
        HostEvent out;
        out.frame = file.TickToSample(e.tick, sampleRate);
        if (e.kind == SmfEventKind::Channel) {
            out.bytes = {e.status, e.data1};
            // Messages with a single data byte, such as a program change, go out as two bytes.
            if (SmfEvent::DataBytes(e.status) == 2) out.bytes.push_back(e.data2);
        } else if (e.kind == SmfEventKind::SysEx) {
            if (e.status == 0xF0) out.bytes.push_back(0xF0);
            const uint8_t* p = file.Payload(e);
            out.bytes.insert(out.bytes.end(), p, p + e.payloadLength);
            // An escape without payload has nothing to send.
            if (out.bytes.empty()) continue;
            out.sysex = true;
        } else {
            continue;
        }
        events.push_back(std::move(out));
    }
    SortHostEvents(events);
    return events;
}

namespace {

bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = CStrToDouble(text.c_str(), &end);
    // The number has to fill the whole text: "1.5" passes, while "1.5x", "inf" and "nan" are
    // refused.
    return end && *end == 0 && std::isfinite(value);
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one. ParseNoteList skips
// empty entries, so a trailing comma is harmless, but an empty field fails in ParseNumber.
std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        parts.push_back(Trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

bool IsWhole(double v, double lo, double hi) { return v == std::floor(v) && v >= lo && v <= hi; }

}  // namespace

bool ParseNoteList(const std::string& text, double sampleRate, std::vector<HostEvent>& events, std::string& error) {
    // Collected apart, so that a bad entry leaves the caller's events untouched.
    std::vector<HostEvent> parsed;
    for (const std::string& entry : Split(text, ',')) {
        if (entry.empty()) continue;
        const std::vector<std::string> f = Split(entry, ':');
        // The last value is the default channel, overwritten when a fifth field is present.
        double v[5] = {0, 0, 0, 0, 1};
        bool ok = f.size() == 4 || f.size() == 5;
        for (size_t i = 0; ok && i < f.size(); ++i) ok = ParseNumber(f[i], v[i]);
        const char* problem = nullptr;
        if (!ok) problem = "expected time:note:velocity:length[:channel]";
        else if (v[0] < 0 || v[0] > 86400) problem = "time must be 0 to 86400 seconds";
        else if (!IsWhole(v[1], 0, 127)) problem = "note must be a whole number from 0 to 127";
        else if (!IsWhole(v[2], 1, 127)) problem = "velocity must be a whole number from 1 to 127";
        else if (!(v[3] > 0) || v[3] > 86400) problem = "length must be above 0 seconds";
        else if (!IsWhole(v[4], 1, 16)) problem = "channel must be a whole number from 1 to 16";
        if (problem) {
            error = "bad note \"" + entry + "\": " + problem;
            return false;
        }
        // Channels 1 to 16 become 0 to 15 in the low half of the status byte, so channel 16 gives
        // a note-on of 0x9F.
        const uint8_t channel = uint8_t(v[4] - 1);
        const uint8_t note = uint8_t(v[1]);
        HostEvent on, off;
        // At 48000 Hz, "0.5:60:100:0.25" starts at frame 24000 and ends at frame 36000.
        on.frame = int64_t(std::llround(v[0] * sampleRate));
        on.bytes = {uint8_t(0x90 | channel), note, uint8_t(v[2])};
        // Every note lasts at least one sample, so that its note-off never
        // comes before its note-on.
        off.frame = std::max(on.frame + 1, int64_t(std::llround((v[0] + v[3]) * sampleRate)));
        off.bytes = {uint8_t(0x80 | channel), note, 0};
        parsed.push_back(std::move(on));
        parsed.push_back(std::move(off));
    }
    if (parsed.empty()) {
        error = "the note list holds no notes";
        return false;
    }
    // The caller's earlier events take part in the sort below.
    for (HostEvent& e : parsed) events.push_back(std::move(e));
    // At one frame, notes end before others start, so that a note repeated
    // right after itself is not cut off.
    std::stable_sort(events.begin(), events.end(), [](const HostEvent& a, const HostEvent& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        auto isOff = [](const HostEvent& e) { return !e.sysex && !e.bytes.empty() && (e.bytes[0] & 0xF0) == 0x80; };
        return isOff(a) && !isOff(b);
    });
    return true;
}

// Takes the maximum over the whole list, so the events need not be sorted.
int64_t EventsEnd(const std::vector<HostEvent>& events) {
    int64_t end = 0;
    for (const HostEvent& e : events) end = std::max(end, e.frame + 1);
    return end;
}
