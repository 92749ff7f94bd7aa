// "MIDI Player" on hand-built files in a bare engine: clock spacing to the
// sample, start and stop order, tempo from tempo events (in microseconds,
// not whole bpm), from the "Tempo" input and its limits, time-code
// divisions, track order, running status, looping, and damaged or hostile
// files refused (or clamped) with no hang and no read past their end.
#include "modules/midi/ug_midi_player.h"

#include "tests/modules/midi/support/midi_file_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace midi_file_rig;
using Word = MidiSink::Word;

// A word packs its message low byte first: status, then the first data byte, then the second. This
// one is 0x643C90, the same value as NoteOn(60).
constexpr int32_t kNoteOnC = 0x90 | 0x3C << 8 | 0x64 << 16;

// The channel counts from 0 here, so NoteOn(0x41, 0x51, 2) carries status 0x92, which is channel 3
// as musicians count.
int32_t NoteOn(int32_t note, int32_t velocity = 0x64, int32_t channel = 0) {
    return 0x90 | channel | note << 8 | velocity << 16;
}

// A track body of notes: {delta, note} on channel 1, each a note-on.
Bytes Notes(std::initializer_list<std::pair<uint32_t, uint8_t>> notes) {
    // Deltas count from the event before, so {0, 60}, {96, 62}, {96, 64} sound at ticks 0, 96 and
    // 192. There are no note-offs and no end event; callers add the end with TrackWithEnd.
    Bytes b;
    for (auto [delta, note] : notes) {
        // A delta over 127 takes more than one byte: 500 becomes 0x83 0x74.
        PutVarLen(b, delta);
        Append(b, {0x90, note, 0x64});
    }
    return b;
}

// Keeps only the sample times, so a test can compare a whole schedule in one expectation.
std::vector<int32_t> Times(const std::vector<Word>& words) {
    std::vector<int32_t> t;
    for (const Word& w : words) t.push_back(w.time);
    return t;
}

// Runs the body on a thread of its own; a body that has not finished after
// the time limit (a hang) ends the test program.
template <class F>
void WithinSeconds(int seconds, const char* what, F body) {
    // The task catches an exception thrown by the body and keeps it in the future, so it does not
    // end the program from the other thread.
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    // A running thread cannot be stopped from outside, and the body may hold references to the
    // caller's locals. Returning after a timeout is therefore impossible, and the program ends
    // here instead.
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: still running after %d s (a hang)\n", what, seconds);
        std::abort();
    }
    // Joined first, so the body and its captures are finished with before the caller goes on.
    runner.join();
    // Throws again, on the test's own thread, whatever the body threw.
    done.get();
}

// ----------------------------------------------------------------- clock

TEST(MidiPlayer, ClockAt120BpmDivision96SpacesTicksToTheSample) {
    struct Case {
        float rate;
        int32_t block;
    };
    // Two block sizes at one rate show that event times do not depend on where blocks begin. The
    // second rate gives whole-number spacing, where no rounding is involved.
    for (const Case& c : {Case{44100.0f, 64}, Case{44100.0f, 512}, Case{48000.0f, 64}}) {
        Scratch scratch;
        // One note per quarter for eight quarters, then the end.
        scratch.Write("song.mid", File(0, 96, {TrackWithEnd(Notes({{0, 60}, {96, 62}, {96, 64}, {96, 65},
                                                                    {96, 67}, {96, 69}, {96, 71}, {96, 72}}))}));
        PlayerSettings s;
        s.rate = c.rate;
        s.host_block = c.block;
        PlayerRig rig(scratch, s);
        ASSERT_TRUE(rig.player->IsLoaded());
        // MIDI clock runs at 24 a quarter note, so a division of 96 gives one clock every 96 / 24
        // = 4 ticks.
        EXPECT_EQ(rig.player->ClockInterval(), 4);
        // The last note is at 3.5 seconds, so four seconds cover the whole song.
        rig.RunTo(int32_t(c.rate * 4));
        const std::vector<Word> clocks = rig.Only(0xF8);
        // Seven quarters lie between the first and the last note, which makes 168 clocks that must
        // be there before the loop below indexes them.
        ASSERT_GE(clocks.size(), 24u * 7);
        // 4 ticks of 229.6875 samples (44.1 kHz) or 250 (48 kHz): clock k
        // falls on the whole sample of k x 918.75 (or 1000).
        const double per_clock = c.rate / 48.0;
        // Each time is floored from the start of the song, not added up from rounded gaps, so an
        // error that grows with k would show. At 44.1 kHz the first clocks fall on 0, 918, 1837,
        // 2756 and 3675.
        for (size_t k = 0; k < 24 * 7; ++k)
            EXPECT_EQ(clocks[k].time, int32_t(std::floor(double(k) * per_clock))) << k << " at " << c.rate;
        if (c.rate == 44100.0f) {
            for (size_t k = 1; k < 24 * 7; ++k) {
                // With a spacing of 918.75, flooring gives one gap of 918 and then three of 919,
                // over and over.
                const int32_t gap = clocks[k].time - clocks[k - 1].time;
                EXPECT_TRUE(gap == 918 || gap == 919) << k << ": " << gap;
            }
            EXPECT_DOUBLE_EQ(rig.player->SamplesPerTick(), 229.6875);
        }
        // 96 ticks (a quarter note) take exactly half a second.
        const std::vector<Word> notes = rig.Only(0x90);
        ASSERT_EQ(notes.size(), 8u);
        for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].time, int32_t(i) * int32_t(c.rate / 2)) << i;
    }
}

