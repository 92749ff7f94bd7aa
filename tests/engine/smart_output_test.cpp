// Output smoothing measured on rendered samples: jumps, linear and S-shaped
// ramps reach their targets in the stated number of samples, announce
// ST_RUN and ST_STATIC at the right samples, hold the target for one
// sub-block and then stop writing.
#include "engine/smart_output.h"

#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kUntouched = -7.0f;  // what the output holds where nothing was written

// A module with one smoothed output. The test gives it changes, each
// applied at its sample time; every stretch first marks the output
// untouched, so that samples the output does not write show.
class SmoothedSource : public ug_base {
public:
    struct Change {
        int32_t time;
        float target;
        int32_t n;  // < 0: SetValue (the default ramp)
    };

    SmoothedSource(int32_t mode, int32_t default_ramp) {
        so.Init(mode, default_ramp);
        SetRoutine(&SmoothedSource::Run);
    }
    ug_base* Create() override { return new SmoothedSource(SMART_LINEAR, 0); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
    }
    int32_t Open() override {
        int32_t r = ug_base::Open();
        so.Attach(GetPlug(0));
        for (const Change& c : changes) ScheduleCall(c.time, &SmoothedSource::Apply);
        return r;
    }
    void Apply() {
        for (const Change& c : changes) {
            if (c.time != clock) continue;
            if (c.n < 0)
                so.SetValue(clock, c.target);
            else
                so.SetValueRamped(clock, c.target, c.n);
        }
    }
    void Run(int start, int count) {
        for (int i = 0; i < count; ++i) out[start + i] = kUntouched;
        bool active = true;
        so.Process(start, count, active);
        if (active)
            quiet_from = std::min(quiet_from, clock);
        else
            quiet_from = INT32_MAX;
    }

    smart_output so;
    float* out = nullptr;
    std::vector<Change> changes;
    int32_t quiet_from = INT32_MAX;  // first sample of the current stretch of runs that left active set
};

// Records its input by sample time and the state announcements it receives.
class Listener : public ug_base {
public:
    struct Announcement {
        int32_t time;
        state_type state;
    };
    explicit Listener(size_t length) : samples(length, 0.0f) { SetRoutine(&Listener::Copy); }
    ug_base* Create() override { return new Listener(0); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type state) override {
        announcements.push_back({time, state});
    }
    void Copy(int start, int count) {
        for (int i = 0; i < count; ++i) {
            size_t t = static_cast<size_t>(clock) + static_cast<size_t>(i);
            if (t < samples.size()) samples[t] = in[start + i];
        }
    }
    float* in = nullptr;
    std::vector<float> samples;
    std::vector<Announcement> announcements;
};

struct Rig {
    Rig(int32_t block, int32_t mode, int32_t default_ramp, std::vector<SmoothedSource::Change> changes, size_t length)
        : source(mode, default_ramp), listener(length) {
        master.UpdateBlockSize(block);
        source.changes = std::move(changes);
        for (ug_base* m : {static_cast<ug_base*>(&source), static_cast<ug_base*>(&listener)}) {
            m->master = &master;
            m->CreateDescribedPlugs();
            m->AllocatePlugStorage();
            m->PrepareAudioPlugs();
        }
        source.sort_order = 4;
        listener.sort_order = 0;
        ug_base::ConnectPlugs(source.GetPlug(0), listener.GetPlug(0));
        master.AttachModule(&source);
        listener.Open();
    }
    void Render(int32_t samples) {
        while (samples > 0) {
            int32_t n = std::min<int32_t>(samples, 50);  // host blocks off the sub-block grid
            master.ProcessBlock(n);
            samples -= n;
        }
    }
    // Announcements after the initial ones of the connection (time 0).
    std::vector<Listener::Announcement> Later() const {
        std::vector<Listener::Announcement> r;
        for (const auto& a : listener.announcements)
            if (!(a.time == 0 && a.state == ST_STATIC)) r.push_back(a);
        return r;
    }

