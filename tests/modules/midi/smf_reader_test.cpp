// Standard MIDI File reading on hand-built files: formats 0, 1 and 2,
// running status, meta and system-exclusive events, the tempo map down to
// the sample, and damaged files refused without reading past their end.
#include "modules/midi/smf_reader.h"
#include "tests/modules/midi/support/midi_file_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using midi_file_rig::Append;
using midi_file_rig::Bytes;
using midi_file_rig::Chunk;
using midi_file_rig::Header;

Bytes Track(const Bytes& body) { return Chunk("MTrk", body); }

const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

Bytes WithEnd(Bytes body) {
    Append(body, kEndOfTrack);
    return body;
}

// A tempo event after a one-byte delta time.
Bytes Tempo(uint8_t delta, uint32_t us) {
    return {delta, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
}

Bytes File(uint16_t format, uint16_t division, std::initializer_list<Bytes> trackBodies) {
    Bytes b = Header(format, uint16_t(trackBodies.size()), division);
    for (const Bytes& t : trackBodies) Append(b, Track(t));
    return b;
}

// The channel messages of a parsed file, as {tick, status, data1, data2}.
struct Msg {
    uint64_t tick;
    uint8_t status, data1, data2;
    bool operator==(const Msg&) const = default;
};

std::vector<Msg> ChannelMessages(const SmfFile& f) {
    std::vector<Msg> out;
    for (const SmfEvent& e : f.Events())
        if (e.kind == SmfEventKind::Channel) out.push_back({e.tick, e.status, e.data1, e.data2});
    return out;
}

std::ostream& operator<<(std::ostream& os, const Msg& m) {
    return os << "{" << m.tick << ", " << int(m.status) << ", " << int(m.data1) << ", " << int(m.data2) << "}";
}

TEST(SmfReader, FormatZeroReadsChannelMessagesWithRunningStatus) {
    // Note-on with status, a second one by running status after a zero delta,
    // a one-byte program change and channel pressure (also by running
    // status), and a note-off 200 ticks later (delta as two bytes).
    const Bytes body = WithEnd({0x00, 0x90, 0x3C, 0x64,   //
                                0x00, 0x3E, 0x64,         // running status
                                0x10, 0xC2, 0x05,         // program change, one data byte
                                0x00, 0xD2, 0x40,         //
                                0x00, 0x41,               // channel pressure by running status
                                0x81, 0x48, 0x80, 0x3C, 0x00});
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(0, 96, {body}))) << f.Error();
    EXPECT_EQ(f.Format(), 0);
    EXPECT_EQ(f.TicksPerQuarter(), 96);
    ASSERT_EQ(f.Tracks().size(), 1u);
    const std::vector<Msg> expected = {{0, 0x90, 0x3C, 0x64}, {0, 0x90, 0x3E, 0x64}, {16, 0xC2, 0x05, 0},
                                       {16, 0xD2, 0x40, 0},   {16, 0xD2, 0x41, 0},   {216, 0x80, 0x3C, 0}};
    EXPECT_EQ(ChannelMessages(f), expected);
    ASSERT_FALSE(f.Events().empty());
    EXPECT_EQ(f.Events().back().metaType, kSmfMetaEndOfTrack);
    EXPECT_EQ(f.EndTick(), 216u);
}

TEST(SmfReader, FormatOneMergesTracksInTimeThenTrackOrder) {
    Bytes tempoTrack = Tempo(0, 500000);
    Append(tempoTrack, {0x60, 0xFF, 0x01, 0x02, 'h', 'i'});  // a text event at tick 96
    const Bytes track1 = WithEnd({0x00, 0x91, 0x40, 0x50, 0x60, 0x81, 0x40, 0x00});
    const Bytes track2 = WithEnd({0x60, 0x92, 0x43, 0x50, 0x00, 0x82, 0x43, 0x00});
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(1, 480, {WithEnd(tempoTrack), track1, track2}))) << f.Error();
    ASSERT_EQ(f.Tracks().size(), 3u);
    const std::vector<Msg> expected = {
        {0, 0x91, 0x40, 0x50}, {96, 0x81, 0x40, 0x00}, {96, 0x92, 0x43, 0x50}, {96, 0x82, 0x43, 0x00}};
    EXPECT_EQ(ChannelMessages(f), expected);
    // Events at one tick keep track order: the text event of track 0 comes
    // before the messages of tracks 1 and 2.
    std::vector<uint16_t> tracksAt96;
    for (const SmfEvent& e : f.Events())
        if (e.tick == 96 && e.kind != SmfEventKind::Meta) tracksAt96.push_back(e.track);
    EXPECT_EQ(tracksAt96, (std::vector<uint16_t>{1, 2, 2}));
    const SmfEvent* text = nullptr;
    for (const SmfEvent& e : f.Events())
        if (e.kind == SmfEventKind::Meta && e.metaType == 0x01) text = &e;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Payload(*text)), text->payloadLength), "hi");
}