TEST(MidiPlayer, StartFollowsTheFirstClockAndTickZeroAndStopEndsPlayingThenHalts) {
    Scratch scratch;
    scratch.Write("song.mid", File(0, 96, {TrackWithEnd(Notes({{0, 60}, {96, 62}}))}));
    PlayerSettings s;
    // The block size also sets how precisely the halt can be placed in the last two checks.
    s.host_block = 512;
    PlayerRig rig(scratch, s);
    rig.RunTo(44100);
    const std::vector<Word>& seen = rig.Seen();
    // Guards the fixed indexes below. All three words share sample 0, so their order in the list
    // is the only thing that tells them apart.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, 0xF8);
    EXPECT_EQ(seen[1].message, NoteOn(60));
    EXPECT_EQ(seen[2].message, 0xFA);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[size_t(i)].time, 0);
    // The end of the track is at tick 96 (22050 samples): one stop there,
    // nothing after it, and the halt half a second later.
    const std::vector<Word> stops = rig.Only(0xFC);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].time, 22050);
    // No clock may follow the stop, even though the engine runs on for another half second.
    EXPECT_EQ(seen.back().message, 0xFC);
    ASSERT_GE(rig.halted_at, 0);
    // The halt is only noticed at a block's end, so its time lies after sample 44100 but at most
    // one block of 512 beyond it.
    EXPECT_GT(rig.halted_at, 22050 + 22050);
    EXPECT_LE(rig.halted_at - s.host_block, 22050 + 22050);
}

// ----------------------------------------------------------------- tempo

TEST(MidiPlayer, TempoEventsSetTheTempoFromMicrosecondsWithinTenTo300Bpm) {
    struct Case {
        uint32_t us;
        double bpm;  // what plays
    };
    // The tempo is 60000000 / us. 7000000 us would be about 8.6 bpm and is raised to 10; 100000 us
    // would be 600 bpm and is lowered to 300. A tempo of 0 would divide by zero, so the 120 bpm in
    // force stays.
    const Case cases[] = {
        {500000, 120.0}, {400000, 150.0}, {466926, 60000000.0 / 466926.0},  // 128.5 bpm, not 128
        {7000000, 10.0}, {100000, 300.0}, {0, 120.0},  // a tempo of 0 changes nothing
    };
    for (const Case& c : cases) {
        Scratch scratch;
        Bytes body = Tempo(0, c.us);
        Append(body, Notes({{96, 60}}));
        scratch.Write("song.mid", File(0, 96, {TrackWithEnd(body)}));
        PlayerRig rig(scratch, PlayerSettings{});
        // Long enough for the slowest case: at 10 bpm the quarter before the note lasts 6 seconds,
        // or 264600 samples.
        rig.RunTo(600000);
        const std::vector<Word> notes = rig.Only(0x90);
        ASSERT_EQ(notes.size(), 1u) << c.us;
        // The rate divided by ticks per second. For 466926 us the note falls on sample 20591; at a
        // whole 128 bpm it would fall on 20671, so a rounded tempo fails the test.
        const double samples_per_tick = 44100.0 / (96.0 * c.bpm / 60.0);
        // The small addend keeps a product that should be whole, but comes out a hair below it,
        // from being floored one sample too low.
        EXPECT_EQ(notes[0].time, int32_t(std::floor(96 * samples_per_tick + 1e-9))) << c.us;
    }
}

