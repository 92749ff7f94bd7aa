// Standard MIDI File reading from a memory buffer (formats 0, 1 and 2).
//
// Two levels:
// - SmfTrackReader walks the events of one "MTrk" chunk in place, with no
//   allocation (running status, meta and system-exclusive events), so that a
//   player on the audio thread can step through an image already checked.
// - SmfFile checks and reads a whole file image: the header, every track,
//   all events merged in time order, and the tempo map that turns ticks
//   into seconds or sample positions at a given sample rate.
// Every length and offset is checked against the bytes that are there; a
// damaged file is refused with a message, never read past its end.
// Any thread; an SmfFile is not changed after Parse returns.
#pragma once

#include "platform/uint128.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kinds of track events.
enum class SmfEventKind : uint8_t {
    Channel,  // a channel voice or mode message (status 0x80..0xEF)
    SysEx,    // status 0xF0 (a message) or 0xF7 (an escape: raw bytes)
    Meta,     // status 0xFF
};

// Meta event types the reader interprets.
inline constexpr uint8_t kSmfMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kSmfMetaTempo = 0x51;

// Microseconds per quarter note before any tempo event (120 beats per minute).
inline constexpr uint32_t kSmfDefaultTempo = 500000;

struct SmfEvent {
    uint64_t tick = 0;        // absolute time in ticks (for format 2: after the previous tracks)
    uint16_t track = 0;       // index of the track chunk, from 0
    SmfEventKind kind = SmfEventKind::Channel;
    uint8_t status = 0;       // with the channel bits for channel messages; 0xF0, 0xF7 or 0xFF otherwise
    uint8_t metaType = 0;     // meta events only
    uint8_t data1 = 0;        // channel messages: the data bytes (data2 is 0 for one-byte messages)
    uint8_t data2 = 0;
    uint32_t payloadOffset = 0;  // sysex and meta events: the payload, as an offset into the image
    uint32_t payloadLength = 0;

    // Number of data bytes a channel message of this status carries (1 or 2).
    static int DataBytes(uint8_t status) { return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2; }
};

// Reads the events of one track chunk. The data must outlive the reader.
class SmfTrackReader {
public:
    // data: the chunk's data (after its 8-byte header); base: offset of data
    // within the file image, added to payload offsets.
    SmfTrackReader(const uint8_t* data, size_t size, uint32_t base = 0, uint16_t track = 0);

    // Reads the next delta time and event. False at the end of the track
    // (after an end-of-track meta event or at the end of the data) and on a
    // damaged event; Error() tells which. Ticks accumulate from 0.
    bool Next(SmfEvent& event);
    // Empty unless reading stopped on damage.
    const std::string& Error() const { return error_; }
    bool Finished() const { return finished_; }
    // Offset of the cursor within the track's data.
    size_t Position() const { return pos_; }
    uint64_t Tick() const { return tick_; }

private:
    bool Fail(const char* what);
    bool ReadVarLen(uint32_t& value);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t base_;
    uint16_t track_;
    uint64_t tick_ = 0;
    uint8_t runningStatus_ = 0;
    bool finished_ = false;
    std::string error_;
};

struct SmfTrackChunk {
    uint32_t offset = 0;  // of the chunk's data within the image
    uint32_t length = 0;
};

class SmfFile {
public:
    // Largest file image accepted (the image is kept whole in memory).
    static constexpr size_t kMaxImageBytes = 8u * 1024u * 1024u;

    // Reads a whole file image. On failure the object is left empty and
    // Error() gives the reason. Unknown chunks are skipped (Warnings() names
    // them). Copies the bytes.
    bool Parse(const uint8_t* data, size_t size);
    bool Parse(const std::vector<uint8_t>& bytes) { return Parse(bytes.data(), bytes.size()); }

    const std::string& Error() const { return error_; }
    const std::vector<std::string>& Warnings() const { return warnings_; }

    uint16_t Format() const { return format_; }
    // The header's division field as stored.
    uint16_t Division() const { return division_; }
    // True for a time-code division (bit 15 set): frames per second and
    // ticks per frame instead of ticks per quarter note.
    bool IsTimeCode() const { return (division_ & 0x8000) != 0; }
    uint16_t TicksPerQuarter() const { return IsTimeCode() ? 0 : division_; }
    // Ticks per second of a time-code division (frames per second times
    // ticks per frame, 29 standing for 29.97); 0 for a division in ticks per
    // quarter note.
    double TimeCodeTicksPerSecond() const;

    const std::vector<uint8_t>& Image() const { return image_; }
    const std::vector<SmfTrackChunk>& Tracks() const { return tracks_; }
    // All events of all tracks in time order; at equal ticks, lower tracks
    // first, and within a track in file order. End-of-track events included.
    const std::vector<SmfEvent>& Events() const { return events_; }
    // Payload bytes of a sysex or meta event.
    const uint8_t* Payload(const SmfEvent& e) const { return image_.data() + e.payloadOffset; }
    // Tick of the last event (the length of the sequence in ticks).
    uint64_t EndTick() const { return endTick_; }

    // Tempo in microseconds per quarter note in force at a tick (from the
    // tempo events of every track; meaningless for time-code divisions).
    uint32_t TempoAt(uint64_t tick) const;
    // Time of a tick in seconds.
    double TickToSeconds(uint64_t tick) const;
    // The sample on which an event at this tick falls: the whole number of
    // samples elapsed at that time (rounded down), exact for integer rates.
    int64_t TickToSample(uint64_t tick, double sampleRate) const;

private:
    using Scaled = UInt128;
    struct TempoSegment {
        uint64_t tick;          // where this tempo starts
        uint32_t usPerQuarter;
        Scaled elapsed;         // ScaledTime at tick
    };
    bool Fail(std::string message);
    void BuildTempoMap();
    // The time of a tick is ScaledTime(tick) / timeDenominator_ seconds.
    Scaled ScaledTime(uint64_t tick) const;

    std::vector<uint8_t> image_;
    std::vector<SmfTrackChunk> tracks_;
    std::vector<SmfEvent> events_;
    std::vector<TempoSegment> tempo_;
    std::vector<std::string> warnings_;
    std::string error_;
    uint16_t format_ = 0;
    uint16_t division_ = 0;
    uint64_t endTick_ = 0;
    uint64_t timeDenominator_ = 1;
};
