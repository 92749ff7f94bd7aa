// "Midi to CV" and the note-source base: pitch (1 V per octave, note 69 at
// 5 V, pitch bend), gate and pitch timing to the sample at several host
// blocks, velocity and aftertouch, polyphony with stealing and voice sleep,
// channel filtering, masked data bytes, the mono priorities, portamento,
// sustain and the RPN bend range; and the module as the graph build makes
// it from a document. Engine graphs come from tests/modules/midi/
// midi_to_cv_rig.h; expected values are computed here from the note and
// voltage formulas.
#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/graph_build.h"
#include "modules/midi/ug_midi_to_cv.h"
#include "modules/midi/ug_note_source.h"
#include "tests/modules/midi/midi_to_cv_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using mtc_rig::Rig;
using mtc_rig::Settings;

// Volts of a MIDI note: 1 V per octave, note 69 at 5 V.
double NoteVolts(int note) { return 5.0 + (note - 69) / 12.0; }
// The pitch output of a note (1.0 is 10 V).
double NoteLevel(int note) { return NoteVolts(note) / 10.0; }
// Frequency of a pitch output level, the oscillator's way: 440 Hz at 5 V.
double LevelToHz(double level) { return 440.0 * std::pow(2.0, level * 10.0 - 5.0); }
// Frequency of a MIDI note by the MIDI tuning standard.
double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

constexpr double kPitchTolerance = 1e-6;

// ------------------------------------------------------------------ pitch

TEST(MidiToCvPitch, EachNoteGivesOneVoltPerOctaveWithNote69AtFiveVolts) {
    Rig rig(Settings{});
    const int notes[] = {0, 21, 57, 60, 68, 69, 70, 81, 108, 127};
    int32_t t = 100;
    std::vector<std::pair<int, int32_t>> played;
    for (int note : notes) {
        rig.NoteOn(t, note);
        rig.NoteOff(t + 200, note);
        played.emplace_back(note, t);
        t += 400;
    }
    rig.RunTo(t);
    for (const auto& [note, at] : played) {
        SCOPED_TRACE(note);
        // The note went to some voice; the voice that sounds it now has it.
        int32_t voice = -1;
        for (int32_t v = 0; v < rig.Voices(); ++v)
            if (rig.Gate(v, at + 100) == 1.0f && std::fabs(rig.Pitch(v, at + 100) - NoteLevel(note)) < 1e-3) voice = v;
        ASSERT_GE(voice, 0);
        EXPECT_NEAR(rig.Pitch(voice, at + 100) * 10.0, NoteVolts(note), 1e-5);
        EXPECT_NEAR(LevelToHz(rig.Pitch(voice, at + 100)) / NoteHz(note), 1.0, 1e-5);
    }
}

struct BendCase {
    int16_t range;
    int data1;
    int data2;
    double semitones;  // expected bend
};

TEST(MidiToCvPitch, PitchBendGlidesOverOneSixtiethSecondToRangeTimesPosition) {
    const BendCase cases[] = {
        {12, 0x7F, 0x7F, 12.0 * 8191.0 / 8192.0},  // full up: one octave less 1/8192
        {12, 0x00, 0x00, -12.0},                   // full down
        {2, 0x00, 0x60, 1.0},                      // +4096: half of a 2-semitone range
        {12, 0x00, 0x40, 0.0},                     // centre
        {0, 0x7F, 0x7F, 0.0},                      // no range
    };
    for (const BendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " data " << c.data1 << "," << c.data2);
        Settings s;
        s.polyphony = 1;
        s.bend_range = c.range;
        Rig rig(s);
        rig.NoteOn(100, 60);
        rig.Send(1000, 0xE0, c.data1, c.data2);
        rig.RunTo(3000);
        const double start = NoteLevel(60);
        const double target = start + c.semitones / 120.0;
        const int32_t glide = static_cast<int32_t>(44100.0 / 60.0);  // 735 samples
        EXPECT_NEAR(rig.Pitch(0, 999), start, kPitchTolerance);
        // Linear from the bend's sample on.
        for (int32_t k : {0, 100, 367, 600, glide - 2}) {
            const double expected = start + (target - start) * (k + 1) / glide;
            EXPECT_NEAR(rig.Pitch(0, 1000 + k), expected, 2e-5) << "k " << k;
        }
        EXPECT_NEAR(rig.Pitch(0, 1000 + glide), target, kPitchTolerance);
        EXPECT_NEAR(rig.Pitch(0, 2500), target, kPitchTolerance);
    }
}