    WqAudioMaster master;
    SmoothedSource source;
    Listener listener;
};

TEST(SmartOutput, ShortRampsWriteTheirStatedSamples) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t n;
        std::vector<float> expected;  // from the change on
        bool announcesRun;
    } cases[] = {
        {"linear", SMART_LINEAR, 4, {0.25f, 0.5f, 0.75f, 1.0f}, true},
        {"s-curve", SMART_SCURVE, 4, {0.15625f, 0.5f, 0.84375f, 1.0f}, true},
        {"jump", SMART_JUMP, 4, {1.0f}, false},
        {"linear with n = 0 jumps", SMART_LINEAR, 0, {1.0f}, false},
        {"s-curve with n = 0 jumps", SMART_SCURVE, 0, {1.0f}, false},
        {"linear over 1 sample", SMART_LINEAR, 1, {1.0f}, false},
    };
    const int32_t t0 = 10;
    for (const Case& c : cases) {
        Rig rig(16, c.mode, 0, {{t0, 1.0f, c.n}}, 64);
        rig.Render(64);
        const auto& s = rig.listener.samples;
        for (int32_t t = 0; t < t0; ++t) EXPECT_EQ(s[t], 0.0f) << c.name << " t=" << t;
        const int32_t last = t0 + static_cast<int32_t>(c.expected.size()) - 1;
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_FLOAT_EQ(s[t0 + k], c.expected[k]) << c.name << " k=" << k;
        EXPECT_EQ(s[last], 1.0f) << c.name << ": the last sample is exactly the target";
        // The rest of the stretch and one whole sub-block after it hold the
        // target; after that the output writes nothing.
        for (int32_t t = last; t < 32; ++t) EXPECT_EQ(s[t], 1.0f) << c.name << " t=" << t;
        for (int32_t t = 32; t < 64; ++t) EXPECT_EQ(s[t], kUntouched) << c.name << " t=" << t;

        std::vector<Listener::Announcement> a = rig.Later();
        size_t i = 0;
        if (c.announcesRun) {
            ASSERT_GE(a.size(), 1u) << c.name;
            EXPECT_EQ(a[0].time, t0) << c.name;
            EXPECT_EQ(a[0].state, ST_RUN) << c.name;
            i = 1;
        }
        ASSERT_EQ(a.size(), i + 1) << c.name;
        EXPECT_EQ(a[i].time, last) << c.name;
        EXPECT_EQ(a[i].state, ST_STATIC) << c.name;
        EXPECT_EQ(rig.source.quiet_from, 32) << c.name;
    }
}

TEST(SmartOutput, LongRampsFollowTheirCurveAcrossSubBlocks) {
    struct Case {
        int32_t mode;
        int32_t n;
        float from, to;
    } cases[] = {
        {SMART_LINEAR, 100, 0.1f, 0.5f},
        {SMART_LINEAR, 37, 0.3f, -0.2f},
        {SMART_SCURVE, 50, 0.05f, 1.0f},
        {SMART_SCURVE, 300, 0.8f, -0.4f},
    };
    for (const Case& c : cases) {
        const int32_t t1 = 5, t2 = 40;
        Rig rig(32, c.mode, 0, {{t1, c.from, 0}, {t2, c.to, c.n}}, 512);
        rig.Render(512);
        const auto& s = rig.listener.samples;
        EXPECT_EQ(s[t1], c.from);
        const double d = double(c.to) - c.from;
        for (int32_t k = 1; k <= c.n; ++k) {
            double u = double(k) / c.n;
            double expected = c.mode == SMART_LINEAR ? c.from + d * u : c.from + d * (3 * u * u - 2 * u * u * u);
            EXPECT_NEAR(s[t2 + k - 1], expected, 1e-4) << c.mode << " n=" << c.n << " k=" << k;
        }
        EXPECT_EQ(s[t2 + c.n - 1], c.to);
        std::vector<Listener::Announcement> a = rig.Later();
        ASSERT_EQ(a.size(), 3u);
        EXPECT_EQ(a[0].time, t1);  // the jump
        EXPECT_EQ(a[0].state, ST_STATIC);
        EXPECT_EQ(a[1].time, t2);
        EXPECT_EQ(a[1].state, ST_RUN);
        EXPECT_EQ(a[2].time, t2 + c.n - 1);
        EXPECT_EQ(a[2].state, ST_STATIC);
    }
}

