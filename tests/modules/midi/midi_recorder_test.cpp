// "MIDI Recorder" in a bare engine: the exact bytes it writes, a recording
// read back by an independent reader (midicsv) with the same events at the
// same times, its time-code file played back at the right speed, names
// that would write outside the recordings' folder refused, and a full
// recording buffer.
#include "modules/midi/ug_midi_recorder.h"

#include "modules/midi/smf_reader.h"
#include "tests/modules/midi/support/midi_file_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace midi_file_rig;

// A message as it is sent to the recorder: time in samples, and the word with its status in the
// low byte.
struct Timed {
    int32_t time;
    int32_t word;
};

// Messages with a single data byte leave d2 at 0, as in Word3(0xC0, 5).
int32_t Word3(int32_t status, int32_t d1, int32_t d2 = 0) { return status | d1 << 8 | d2 << 16; }

// Builds the whole expected file around the given event bytes, so each case spells out only what
// it is about. The division 0xE728 is 25 frames of 40 ticks, which makes one tick a millisecond.
Bytes Recording(const Bytes& events) {
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 0x28, 'M', 'T', 'r', 'k'};
    // The length counts the four bytes of the end-of-track event as well.
    PutBe32(file, uint32_t(events.size() + 4));
    Append(file, events);
    Append(file, {0x00, 0xFF, 0x2F, 0x00});
    return file;
}

Bytes Record(const Scratch& scratch, const std::vector<Timed>& messages, float rate, int16_t channel = -1) {
    {
        // No Stop is called here. The inner scope destroys the rig, and the file is read only
        // after that, when the recording is complete.
        RecorderRig rig(scratch, "take", rate, channel);
        int32_t last = 0;
        for (const Timed& m : messages) {
            rig.Send(m.time, m.word);
            // RunTo needs the latest time, which is not taken for granted to be the last entry's.
            last = std::max(last, m.time);
        }
        rig.RunTo(last + 1);
        // Each recording made through this helper must also raise no message.
        EXPECT_TRUE(rig.host.TakeMessageBoxes().empty());
    }
    return scratch.Read("take.mid");
}

TEST(MidiRecorder, WritesEveryEventWithItsStatusAndWholeMillisecondDeltas) {
    struct Case {
        const char* name;
        float rate;
        std::vector<Timed> messages;
        Bytes events;  // between the headers and the end of the track
        int16_t channel = -1;
    };
    // 24000 samples at 48 kHz are 500 ms, written 0x83 0x74; 200 seconds are 200000 ms, written
    // 0x8C 0x9A 0x40. Times are truncated before they are subtracted: samples 44, 45, 88 and 89
    // lie in milliseconds 0, 1, 1 and 2, giving deltas 0, 1, 0, 1 with no error building up. A
    // message left out does not move the reference: the bend at 100 ms is 90 after the note at 10,
    // not 80 after the stop at 20.
    const Case cases[] = {
        {"nothing", 44100.0f, {}, {}},
        {"two notes 500 ms apart", 48000.0f,
         {{0, Word3(0x90, 0x3C, 0x64)}, {24000, Word3(0x80, 0x3C, 0x40)}},
         {0x00, 0x90, 0x3C, 0x64, 0x83, 0x74, 0x80, 0x3C, 0x40}},
        {"velocity 0 is a note-off", 48000.0f, {{4800, Word3(0x90, 0x3C, 0)}}, {0x64, 0x80, 0x3C, 0x00}},
        {"program change and pressure take one data byte", 48000.0f,
         {{0, Word3(0xC0, 5)}, {48, Word3(0xD0, 0x22)}}, {0x00, 0xC0, 0x05, 0x01, 0xD0, 0x22}},
        {"channel 5 is written on channel 1, no running status", 44100.0f,
         {{0, Word3(0x94, 0x40, 0x50)}, {0, Word3(0x94, 0x41, 0x50)}, {0, Word3(0xB4, 7, 100)}},
         {0x00, 0x90, 0x40, 0x50, 0x00, 0x90, 0x41, 0x50, 0x00, 0xB0, 0x07, 0x64}},
        {"system messages are left out", 44100.0f,
         {{0, 0xF8}, {0, 0xFA}, {441, Word3(0x90, 0x3C, 0x64)}, {882, 0xFC}, {4410, Word3(0xE0, 0, 0x40)}},
         {0x0A, 0x90, 0x3C, 0x64, 0x5A, 0xE0, 0x00, 0x40}},
        {"milliseconds are truncated", 44100.0f,
         {{44, Word3(0x90, 1, 1)}, {45, Word3(0x90, 2, 1)}, {88, Word3(0x90, 3, 1)}, {89, Word3(0x90, 4, 1)}},
         {0x00, 0x90, 1, 1, 0x01, 0x90, 2, 1, 0x00, 0x90, 3, 1, 0x01, 0x90, 4, 1}},
        {"a delta of minutes", 44100.0f, {{44100 * 200, Word3(0x90, 0x3C, 0x64)}},
         {0x8C, 0x9A, 0x40, 0x90, 0x3C, 0x64}},
        {"only its channel", 44100.0f,
         {{0, Word3(0x90, 1, 1)}, {0, Word3(0x91, 2, 1)}, {0, Word3(0x92, 3, 1)}, {0, 0xF8}},
         {0x00, 0x90, 2, 1}, 1},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        const Bytes file = Record(scratch, c.messages, c.rate, c.channel);
        EXPECT_EQ(file, Recording(c.events)) << c.name;
    }
    // An empty recording is the headers and the end of the track alone.
    Scratch scratch;
    // 14 bytes of file header, 8 of track header and 4 for the end of the track.
    EXPECT_EQ(Record(scratch, {}, 44100.0f).size(), 26u);
}

