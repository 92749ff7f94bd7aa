// "Float Adder": sums of static and running connections on rendered
// samples, state announcements, sleeping, the input array, and the
// automatic adder the container puts in when a second wire reaches an
// audio input.
#include "docmodel/module_database.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "engine/ug_adder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = 32;
// Six blocks make 192 samples, enough for the changes in these tests to take effect well inside a
// block and for whole blocks to follow them.
constexpr int32_t kRenderLength = 6 * kBlock;

// A deterministic signal with varied magnitudes and signs, so that the
// order of float additions shows in the sums.
float Signal(int32_t t, uint32_t seed) {
    // Unsigned multiplication wraps by definition, so each time and seed give the same bits
    // everywhere.
    const uint32_t h = (static_cast<uint32_t>(t) * 2654435761u) ^ (seed * 40503u);
    const float mantissa = static_cast<float>(h % 100003u) * 1.37e-3f;
    // The seed picks the magnitude: remainder 0 scales by 1000, 1 by 0.001 and 2 by 1. Seeds 1, 2,
    // 3 and 6 thus mix small and large terms, and a sum taken in another order can round
    // differently.
    const float scale = (seed % 3 == 0) ? 1000.0f : (seed % 3 == 1 ? 0.001f : 1.0f);
    return ((h >> 7) & 1 ? mantissa : -mantissa) * scale;
}

// One audio output: a held value (static) or Signal (running). It may switch
// once, at a given sample, to another value or mode.
class TestSource : public ug_base {
public:
    TestSource(bool running, float value, uint32_t seed) : running(running), value(value), seed(seed) {
        // Write becomes the routine that is run for each stretch of samples.
        SetRoutine(&TestSource::Write);
    }
    ug_base* Create() override { return new TestSource(running, value, seed); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        // The plug is given the address of out, which is how that pointer comes to refer to the
        // output samples that Write fills; nothing in this class assigns it.
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    }
    int32_t Open() override {
        // The base class opens first, and only then is the running state announced and the change
        // scheduled. Since change_at is read here, a test has to set it before rendering starts.
        const int32_t status = ug_base::Open();
        if (running) GetPlug(0)->SetState(clock, ST_RUN);
        if (change_at >= 0) ScheduleCall(change_at, &TestSource::Change);
        return status;
    }
    void Write(int start, int count) {
        // The sample time is clock + i, where clock belongs to index start. The signal therefore
        // depends on time alone and not on how a block is divided.
        for (int i = 0; i < count; ++i) out[start + i] = running ? Signal(clock + i, seed) : value;
    }
    void Change() {
        // Mode and value switch before the announcement, so whoever reacts to it finds the new
        // situation. Going from one held value to another announces ST_STATIC again; that repeated
        // state is how a receiver learns of the new value.
        running = change_running;
        value = change_value;
        GetPlug(0)->SetState(clock, running ? ST_RUN : ST_STATIC);
    }

    bool running;
    float value;
    uint32_t seed;
    int32_t change_at = -1;
    bool change_running = false;
    float change_value = 0.0f;
    float* out = nullptr;
};

// Records its audio input by sample time and the state changes it receives.
class Probe : public ug_base {
public:
    struct Announcement {
        int32_t time;
        int32_t state;
    };
    Probe() {
        SetRoutine(&Probe::Copy);
        // No source produces this filling, so a sample that was never delivered cannot pass for a
        // right one.
        samples.assign(kRenderLength, -12345.0f);
        // Room is set aside up front so that recording up to 64 announcements does not allocate
        // during rendering.
        announcements.reserve(64);
    }
    ug_base* Create() override { return new Probe; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "",
                              nullptr));
    }
    // The time stored is the one announced, not the probe's own clock, which lets tests check that
    // a change carries its exact sample.
    void OnPlugStateChange(int32_t time, connector*, state_type s) override { announcements.push_back({time, s}); }
    void Copy(int start, int count) {
        // The pointer is fetched on each call instead of being kept. A missing input is recorded
        // as -1, which differs from silence and from the filling.
        const float* in = GetPlug(0)->GetSamplePointer();
        for (int i = 0; i < count; ++i) {
            const auto t = static_cast<size_t>(clock + i);
            // The bound drops anything rendered past the recorded length.
            if (t < samples.size()) samples[t] = in ? in[start + i] : -1.0f;
        }
    }
    bool Announced(int32_t time, int32_t state) const {
        for (const Announcement& a : announcements)
            if (a.time == time && a.state == state) return true;
        return false;
    }

    std::vector<float> samples;
    std::vector<Announcement> announcements;
};