// Ten bpm go to the volt. The same file and the same 15 volts are used twice, with only
// ignore_tempo_changes differing, so the two blocks show which source wins.
TEST(MidiPlayer, TempoInputSetsTheTempoAndOverridesTheFileWhenTempoChangesAreIgnored) {
    Scratch scratch;
    // The file asks for 60 bpm.
    Bytes body = Tempo(0, 1000000);
    Append(body, Notes({{96, 60}, {96, 62}, {96, 64}}));
    scratch.Write("song.mid", File(0, 96, {TrackWithEnd(body)}));
    {
        PlayerSettings s;
        s.ignore_tempo_changes = true;
        s.tempo_volts = 15.0f;  // 150 bpm
        PlayerRig rig(scratch, s);
        // Stops between the first note and the second, which would be at 35280 if the tempo stayed
        // at 150 bpm. The change therefore lands inside a quarter.
        rig.RunTo(30000);
        // 96 ticks at 150 bpm: 17640 samples.
        EXPECT_EQ(Times(rig.Only(0x90)), (std::vector<int32_t>{17640}));
        // 100 bpm from the next tick on: a quarter takes 26460 samples.
        rig.SetTempoVolts(10.0f);
        rig.RunTo(120000);
        const std::vector<int32_t> times = Times(rig.Only(0x90));
        ASSERT_EQ(times.size(), 3u);
        // This quarter is played partly at 150 bpm and partly at 100, so it is only known to be
        // longer than one at 150 throughout.
        EXPECT_GT(times[1] - times[0], 17640);
        // The first quarter played wholly at 100 bpm. Its start may lie between samples, hence the
        // tolerance of one.
        EXPECT_NEAR(times[2] - times[1], 26460, 1);
    }
    {
        // Followed, the file's 60 bpm holds: a quarter is a second.
        PlayerSettings s;
        s.tempo_volts = 15.0f;
        PlayerRig rig(scratch, s);
        rig.RunTo(150000);
        EXPECT_EQ(Times(rig.Only(0x90)), (std::vector<int32_t>{44100, 88200, 132300}));
    }
}

TEST(MidiPlayer, TimeCodeDivisionsPlayAtFramesTimesTicksPerFrameWhateverTheTempo) {
    struct Case {
        uint16_t division;
        double ticks_per_second;
    };
    // The high byte is the frame rate as a negative number and the low byte the ticks per frame:
    // 0xE728 is -25 and 40, so 1000 ticks a second. The value -29 stands for 30000 / 1001 frames,
    // not for 29.
    const Case cases[] = {
        {0xE728, 1000.0},            // 25 frames of 40 ticks: milliseconds
        {0xE250, 2400.0},            // 30 frames of 80 ticks
        {0xE304, 4.0 * 30000 / 1001} // 29.97 frames of 4 ticks
    };
    for (const Case& c : cases) {
        Scratch scratch;
        Bytes body = Tempo(0, 250000);  // ignored
        // The second delta counts from the first note, so the notes are at ticks 500 and 2000.
        Append(body, Notes({{500, 60}, {1500, 62}}));
        scratch.Write("song.mid", File(0, c.division, {TrackWithEnd(body)}));
        for (float rate : {44100.0f, 48000.0f}) {
            PlayerSettings s;
            s.rate = rate;
            s.tempo_volts = 3.0f;  // ignored too
            PlayerRig rig(scratch, s);
            // Runs to tick 2500, well past the last note. The fractional tick rate makes this
            // about 21 seconds of audio in the last case.
            rig.RunTo(int32_t(rate * 2500 / c.ticks_per_second) + 1);
            const std::vector<Word> notes = rig.Only(0x90);
            ASSERT_EQ(notes.size(), 2u) << std::hex << c.division;
            // In the first case at 44.1 kHz, tick 500 is half a second, sample 22050. Other cases
            // fall between samples, so one sample either way is allowed.
            EXPECT_NEAR(notes[0].time, 500 * rate / c.ticks_per_second, 1.0) << std::hex << c.division;
            EXPECT_NEAR(notes[1].time, 2000 * rate / c.ticks_per_second, 1.0) << std::hex << c.division;
            // A time-code division has no quarter note to split into 24, so the test asks only
            // that clocks are at least a tick apart.
            EXPECT_GE(rig.player->ClockInterval(), 1);
        }
    }
}