// A performance over a few seconds: notes, controllers, bends and program
// changes on several channels, at sample times that do not fall on whole
// milliseconds.
std::vector<Timed> Performance(float rate) {
    std::vector<Timed> m;
    for (int32_t i = 0; i < 200; ++i) {
        // Steps of about 1192 samples at 44.1 kHz, or 27 ms, plus an uneven 0 to 2, so times
        // always rise. For i = 1 the time is 2 + 1191 + 13 = 1206.
        const int32_t t = i * 7919 % 3 + i * int32_t(rate) / 37 + 13;
        const int32_t channel = i % 4;
        switch (i % 5) {
            // The velocity runs from 1 to 127 and is never 0, because the recorder would write
            // that as a note-off and the comparisons would fail.
            case 0: m.push_back({t, Word3(0x90 | channel, 36 + i % 50, 1 + i % 127)}); break;
            // Ends the note started one step earlier. It is sent on the next channel, so the two
            // match only once the recorder has put everything on channel 1.
            case 1: m.push_back({t, Word3(0x80 | channel, 36 + (i - 1) % 50, 64)}); break;
            case 2: m.push_back({t, Word3(0xB0 | channel, i % 120, i % 128)}); break;
            case 3: m.push_back({t, Word3(0xE0 | channel, i % 128, (i * 3) % 128)}); break;
            default: m.push_back({t, Word3(0xC0 | channel, i % 128)}); break;
        }
    }
    return m;
}