// A root container on one engine; modules are adopted into it.
class Rig {
public:
    Rig() {
        // The block size is fixed before any module exists, and the root knows its engine before
        // its plugs are made; Add keeps the same order for modules.
        master.UpdateBlockSize(kBlock);
        root = std::make_unique<ug_container>();
        root->master = &master;
        root->CreateDescribedPlugs();
    }
    // The root and its modules hold pointers to the engine, so they go while it still exists. The
    // member order, engine first, leads to the same sequence.
    ~Rig() { root.reset(); }

    template <class T>
    T* Add(T* m) {
        // The engine is set first, then plugs are created, given storage and prepared, and only a
        // complete module is adopted. From then on the root looks after it: the tests never delete
        // what they add, and the returned pointer is for access only.
        m->master = &master;
        m->CreateDescribedPlugs();
        m->AllocatePlugStorage();
        m->PrepareAudioPlugs();
        root->AdoptModule(m);
        return m;
    }
    void Render() {
        // All wires must be in place before this point, because sorting derives the order of work
        // from them. The sorted voices are then prepared and attached, and a single call renders
        // the full length.
        root->DisconnectIo();
        root->SortModules();
        root->PrepareVoices();
        master.Attach(root.get());
        master.ProcessBlock(kRenderLength);
    }

    WqAudioMaster master;
    std::unique_ptr<ug_container> root;
};

// ------------------------------------------------------------ reference

struct InputSpec {
    bool running;
    float value;
    uint32_t seed;
    int32_t change_at;  // -1: never
    bool change_running;
    float change_value;
};

// A connection holding a value, or running with Signal (seed).
InputSpec Held(float value) { return {false, value, 0, -1, false, 0.0f}; }
// Seed and value exclude each other: a running connection ignores its value, a held one its seed.
InputSpec Moving(uint32_t seed) { return {true, 0.0f, seed, -1, false, 0.0f}; }
// The same connection switching at sample t to running or to a held value.
InputSpec ThenMoving(InputSpec in, int32_t t) {
    // The specification arrives by value, so the changed copy is returned and the helpers can be
    // nested, as in ThenHeld(Moving(10), ...).
    in.change_at = t;
    in.change_running = true;
    return in;
}
InputSpec ThenHeld(InputSpec in, int32_t t, float value) {
    in.change_at = t;
    in.change_running = false;
    in.change_value = value;
    return in;
}

bool RunningAt(const InputSpec& in, int32_t t) {
    // The new mode counts from the change sample itself, not from the one after it. HeldAt uses
    // the same boundary and has a meaning only where this returns false.
    return (in.change_at >= 0 && t >= in.change_at) ? in.change_running : in.running;
}

float HeldAt(const InputSpec& in, int32_t t) {
    return (in.change_at >= 0 && t >= in.change_at) ? in.change_value : in.value;
}

