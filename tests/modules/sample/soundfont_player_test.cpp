// The "Soundfont Player" in a container on a bare engine: MIDI in, per
// voice a probe that records "Left Out" and "Right Out" by sample time.
// Envelope timing to the sample, pitch from the key, the tuning generators
// and the channel's bend range, and the channel logic (bank select on
// channel 10, channels switched off, re-struck notes).
#include "tests/modules/sample/support/player_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace sf2_test;
using namespace player_rig;

// A looped constant of 16384 (0.125 out) under one preset with the given
// zone generators; root key 60.
Bank ConstantBank(std::vector<Gen> gens) {
    Bank b;
    Sample h{"dc"};
    h.loopStart = 100;
    h.loopEnd = 3900;
    b.AddSample(std::vector<int16_t>(4000, 16384), h);
    gens.push_back({54, 1});
    b.instruments = {{"i", {SampleBag(0, gens)}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    return b;
}

TEST(SoundFontPlayer, EnvelopeSegmentsLastTheirTimecentsToTheSample) {
    // Attack -12000 tc: trunc(2^-10 x 44100) = 43 samples; decay and
    // release -4800 tc: trunc(2^-4 x 44100) = 2756; sustain 500 cB: 0.5.
    Rig rig(ConstantBank({{36, Signed(-4800)}, {37, 500}, {38, Signed(-4800)}}));
    const float full = 16384.0f * kScale;
    rig.Send(0, 0xC0, 0, 0);
    rig.Send(100, 0x90, 60, 100);
    rig.RunTo(200);
    const int v = rig.VoiceOfNote(60);
    ASSERT_GE(v, 0);
    rig.Send(6000, 0x80, 60, 64);
    rig.RunTo(9000);
    EXPECT_EQ(rig.Left(v, 99), 0.0f);
    EXPECT_NEAR(rig.Left(v, 100), full / 43.0f, 1e-5f);
    EXPECT_NEAR(rig.Left(v, 142), full, 1e-4f);
    EXPECT_NEAR(rig.Left(v, 143 + 1378), full * 0.75f, 1e-3f);  // half way down the decay
    EXPECT_NEAR(rig.Left(v, 143 + 2756), full * 0.5f, 1e-4f);
    EXPECT_NEAR(rig.Left(v, 5999), full * 0.5f, 1e-4f);
    EXPECT_EQ(rig.Left(v, 5999), rig.Right(v, 5999));
    EXPECT_NEAR(rig.Left(v, 6000 + 1377), full * 0.25f, 1e-3f);
    EXPECT_NEAR(rig.Left(v, 6000 + 2755), 0.0f, 1e-4f);
    EXPECT_EQ(rig.Left(v, 6000 + 2757), 0.0f);
    EXPECT_TRUE(rig.root->GetVoice(v)->free);
}

TEST(SoundFontPlayer, ZeroSustainEndsTheVoiceWhileTheKeyIsHeld) {
    Rig rig(ConstantBank({{36, Signed(-4800)}, {37, 1000}}));
    rig.Send(0, 0xC0, 0, 0);
    rig.Send(100, 0x90, 60, 100);
    rig.RunTo(200);
    const int v = rig.VoiceOfNote(60);
    ASSERT_GE(v, 0);
    rig.RunTo(4000);
    EXPECT_GT(rig.Left(v, 1000), 0.0f);
    EXPECT_EQ(rig.Left(v, 143 + 2757), 0.0f);
    // Given back to the allocator while the key is down.
    EXPECT_TRUE(rig.root->GetVoice(v)->free);
}

TEST(SoundFontPlayer, ReStruckNoteFadesTheOldVoiceInAboutFiveMilliseconds) {
    Rig rig(ConstantBank({{37, 0}}));
    rig.Send(0, 0xC0, 0, 0);
    rig.Send(100, 0x90, 60, 100);
    rig.RunTo(200);
    const int old = rig.VoiceOfNote(60);
    ASSERT_GE(old, 0);
    rig.Send(3000, 0x90, 60, 100);
    rig.RunTo(4000);
    const int fresh = rig.VoiceOfNote(60);
    ASSERT_GE(fresh, 0);
    ASSERT_NE(fresh, old);
    const float full = 16384.0f * kScale;
    // 2^(-9200 / 1200) s = 217 samples at 44.1 kHz.
    EXPECT_NEAR(rig.Left(old, 2999), full, 1e-4f);
    EXPECT_NEAR(rig.Left(old, 3000 + 108), full * 0.5f, 0.01f);
    EXPECT_EQ(rig.Left(old, 3000 + 218), 0.0f);
    EXPECT_NEAR(rig.Left(fresh, 3000 + 100), full, 1e-4f);
}

// Zero crossings upwards over a window, as a frequency in Hz.
double Frequency(const Rig& rig, int voice, int from, int to) {
    int first = -1, last = -1, crossings = 0;
    for (int t = from; t < to; ++t)
        if (rig.Left(voice, t) <= 0.0f && rig.Left(voice, t + 1) > 0.0f) {
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0.0;
}

// A looped sine of 100-sample periods (441 Hz) with root key 60.
Bank SineBank(std::vector<Gen> gens) {
    Bank b;
    std::vector<int16_t> sine(4000);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = int16_t(20000 * std::sin(2 * std::numbers::pi * double(i) / 100.0));
    Sample h{"sine"};
    h.loopStart = 100;
    h.loopEnd = 3900;
    b.AddSample(sine, h);
    gens.push_back({54, 1});
    b.instruments = {{"i", {SampleBag(0, gens)}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    return b;
}

TEST(SoundFontPlayer, PitchFollowsKeyTuningAndTheChannelsBendRange) {
    struct Case {
        const char* what;
        std::vector<Gen> gens;
        int note;
        double hz;
    };
    const Case cases[] = {
        {"root key", {}, 60, 441.0},
        {"an octave up", {}, 72, 882.0},
        {"coarse tune -12", {{51, Signed(-12)}}, 60, 220.5},
        {"fine tune +100 cents", {{52, 100}}, 60, 441.0 * std::exp2(1.0 / 12.0)},
        {"overriding root key 48", {{58, 48}}, 60, 882.0},
    };
    for (const Case& c : cases) {
        Rig rig(SineBank(c.gens));
        rig.Send(0, 0xC0, 0, 0);
        rig.Send(100, 0x90, c.note, 100);
        rig.RunTo(8000);
        const int v = rig.VoiceOfNote(c.note);
        ASSERT_GE(v, 0) << c.what;
        const double hz = Frequency(rig, v, 2000, 8000);
        EXPECT_NEAR(1200.0 * std::log2(hz / c.hz), 0.0, 1.0) << c.what << " " << hz;
    }

    // RPN 0 = 12 semitones on channel 2 and a full bend: an octave, on
    // that channel only.
    Rig rig(SineBank({}));
    for (int ch : {0, 1}) rig.Send(0, 0xC0 | ch, 0, 0);
    rig.Send(1, 0xB1, 101, 0);
    rig.Send(1, 0xB1, 100, 0);
    rig.Send(1, 0xB1, 6, 12);
    rig.Send(1, 0xB1, 38, 0);
    rig.Send(2, 0xE1, 0x7F, 0x7F);
    rig.Send(2, 0xE0, 0x7F, 0x7F);
    rig.Send(100, 0x91, 60, 100);
    rig.Send(100, 0x90, 64, 100);
    rig.RunTo(8000);
    const int bent = rig.VoiceOfNote(60), plain = rig.VoiceOfNote(64);
    ASSERT_GE(bent, 0);
    ASSERT_GE(plain, 0);
    EXPECT_NEAR(1200.0 * std::log2(Frequency(rig, bent, 2000, 8000) / 882.0), 0.0, 1.0);
    EXPECT_NEAR(1200.0 * std::log2(Frequency(rig, plain, 2000, 8000) / (441.0 * std::exp2(6.0 / 12.0))), 0.0, 1.0);
}

TEST(SoundFontPlayer, ChannelLogicChoosesPresetsAndSwitchedOffChannelsIgnoreNotes) {
    Bank b;
    b.AddSample(std::vector<int16_t>(4000, 1000), {"melodic"});
    b.AddSample(std::vector<int16_t>(4000, 3000), {"drum"});
    b.AddSample(std::vector<int16_t>(4000, 5000), {"bank 5"});
    b.instruments = {{"m", {SampleBag(0)}}, {"d", {SampleBag(1)}}, {"b5", {SampleBag(2)}}};
    b.presets = {{"melodic", 0, 0, {InstrumentBag(0)}},
                 {"drums", 0, 128, {InstrumentBag(1)}},
                 {"five", 0, 5, {InstrumentBag(2)}}};
    Rig rig(b, 8);
    // Channel 10: bank 5, then bank select 0, which means 128 there.
    rig.Send(0, 0xB9, 0, 5);
    rig.Send(0, 0xB9, 0, 0);
    rig.Send(0, 0xC9, 0, 0);
    // Channel 1 plays bank 5; channel 2 is switched off.
    rig.Send(0, 0xB0, 0, 5);
    rig.Send(0, 0xC0, 0, 0);
    rig.Send(0, 0xC1, 0, 0);
    rig.source_bank.bank->SetChannelOn(1, false);
    rig.Send(100, 0x99, 36, 100);
    rig.Send(100, 0x90, 60, 100);
    rig.Send(100, 0x91, 62, 100);
    rig.RunTo(1000);
    const int drum = rig.VoiceOfNote(36), five = rig.VoiceOfNote(60);
    ASSERT_GE(drum, 0);
    ASSERT_GE(five, 0);
    EXPECT_NEAR(rig.Left(drum, 500), 3000.0f * kScale, 1e-5f);
    EXPECT_NEAR(rig.Left(five, 500), 5000.0f * kScale, 1e-5f);
    EXPECT_EQ(rig.VoiceOfNote(62), -1);
    EXPECT_NEAR(rig.Mix(500), 8000.0f * kScale, 1e-5f);
}

TEST(SoundFontPlayer, WithoutABankEveryMessageIsIgnored) {
    Bank b;
    Rig rig(b);
    rig.player->sf.AttachBank(nullptr);
    rig.Send(0, 0xC0, 0, 0);
    rig.Send(100, 0x90, 60, 100);
    rig.RunTo(1000);
    EXPECT_EQ(rig.VoiceOfNote(60), -1);
}

TEST(SoundFontPlayer, TimesBeyondTheFormatsRangeAreClamped) {
    // 32767 timecents would be 2^27 s; the clamp keeps it at 8000.
    EXPECT_EQ(ug_sample_player2::TimeControl(32767), ug_sample_player2::TimeControl(8000));
    EXPECT_EQ(ug_sample_player2::SegmentSamples(ug_sample_player2::TimeControl(8000), kRate),
              int32_t(std::exp2((double(ug_sample_player2::TimeControl(8000)) * 1200.0 - 8000.0) / 1200.0) * kRate));
    EXPECT_EQ(ug_sample_player2::SegmentSamples(ug_sample_player2::TimeControl(-12000), kRate), 43);
    EXPECT_EQ(ug_sample_player2::SegmentSamples(ug_sample_player2::TimeControl(-32768), kRate), 1);
    EXPECT_EQ(ug_sample_player2::SegmentSamples(1e30f, kRate), INT32_MAX);
}

} // namespace

namespace {

// Three presets of bank 0, each a looped constant of its own level
// (program p plays 1000 x (p + 1)), and a ROM-only preset as program 3.
Bank ThreePresets() {
    Bank b;
    for (int p = 0; p < 3; ++p) {
        Sample h{"c"};
        h.loopStart = 10;
        h.loopEnd = 3990;
        b.AddSample(std::vector<int16_t>(4000, int16_t(1000 * (p + 1))), h);
        b.instruments.push_back({"i", {SampleBag(p, {{54, 1}})}});
        b.presets.push_back({"p", uint16_t(p), 0, {InstrumentBag(p)}});
    }
    Sample rom{"rom"};
    rom.type = 0x8001;
    b.AddSample(std::vector<int16_t>(100, 7), rom);
    b.instruments.push_back({"rom", {SampleBag(3)}});
    b.presets.push_back({"rom", 3, 0, {InstrumentBag(3)}});
    return b;
}

TEST(SoundFontPlayer, BankAndPatchPlugsChooseForTheSelectedChannel) {
    Rig rig(Rig::Load(ThreePresets()), 4, 20000, true);
    rig.source_bank.selected = 2;
    rig.SetChoice(10, 2, 1);
    rig.Send(100, 0x92, 60, 100);
    rig.Send(100, 0x90, 62, 100);  // channel 1 has no program yet
    rig.RunTo(1000);
    EXPECT_EQ(rig.source_bank.bank->GetProgram(2), 1);
    EXPECT_NEAR(rig.Mix(500), 2000.0f * kScale, 1e-5f);
    // A ROM sample is silent and reported through the primary's status.
    rig.SetChoice(1100, 2, 3);
    rig.Send(1200, 0x92, 64, 100);
    rig.RunTo(2000);
    EXPECT_EQ(rig.player->sf.status, 1);
    const int rom = rig.VoiceOfNote(64);
    ASSERT_GE(rom, 0);
    EXPECT_EQ(rig.Left(rom, 1500), 0.0f);
    rig.Send(2100, 0xC2, 0, 0);
    rig.RunTo(2200);
    EXPECT_EQ(rig.player->sf.status, 0);
}

TEST(SoundFontPlayer, NotificationsCopyTheDocumentsChoicesAndTakeANewBank) {
    Rig rig(ThreePresets());
    for (auto& c : rig.source_bank.choices) c[0] = 0, c[1] = 2;
    rig.player->OnNotify(ug_sample_player2::kNotifyChoices, 0);
    rig.Send(100, 0x90, 60, 100);
    rig.Send(100, 0x95, 61, 100);
    rig.RunTo(1000);
    EXPECT_NEAR(rig.Mix(500), 6000.0f * kScale, 1e-5f);

    // A new file: every voice stops and takes the new bank; the old one is
    // freed on the interface thread once the last holder gave it back.
    SoundFontBank* old = rig.source_bank.bank;
    auto* fresh = new SoundFontBank(Rig::Load(ThreePresets()));
    fresh->AddRef();
    rig.source_bank.bank = fresh;
    old->Release();
    for (int v = 0; v < rig.root->GetVoiceCount(); ++v)
        rig.Find<ug_sample_player2>(v)->OnNotify(ug_sample_player2::kNotifyNewBank, 0);
    rig.RunTo(1500);
    EXPECT_EQ(rig.Mix(1400), 0.0f);
    EXPECT_EQ(rig.player->sf.bank, fresh);
    EXPECT_EQ(fresh->GetBank(9), 128);
    EXPECT_EQ(fresh->RefCount(), 1 + rig.root->GetVoiceCount());
    SoundFontBank::DeleteReleased();
}

} // namespace