TEST(SmfReader, FormatTwoPlaysSequencesOneAfterAnother) {
    const Bytes first = WithEnd({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00});  // ends at tick 96
    const Bytes second = WithEnd({0x10, 0x90, 0x3E, 0x64});
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(2, 96, {first, second}))) << f.Error();
    const std::vector<Msg> expected = {{0, 0x90, 0x3C, 0x64}, {96, 0x80, 0x3C, 0}, {112, 0x90, 0x3E, 0x64}};
    EXPECT_EQ(ChannelMessages(f), expected);
}

TEST(SmfReader, SysExAndEscapeEventsKeepTheirPayloadAndCancelRunningStatus) {
    const Bytes body = WithEnd({0x00, 0xF0, 0x04, 0x7E, 0x7F, 0x09, 0xF7,  // a complete message
                                0x05, 0xF7, 0x02, 0xF8, 0xFA,              // escape: raw bytes
                                0x00, 0x90, 0x3C, 0x64});
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(0, 96, {body}))) << f.Error();
    ASSERT_GE(f.Events().size(), 3u);
    const SmfEvent& sysex = f.Events()[0];
    EXPECT_EQ(sysex.kind, SmfEventKind::SysEx);
    EXPECT_EQ(sysex.status, 0xF0);
    EXPECT_EQ(Bytes(f.Payload(sysex), f.Payload(sysex) + sysex.payloadLength), (Bytes{0x7E, 0x7F, 0x09, 0xF7}));
    const SmfEvent& escape = f.Events()[1];
    EXPECT_EQ(escape.status, 0xF7);
    EXPECT_EQ(escape.tick, 5u);
    EXPECT_EQ(Bytes(f.Payload(escape), f.Payload(escape) + escape.payloadLength), (Bytes{0xF8, 0xFA}));
    EXPECT_EQ(ChannelMessages(f), (std::vector<Msg>{{5, 0x90, 0x3C, 0x64}}));

    // After a sysex or meta event a data byte has no status to run on.
    for (const Bytes& cancel : {Bytes{0x00, 0xF0, 0x01, 0xF7}, Bytes{0x00, 0xFF, 0x01, 0x00}}) {
        Bytes broken = {0x00, 0x90, 0x3C, 0x64};
        Append(broken, cancel);
        Append(broken, {0x00, 0x3E, 0x64});
        SmfFile g;
        EXPECT_FALSE(g.Parse(File(0, 96, {WithEnd(broken)})));
        EXPECT_NE(g.Error().find("running status"), std::string::npos) << g.Error();
    }
}

TEST(SmfReader, HeaderIsSkippedByItsLengthAndUnknownChunksAreSkipped) {
    Bytes file = Header(1, 1, 96, 8);
    Append(file, Chunk("XFIH", {1, 2, 3}));
    Append(file, Track(WithEnd({0x00, 0x90, 0x3C, 0x64})));
    Append(file, {'j', 'u', 'n', 'k'});  // trailing bytes after the announced tracks
    SmfFile f;
    ASSERT_TRUE(f.Parse(file)) << f.Error();
    EXPECT_EQ(ChannelMessages(f), (std::vector<Msg>{{0, 0x90, 0x3C, 0x64}}));
    ASSERT_EQ(f.Warnings().size(), 1u);
    EXPECT_NE(f.Warnings()[0].find("XFIH"), std::string::npos);
}

TEST(SmfReader, TrackWithoutEndOfTrackEndsWithItsChunk) {
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x10, 0x80, 0x3C, 0x00}}))) << f.Error();
    EXPECT_EQ(ChannelMessages(f).size(), 2u);
}

TEST(SmfReader, TrackReaderStopsAtEndOfTrackAndReportsPositions) {
    const Bytes body = {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x40, 0x40};
    SmfTrackReader reader(body.data(), body.size(), 100, 3);
    SmfEvent e;
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(e.track, 3);
    EXPECT_EQ(reader.Position(), 4u);
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(e.metaType, kSmfMetaEndOfTrack);
    EXPECT_EQ(e.payloadOffset, 108u);
    EXPECT_TRUE(reader.Finished());
    EXPECT_FALSE(reader.Next(e));  // bytes after the end of the track are not events
    EXPECT_TRUE(reader.Error().empty());
}