// The sum the adder makes at sample t of the connections (in the order they
// were made): the static values added from the last connection to the
// first; the running ones, taken from the most recently made, as first
// term (after the constant unless it is exactly 0) and then from the
// earliest made up to the second most recent.
float ExpectedSum(const std::vector<InputSpec>& inputs, int32_t t) {
    float constant = 0.0f;
    std::vector<float> running;  // most recent connection first
    // The index is signed so that it can reach -1 and end the loop; an unsigned one would wrap,
    // and with no inputs it would start at a huge value.
    for (auto i = static_cast<int32_t>(inputs.size()) - 1; i >= 0; --i) {
        const InputSpec& in = inputs[static_cast<size_t>(i)];
        if (RunningAt(in, t))
            running.push_back(Signal(t, in.seed));
        else
            constant += HeldAt(in, t);
    }
    if (running.empty()) return constant;
    // The comparison with 0 is exact on purpose: 0.25 and -0.25 cancel completely, and the adder
    // then copies the first running input instead of adding a constant to it.
    float out = constant == 0.0f ? running[0] : constant + running[0];
    // For connections with seeds 1, 2, 3, 6 the list is 6, 3, 2, 1, and the sum is ((6 + 1) + 2) +
    // 3. With one running input the loop starts at 0 and does nothing. The list is not empty here,
    // so size() - 1 cannot wrap.
    for (size_t j = running.size() - 1; j >= 1; --j) out += running[j];
    return out;
}

// ---------------------------------------------------------------- cases

enum class Routine { AllStatic, CopyThenAdd, ConstPlusRunning, Sleeping };

struct AdderCase {
    const char* title;
    std::vector<InputSpec> inputs;
    Routine final_routine;
};

// The routine named is the one in force after the whole render. In the seventh case the sum goes
// from 0.25 to 0.85 at sample 69 and the adder must fall asleep again. In the eighth, the input
// stops at sample 41 and leaves 0.5 + 0.375 = 0.875. In the last, the constant 0.5 is gone from
// sample 19 on, so two running inputs remain without one.
const AdderCase kAdderCases[] = {
    {"no connection", {}, Routine::Sleeping},
    {"three static inputs", {Held(1.0f), Held(2.0f), Held(-0.5f)}, Routine::Sleeping},
    {"one running input, statics summing to exactly zero",
     {Held(0.25f), Moving(4), Held(-0.25f)},
     Routine::CopyThenAdd},
    {"one running input plus 0.25", {Moving(5), Held(0.125f), Held(0.125f)}, Routine::ConstPlusRunning},
    {"several running inputs keep their addition order",
     {Moving(1), Moving(2), Moving(3), Moving(6)},
     Routine::CopyThenAdd},
    {"several running inputs plus a constant",
     {Moving(7), Held(0.3f), Moving(8), Moving(9)},
     Routine::ConstPlusRunning},
    {"a static input changes after the adder went to sleep",
     {ThenHeld(Held(0.1f), 2 * kBlock + 5, 0.7f), Held(0.2f), Held(-0.05f)},
     Routine::Sleeping},
    {"a running input stops: its value at that sample joins the constant",
     {ThenHeld(Moving(10), kBlock + 9, 0.375f), Held(0.5f)},
     Routine::Sleeping},
    {"a static input starts running in the middle of a sub-block",
     {ThenMoving(Held(0.5f), kBlock / 2 + 3), Moving(12)},
     Routine::CopyThenAdd},
};

// The adder's routines are members of the derived class and need a cast to the common pointer type
// before they can be compared with adder->routine.
ug_func RoutineOf(Routine r) {
    switch (r) {
        case Routine::AllStatic: return static_cast<ug_func>(&ug_adder::AllStaticRoutine);
        case Routine::CopyThenAdd: return static_cast<ug_func>(&ug_adder::CopyThenAddRoutine);
        case Routine::ConstPlusRunning: return static_cast<ug_func>(&ug_adder::ConstPlusRunningRoutine);
        case Routine::Sleeping: return &ug_base::SleepRoutine;
    }
    return nullptr;
}