TEST(MidiToCvPitch, NoteAfterABendStartsAtTheBentPitch) {
    Settings s;
    s.polyphony = 1;
    Rig rig(s);
    rig.Send(50, 0xE0, 0x00, 0x60);  // +0.5 of 12 semitones, before any note
    rig.NoteOn(2000, 60);
    rig.RunTo(2200);
    EXPECT_NEAR(rig.Pitch(0, 2000), NoteLevel(60) + 6.0 / 120.0, kPitchTolerance);
    EXPECT_NEAR(rig.Pitch(0, 2100), NoteLevel(60) + 6.0 / 120.0, kPitchTolerance);
}

// ----------------------------------------------------------------- timing

class MidiToCvTiming : public ::testing::TestWithParam<int32_t> {};

// One voice: notes at odd samples, across sub-block and host-block edges.
// A note lowers the gate at its sample and raises it 3 samples later; a
// note-off lowers it at its sample; the pitch changes at the note's sample.
TEST_P(MidiToCvTiming, GateAndPitchChangeAtTheEventsSample) {
    Settings s;
    s.host_block = GetParam();
    s.polyphony = 1;
    Rig rig(s);
    struct Event {
        int32_t time;
        bool on;
        int note;
    };
    const Event events[] = {
        {37, true, 60},   {300, false, 60}, {777, true, 72},
        {1500, true, 64},  // legato: the one voice takes the new note
        {2047, false, 64}, {2100, false, 72},  // 72 no longer sounds: nothing
        {2558, true, 69},  {3071, false, 69},  {3072, true, 48}, {3330, false, 48},
    };
    for (const Event& e : events) {
        if (e.on) rig.NoteOn(e.time, e.note);
        else rig.NoteOff(e.time, e.note);
    }
    const int32_t end = 4000;
    rig.RunTo(end);

    // The expected outputs, sample by sample. Each note event that reaches
    // the voice writes 0 to the gate at once and, 3 samples later, the level
    // pending then: 1 after a note-on, 0 after a note-off (so a note-on just
    // after a note-off rises 3 samples after the note-off).
    std::vector<Event> effective;
    int sounding = -1;
    for (const Event& e : events) {
        if (e.on) {
            sounding = e.note;
            effective.push_back(e);
        } else if (e.note == sounding) {
            sounding = -1;
            effective.push_back(e);
        }
    }
    const auto pending_at = [&](int32_t time) {
        float level = 0.0f;
        for (const Event& e : effective)
            if (e.time <= time) level = e.on ? 1.0f : 0.0f;
        return level;
    };
    std::vector<std::pair<int32_t, float>> writes;
    for (const Event& e : effective) {
        writes.emplace_back(e.time, 0.0f);
        writes.emplace_back(e.time + 3, pending_at(e.time + 3));
    }
    std::sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<float> gate(end, 0.0f);
    std::vector<double> pitch(end, 0.0);
    for (const auto& [time, level] : writes)
        for (int32_t t = time; t < end; ++t) gate[t] = level;
    for (const Event& e : effective)
        if (e.on)
            for (int32_t t = e.time; t < end; ++t) pitch[t] = NoteLevel(e.note);
    for (int32_t t = 0; t < end; ++t) {
        ASSERT_EQ(rig.Gate(0, t), gate[t]) << "gate at sample " << t;
        ASSERT_NEAR(rig.Pitch(0, t), pitch[t], kPitchTolerance) << "pitch at sample " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, MidiToCvTiming, ::testing::Values(64, 100, 512));

TEST(MidiToCvTimingEdges, NoteOffWithinThreeSamplesOfTheNoteOnLeavesTheGateLow) {
    for (int32_t gap : {0, 1, 2}) {
        SCOPED_TRACE(gap);
        Settings s;
        s.polyphony = 1;
        Rig rig(s);
        rig.NoteOn(100, 60);
        rig.NoteOff(100 + gap, 60);
        rig.RunTo(400);
        for (int32_t t = 90; t < 400; ++t) ASSERT_EQ(rig.Gate(0, t), 0.0f) << t;
        EXPECT_NEAR(rig.Pitch(0, 150), NoteLevel(60), kPitchTolerance);
    }
}

// --------------------------------------------------------------- velocity

TEST(MidiToCvVelocity, PolyVelocityJumpsToVelocityOver127AtTheNote) {
    Settings s;
    s.polyphony = 1;
    Rig rig(s);
    const int velocities[] = {1, 64, 100, 127, 30};
    int32_t t = 100;
    for (int v : velocities) {
        rig.NoteOn(t, 60, v);
        rig.NoteOff(t + 100, 60);
        t += 300;
    }
    rig.RunTo(t);
    t = 100;
    float before = 0.0f;
    for (int v : velocities) {
        SCOPED_TRACE(v);
        EXPECT_EQ(rig.Velocity(0, t - 1), before);
        EXPECT_FLOAT_EQ(rig.Velocity(0, t), v / 127.0f);
        // A note-off leaves the velocity as it was.
        EXPECT_FLOAT_EQ(rig.Velocity(0, t + 250), v / 127.0f);
        before = rig.Velocity(0, t);
        t += 300;
    }
}

TEST(MidiToCvVelocity, MonoVelocityRampsOverSixtySamplesPerUnitPlusSixty) {
    Settings s;
    s.mono = 1;
    s.retrigger = 0;
    Rig rig(s);
    rig.NoteOn(100, 60, 127);
    rig.NoteOn(1000, 62, 64);  // legato
    rig.RunTo(2000);
    // 0 -> 1: (1 + 1) x 60 = 120 samples, the last one exactly on the target.
    EXPECT_LT(rig.Velocity(0, 100), 0.01f);
    EXPECT_GT(rig.Velocity(0, 159), 0.4f);
    EXPECT_LT(rig.Velocity(0, 159), 0.6f);
    EXPECT_LT(rig.Velocity(0, 218), 1.0f);
    EXPECT_EQ(rig.Velocity(0, 219), 1.0f);
    // 1 -> 64/127: (0.496 + 1) x 60 = 89 samples.
    const float second = 64.0f / 127.0f;
    const auto ramp = static_cast<int32_t>((1.0f - second + 1.0f) * 60.0f);
    ASSERT_EQ(ramp, 89);
    EXPECT_GT(rig.Velocity(0, 1000 + ramp - 2), second);
    EXPECT_FLOAT_EQ(rig.Velocity(0, 1000 + ramp - 1), second);
    // Mono without retrigger: the gate stays high across the legato note.
    for (int32_t t = 103; t < 2000; ++t) ASSERT_EQ(rig.Gate(0, t), 1.0f) << t;
}

TEST(MidiToCvAftertouch, ChannelPressureRampsLinearlyOverFourSamples) {
    Settings s;
    s.polyphony = 2;
    Rig rig(s);
    rig.NoteOn(100, 60, 100, 0);
    rig.NoteOn(110, 64, 100, 1);
    rig.Send(500, 0xD0, 0x40, 0);  // channel 1 only
    rig.Send(800, 0xD1, 0x7F, 0);  // channel 2 only
    rig.RunTo(1200);
    const int32_t v0 = rig.VoiceOfNote(60), v1 = rig.VoiceOfNote(64);
    ASSERT_GE(v0, 0);
    ASSERT_GE(v1, 0);
    const float target = 64.0f / 127.0f;
    EXPECT_EQ(rig.Aftertouch(v0, 499), 0.0f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rig.Aftertouch(v0, 500 + k), target * (k + 1) / 4.0f, 1e-6) << k;
    EXPECT_EQ(rig.Aftertouch(v0, 1100), target);
    EXPECT_EQ(rig.Aftertouch(v1, 799), 0.0f);
    EXPECT_EQ(rig.Aftertouch(v1, 803), 1.0f);
}

// -------------------------------------------------------------- polyphony

TEST(MidiToCvPolyphony, ChordOfEightSoundsInEightVoicesAndANinthStealsTheOldest) {
    Rig rig(Settings{});
    ASSERT_EQ(rig.Voices(), 8);
    const int chord[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) rig.NoteOn(100 + 10 * i, chord[i]);
    rig.NoteOn(500, 84);
    rig.NoteOff(700, 60);  // its voice was stolen: nothing happens
    rig.RunTo(900);

    // At 400 every note sounds in a voice of its own.
    std::set<int32_t> used;
    std::vector<int32_t> voice_of(8, -1);
    for (int i = 0; i < 8; ++i) {
        for (int32_t v = 0; v < rig.Voices(); ++v)
            if (std::fabs(rig.Pitch(v, 400) - NoteLevel(chord[i])) < 1e-5 && rig.Gate(v, 400) == 1.0f) voice_of[i] = v;
        ASSERT_GE(voice_of[i], 0) << chord[i];
        used.insert(voice_of[i]);
        // Each started at its own note's sample.
        EXPECT_EQ(rig.Gate(voice_of[i], 100 + 10 * i + 2), 0.0f);
        EXPECT_EQ(rig.Gate(voice_of[i], 100 + 10 * i + 3), 1.0f);
    }
    EXPECT_EQ(used.size(), 8u);

    // The ninth note takes the voice of the oldest note (60).
    const int32_t stolen = voice_of[0];
    EXPECT_NEAR(rig.Pitch(stolen, 499), NoteLevel(60), kPitchTolerance);
    EXPECT_NEAR(rig.Pitch(stolen, 500), NoteLevel(84), kPitchTolerance);
    EXPECT_EQ(rig.Gate(stolen, 499), 1.0f);
    for (int32_t t = 500; t < 503; ++t) EXPECT_EQ(rig.Gate(stolen, t), 0.0f) << t;
    EXPECT_EQ(rig.Gate(stolen, 503), 1.0f);
    EXPECT_EQ(rig.Gate(stolen, 850), 1.0f);
    // The others play on untouched.
    for (int i = 1; i < 8; ++i)
        for (int32_t t = 400; t < 900; t += 7) {
            ASSERT_EQ(rig.Gate(voice_of[i], t), 1.0f) << chord[i] << " at " << t;
            ASSERT_NEAR(rig.Pitch(voice_of[i], t), NoteLevel(chord[i]), kPitchTolerance);
        }
}

TEST(MidiToCvPolyphony, ReleasedVoicesSleepAndLeaveTheRunList) {
    Settings s;
    s.probes_never_sleep = false;
    Rig rig(s);
    const int chord[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i) rig.NoteOn(100 + 10 * i, chord[i]);
    rig.RunTo(800);
    std::vector<int32_t> voice_of(8);
    for (int i = 0; i < 8; ++i) {
        voice_of[i] = rig.VoiceOfNote(chord[i]);
        ASSERT_GE(voice_of[i], 0);
    }
    for (int i = 0; i < 5; ++i) rig.NoteOff(1000 + i, chord[i]);
    rig.RunTo(3000);

    std::vector<int64_t> calls(8);
    for (int32_t v = 0; v < 8; ++v) calls[v] = rig.ProbeOf(v)->calls;
    rig.RunTo(4000);
    for (int i = 0; i < 8; ++i) {
        const int32_t v = voice_of[i];
        SCOPED_TRACE(testing::Message() << "note " << chord[i] << " voice " << v);
        const bool released = i < 5;
        EXPECT_EQ(rig.root->GetVoice(v)->asleep, released);
        EXPECT_EQ(rig.InRunList(rig.ProbeOf(v)), !released);
        if (released) {
            EXPECT_EQ(rig.ProbeOf(v)->calls, calls[v]);
        } else {
            EXPECT_GT(rig.ProbeOf(v)->calls, calls[v]);
        }
        // Once its outputs are still a note source costs nothing either,
        // held or not.
        EXPECT_FALSE(rig.InRunList(rig.NoteSourceOf(v)));
    }

    // A new note wakes a sleeping voice and plays at its sample.
    rig.NoteOn(4321, 90);
    rig.RunTo(4600);
    const int32_t v = rig.VoiceOfNote(90);
    ASSERT_GE(v, 0);
    bool was_released = false;
    for (int i = 0; i < 5; ++i) was_released = was_released || voice_of[i] == v;
    EXPECT_TRUE(was_released);
    EXPECT_FALSE(rig.root->GetVoice(v)->asleep);
    EXPECT_TRUE(rig.InRunList(rig.ProbeOf(v)));
    EXPECT_NEAR(rig.Pitch(v, 4321), NoteLevel(90), kPitchTolerance);
    EXPECT_EQ(rig.Gate(v, 4323), 0.0f);
    EXPECT_EQ(rig.Gate(v, 4324), 1.0f);
}

TEST(MidiToCvPolyphony, SameNoteAgainCutsItsVoiceAndEndsTheVoicesEnvelopes) {
    Rig rig(Settings{});
    rig.NoteOn(100, 60);
    rig.RunTo(200);
    const int32_t first = rig.VoiceOfNote(60);
    ASSERT_GE(first, 0);
    rig.NoteOn(300, 60, 90);
    rig.RunTo(600);
    const int32_t second = rig.VoiceOfNote(60);
    ASSERT_GE(second, 0);
    ASSERT_NE(second, first);
    EXPECT_EQ(rig.Gate(first, 299), 1.0f);
    EXPECT_EQ(rig.Gate(first, 300), 0.0f);
    EXPECT_EQ(rig.Gate(first, 500), 0.0f);
    EXPECT_EQ(rig.Gate(second, 303), 1.0f);
    EXPECT_FLOAT_EQ(rig.Velocity(second, 303), 90.0f / 127.0f);
    // The cut voice's envelope hears of it at the cut's sample.
    const auto& cuts = rig.ProbeOf(first)->cuts;
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].time, 300);
    EXPECT_EQ(cuts[0].channel, 0);
    EXPECT_EQ(cuts[0].note, 60);
    EXPECT_EQ(cuts[0].velocity, 64);
    EXPECT_TRUE(rig.ProbeOf(second)->cuts.empty());
}

