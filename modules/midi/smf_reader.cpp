/*
 * Decodes a MIDI file image into one time-ordered event list and turns ticks into seconds or
 * sample positions. Parse checks the header, copies the bytes, records where the track chunks lie,
 * runs an SmfTrackReader over each, then sorts the combined events, because the tempo map is built
 * by walking them in order. Payloads are not copied out: an event holds an offset into the kept
 * image. A time is held as an integer, ScaledTime, to be divided by timeDenominator_ last, so
 * rounding does not build up across tempo changes.
 */
#include "modules/midi/smf_reader.h"

#include "platform/cstring.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// A chunk id for messages: printable characters as they are, others in hex.
std::string ChunkIdText(const uint8_t* p) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F) text += char(p[i]);
        else text += FormatC("\\x%02X", p[i]);
    }
    return text;
}

}  // namespace

SmfTrackReader::SmfTrackReader(const uint8_t* data, size_t size, uint32_t base, uint16_t track)
    : data_(data), size_(data ? size : 0), base_(base), track_(track) {}

bool SmfTrackReader::Fail(const char* what) {
    error_ = FormatC("%s at byte %zu of the track", what, pos_);
    finished_ = true;
    return false;
}

// Seven bits per byte, most significant first, bit 7 set on all bytes but
// the last; at most four bytes (values up to 0x0FFFFFFF).
bool SmfTrackReader::ReadVarLen(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= size_) return Fail("variable-length number runs past the end of the track");
        const uint8_t b = data_[pos_++];
        // For the bytes 0x83 0x60, value becomes 3, then 3 * 128 + 96 = 480; the clear top bit of
        // 0x60 ends the number.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return Fail("variable-length number longer than four bytes");
}

// Consumes the delta time, then lets the next byte choose between a system-exclusive or meta
// event, a new status and running status. After false, the contents of event are not to be used.
bool SmfTrackReader::Next(SmfEvent& event) {
    if (finished_) return false;
    if (pos_ >= size_) {
        // A track without an end-of-track event simply ends with its chunk.
        finished_ = true;
        return false;
    }
    uint32_t delta = 0;
    if (!ReadVarLen(delta)) return false;
    if (pos_ >= size_) return Fail("event missing after its delta time");
    tick_ += delta;

    event = SmfEvent();
    event.tick = tick_;
    event.track = track_;
    const uint8_t b = data_[pos_];

    if (b == 0xF0 || b == 0xF7 || b == 0xFF) {
        ++pos_;
        event.status = b;
        if (b == 0xFF) {
            event.kind = SmfEventKind::Meta;
            if (pos_ >= size_) return Fail("meta event without a type");
            event.metaType = data_[pos_++];
            if (event.metaType & 0x80) return Fail("meta event type above 127");
        } else {
            event.kind = SmfEventKind::SysEx;
        }
        uint32_t length = 0;
        if (!ReadVarLen(length)) return false;
        if (length > size_ - pos_) return Fail("event data run past the end of the track");
        event.payloadOffset = base_ + uint32_t(pos_);
        event.payloadLength = length;
        pos_ += length;
        // System-exclusive and meta events cancel running status.
        runningStatus_ = 0;
        if (event.kind == SmfEventKind::Meta) {
            // A tempo is exactly three bytes of microseconds per quarter note.
            if (event.metaType == kSmfMetaTempo && length < 3) return Fail("tempo event shorter than three bytes");
            // The exact length matters beyond this function: BuildTempoMap reads three payload
            // bytes without checking again.
            if (event.metaType == kSmfMetaTempo && length > 3) return Fail("tempo event longer than three bytes");
            // The end-of-track event itself is still delivered; the next call returns false, and
            // bytes left in the chunk are ignored.
            if (event.metaType == kSmfMetaEndOfTrack) finished_ = true;
        }
        return true;
    }
    if (b >= 0xF1) return Fail("system message not allowed in a track");

    uint8_t status = 0;
    if (b & 0x80) {
        status = b;
        ++pos_;
        runningStatus_ = b;
    } else {
        // The byte is left unread, because it is already the first data byte. After 90 3C 40, the
        // bytes 00 3E 40 are a delta of 0 and another 0x90 message with data 3E 40.
        if (runningStatus_ == 0) return Fail("data byte without a running status");
        status = runningStatus_;
    }
    event.kind = SmfEventKind::Channel;
    event.status = status;
    const int count = SmfEvent::DataBytes(status);
    uint8_t data[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        if (pos_ >= size_) return Fail("channel message cut short by the end of the track");
        if (data_[pos_] & 0x80) return Fail("channel message cut short by a status byte");
        data[i] = data_[pos_++];
    }
    event.data1 = data[0];
    event.data2 = data[1];
    return true;
}

