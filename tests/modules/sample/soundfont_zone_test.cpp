// Zone playback on banks from the test-side writer: addresses from the
// sample header and the offset generators, loops and their wrap, stereo
// pairs, the interpolator at whole and half steps, and what a hostile zone
// is clamped to.
#include "engine/ug_base.h"
#include "modules/sample/ug_soundfont_user.h"
#include "tests/modules/sample/support/sf2_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace sf2_test;

// A bank of one preset (bank 0, program 0) whose one instrument zone has
// the given generators on the given sample.
struct Player {
    explicit Player(Bank b) {
        const Bytes bytes = b.Build();
        CMemFile mem(bytes.data(), unsigned(bytes.size()));
        bank = new SoundFontBank(soundfont_file::Load(mem));
        user.AttachBank(bank);
        user.table = ug_base::GetSincInterpolationTable();
        bank->SetBank(0, 0);
        bank->SetProgram(0, 0);
    }
    ~Player() {
        user.AttachBank(nullptr);
        SoundFontBank::DeleteReleased();
    }
    ug_soundfont_user user;
    SoundFontBank* bank;
};

Bank OneZone(const std::vector<int16_t>& data, Sample header, std::vector<Gen> gens, int extraSamples = 0) {
    Bank b;
    for (int i = 0; i < extraSamples; ++i) b.AddSample(std::vector<int16_t>(10, 0), {"pad"});
    const int s = b.AddSample(data, header);
    b.instruments = {{"i", {SampleBag(s, gens)}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    return b;
}

std::vector<int16_t> Ramp(int n) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = int16_t(100 * (i + 1));
    return v;
}

TEST(SoundFontZone, WholeStepsReproduceTheSamplesAndHalfStepsLieBetween) {
    Player p(OneZone(Ramp(200), {"r"}, {}));
    ug_soundfont_user& u = p.user;
    u.SelectZone(0, 60, 100);
    ASSERT_NE(u.zone, nullptr);
    u.step = 1u << 24;
    u.StartPosition();
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(u.Advance(true));
        EXPECT_NEAR(u.Main(), 100.0f * float(i + 1) / 131072.0f, 1e-6f) << i;
    }
    // Half steps on a straight line fall half way (the kernel keeps lines).
    u.step = 1u << 23;
    u.position = 50;
    u.StartPosition();
    u.Advance(true);
    u.Advance(true);
    EXPECT_NEAR(u.Main(), 5150.0f / 131072.0f, 2e-4f);
}

TEST(SoundFontZone, OffsetGeneratorsMoveTheAddressesAndCoarseUnitsAre32768Samples) {
    Sample h{"long"};
    h.loopStart = 40000;
    h.loopEnd = 60000;
    // Start +5 and +1 coarse; loop start -1 coarse; end -100; loop end +7.
    Player p(OneZone(std::vector<int16_t>(70000, 1), h,
                     {{0, 5}, {4, 1}, {45, Signed(-1)}, {1, Signed(-100)}, {3, 7}, {54, 1}}));
    ug_soundfont_user& u = p.user;
    u.SelectZone(0, 60, 100);
    ASSERT_NE(u.zone, nullptr);
    EXPECT_EQ(u.position, 32768 + 5);
    EXPECT_EQ(u.loop_start, 32768 + 5);  // 40000 - 32768 lies before the start: clamped to it
    EXPECT_EQ(u.loop_end, 60007);
    EXPECT_EQ(u.end, 70000 - 100);
    EXPECT_EQ(u.loop_mode, 1);
    EXPECT_EQ(u.current_end, 60007);
}

TEST(SoundFontZone, LoopWrapCarriesTheOvershootAndModeThreeEndsAfterRelease) {
    Sample h{"loop"};
    h.loopStart = 100;
    h.loopEnd = 200;
    struct Case {
        int mode;
        bool heldAfterWrap;
        bool loopsAgain;
    };
    for (const Case c : {Case{1, false, true}, Case{3, true, true}, Case{3, false, false}, Case{0, true, false}}) {
        Player p(OneZone(Ramp(300), h, {{54, uint16_t(c.mode)}}));
        ug_soundfont_user& u = p.user;
        u.SelectZone(0, 60, 100);
        ASSERT_NE(u.zone, nullptr);
        u.step = (7u << 24) / 2;  // 3.5 samples
        u.StartPosition();
        int64_t lowest_after_wrap = 1 << 30;
        bool wrapped = false, ended = false;
        int64_t last = u.position;
        for (int i = 0; i < 400 && !ended; ++i) {
            ended = !u.Advance(c.heldAfterWrap);
            if (u.position < last) {
                // 3.5 x 58 = 203 is the first position past loop end 200:
                // its overshoot of 3 carries into the loop.
                if (!wrapped) {
                    EXPECT_EQ(u.position, 103) << c.mode;
                }
                wrapped = true;
                lowest_after_wrap = std::min(lowest_after_wrap, u.position);
            }
            last = u.position;
        }
        EXPECT_EQ(wrapped, c.loopsAgain) << c.mode << c.heldAfterWrap;
        EXPECT_EQ(ended, !c.loopsAgain) << c.mode << c.heldAfterWrap;
        if (wrapped) {
            EXPECT_GE(lowest_after_wrap, 100);
        }
    }
}