// --------------------------------------------------------------- reading

TEST(MidiPlayer, TracksAtOneTickPlayInTableOrderAndRunningStatusCarries) {
    Scratch scratch;
    // Track 1: a note-on, then by running status a second one at the same
    // tick; a program change (one data byte), a pitch bend. Track 2: two
    // notes on channel 3 at ticks 0 and 96. The header is 8 bytes long.
    const Bytes track1 = {0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x60, 0xC1, 0x05, 0x00, 0xE0, 0x00, 0x40};
    const Bytes track2 = {0x00, 0x92, 0x40, 0x50, 0x60, 0x92, 0x41, 0x51};
    // The usual length is 6. The two extra bytes must be skipped by the stated length, or the
    // first track would be looked for too early.
    Bytes file = Header(1, 2, 96, 8);
    Append(file, TrackWithEnd(track1));
    Append(file, TrackWithEnd(track2));
    scratch.Write("song.mid", file);
    PlayerRig rig(scratch, PlayerSettings{});
    rig.RunTo(30000);
    std::vector<Word> channel;
    // Leaves out clock, start and stop, whose statuses are 0xF0 and above, so only the order of
    // the tracks' own events is compared.
    for (const Word& w : rig.Seen())
        if ((w.message & 0xFF) < 0xF0) channel.push_back(w);
    // At each tick all of track 1's events come before track 2's. The list is in playing order, so
    // a merge that took the tracks in turn would fail at the second entry.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, kNoteOnC},          {0, NoteOn(62)},     {0, NoteOn(0x40, 0x50, 2)},
        {22050, 0xC1 | 5 << 8}, {22050, 0xE0 | 0x40 << 16}, {22050, NoteOn(0x41, 0x51, 2)},
    };
    ASSERT_EQ(channel.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(channel[i].time, expected[i].first) << i;
        EXPECT_EQ(channel[i].message, expected[i].second) << std::hex << i;
    }
}

TEST(MidiPlayer, LoopModePlaysTickZeroAgainAtTheEndWithOneClockThere) {
    Scratch scratch;
    // Notes at ticks 0 and 48, the end at tick 96 (22050 samples).
    Bytes body = Notes({{0, 60}, {48, 62}});
    // A note-off for note 62, 48 ticks after its note-on. It moves the end of the track to tick
    // 96, which sets the length of the loop.
    Append(body, {0x30, 0x80, 0x3E, 0x00});
    scratch.Write("song.mid", File(0, 96, {TrackWithEnd(body)}));
    PlayerSettings s;
    s.loop = true;
    PlayerRig rig(scratch, s);
    // A little past the third loop point, so the first note of the fourth pass is seen as well.
    rig.RunTo(3 * 22050 + 100);
    EXPECT_EQ(Times(rig.Only(0x90)), (std::vector<int32_t>{0, 11025, 22050, 33075, 44100, 55125, 66150}));
    EXPECT_TRUE(rig.Only(0xFC).empty());
    EXPECT_FALSE(rig.master.IsHaltRequested());
    // 24 clocks a loop, evenly spaced across the loop point.
    const std::vector<Word> clocks = rig.Only(0xF8);
    ASSERT_GE(clocks.size(), 72u);
    // Clock 24 belongs both to the end of one pass and to the start of the next. Sent twice, it
    // would put 22050 at k = 25 too, where 22968 is expected.
    for (size_t k = 0; k < 72; ++k) EXPECT_EQ(clocks[k].time, int32_t(std::floor(double(k) * 918.75))) << k;
}

// -------------------------------------------------------------- failures