TEST(SmfReader, TempoMapGivesEventTimesToTheSample) {
    // Division 96 at 120 bpm: 229.6875 samples per tick at 44.1 kHz, so 96
    // ticks take exactly 22050 samples. At tick 96 the tempo doubles (240
    // bpm), and at tick 192 it becomes 150 bpm (400000 us).
    Bytes tempoTrack = Tempo(0x60, 250000);
    Append(tempoTrack, Tempo(0x60, 400000));
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(1, 96, {WithEnd(tempoTrack), WithEnd({0x00, 0x90, 0x3C, 0x64})}))) << f.Error();
    struct Case {
        uint64_t tick;
        double rate;
        int64_t sample;
    };
    const Case cases[] = {
        {0, 44100, 0},
        {1, 44100, 229},         // 229.6875
        {3, 44100, 689},         // 689.0625
        {96, 44100, 22050},      // 0.5 s
        {97, 44100, 22164},      // 0.5 s + 114.84375
        {192, 44100, 33075},     // 0.75 s
        {288, 44100, 50715},     // 0.75 s + 0.4 s
        {192, 48000, 36000},
        {1, 96000, 500},         // 5208.3 us per tick: 500 samples
        {192, 44100.5, 33075},   // 33075.375
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.TickToSample(c.tick, c.rate), c.sample) << "tick " << c.tick << " at " << c.rate;
    }
    EXPECT_EQ(f.TempoAt(0), 500000u);
    EXPECT_EQ(f.TempoAt(95), 500000u);
    EXPECT_EQ(f.TempoAt(96), 250000u);
    EXPECT_EQ(f.TempoAt(1000), 400000u);
    EXPECT_DOUBLE_EQ(f.TickToSeconds(288), 1.15);
}

TEST(SmfReader, TempoOfZeroIsIgnoredAndTheLastTempoAtATickHolds) {
    Bytes tempoTrack = Tempo(0, 1000000);
    Append(tempoTrack, Tempo(0, 250000));  // same tick: replaces 1000000
    Append(tempoTrack, Tempo(0x60, 0));    // ignored
    SmfFile f;
    ASSERT_TRUE(f.Parse(File(1, 96, {WithEnd(tempoTrack)}))) << f.Error();
    EXPECT_EQ(f.TickToSample(192, 48000), 24000);  // 0.5 s at 240 bpm throughout
    ASSERT_EQ(f.Warnings().size(), 1u);
}

TEST(SmfReader, TimeCodeDivisionsCountFramesNotBeats) {
    struct Case {
        uint8_t framesByte;  // two's complement frames per second
        uint8_t ticksPerFrame;
        uint64_t tick;
        double rate;
        int64_t sample;
    };
    const Case cases[] = {
        {uint8_t(-25), 40, 1000, 48000, 48000},  // 1 ms per tick
        {uint8_t(-24), 2, 48, 44100, 44100},
        {uint8_t(-30), 80, 2400, 44100, 44100},
        {uint8_t(-29), 100, 3000, 48000, 48048},  // 30 frames at 29.97: 1.001 s
    };
    for (const Case& c : cases) {
        Bytes tempoTrack = Tempo(0, 250000);  // tempo events do not change time-code timing
        SmfFile f;
        ASSERT_TRUE(f.Parse(File(0, uint16_t((c.framesByte << 8) | c.ticksPerFrame), {WithEnd(tempoTrack)})))
            << f.Error();
        EXPECT_TRUE(f.IsTimeCode());
        EXPECT_EQ(f.TicksPerQuarter(), 0);
        EXPECT_EQ(f.TickToSample(c.tick, c.rate), c.sample) << int(c.framesByte);
    }
}

// A valid format 1 file with every kind of event, for the damage sweeps.
Bytes RichFile() {
    Bytes tempoTrack = Tempo(0, 500000);
    Append(tempoTrack, {0x60, 0xFF, 0x03, 0x04, 'n', 'a', 'm', 'e'});
    Bytes notes = {0x00, 0xF0, 0x03, 0x7E, 0x00, 0xF7, 0x00, 0x90, 0x3C, 0x64, 0x81, 0x00, 0x3C, 0x00,
                   0x00, 0xC0, 0x07, 0x83, 0xFF, 0x7F, 0xB0, 0x07, 0x64};
    return File(1, 96, {WithEnd(tempoTrack), WithEnd(notes)});
}