TEST(FloatAdder, SumsEqualTheFloatSumSampleBySample) {
    for (const AdderCase& c : kAdderCases) {
        SCOPED_TRACE(c.title);
        Rig rig;
        auto* adder = rig.Add(new ug_adder);
        auto* probe = rig.Add(new Probe);
        for (const InputSpec& in : c.inputs) {
            auto* s = rig.Add(new TestSource(in.running, in.value, in.seed));
            // The change is set after adding but before Render, in time for Open to schedule it.
            s->change_at = in.change_at;
            s->change_running = in.change_running;
            s->change_value = in.change_value;
            // Plug 1 is the adder's input and plug 0 its output. The wires are made in the order
            // of c.inputs, on which ExpectedSum relies.
            ASSERT_NE(ug_base::ConnectPlugs(s->GetPlug(0), adder->GetPlug(1)), nullptr);
        }
        ASSERT_NE(ug_base::ConnectPlugs(adder->GetPlug(0), probe->GetPlug(0)), nullptr);
        rig.Render();

        for (int32_t t = 0; t < kRenderLength; ++t)
            ASSERT_EQ(probe->samples[static_cast<size_t>(t)], ExpectedSum(c.inputs, t)) << "sample " << t;
        EXPECT_TRUE(adder->routine == RoutineOf(c.final_routine));
        if (c.final_routine == Routine::Sleeping) {
            // Having the sleep routine is not enough: the adder must also be marked as suspended.
            EXPECT_TRUE(adder->suspended);
        }
    }
}

TEST(FloatAdder, StaticChangeIsAnnouncedAtItsSampleWithTheNewSum) {
    Rig rig;
    auto* adder = rig.Add(new ug_adder);
    auto* probe = rig.Add(new Probe);
    const int32_t k = 2 * kBlock + 5;
    const float values[] = {1.0f, 2.0f, -0.5f};
    TestSource* changing = nullptr;
    for (float v : values) {
        auto* s = rig.Add(new TestSource(false, v, 0));
        // The first source, the one holding 1.0, is the one that changes later.
        if (!changing) changing = s;
        ug_base::ConnectPlugs(s->GetPlug(0), adder->GetPlug(1));
    }
    changing->change_at = k;
    // The sum goes from 1 + 2 - 0.5 = 2.5 to 1.5 + 2 - 0.5 = 3. These values are exact in a float,
    // so plain equality is enough. change_running stays false, so this is a change from static to
    // static.
    changing->change_value = 1.5f;
    ug_base::ConnectPlugs(adder->GetPlug(0), probe->GetPlug(0));
    rig.Render();

    // Announced at the start (the receiver's initial value and the adder's
    // first sum) and once more at the change, nothing in between.
    EXPECT_TRUE(probe->Announced(0, ST_STATIC));
    EXPECT_TRUE(probe->Announced(k, ST_STATIC));
    for (const Probe::Announcement& a : probe->announcements) {
        EXPECT_TRUE(a.time == 0 || a.time == k) << a.time;
        EXPECT_EQ(a.state, ST_STATIC);
    }
    EXPECT_TRUE(adder->suspended);
    EXPECT_EQ(probe->samples[static_cast<size_t>(k - 1)], 2.5f);
    EXPECT_EQ(probe->samples[static_cast<size_t>(k)], 3.0f);
}

TEST(FloatAdder, RunningStateIsAnnouncedOnceAndStaticAgainWhenItStops) {
    Rig rig;
    auto* adder = rig.Add(new ug_adder);
    auto* probe = rig.Add(new Probe);
    auto* s = rig.Add(new TestSource(true, 0, 3));
    // Sample 41 lies inside the second block, so an announcement rounded to a block border would
    // be noticed.
    const int32_t k = kBlock + 9;
    s->change_at = k;
    s->change_value = 0.25f;
    ug_base::ConnectPlugs(s->GetPlug(0), adder->GetPlug(1));
    ug_base::ConnectPlugs(adder->GetPlug(0), probe->GetPlug(0));
    rig.Render();
    // At sample 0 the connection's initial value and then its running state
    // arrive; the output ends up running from sample 0 until the change.
    int runs = 0;
    for (const Probe::Announcement& a : probe->announcements) {
        if (a.state == ST_RUN) {
            ++runs;
            EXPECT_EQ(a.time, 0);
        }
    }
    EXPECT_EQ(runs, 1);
    // back() needs at least one element, so an empty list must end the test here.
    ASSERT_FALSE(probe->announcements.empty());
    EXPECT_EQ(probe->announcements.back().time, k);
    EXPECT_EQ(probe->announcements.back().state, ST_STATIC);
    EXPECT_EQ(probe->samples[static_cast<size_t>(k)], 0.25f);
}