TEST(MidiPlayer, AMissingFileLeavesThePlayerSilentAndTheEngineRunning) {
    Scratch scratch;
    PlayerSettings s;
    // The name is given without an extension, and the message repeats it in just that form.
    s.file = "missing";
    PlayerRig rig(scratch, s);
    rig.RunTo(5000);
    EXPECT_FALSE(rig.player->IsLoaded());
    EXPECT_TRUE(rig.Seen().empty());
    // A missing file does not ask for a halt, unlike a malformed one in the hostile-file cases
    // below.
    EXPECT_FALSE(rig.master.IsHaltRequested());
    const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ug_midi_player : Cannot Find/Load this file.  Check your Audio Preferences MIDI path "
                             "setting: missing");
}

TEST(MidiPlayer, ANewFileNameWhilePlayingWaitsForTheNextStart) {
    Scratch scratch;
    scratch.Write("song.mid", File(0, 96, {TrackWithEnd(Notes({{0, 60}, {96, 62}, {96, 64}}))}));
    scratch.Write("other.mid", File(0, 96, {TrackWithEnd(Notes({{0, 70}, {96, 72}, {96, 74}}))}));
    PlayerRig rig(scratch, PlayerSettings{});
    // The song is under way here, with its notes at samples 22050 and 44100 still to come.
    rig.RunTo(1000);
    EXPECT_EQ(rig.player->file_name, CString("song"));
    rig.SetFileName("other");
    rig.RunTo(50000);
    // The input already holds the new name although the old song is still playing, so the name
    // does not tell what is heard.
    EXPECT_EQ(rig.player->file_name, CString("other"));
    const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ug_midi_player : Filename change will take effect next time you push 'Play'");
    const std::vector<Word> notes = rig.Only(0x90);
    ASSERT_EQ(notes.size(), 3u);
    // The third note, at sample 44100, still comes from the first file. The other file would have
    // given 74.
    EXPECT_EQ(notes[2].message, NoteOn(64));
}

TEST(MidiPlayer, AnUnknownChunkIsReportedAndSkipped) {
    Scratch scratch;
    // The header announces one track. The unknown chunk must not count as that track, and it must
    // be skipped by its own length for the real one to be found.
    Bytes file = Header(1, 1, 96);
    Append(file, Chunk("XFIH", {1, 2, 3}));
    Append(file, TrackWithEnd(Notes({{0, 60}})));
    scratch.Write("song.mid", file);
    PlayerRig rig(scratch, PlayerSettings{});
    rig.RunTo(1000);
    EXPECT_EQ(Times(rig.Only(0x90)), (std::vector<int32_t>{0}));
    const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ug_midi_player : We've hit (and skipped over) an UNKNOWN CHUNK\n");
}