TEST(SoundFontZone, StereoPairsPlayTheLeftSampleOnTheLinkedSide) {
    Bank b;
    Sample right{"R"}, left{"L"};
    right.type = 2;
    left.type = 4;
    right.link = 1;
    left.link = 0;
    b.AddSample(std::vector<int16_t>(50, 1000), right);
    b.AddSample(std::vector<int16_t>(50, -2000), left);
    // A pair whose links name sample 0 on both sides (as some banks store).
    Sample badLeft{"bad L"}, badRight{"bad R"};
    badLeft.type = 4;
    badRight.type = 2;
    b.AddSample(std::vector<int16_t>(50, 3000), badLeft);
    b.AddSample(std::vector<int16_t>(50, 4000), badRight);
    b.instruments = {{"pair", {SampleBag(1, {{43, Range(0, 59)}}), SampleBag(2, {{43, Range(60, 127)}})}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    Player p(b);
    ug_soundfont_user& u = p.user;

    u.SelectZone(0, 40, 100);  // the zone names the left sample
    ASSERT_NE(u.linked, nullptr);
    u.step = 1u << 24;
    u.StartPosition();
    u.Advance(true);
    u.Advance(true);
    EXPECT_NEAR(u.Main(), 1000.0f / 131072.0f, 1e-6f);
    EXPECT_NEAR(u.Linked(), -2000.0f / 131072.0f, 1e-6f);

    u.SelectZone(0, 80, 100);  // links that do not link back: mono
    ASSERT_NE(u.zone, nullptr);
    EXPECT_EQ(u.linked, nullptr);
    u.StartPosition();
    u.Advance(true);
    u.Advance(true);
    EXPECT_NEAR(u.Main(), 3000.0f / 131072.0f, 1e-6f);
}

TEST(SoundFontZone, HostileZonesAreClampedOrRefused) {
    struct Case {
        const char* what;
        Sample header;
        std::vector<Gen> gens;
        bool playable;
    };
    const Sample plain{"s"};
    Sample zeroLength{"zero"};
    Sample zeroRate{"rate"};
    zeroRate.rate = 0;
    Sample wild{"wild"};
    wild.loopStart = 0xFFFFFF00u;
    wild.loopEnd = 5;
    const Case cases[] = {
        {"offsets past the data", plain, {{12, 30000}, {1, 30000}, {0, Signed(-30000)}, {4, Signed(-5)}}, true},
        {"loop outside the sample", wild, {{54, 1}}, true},
        {"zero-length sample", zeroLength, {}, false},
        {"sample rate 0", zeroRate, {}, false},
        {"end before start", plain, {{0, 40}, {1, Signed(-20)}}, false},
    };
    for (const Case& c : cases) {
        Player p(OneZone(c.what == std::string("zero-length sample") ? std::vector<int16_t>{} : Ramp(50), c.header,
                         c.gens, 1));
        ug_soundfont_user& u = p.user;
        u.SelectZone(0, 60, 100);
        EXPECT_EQ(u.zone != nullptr, c.playable) << c.what;
        if (!u.zone) continue;
        const int64_t n = int64_t(p.bank->File().SampleCount());
        EXPECT_LE(u.end, n) << c.what;
        EXPECT_GE(u.loop_start, 0) << c.what;
        EXPECT_LE(u.loop_end, u.end) << c.what;
        u.step = ug_soundfont_user::kMaxStep;
        u.StartPosition();
        for (int i = 0; i < 1000 && u.Advance(true); ++i) (void)u.Main();
    }
    // A sample index beyond the headers is no zone.
    Bank b;
    b.AddSample(Ramp(10), {"s"});
    b.instruments = {{"i", {SampleBag(7)}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    Player p(b);
    p.user.SelectZone(0, 60, 100);
    EXPECT_EQ(p.user.zone, nullptr);
    // Steps beyond what the phase holds are cut.
    EXPECT_EQ(ug_soundfont_user::StepFromRatio(1e9), ug_soundfont_user::kMaxStep);
    EXPECT_EQ(ug_soundfont_user::StepFromRatio(std::nan("")), 1u);
    EXPECT_EQ(ug_soundfont_user::StepFromRatio(1.0), 1u << 24);
}

} // namespace