TEST(FloatAdder, SameOutputWiredTwiceCountsTwice) {
    Rig rig;
    auto* adder = rig.Add(new ug_adder);
    auto* probe = rig.Add(new Probe);
    auto* steady = rig.Add(new TestSource(false, 0.125f, 0));
    auto* moving = rig.Add(new TestSource(true, 0, 2));
    // The same output is connected twice in a row, and each wire must get its own entry: the adder
    // may not merge wires that share a source.
    for (TestSource* s : {steady, steady, moving, moving}) ug_base::ConnectPlugs(s->GetPlug(0), adder->GetPlug(1));
    ug_base::ConnectPlugs(adder->GetPlug(0), probe->GetPlug(0));
    ASSERT_EQ(adder->inputs.GetCount(), 4);
    rig.Render();
    for (int32_t t = 0; t < kRenderLength; ++t) {
        const float m = Signal(t, 2);
        // The brackets repeat the adder's order: both held values first, then the signal twice.
        // Adding 2 x m to 0.25 in one step could round differently.
        ASSERT_EQ(probe->samples[static_cast<size_t>(t)], ((0.125f + 0.125f) + m) + m) << t;
    }
}

// ---------------------------------------------------------- input array

TEST(FloatAdderInputs, RemovingAConnectionDropsTheLastEntryOfItsSource) {
    Rig rig;
    auto* adder = rig.Add(new ug_adder);
    auto* a = rig.Add(new TestSource(false, 1, 0));
    auto* b = rig.Add(new TestSource(false, 2, 0));
    UPlug* in = adder->GetPlug(1);
    connector* a1 = ug_base::ConnectPlugs(a->GetPlug(0), in);
    connector* b1 = ug_base::ConnectPlugs(b->GetPlug(0), in);
    ug_base::ConnectPlugs(a->GetPlug(0), in);
    ASSERT_EQ(adder->inputs.GetCount(), 3);
    // The entries are now a, b, a. Giving each a different state by hand makes it visible which
    // one leaves and whether the states move along with the pointers.
    adder->inputs.states = {ST_STATIC, ST_RUN, ST_STOP};

    // The first wire of a is deleted, yet the entry that goes is the last one of that source,
    // index 2 with ST_STOP. Both entries of a point to the same plug, so what remains is a with
    // ST_STATIC and b with ST_RUN, in unchanged order.
    delete a1;
    ASSERT_EQ(adder->inputs.GetCount(), 2);
    EXPECT_EQ(adder->inputs.GetInputPointer(0), a->GetPlug(0));
    EXPECT_EQ(adder->inputs.GetInputPointer(1), b->GetPlug(0));
    EXPECT_EQ(adder->inputs.GetState(0), ST_STATIC);
    EXPECT_EQ(adder->inputs.GetState(1), ST_RUN);

    delete b1;
    ASSERT_EQ(adder->inputs.GetCount(), 1);
    EXPECT_EQ(adder->inputs.GetInputPointer(0), a->GetPlug(0));
    // An index past the end or below zero gives a null pointer instead of reading outside the
    // array.
    EXPECT_EQ(adder->inputs.GetInputPointer(1), nullptr);
    EXPECT_EQ(adder->inputs.GetInputPointer(-1), nullptr);

    adder->inputs.RemoveInput(b->GetPlug(0));  // no entry left: nothing happens
    EXPECT_EQ(adder->inputs.GetCount(), 1);
}