TEST(SmfReader, DamagedFilesAreRefusedWithAReason) {
    const Bytes goodTrack = WithEnd({0x00, 0x90, 0x3C, 0x64});
    auto withTrack = [](const Bytes& body) { return File(0, 96, {body}); };
    auto headerThen = [](Bytes header, const Bytes& rest) {
        Append(header, rest);
        return header;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;  // a part of the message
    };
    const Case cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"wrong magic", headerThen({'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, Track(goodTrack)),
         "not a Standard MIDI File"},
        {"short header chunk", headerThen(Header(0, 1, 96, 4), Track(goodTrack)), "too short"},
        {"header past the end", Bytes{'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 0, 96}, "past the end"},
        {"format 3", headerThen(Header(3, 1, 96), Track(goodTrack)), "format 3"},
        {"no tracks", Header(0, 0, 96), "no tracks"},
        {"division 0", headerThen(Header(0, 1, 0), Track(goodTrack)), "division is 0"},
        {"time code without ticks", headerThen(Header(0, 1, 0xE700), Track(goodTrack)), "time-code"},
        {"fewer tracks than announced", headerThen(Header(1, 3, 96), Track(goodTrack)), "1 of the 3 tracks"},
        {"track past the end", headerThen(Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90}),
         "past the end of the file"},
        {"five-byte delta", withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}), "longer than four"},
        {"delta at the end", withTrack({0x00, 0x90, 0x3C, 0x64, 0x81}), "past the end of the track"},
        {"event missing", withTrack({0x00, 0x90, 0x3C, 0x64, 0x00}), "event missing"},
        {"data without status", withTrack({0x00, 0x3C, 0x64}), "running status"},
        {"system message", withTrack({0x00, 0xF2, 0x00, 0x00}), "system message"},
        {"note cut short", withTrack({0x00, 0x90, 0x3C}), "cut short"},
        {"status inside a message", withTrack({0x00, 0x90, 0x3C, 0x80, 0x3C, 0x00}), "cut short"},
        {"sysex past the end", withTrack({0x00, 0xF0, 0x05, 0x01, 0xF7}), "past the end of the track"},
        {"meta without type", withTrack({0x00, 0xFF}), "without a type"},
        {"meta type above 127", withTrack({0x00, 0xFF, 0x81, 0x00}), "above 127"},
        {"meta past the end", withTrack({0x00, 0xFF, 0x01, 0x7F, 'a'}), "past the end of the track"},
        {"short tempo", withTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo event shorter"},
        {"long tempo", withTrack({0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}), "tempo event longer"},
        {"too large", headerThen(Header(0, 1, 96), Bytes(SmfFile::kMaxImageBytes, 0)), "too large"},
    };
    for (const Case& c : cases) {
        SmfFile f;
        EXPECT_FALSE(f.Parse(c.file)) << c.name;
        EXPECT_NE(f.Error().find(c.reason), std::string::npos) << c.name << ": " << f.Error();
        EXPECT_TRUE(f.Events().empty()) << c.name;
        EXPECT_TRUE(f.Tracks().empty()) << c.name;
    }
    // A failed parse leaves nothing of an earlier good one.
    SmfFile f;
    ASSERT_TRUE(f.Parse(RichFile()));
    EXPECT_FALSE(f.Parse(Bytes{1, 2, 3}));
    EXPECT_TRUE(f.Events().empty());
    EXPECT_TRUE(f.Image().empty());
}

TEST(SmfReader, EveryTruncationIsRefusedAndNoDamageReadsOutOfBounds) {
    const Bytes good = RichFile();
    {
        SmfFile f;
        ASSERT_TRUE(f.Parse(good)) << f.Error();
    }
    // Cut anywhere, a chunk runs past the end of what is left.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + long(n));
        SmfFile f;
        EXPECT_FALSE(f.Parse(cut)) << "length " << n;
        EXPECT_FALSE(f.Error().empty());
    }
    // Any one byte changed: parsed or refused, never out of bounds (the
    // sanitizer build checks the reads), and a parse leaves sane events.
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xF0), uint8_t(0xFF)}) {
            Bytes damaged = good;
            damaged[i] = value;
            SmfFile f;
            if (f.Parse(damaged)) {
                for (const SmfEvent& e : f.Events()) {
                    ASSERT_LE(uint64_t(e.payloadOffset) + e.payloadLength, f.Image().size());
                    if (e.kind == SmfEventKind::Channel) {
                        ASSERT_GE(e.status, 0x80);
                        ASSERT_LT(e.data1 | e.data2, 0x80);
                    }
                }
                (void)f.TickToSample(f.EndTick(), 44100);
            } else {
                EXPECT_FALSE(f.Error().empty());
            }
        }
    }
}

}  // namespace