// Also serves as the reset: Parse calls it with an empty message before reading, so old contents
// never mix with a new file. Warnings are kept, so those gathered before a failure can still be
// read.
bool SmfFile::Fail(std::string message) {
    error_ = std::move(message);
    image_.clear();
    tracks_.clear();
    events_.clear();
    tempo_.clear();
    format_ = 0;
    division_ = 0;
    endTick_ = 0;
    // One rather than zero, so that time queries on an empty object do not divide by zero.
    timeDenominator_ = 1;
    return false;
}

bool SmfFile::Parse(const uint8_t* data, size_t size) {
    error_.clear();
    warnings_.clear();
    Fail(std::string());
    if (!data) size = 0;
    if (size > kMaxImageBytes) return Fail(FormatC("MIDI file too large (%zu bytes)", size));
    // Fourteen bytes cover the chunk header and the three fields read below, and keep size - 8
    // from wrapping.
    if (size < 14 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd')
        return Fail("not a Standard MIDI File (no \"MThd\" header)");
    const uint32_t headerLength = Be32(data + 4);
    if (headerLength < 6) return Fail(FormatC("MIDI file header chunk too short (%u bytes)", headerLength));
    if (headerLength > size - 8) return Fail("MIDI file header chunk runs past the end of the file");
    const uint16_t format = Be16(data + 8);
    const uint16_t trackCount = Be16(data + 10);
    const uint16_t division = Be16(data + 12);
    if (format > 2) return Fail(FormatC("unknown MIDI file format %u", format));
    if (trackCount == 0) return Fail("MIDI file header announces no tracks");
    if (division == 0) return Fail("MIDI file division is 0");
    // Seconds are ScaledTime over this number. With 480 ticks per quarter note and a tempo of
    // 500000, tick 960 gives 960 * 500000 over 1000000 * 480, which is 1 second.
    uint64_t denominator = 0;
    if (division & 0x8000) {
        // The high byte is a negative frame rate: 0xE728 gives 25 frames of 40 ticks, hence a
        // denominator of 1000.
        const int framesPerSecond = -int(int8_t(division >> 8));
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0)
            return Fail(FormatC("bad time-code division 0x%04X", division));
        // 29 stands for 29.97 frames per second (30000/1001).
        denominator = framesPerSecond == 29 ? uint64_t(30000) * ticksPerFrame
                                            : uint64_t(framesPerSecond) * ticksPerFrame;
    } else {
        denominator = uint64_t(1000000) * division;
    }

    image_.assign(data, data + size);
    format_ = format;
    division_ = division;
    timeDenominator_ = denominator;

    // The header is skipped by its own length; then chunks follow until as
    // many track chunks as announced have been found.
    size_t pos = 8 + size_t(headerLength);
    while (tracks_.size() < trackCount) {
        // pos starts within the image and a chunk is accepted only if it fits, so pos never passes
        // size and the subtractions cannot wrap. Bytes after the last announced track are not
        // looked at.
        if (size - pos < 8) {
            return Fail(FormatC("MIDI file ends after %zu of the %u tracks its header announces", tracks_.size(),
                                unsigned(trackCount)));
        }
        const uint8_t* chunk = image_.data() + pos;
        const uint32_t length = Be32(chunk + 4);
        if (length > size - pos - 8) {
            return Fail(FormatC("chunk \"%s\" at byte %zu runs past the end of the file", ChunkIdText(chunk).c_str(),
                                pos));
        }
        if (chunk[0] == 'M' && chunk[1] == 'T' && chunk[2] == 'r' && chunk[3] == 'k') {
            tracks_.push_back({uint32_t(pos + 8), length});
        } else {
            warnings_.push_back(FormatC("skipped unknown chunk \"%s\" at byte %zu", ChunkIdText(chunk).c_str(), pos));
        }
        pos += 8 + size_t(length);
    }

    // Format 2 holds independent sequences that play one after another.
    uint64_t trackStart = 0;
    for (size_t t = 0; t < tracks_.size(); ++t) {
        SmfTrackReader reader(image_.data() + tracks_[t].offset, tracks_[t].length, tracks_[t].offset, uint16_t(t));
        SmfEvent event;
        while (reader.Next(event)) {
            event.tick += trackStart;
            endTick_ = std::max(endTick_, event.tick);
            events_.push_back(event);
        }
        // Next returns false for a normal end as well as for damage, so the error text tells them
        // apart. The message counts tracks from 1, event.track from 0.
        if (!reader.Error().empty()) return Fail(FormatC("track %zu: %s", t + 1, reader.Error().c_str()));
        if (format_ == 2) trackStart += reader.Tick();
    }
    // Events were appended track by track, so a stable sort keeps track and file order at equal
    // ticks; that decides which of several simultaneous tempos wins.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
    BuildTempoMap();
    return true;
}