TEST(SmartOutput, DefaultRampLengthIsUsedBySetValue) {
    Rig rig(16, SMART_LINEAR, 8, {{3, 0.8f, -1}}, 64);
    rig.Render(64);
    EXPECT_FLOAT_EQ(rig.listener.samples[3], 0.1f);
    EXPECT_EQ(rig.listener.samples[10], 0.8f);
    std::vector<Listener::Announcement> a = rig.Later();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].time, 10);
}

TEST(SmartOutput, TheSameTargetWhileStillDoesNothing) {
    Rig rig(16, SMART_LINEAR, 0, {{2, 0.5f, 4}, {40, 0.5f, 4}, {50, 0.5f, 0}}, 96);
    rig.Render(96);
    const auto& s = rig.listener.samples;
    EXPECT_EQ(s[5], 0.5f);
    // Still at 0.5 from sample 5: nothing after its sub-block of hold.
    for (int32_t t = 32; t < 96; ++t) EXPECT_EQ(s[t], kUntouched) << t;
    EXPECT_EQ(rig.Later().size(), 2u);
}

TEST(SmartOutput, ANewTargetDuringARampRestartsFromTheCurrentValue) {
    Rig rig(16, SMART_LINEAR, 0, {{0, 1.0f, 8}, {4, 1.0f, 8}}, 64);
    rig.Render(64);
    const auto& s = rig.listener.samples;
    EXPECT_FLOAT_EQ(s[3], 0.5f);
    // The ramp in progress stood at 0.625 (its next sample); the new one
    // takes 8 samples from there.
    EXPECT_FLOAT_EQ(s[4], 0.625f + 0.375f / 8.0f);
    for (int32_t t = 4; t < 11; ++t) EXPECT_LT(s[t], s[t + 1]) << t;
    EXPECT_EQ(s[11], 1.0f);
    std::vector<Listener::Announcement> a = rig.Later();
    ASSERT_EQ(a.size(), 2u);  // ST_RUN once (already running at 4), ST_STATIC at 11
    EXPECT_EQ(a[0].state, ST_RUN);
    EXPECT_EQ(a[1].time, 11);
    EXPECT_EQ(a[1].state, ST_STATIC);
}

TEST(SmartOutput, ResettingTheCountdownHoldsTheValueAnotherSubBlock) {
    smart_output so;
    so.Init(SMART_LINEAR, 10);
    so.countdown = 0;
    so.ResetStaticCountdown();
    EXPECT_EQ(so.countdown, 0);  // used up: stays so
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Listener m(0);
    m.master = &master;
    m.CreateDescribedPlugs();
    m.PrepareAudioPlugs();
    UPlug out(&m, DR_OUT, DT_AUDIO);
    out.AllocateStorage();
    so.Attach(&out);
    EXPECT_EQ(so.countdown, 64);
    so.countdown = 5;
    so.ResetStaticCountdown();
    EXPECT_EQ(so.countdown, 64);
    // A still output with its countdown running fills and counts down.
    bool active = true;
    so.value = 0.25f;
    so.Process(0, 40, active);
    EXPECT_FALSE(active);
    EXPECT_EQ(so.countdown, 24);
    EXPECT_EQ(out.GetSamplePointer()[39], 0.25f);
    active = true;
    so.Process(40, 24, active);
    EXPECT_FALSE(active);
    so.Process(0, 10, active = true);
    EXPECT_TRUE(active);
}

}  // namespace