// ------------------------------------------------------ automatic adder

TEST(AutoAdder, SecondSourceIntoAnAudioInputGetsOneFloatAdder) {
    Module_Info* type = GetModuleDatabase().FindModule("Float Adder");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->GetPlugList().GetSize(), 2);
    // Both bits of 0x280 must be set on the input plug; the mask leaves its other flags free.
    EXPECT_EQ(type->GetPlugList()[1].GetFlags() & 0x280, 0x280);

    Rig rig;
    auto* probe = rig.Add(new Probe);
    std::vector<InputSpec> specs{Moving(21), Moving(22), Held(0.5f)};
    std::vector<TestSource*> sources;
    for (const InputSpec& in : specs) sources.push_back(rig.Add(new TestSource(in.running, in.value, in.seed)));
    UPlug* target = probe->GetPlug(0);
    // A single wire goes directly to the probe. The modules are counted only after it, so the
    // difference below belongs to the second wire alone.
    ASSERT_NE(ug_base::ConnectPlugs(sources[0]->GetPlug(0), target), nullptr);
    const int32_t modules_before = rig.root->GetVoice(0)->GetModuleCount();
    ASSERT_NE(ug_base::ConnectPlugs(sources[1]->GetPlug(0), target), nullptr);

    ASSERT_EQ(rig.root->GetVoice(0)->GetModuleCount(), modules_before + 1);
    // The inserted module is expected at the end of the voice's list. If another kind of module
    // stood there, the cast would give null and the next check would stop the test.
    auto* adder = dynamic_cast<ug_adder*>(rig.root->GetVoice(0)->GetModules().back());
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(std::string(adder->GetModuleName().GetString()), "ug_adder");
    EXPECT_EQ(adder->GetContainer(), rig.root.get());
    EXPECT_EQ(adder->master, &rig.master);
    ASSERT_EQ(adder->inputs.GetCount(), 2);
    EXPECT_EQ(adder->inputs.GetInputPointer(0), sources[1]->GetPlug(0));  // the new source first
    EXPECT_EQ(adder->inputs.GetInputPointer(1), sources[0]->GetPlug(0));
    // The probe is left with one wire, coming from the adder; the earlier direct wire has moved to
    // the adder's input.
    ASSERT_EQ(target->connections.GetCount(), 1);
    EXPECT_EQ(target->connections.GetHead()->from, adder->GetPlug(0));
    // The link leads from the probe's input to the adder's input, where the third wire below is
    // expected to arrive without a second adder.
    EXPECT_EQ(target->linked, adder->GetPlug(1));

    // A third source goes straight to the same adder.
    ASSERT_NE(ug_base::ConnectPlugs(sources[2]->GetPlug(0), target), nullptr);
    EXPECT_EQ(rig.root->GetVoice(0)->GetModuleCount(), modules_before + 1);
    ASSERT_EQ(adder->inputs.GetCount(), 3);
    EXPECT_EQ(adder->inputs.GetInputPointer(2), sources[2]->GetPlug(0));
    // Sized while the graph was built: choosing a routine allocates nothing.
    EXPECT_GE(adder->running_capacity, 3);

    rig.Render();
    // The reference must use the order of the adder's entries, second source, first source, third,
    // and not the order in which the test made the wires. The sum is then (0.5 + signal 21) +
    // signal 22.
    const std::vector<InputSpec> in_adder_order{specs[1], specs[0], specs[2]};
    for (int32_t t = 0; t < kRenderLength; ++t)
        ASSERT_EQ(probe->samples[static_cast<size_t>(t)], ExpectedSum(in_adder_order, t)) << t;
    // The sort order grows towards the sources: a module that feeds another has the larger number,
    // also when it was inserted automatically.
    EXPECT_GT(adder->sort_order, probe->sort_order);
    EXPECT_GT(sources[0]->sort_order, adder->sort_order);
}

}  // namespace