TEST(MidiToCvPolyphony, SustainPedalHoldsReleasedNotesUntilItIsLifted) {
    Rig rig(Settings{});
    rig.NoteOn(100, 60);
    rig.NoteOn(110, 64);
    rig.Send(200, 0xB0, 64, 127);
    rig.NoteOff(300, 60);
    rig.Send(310, 0x90, 64, 0);  // a note-on of velocity 0 is a note-off too
    rig.Send(400, 0xB0, 64, 0);
    rig.NoteOn(500, 67);
    rig.Send(550, 0xB0, 69, 64);  // hold 2 acts like the pedal
    rig.NoteOff(600, 67);
    rig.Send(700, 0xB0, 69, 10);
    rig.RunTo(900);
    for (int note : {60, 64}) {
        int32_t v = -1;
        for (int32_t k = 0; k < rig.Voices(); ++k)
            if (rig.NoteSourceOf(k)->current_note == note) v = k;
        ASSERT_GE(v, 0);
        EXPECT_EQ(rig.Gate(v, 399), 1.0f) << note;
        EXPECT_EQ(rig.Gate(v, 400), 0.0f) << note;
    }
    int32_t v = -1;
    for (int32_t k = 0; k < rig.Voices(); ++k)
        if (rig.NoteSourceOf(k)->current_note == 67) v = k;
    ASSERT_GE(v, 0);
    EXPECT_EQ(rig.Gate(v, 699), 1.0f);
    EXPECT_EQ(rig.Gate(v, 700), 0.0f);
}