TEST(MidiRecorder, AnIndependentReaderFindsTheSameEventsAtTheSameTimes) {
    const float rate = 44100.0f;
    const std::vector<Timed> performance = Performance(rate);
    Scratch scratch;
    Record(scratch, performance, rate);
    const std::string csv = scratch.Path("take.csv");
    const std::string command = "midicsv '" + scratch.Path("take.mid") + "' '" + csv + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "midicsv is not installed (tools/setup.sh)";
    std::ifstream in(csv);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        // Each row is split at its commas and the spaces in front of a field are dropped, so
        // fields compare as plain text.
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, ',')) fields.push_back(f.substr(f.find_first_not_of(' ')));
        rows.push_back(fields);
    }
    // The four extra rows are the header, the track's start, its end and the end of the file. The
    // division in the header shows as -6360, which is 0xE728 read as a signed 16-bit number.
    ASSERT_GE(rows.size(), performance.size() + 4);
    // Format 0, one track, 25 frames per second of 40 ticks (0xE728).
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "0", "Header", "0", "1", "-6360"}));
    EXPECT_EQ(rows[1][2], "Start_track");
    for (size_t i = 0; i < performance.size(); ++i) {
        // Skips the header and start rows.
        const std::vector<std::string>& r = rows[i + 2];
        const Timed& m = performance[i];
        // Truncated as in the recorder: sample 1206 is 27.3 ms and must read 27.
        const int32_t ms = int32_t(int64_t(m.time) * 1000 / 44100);
        const int32_t status = m.word & 0xF0, d1 = (m.word >> 8) & 0x7F, d2 = (m.word >> 16) & 0x7F;
        ASSERT_GE(r.size(), 5u) << i;
        EXPECT_EQ(r[1], std::to_string(ms)) << i;
        EXPECT_EQ(r[3], "0") << i;  // channel 1
        std::vector<std::string> expected;
        switch (status) {
            case 0x90: expected = {"Note_on_c", std::to_string(d1), std::to_string(d2)}; break;
            case 0x80: expected = {"Note_off_c", std::to_string(d1), std::to_string(d2)}; break;
            case 0xB0: expected = {"Control_c", std::to_string(d1), std::to_string(d2)}; break;
            // The two data bytes form one 14-bit value, low seven bits first: 3 and 9 make 3 + 9 *
            // 128 = 1155.
            case 0xE0: expected = {"Pitch_bend_c", std::to_string(d1 | d2 << 7)}; break;
            default: expected = {"Program_c", std::to_string(d1)}; break;
        }
        EXPECT_EQ(r[2], expected[0]) << i;
        // Compares everything after the channel field, so an extra value in the row would fail
        // too.
        EXPECT_EQ(std::vector<std::string>(r.begin() + 4, r.end()),
                  std::vector<std::string>(expected.begin() + 1, expected.end()))
            << i;
    }
    EXPECT_EQ(rows[performance.size() + 2][2], "End_track");
    EXPECT_EQ(rows[performance.size() + 3][2], "End_of_file");
}

TEST(MidiRecorder, ARecordingPlaysBackAtItsOwnSpeed) {
    for (float rate : {44100.0f, 48000.0f}) {
        const std::vector<Timed> performance = Performance(rate);
        Scratch scratch;
        Record(scratch, performance, rate);
        PlayerSettings s;
        s.file = "take";
        s.rate = rate;
        // At any tempo-based division 250 bpm would play the file at another speed.
        s.tempo_volts = 25.0f;  // the tempo has no say in a time-code file
        PlayerRig rig(scratch, s);
        ASSERT_TRUE(rig.player->IsLoaded());
        // One second more than the performance lasts, so a late event is still caught and shows up
        // as a wrong time, not as a missing one.
        rig.RunTo(performance.back().time + int32_t(rate));
        std::vector<MidiSink::Word> played;
        for (const MidiSink::Word& w : rig.Seen())
            if ((w.message & 0xFF) < 0xF0) played.push_back(w);
        ASSERT_EQ(played.size(), performance.size());
        for (size_t i = 0; i < played.size(); ++i) {
            // The millisecond the recorder kept, from which the playback time is worked out again:
            // 1206 gives 27, which plays near sample 1190.
            const int64_t ms = int64_t(performance[i].time) * 1000 / int64_t(rate);
            EXPECT_NEAR(played[i].time, double(ms) * rate / 1000.0, 1.0) << i;
            // Within the millisecond the recording keeps.
            EXPECT_LE(played[i].time, performance[i].time) << i;
            // Truncation loses less than a millisecond, at most 44 samples at 44.1 kHz, and one
            // more is allowed for flooring on playback.
            EXPECT_GT(played[i].time + int32_t(rate / 1000) + 1, performance[i].time) << i;
            // The low four bits hold the channel, which the recorder sets to channel 1.
            EXPECT_EQ(played[i].message, performance[i].word & ~0x0F) << i;
        }
    }
}