TEST(MidiPlayer, HostileFilesAreRefusedOrClampedWithoutAHang) {
    const Bytes good = TrackWithEnd(Notes({{0, 60}, {96, 62}}));
    // Writes the body as it stands, with no end event added, so the damaged bytes can be the last
    // in the file.
    auto with_body = [](uint16_t division, const Bytes& body) { return File(0, division, {Chunk("MTrk", body)}); };
    // One track more than the 50 that are accepted. Each track is sound in itself, so the count
    // alone decides between this file and the next.
    Bytes many_tracks = Header(1, 51, 96);
    for (int i = 0; i < 51; ++i) Append(many_tracks, good);
    Bytes fifty_tracks = Header(1, 50, 96);
    for (int i = 0; i < 50; ++i) Append(fifty_tracks, good);
    Bytes oversized = File(0, 96, {good});
    // A playable file padded with zeros to one byte over the limit.
    oversized.resize(ug_midi_player::kMaxFileBytes + 1, 0);
    // The delta FF FF FF 7F is the longest that four bytes can hold, 268435455 ticks. At division
    // 1 and 10 bpm a tick lasts 264600 samples, so the second note's time is far beyond 32 bits.
    Bytes long_wait = {0x00, 0x90, 0x3C, 0x64, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3E, 0x64};
    Append(long_wait, {0x00, 0xFF, 0x2F, 0x00});

    struct Case {
        const char* name;
        Bytes file;
        bool plays;  // false: refused as not a Standard MIDI File
        bool loop = false;
        // False only for the looped empty track, which is accepted but has nothing to play.
        bool has_notes = true;
    };
    // A meta event ends running status, so the data byte after one has no status to take. A delta
    // may have four bytes at most. Byte 21 is the low byte of the track's length, after 14 bytes
    // of header, the chunk name and three higher bytes. The two zero-length loops start again at
    // the tick where they end, so a player that repeats them without letting time pass would never
    // return.
    const Case cases[] = {
        {"not MThd", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, false},
        {"empty file", Bytes{}, false},
        {"division 0", File(0, 0, {good}), false},
        {"tempo 0", File(0, 96, {TrackWithEnd([] { Bytes b = Tempo(0, 0); Append(b, Notes({{0, 60}})); return b; }())}),
         true},
        {"division 1", File(0, 1, {good}), true},
        {"division 23", File(0, 23, {good}), true},
        {"50 tracks", fifty_tracks, true},
        {"51 tracks", many_tracks, false},
        {"fewer tracks than announced", [&] { Bytes b = Header(1, 3, 96); Append(b, good); return b; }(), false},
        {"track length past the end", [&] { Bytes b = File(0, 96, {good}); b[21] += 10; return b; }(), false},
        {"event past the end", with_body(96, {0x00, 0x90, 0x3C}), false},
        {"five-byte delta", with_body(96, {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}), false},
        {"sysex length past the end", with_body(96, {0x00, 0xF0, 0x7F, 0x01}), false},
        {"tempo of two bytes", with_body(96, {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00, 0xFF, 0x2F, 0x00}), false},
        {"tempo of four bytes",
         with_body(96, {0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00, 0x00, 0xFF, 0x2F, 0x00}), false},
        {"data byte after a meta event",
         with_body(96, {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x64}), false},
        {"over the size cap", oversized, false},
        {"loop of length 0", File(0, 96, {TrackWithEnd(Notes({{0, 60}}))}), true, true},
        {"loop of an empty track", File(0, 96, {TrackWithEnd({})}), true, true, false},
        {"longest delta at the slowest tempo", File(0, 1, {Chunk("MTrk", long_wait)}), true},
    };
    for (const Case& c : cases) {
        // Capturing by reference is possible because WithinSeconds returns only after the body has
        // finished.
        WithinSeconds(60, c.name, [&] {
            Scratch scratch;
            scratch.Write("song.mid", c.file);
            PlayerSettings s;
            s.loop = c.loop;
            s.tempo_volts = 1.0f;  // 10 bpm: the slowest
            PlayerRig rig(scratch, s);
            // Just over two seconds. At division 96 and 10 bpm the second note would take six, so
            // the note expected is the one at tick 0.
            rig.RunTo(100000);
            const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
            EXPECT_EQ(rig.player->IsLoaded(), c.plays) << c.name;
            if (c.plays) {
                EXPECT_TRUE(boxes.empty()) << c.name;
                EXPECT_EQ(rig.Only(0x90).empty(), !c.has_notes) << c.name;
            } else {
                // A failed ASSERT leaves only this lambda, so the remaining cases still run.
                ASSERT_EQ(boxes.size(), 1u) << c.name;
                EXPECT_EQ(boxes[0].text, "ug_midi_player : This is NOT a Standard MIDI File") << c.name;
                EXPECT_TRUE(rig.master.IsHaltRequested()) << c.name;
                EXPECT_TRUE(rig.Seen().empty()) << c.name;
            }
        });
    }
}

TEST(MidiPlayer, AShortDivisionSendsAClockEveryTick) {
    Scratch scratch;
    scratch.Write("song.mid", File(0, 12, {TrackWithEnd(Notes({{0, 60}, {12, 62}}))}));
    PlayerRig rig(scratch, PlayerSettings{});
    rig.RunTo(30000);
    // 12 / 24 would be 0 in whole numbers, so the interval is held at one tick.
    EXPECT_EQ(rig.player->ClockInterval(), 1);
    // 12 ticks of 1837.5 samples: a quarter still takes 22050.
    EXPECT_EQ(Times(rig.Only(0x90)), (std::vector<int32_t>{0, 22050}));
    // One clock at each of the ticks 0 to 12, the last together with the end of the track, and
    // none afterwards.
    EXPECT_EQ(rig.Only(0xF8).size(), 13u);
}

}  // namespace