// ---------------------------------------------------- channels and bytes

TEST(MidiToCvChannels, OnlyTheChosenChannelPlays) {
    const int16_t plug_values[] = {-1, 0, 2, 15};
    const int message_channels[] = {0, 2, 15};
    for (int16_t plug : plug_values) {
        SCOPED_TRACE(plug);
        Settings s;
        s.channel = plug;
        Rig rig(s);
        for (int c : message_channels) rig.NoteOn(100 + 50 * c, 40 + c, 100, c);
        rig.Send(900, 0xF8, 0, 0);  // a clock tick passes the filter and is ignored
        rig.RunTo(1000);
        for (int c : message_channels) {
            const bool expected = plug == -1 || plug == c;
            EXPECT_EQ(rig.VoiceOfNote(40 + c) >= 0, expected) << "message channel " << c;
        }
    }
}

TEST(MidiToCvChannels, ChangingTheChannelReleasesSoundingNotesOnce) {
    Rig rig(Settings{});
    rig.NoteOn(100, 60, 100, 0);
    rig.NoteOn(110, 64, 100, 3);
    rig.SetChannel(1000, 3);
    // The input filters MIDI as it is delivered: send after the change.
    rig.RunTo(1100);
    rig.NoteOn(1200, 67, 100, 3);
    rig.NoteOn(1210, 69, 100, 0);  // filtered out now
    rig.SetChannel(1500, 3);       // the same channel again: nothing
    rig.RunTo(2000);
    for (int32_t v = 0; v < rig.Voices(); ++v) {
        const int note = rig.NoteSourceOf(v)->current_note;
        if (note != 60 && note != 64) continue;
        EXPECT_EQ(rig.Gate(v, 999), 1.0f) << note;
        EXPECT_EQ(rig.Gate(v, 1000), 0.0f) << note;
    }
    const int32_t v = rig.VoiceOfNote(67);
    ASSERT_GE(v, 0);
    EXPECT_EQ(rig.Gate(v, 1900), 1.0f);
    EXPECT_LT(rig.VoiceOfNote(69), 0);
}