TEST(MidiRecorder, NamesLeadingOutsideTheRecordingsFolderAreRefusedLikeAFileThatCannotBeMade) {
    struct Case {
        const char* name;
        const char* shown;  // the path in the message
    };
    // Both slashes count as separators, and so do a leading one and a drive letter as signs of an
    // absolute path. The third name goes down one folder and up two, so looking only at its start
    // would not be enough. The message shows the name as given, with no folder or extension added.
    const Case cases[] = {
        {"..\\take", "..\\take"}, {"../take", "../take"}, {"sub\\..\\..\\take", "sub\\..\\..\\take"},
        {"/tmp/take", "/tmp/take"}, {"\\take", "\\take"}, {"C:\\take", "C:\\take"}, {"", ""},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        RecorderRig rig(scratch, c.name);
        // Sending, running and stopping after the refusal must neither create a file nor raise a
        // second message.
        rig.Send(0, Word3(0x90, 0x3C, 0x64));
        rig.RunTo(100);
        rig.Stop();
        EXPECT_TRUE(rig.master.IsHaltRequested()) << c.name;
        const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, std::string("ug_midi_recorder : File open error : ") + c.shown) << c.name;
        // Not even the folder "sub" may have been made on the way to a refusal.
        EXPECT_TRUE(std::filesystem::is_empty(scratch.folder)) << c.name;
    }
    // A folder below the recordings' folder is made when missing.
    {
        Scratch scratch;
        {
            RecorderRig rig(scratch, "takes\\first");
            rig.Send(0, Word3(0x90, 0x3C, 0x64));
            rig.RunTo(100);
            // Checked while the rig is alive; the file itself is read once the rig is gone.
            EXPECT_FALSE(rig.master.IsHaltRequested());
        }
        EXPECT_EQ(scratch.Read("takes/first.mid"), Recording({0x00, 0x90, 0x3C, 0x64}));
    }
    // A file that cannot be made: the path the file services made.
    Scratch scratch;
    // A plain file stands where the recording would need a folder, so the name is acceptable but
    // the file cannot be created.
    scratch.Write("blocker", {1});
    RecorderRig rig(scratch, "blocker\\take");
    // The halt is already requested when the rig has been set up, before a block is run.
    EXPECT_TRUE(rig.master.IsHaltRequested());
    const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ug_midi_recorder : File open error : " + scratch.Path("blocker\\take.mid"));
}

TEST(MidiRecorder, AFileTheDiskRefusesIsReportedNotTakenForWritten) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Scratch scratch;
    // Every write to this file fails for want of space.
    std::filesystem::create_symlink("/dev/full", scratch.folder / "full.mid");
    // This device opens normally and fails on writing, so the error differs from the refusals at
    // opening tested above.
    RecorderRig rig(scratch, "full");
    rig.Send(0, Word3(0x90, 0x3C, 0x64));
    rig.RunTo(100);
    rig.Stop();
    const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ug_midi_recorder : Error writing file");
    EXPECT_TRUE(rig.master.IsHaltRequested());
}

TEST(MidiRecorder, AFullBufferStopsRecordingKeepsWhatCameBeforeAndSaysSo) {
    Scratch scratch;
    RecorderRig rig(scratch, "long");
    // Four bytes an event: the buffer holds exactly this many.
    const int32_t capacity = int32_t(ug_midi_recorder::kBufferBytes / 4);
    // Calls the recorder directly, without the engine. Steps of 44 samples keep each delta to one
    // byte, which with three bytes of message makes four. The velocity is never 0, and the last
    // ten events find no room.
    for (int32_t i = 0; i < capacity + 10; ++i) rig.recorder->Record(i * 44, Word3(0x90, i % 128, 1 + i % 100));
    EXPECT_TRUE(rig.recorder->IsFull());
    // The events that did not fit leave no partial bytes behind.
    EXPECT_EQ(rig.recorder->EventBytes(), capacity * 4);
    rig.Stop();
    const std::vector<MessageBox> boxes = rig.host.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string("ug_midi_recorder : ") + ug_midi_recorder::kBufferFullMessage);
    SmfFile file;
    // Parsing succeeds only if the track was closed properly, so running out of room must not cost
    // the file its length or its end.
    ASSERT_TRUE(file.Parse(scratch.Read("long.mid"))) << file.Error();
    size_t notes = 0;
    // Adds 1 for each channel event; the end of the track is of another kind and is not counted.
    for (const SmfEvent& e : file.Events()) notes += e.kind == SmfEventKind::Channel;
    EXPECT_EQ(notes, size_t(capacity));
}

}  // namespace
