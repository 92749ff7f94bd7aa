// MIDI for the command-line host: note lists as given on the command line
// and Standard MIDI File events, at their sample positions.
#include "tests/tools/tools_test_support.h"
#include "tools/host_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    int64_t frame;
    std::vector<uint8_t> bytes;
};

void ExpectEvents(const std::vector<HostEvent>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frame, want[i].frame) << i;
        EXPECT_EQ(got[i].bytes, want[i].bytes) << i;
    }
}

TEST(HostEvents, NoteListsGiveNoteOnsAndOffsAtTheNearestSample) {
    std::vector<HostEvent> events;
    std::string error;
    // The second note repeats the first's pitch right where the first ends:
    // the note-off goes first. The third, on channel 10, is shorter than a
    // sample and still lasts one.
    ASSERT_TRUE(ParseNoteList(" 0.5:60:100:0.25 ,0.75:60:90:0.25, 0.1:36:127:0.0001:10", 1000, events, error))
        << error;
    ExpectEvents(events, {{100, {0x99, 36, 127}},
                          {101, {0x89, 36, 0}},
                          {500, {0x90, 60, 100}},
                          {750, {0x80, 60, 0}},
                          {750, {0x90, 60, 90}},
                          {1000, {0x80, 60, 0}}});
    EXPECT_EQ(EventsEnd(events), 1001);
}

TEST(HostEvents, BadNoteListsNameTheEntry) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "no notes"},
        {"0:60:100", "expected time:note:velocity:length"},
        {"0:60:100:1:1:1", "expected time:note:velocity:length"},
        {"0,5:60:100:1", "expected time:note:velocity:length"},  // a decimal comma splits entries
        {"x:60:100:1", "expected"},
        {"-1:60:100:1", "time must be"},
        {"0:60.5:100:1", "note must be"},
        {"0:60:0:1", "velocity must be"},
        {"0:60:100:0", "length must be"},
        {"0:60:100:1:17", "channel must be"},
    };
    for (const Case& c : cases) {
        std::vector<HostEvent> events;
        std::string error;
        EXPECT_FALSE(ParseNoteList(c.text, 44100, events, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
        EXPECT_TRUE(events.empty());
    }
}

TEST(HostEvents, MidiFileEventsFallOnTheirSamples) {
    // Division 96 at 120 bpm: 96 ticks is half a second. A one-byte program
    // change, a note-off as a zero-velocity note-on, and a sysex dump, which
    // goes out as F0 and its payload.
    const std::vector<uint8_t> file = BuildSmf(96, 500000, {{0, 0xC1, 5, -1}, {96, 0x91, 60, 100}, {48, 0x91, 60, 0}},
                                               {0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7});
    SmfFile smf;
    ASSERT_TRUE(smf.Parse(file)) << smf.Error();
    const std::vector<HostEvent> events = EventsFromMidiFile(smf, 48000);
    ExpectEvents(events, {{0, {0xC1, 5}},
                          {24000, {0x91, 60, 100}},
                          {36000, {0x91, 60, 0}},
                          {36000, {0xF0, 0x7E, 0x01, 0xF7}}});
    EXPECT_TRUE(events[3].sysex);
    EXPECT_FALSE(events[2].sysex);
}

}  // namespace