void SmfFile::BuildTempoMap() {
    tempo_.clear();
    // The segment at tick 0 guarantees that every lookup finds a segment at or before its tick;
    // std::prev on the upper bound relies on it.
    tempo_.push_back({0, kSmfDefaultTempo, 0});
    if (IsTimeCode()) return;
    for (const SmfEvent& e : events_) {
        if (e.kind != SmfEventKind::Meta || e.metaType != kSmfMetaTempo) continue;
        const uint8_t* p = Payload(e);
        const uint32_t us = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
        if (us == 0) {
            warnings_.push_back(FormatC("ignored a tempo of 0 microseconds per quarter note at tick %llu",
                                        (unsigned long long)e.tick));
            continue;
        }
        TempoSegment& last = tempo_.back();
        if (e.tick == last.tick) {
            // Several tempo events at one tick: the last one holds.
            last.usPerQuarter = us;
            continue;
        }
        // Closes the running segment at its own tempo. With 480 ticks per quarter note, a change
        // to 250000 at tick 960 stores 480000000; tick 1440 then adds 480 * 250000, giving
        // 600000000 / 480000000 = 1.25 seconds. Unsorted events would make the unsigned difference
        // wrap.
        const Scaled elapsed = last.elapsed + Scaled(e.tick - last.tick) * last.usPerQuarter;
        tempo_.push_back({e.tick, us, elapsed});
    }
}

double SmfFile::TimeCodeTicksPerSecond() const {
    if (!IsTimeCode()) return 0.0;
    const int framesPerSecond = -int(int8_t(division_ >> 8));
    return framesPerSecond == 29 ? double(timeDenominator_) / 1001.0 : double(timeDenominator_);
}

uint32_t SmfFile::TempoAt(uint64_t tick) const {
    if (tempo_.empty()) return kSmfDefaultTempo;
    auto it = std::upper_bound(tempo_.begin(), tempo_.end(), tick,
                               [](uint64_t t, const TempoSegment& s) { return t < s.tick; });
    return std::prev(it)->usPerQuarter;
}

// A tick takes up to 64 bits and a tempo 24, and TickToSample multiplies by a whole rate below
// 1e9, another 30, so 128 bits hold the product.
SmfFile::Scaled SmfFile::ScaledTime(uint64_t tick) const {
    if (IsTimeCode()) {
        const int framesPerSecond = -int(int8_t(division_ >> 8));
        // Pairs with the 30000 in the denominator to keep 29.97 an exact ratio: at 100 ticks per
        // frame, tick 3000 is 3003000 / 3000000 = 1.001 seconds.
        return Scaled(tick) * (framesPerSecond == 29 ? 1001u : 1u);
    }
    if (tempo_.empty()) return Scaled(tick) * kSmfDefaultTempo;
    auto it = std::upper_bound(tempo_.begin(), tempo_.end(), tick,
                               [](uint64_t t, const TempoSegment& s) { return t < s.tick; });
    const TempoSegment& s = *std::prev(it);
    return s.elapsed + Scaled(tick - s.tick) * s.usPerQuarter;
}

double SmfFile::TickToSeconds(uint64_t tick) const {
    return double(static_cast<long double>(ScaledTime(tick)) / static_cast<long double>(timeDenominator_));
}

int64_t SmfFile::TickToSample(uint64_t tick, double sampleRate) const {
    if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return 0;
    const Scaled time = ScaledTime(tick);
    if (sampleRate == std::floor(sampleRate) && sampleRate < 1e9) {
        // Exact: no rounding error accumulates over long files.
        const Scaled samples = time * Scaled(uint64_t(sampleRate)) / timeDenominator_;
        return samples > Scaled(INT64_MAX) ? INT64_MAX : int64_t(samples);
    }
    const long double samples =
        std::floor(static_cast<long double>(time) * sampleRate / static_cast<long double>(timeDenominator_));
    return samples >= static_cast<long double>(INT64_MAX) ? INT64_MAX : int64_t(samples);
}