TEST(MidiToCvBytes, DataBytesAboveSevenBitsAreMasked) {
    struct Case {
        const char* name;
        int32_t word;
        int note;
        float velocity;
    };
    const Case cases[] = {
        {"note and velocity with bit 7", 0x90 | (0x80 | 60) << 8 | 0xFF << 16, 60, 1.0f},
        {"note 0xC5 is 69", 0x90 | 0xC5 << 8 | 0x40 << 16, 69, 64.0f / 127.0f},
        {"garbage above the third byte", static_cast<int32_t>(0x7F000000u) | 0x90 | 62 << 8 | 0xE4 << 16, 62,
         100.0f / 127.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.polyphony = 1;
        Rig rig(s);
        rig.Send(50, 0x3C | 0x64 << 8);  // no status byte: not a message
        rig.Send(100, c.word);
        rig.Send(300, 0xE0 | 0xFF << 8 | 0xFF << 16);  // bend 0x7F 0x7F
        rig.Send(2000, 0x80 | (0x80 | c.note) << 8 | 0xC0 << 16);
        rig.RunTo(2200);
        EXPECT_EQ(rig.Gate(0, 99), 0.0f);
        EXPECT_EQ(rig.Pitch(0, 99), 0.0f);
        EXPECT_NEAR(rig.Pitch(0, 200), NoteLevel(c.note), kPitchTolerance);
        EXPECT_FLOAT_EQ(rig.Velocity(0, 200), c.velocity);
        EXPECT_NEAR(rig.Pitch(0, 1900), NoteLevel(c.note) + 12.0 * 8191.0 / 8192.0 / 120.0, kPitchTolerance);
        EXPECT_EQ(rig.Gate(0, 1999), 1.0f);
        EXPECT_EQ(rig.Gate(0, 2000), 0.0f);
    }
}

// ------------------------------------------------------------------- mono

struct MonoStep {
    int32_t time;
    bool on;
    int note;
};
struct MonoCheck {
    int32_t time;
    int note;  // pitch expected; -1: no check
    float gate;
};
struct MonoCase {
    const char* name;
    int16_t priority;
    std::vector<MonoStep> steps;
    std::vector<MonoCheck> checks;
};

class MidiToCvMono : public ::testing::TestWithParam<MonoCase> {};

TEST_P(MidiToCvMono, HeldKeysSoundByPriority) {
    const MonoCase& c = GetParam();
    Settings s;
    s.mono = 1;
    s.retrigger = 0;
    s.priority = c.priority;
    Rig rig(s);
    for (const MonoStep& st : c.steps) {
        if (st.on) rig.NoteOn(st.time, st.note);
        else rig.NoteOff(st.time, st.note);
    }
    rig.RunTo(1200);
    // Mono: everything plays in voice 0.
    for (const MonoCheck& k : c.checks) {
        SCOPED_TRACE(k.time);
        if (k.note >= 0) {
            EXPECT_NEAR(rig.Pitch(0, k.time), NoteLevel(k.note), kPitchTolerance);
        }
        EXPECT_EQ(rig.Gate(0, k.time), k.gate);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Priorities, MidiToCvMono,
    ::testing::Values(
        // Hold 60, play 64: 64 is silent; release 60: 64 sounds, legato.
        MonoCase{"Low",
                 ug_midi_to_cv::PRIORITY_LOW,
                 {{100, true, 60}, {200, true, 64}, {400, false, 60}, {600, false, 64}},
                 {{300, 60, 1.0f}, {399, 60, 1.0f}, {400, 64, 1.0f}, {401, 64, 1.0f}, {500, 64, 1.0f},
                  {599, 64, 1.0f}, {600, 64, 0.0f}}},
        // Hold 64, play 60: 60 is silent; release 64: 60 sounds. A held
        // note 0 is never sounded again.
        MonoCase{"High",
                 ug_midi_to_cv::PRIORITY_HIGH,
                 {{100, true, 64}, {200, true, 60}, {400, false, 64}, {600, false, 60}, {700, true, 0},
                  {800, true, 5}, {900, false, 5}},
                 {{300, 64, 1.0f}, {400, 60, 1.0f}, {500, 60, 1.0f}, {600, 60, 0.0f}, {750, 0, 1.0f},
                  {850, 5, 1.0f}, {900, 5, 0.0f}, {1100, 5, 0.0f}}},
        // Play 60, 62, 64; release 64: 62; release 62: 60; release 60: off.
        MonoCase{"Last",
                 ug_midi_to_cv::PRIORITY_LAST,
                 {{100, true, 60}, {200, true, 62}, {300, true, 64}, {400, false, 64}, {500, false, 62},
                  {600, false, 60}},
                 {{250, 62, 1.0f}, {350, 64, 1.0f}, {400, 62, 1.0f}, {500, 60, 1.0f}, {599, 60, 1.0f},
                  {600, 60, 0.0f}}},
        // Without priority a release ends the note even with keys held.
        MonoCase{"Off",
                 ug_midi_to_cv::PRIORITY_OFF,
                 {{100, true, 60}, {200, true, 62}, {400, false, 62}},
                 {{300, 62, 1.0f}, {400, 62, 0.0f}, {700, 62, 0.0f}}}),
    [](const ::testing::TestParamInfo<MonoCase>& i) { return std::string(i.param.name); });

TEST(MidiToCvMonoRetrigger, RetriggerLowersTheGateForThreeSamplesOnLegatoNotes) {
    Settings s;
    s.mono = 1;
    s.retrigger = 1;
    Rig rig(s);
    rig.NoteOn(100, 60);
    rig.NoteOn(500, 67);
    rig.RunTo(800);
    EXPECT_EQ(rig.Gate(0, 499), 1.0f);
    for (int32_t t = 500; t < 503; ++t) EXPECT_EQ(rig.Gate(0, t), 0.0f);
    EXPECT_EQ(rig.Gate(0, 503), 1.0f);
    EXPECT_NEAR(rig.Pitch(0, 500), NoteLevel(67), kPitchTolerance);
}

// ------------------------------------------------------------- portamento

TEST(MidiToCvPortamento, OverlappingNoteGlidesFromThePreviousPitch) {
    const float portamento = 0.5f;  // 5 V
    Settings s;
    s.portamento = portamento;
    Rig rig(s);
    rig.NoteOn(100, 60);
    rig.NoteOn(1000, 72);  // legato: glides
    rig.NoteOff(6000, 72);
    rig.NoteOff(6100, 60);
    rig.NoteOn(7000, 67);  // after every key was released: no glide
    rig.RunTo(8000);

    // T = 2^(((10 v - 2) x 1200 - 8000) / 1200) seconds.
    const double seconds = std::pow(2.0, ((10.0 * portamento - 2.0) * 1200.0 - 8000.0) / 1200.0);
    const double samples = seconds * 44100.0;
    ASSERT_NEAR(samples, 3472.6, 0.5);
    int32_t v60 = -1, v72 = -1;
    for (int32_t v = 0; v < rig.Voices(); ++v) {
        if (std::fabs(rig.Pitch(v, 900) - NoteLevel(60)) < 1e-6 && rig.Gate(v, 900) == 1.0f) v60 = v;
        if (rig.Gate(v, 5000) == 1.0f && std::fabs(rig.Pitch(v, 5000) - NoteLevel(72)) < 1e-6) v72 = v;
    }
    ASSERT_GE(v60, 0);
    ASSERT_GE(v72, 0);
    ASSERT_NE(v60, v72);
    // The first note jumped to its pitch.
    EXPECT_NEAR(rig.Pitch(v60, 100), NoteLevel(60), kPitchTolerance);
    const double from = NoteLevel(60), to = NoteLevel(72);
    for (int32_t k : {0, 500, 1736, 3000, 3400}) {
        const double expected = from + (to - from) * (k + 1) / samples;
        // The glide adds its step sample by sample in single precision.
        EXPECT_NEAR(rig.Pitch(v72, 1000 + k), expected, 1e-4) << k;
    }
    EXPECT_NEAR(rig.Pitch(v72, 1000 + static_cast<int32_t>(samples) + 2), to, kPitchTolerance);
    const int32_t v67 = rig.VoiceOfNote(67);
    ASSERT_GE(v67, 0);
    EXPECT_NEAR(rig.Pitch(v67, 7000), NoteLevel(67), kPitchTolerance);
}

TEST(MidiToCvPortamento, ZeroPortamentoTimeNeverGlides) {
    Rig rig(Settings{});
    rig.NoteOn(100, 60);
    rig.NoteOn(1000, 72);
    rig.RunTo(1200);
    const int32_t v = rig.VoiceOfNote(72);
    ASSERT_GE(v, 0);
    EXPECT_NEAR(rig.Pitch(v, 1000), NoteLevel(72), kPitchTolerance);
}

// ------------------------------------------------------- note-source base

// A bare note source that logs the bank selects it is told of.
class LoggingNoteSource : public ug_notesource {
public:
    void OnBankSelect(int32_t channel, int32_t bank) override { banks.push_back({channel, bank}); }
    void OnProgramChange(int32_t channel, int32_t program) override { programs.push_back({channel, program}); }
    std::vector<std::pair<int32_t, int32_t>> banks;
    std::vector<std::pair<int32_t, int32_t>> programs;
};

TEST(NoteSourceBase, BankSelectOnChannelTenMeansTheDrumBank) {
    LoggingNoteSource ns;
    ns.OnMidiMessage(0, 0xB9 | 0 << 8 | 0 << 16);
    ns.OnMidiMessage(0, 0xB0 | 0 << 8 | 0 << 16);
    ns.OnMidiMessage(0, 0xB9 | 0 << 8 | 5 << 16);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{9, 128}, {0, 0}, {9, 5}};
    EXPECT_EQ(ns.banks, expected);
}

TEST(NoteSourceBase, ProgramChangeReachesTheModuleWithChannelAndProgram) {
    LoggingNoteSource ns;
    ns.OnMidiMessage(0, 0xC3 | 17 << 8);
    ns.OnMidiMessage(0, 0xCF | (0x80 | 5) << 8);  // data masked
    const std::vector<std::pair<int32_t, int32_t>> expected = {{3, 17}, {15, 5}};
    EXPECT_EQ(ns.programs, expected);
}

TEST(NoteSourceBase, RpnZeroDataEntrySetsTheChannelsBendRange) {
    struct Step {
        int32_t controller;
        int32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        float range;  // of channel 3 afterwards
    };
    const Case cases[] = {
        {"MSB 12 LSB 64", {{101, 0}, {100, 0}, {6, 12}, {38, 64}}, 12.5f},
        {"MSB only", {{6, 24}}, 24.0f},
        {"NRPN select ignores data entry", {{99, 1}, {98, 2}, {6, 12}, {38, 64}}, 2.0f},
        {"RPN 0 again after an NRPN", {{99, 1}, {98, 2}, {6, 12}, {101, 0}, {100, 0}, {6, 7}}, 7.0f},
        {"another RPN", {{101, 0}, {100, 1}, {6, 12}}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ug_notesource ns;
        ns.Open();
        for (const Step& st : c.steps) ns.OnMidiMessage(0, 0xB3 | st.controller << 8 | st.value << 16);
        EXPECT_FLOAT_EQ(ns.ChannelState(3).bend_range, c.range);
        EXPECT_FLOAT_EQ(ns.ChannelState(4).bend_range, 2.0f);  // that channel only
    }
}

TEST(NoteSourceBase, PitchBendPositionOfTheChannel) {
    struct Case {
        int data1, data2;
        float bend;
    };
    const Case cases[] = {{0x00, 0x40, 0.0f}, {0x7F, 0x7F, 8191.0f / 8192.0f}, {0x00, 0x00, -1.0f},
                          {0x00, 0x20, -0.5f}};
    for (const Case& c : cases) {
        ug_notesource ns;
        ns.Open();
        ns.OnMidiMessage(0, 0xE5 | c.data1 << 8 | c.data2 << 16);
        EXPECT_FLOAT_EQ(ns.ChannelState(5).bend, c.bend) << c.data1 << "," << c.data2;
        EXPECT_FLOAT_EQ(ns.ChannelState(6).bend, 0.0f);
    }
}

// ----------------------------------------------------------- the document

TEST(MidiToCvDocument, GraphBuildMakesItTheNoteSourceOfEveryVoiceWithTheDocumentsSettings) {
    std::unique_ptr<CContainer> root(static_cast<CContainer*>(CDocOb::CreateByTypeId("Container")));
    root->Init(false);
    auto* sub = static_cast<CContainer*>(CDocOb::CreateByTypeId("Container"));
    root->InsertChild(sub);
    sub->Init(false);
    auto* module = static_cast<CUG*>(CDocOb::CreateByTypeId("Midi to CV"));
    ASSERT_NE(module, nullptr);
    sub->InsertChild(module);
    module->Init(false);

    // The document's plugs are the module's own, in order.
    const char* names[] = {"MIDI In", "Channel",   "Bend Range", "Gate",           "Pitch",
                           "Velocity", "Aftertouch", "Mono Mode", "Retrigger", "Portamento Time",
                           "Mono Note Priority"};
    std::vector<std::string> document_names;
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos;)
        document_names.emplace_back(module->GetPlugList().GetNext(pos)->GetName().GetString());
    ASSERT_EQ(document_names.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(document_names[i], names[i]);

    // Settings made in the document hold in every voice.
    module->FindPlugByName("Bend Range")->SetDefaultValueText("2");
    module->FindPlugByName("Mono Note Priority")->SetDefaultValueText("1");

    WqAudioMaster master;
    master.UpdateBlockSize(64);
    ug_container* twin = nullptr;
    ASSERT_NO_THROW(twin = BuildDspGraph(root.get(), &master));
    ASSERT_NE(twin, nullptr);
    auto* primary = dynamic_cast<ug_midi_to_cv*>(module->GetUg());
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->GetPlugCount(), 11);
    auto* voices = dynamic_cast<ug_container*>(sub->GetUg());
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(primary->container, voices);
    ASSERT_EQ(voices->GetVoiceCount(), voices->max_voices);
    EXPECT_GT(voices->GetVoiceCount(), 1);
    for (int32_t v = 0; v < voices->GetVoiceCount(); ++v) {
        auto* ns = dynamic_cast<ug_midi_to_cv*>(voices->GetVoice(v)->note_source);
        ASSERT_NE(ns, nullptr) << v;
        EXPECT_EQ(ns->GetPrimary(), primary);
        EXPECT_EQ(ns->bend_range, 2);
        EXPECT_EQ(ns->mono_note_priority, ug_midi_to_cv::PRIORITY_LOW);
        EXPECT_EQ(ns->retrigger, 1);  // the plug's default
        EXPECT_EQ(ns->midi_in.channel, -1);
    }
    DestroyDspGraph(root.get(), twin);
}

TEST(MidiToCvDocument, NotesourceIsABareNoteSourceWithTwoPlugs) {
    Module_Info* type = GetModuleDatabase().FindModule("Notesource");
    ASSERT_NE(type, nullptr);
    std::unique_ptr<ug_base> made(type->CreateDspObject());
    auto* ns = dynamic_cast<ug_notesource*>(made.get());
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(dynamic_cast<ug_midi_to_cv*>(made.get()), nullptr);
    InterfaceObjectArray plugs;
    ns->DescribePlugs(plugs);
    ASSERT_EQ(plugs.GetSize(), 2);
    EXPECT_EQ(plugs[0].GetName(), "MIDI In");
    EXPECT_EQ(plugs[1].GetName(), "Channel");
    EXPECT_EQ(plugs[1].GetFlags(), 3);
}

}  // namespace
