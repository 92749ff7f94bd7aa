// "MIDI Player" (ug_midi_player): plays a Standard MIDI File on its MIDI
// output while the engine runs. The whole file is read and checked when the
// engine starts (Open, user-interface thread); all tracks then play
// together from a tick routine that the module schedules at exact sample
// times, with the fraction of a sample carried from call to call, so that
// rounding never accumulates. It sends MIDI clock (24 per quarter note),
// start and stop, and either loops or stops at the end of the file (then
// asks the engine to halt half a second later).
//
// Timing:
//  - a division in ticks per quarter note plays at the tempo of the file's
//    tempo events, taken in microseconds per quarter note (double
//    precision), or at the "Tempo" input (10 V = 100 bpm), limited to
//    10 .. 300 bpm;
//  - a time-code division plays at frames per second times ticks per frame
//    (29 meaning 29.97), whatever the tempo events and the "Tempo" input
//    say; its clock messages go out at 120 bpm (48 per second).
//
// Files that cannot be played safely are refused as not being Standard
// MIDI Files (message, and the engine is asked to halt): anything the
// checked reader refuses (lengths past the end, variable-length numbers
// over four bytes, tempo events not three bytes long, division 0, ...),
// more than kMaxTracks tracks, and files over kMaxFileBytes. A tempo of 0
// microseconds is ignored; a division below 24 sends a clock every tick.
//
// After Open, everything runs on the audio thread without allocating.
#pragma once

#include "engine/ug_base.h"
#include "modules/midi/smf_reader.h"
#include "platform/cstring.h"

#include <array>
#include <cstdint>

class ug_midi_player : public ug_base {
public:
    enum : int32_t { PN_FILE_NAME = 0, PN_TEMPO, PN_MIDI_OUT, PN_IGNORE_TEMPO, PN_LOOP };

    // Tracks a file may have.
    static constexpr int32_t kMaxTracks = 50;
    // Largest file read (the whole file is kept in memory).
    static constexpr size_t kMaxFileBytes = SmfFile::kMaxImageBytes;
    static constexpr double kMinBpm = 10.0;
    static constexpr double kMaxBpm = 300.0;
    // The longest wait scheduled at once; longer gaps between ticks are
    // waited out in steps of this many samples.
    static constexpr int32_t kMaxWaitSamples = 1 << 30;

    static constexpr const char* kNotFoundMessage =
        "Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: ";
    static constexpr const char* kNotSmfMessage = "This is NOT a Standard MIDI File";
    static constexpr const char* kUnknownChunkMessage = "We've hit (and skipped over) an UNKNOWN CHUNK\n";
    static constexpr const char* kFileNameChangeMessage =
        "Filename change will take effect next time you push 'Play'";

    ug_midi_player();
    static ug_base* CreateObject() { return new ug_midi_player; }
    ug_base* Create() override { return new ug_midi_player; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Loads the file; when it plays: the tempo from "Tempo", one call of the
    // tick routine at the current time (clock and the events of tick 0),
    // then start (0xFA). User-interface thread (the engine's open).
    int32_t Open() override;
    // "Tempo" (after the first ten samples) sets the tempo; a new "File
    // Name" says it takes effect at the next start. Audio thread.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Reads and checks the file named by "File Name" through the engine's
    // data-file search. False (with its message) when nothing can play.
    bool Load();
    // Checks a file image and takes it: false when it is refused (no
    // message; Load shows them).
    bool LoadImage(const uint8_t* data, size_t size);
    // Every track back to its start, tick 0, fraction 0. Audio thread.
    void Rewind();
    // bpm limited to 10 .. 300; samples per tick from it (a time-code
    // division keeps its fixed rate). Audio thread.
    void SetTempo(double bpm);
    double SamplesPerTick() const { return samples_per_tick; }
    int32_t ClockInterval() const { return clock_interval; }
    bool IsLoaded() const { return loaded; }

    // Bound to the plugs.
    CString file_name;
    float* tempo_ptr = nullptr;
    midi_output midi_out;
    bool ignore_tempo_changes = false;
    bool loop_mode = false;

private:
    struct Track {
        SmfTrackReader reader{nullptr, 0};
        SmfEvent next;  // the track's next event (when not finished)
        bool finished = true;
    };

    // The scheduled routines.
    void TickRoutine();
    void WaitRoutine();
    void HaltRoutine();
    // Schedules the tick routine x samples (and fraction) from now.
    void ScheduleAfter(double x);
    void Play(const SmfEvent& e, bool& sent);
    void Send(int32_t message);
    double TempoInput() const;

    SmfFile file;
    bool loaded = false;
    bool time_code = false;
    bool stopped = false;
    uint16_t division = 0;
    double samples_per_tick = 1.0;
    double fraction = 0.0;
    double wait_remaining = 0.0;
    uint64_t current_tick = 0;
    uint64_t next_tick = 0;
    uint64_t next_clock_tick = 0;
    int32_t clock_interval = 4;
    uint16_t track_count = 0;
    std::array<Track, kMaxTracks> tracks;
    // "<module> : <text>" made while opening, sent later from the audio
    // thread without building a text there.
    CString file_name_change_text;
};
