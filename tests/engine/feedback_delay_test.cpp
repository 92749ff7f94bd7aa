// The feedback delay pair: loops through it are sorted, its delay is one
// sub-block to the sample whatever the host's block split, state changes
// follow the samples, "Delay Time Out" tells the delay, and polyphony and
// cloning pass through the pair.
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/utilities.h"
#include "tests/engine/support/test_graph.h"
#include "engine/ug_container.h"
#include "engine/ug_feedback_delay.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace {

using core_test::Recorder;

// Writes 1.0 at one sample time and 0 elsewhere; running from the start.
class Impulse : public ug_base {
public:
    explicit Impulse(int32_t at) : at(at) { SetRoutine(&Impulse::Write); }
    // Passes the sample time on, so a copy fires at the same moment as its prototype.
    ug_base* Create() override { return new Impulse(at); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    }
    // The base Open comes first; then the output is announced as running from the current clock,
    // so that modules downstream know to process it.
    int32_t Open() override {
        const int32_t status = ug_base::Open();
        GetPlug(0)->SetState(clock, ST_RUN);
        return status;
    }
    void Write(int start, int count) {
        // clock is the time of the first sample of this call and start its place in the buffer.
        // Testing clock + i puts the impulse at the same absolute time however the host splits its
        // blocks.
        for (int i = 0; i < count; ++i) out[start + i] = clock + i == at ? 1.0f : 0.0f;
    }
    int32_t at;
    float* out = nullptr;
};

// out = in0 + in1 (plugs 0, 1 in; 2 out), running.
class Sum : public ug_base {
public:
    Sum() { SetRoutine(&Sum::Add); }
    ug_base* Create() override { return new Sum; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In0", DR_IN, DT_AUDIO, "0", "", 0, "", &a));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In1", DR_IN, DT_AUDIO, "0", "", 0, "", &b));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    }
    int32_t Open() override {
        const int32_t status = ug_base::Open();
        GetPlug(2)->SetState(clock, ST_RUN);
        return status;
    }
    void Add(int start, int count) {
        // A null input pointer counts as silence, so the module also works with one input wired,
        // as in the open chain test.
        for (int i = start; i < start + count; ++i) out[i] = (a ? a[i] : 0.0f) + (b ? b[i] : 0.0f);
    }
    float* a = nullptr;
    float* b = nullptr;
    float* out = nullptr;
};

// Writes a level; runs until kGoStatic arrives, then announces ST_STATIC
// with a new level at that sample.
class Switchable : public ug_base {
public:
    // A private event type, caught in HandleEvent before the base class sees it.
    static constexpr int32_t kGoStatic = 100;
    Switchable() { SetRoutine(&Switchable::Write); }
    ug_base* Create() override { return new Switchable; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    }
    int32_t Open() override {
        const int32_t status = ug_base::Open();
        GetPlug(0)->SetState(clock, ST_RUN);
        return status;
    }
    // The switch takes effect for samples written after the event. parm1 carries the new level in
    // tenths, so 5 gives 0.5. The state is announced with the event's own time, which is the time
    // the tests expect to see delayed. Other event types go to the base class.
    void HandleEvent(ug_event* e) override {
        if (e->type == kGoStatic) {
            running = false;
            level = static_cast<float>(e->parm1) * 0.1f;
            GetPlug(0)->SetState(e->time, ST_STATIC);
            return;
        }
        ug_base::HandleEvent(e);
    }
    void Write(int start, int count) {
        // While running, the signal is a ramp from 0 to 0.06 that repeats every 7 samples of
        // absolute time. 128 is not a multiple of 7, so a delay that is wrong by one sub-block
        // shows up as wrong sample values.
        for (int i = 0; i < count; ++i) out[start + i] = running ? 0.01f * static_cast<float>((clock + i) % 7) : level;
    }
    bool running = true;
    float level = 0.0f;
    float* out = nullptr;
};

// Logs the state changes arriving at its audio input.
class StateLog : public Recorder {
public:
    ug_base* Create() override { return new StateLog; }
    // Keeps the time and state in order of arrival, so tests can check the first and last entries
    // and the gaps between them.
    void OnPlugStateChange(int32_t time, connector*, state_type s) override { log.emplace_back(time, s); }
    std::vector<std::pair<int32_t, state_type>> log;
};

// A root container on one engine, with a feedback delay pair made as the
// graph build makes it.
class Graph : public TestGraph {
public:
    explicit Graph(int32_t host_block = 512, float rate = 44100.0f) : TestGraph(host_block, rate) {}

    // Returns the input half; the output half is reached through its partner pointer. The input
    // half joins the graph first, then the partner is made and adopted, so callers wire the pair
    // only once both halves exist.
    ug_feedback_delay* AddDelay() {
        auto* in = Add(new ug_feedback_delay());
        in->CreatePartner(nullptr);
        in->AdoptPartner();
        return in;
    }
    // Called after Build, when the modules are wired and sorted.
    void Start() { master.Attach(root.get()); }
    // Host blocks of the given size until the engine's clock reaches total.
    void Run(int32_t host_block, int32_t total) {
        while (master.clock < total) master.ProcessBlock(std::min(host_block, total - master.clock));
    }
};

// The plain loop a, b, a has no valid order, so Build must throw. With the pair in the path there
// is no connector from the input half to the output half, and the loop becomes a straight line:
// output half, a, b, input half.
TEST(FeedbackDelaySort, LoopThroughTheDelayIsOrderedWhileAPlainLoopIsRefused) {
    {
        Graph g;
        auto* a = g.Add(new Sum());
        auto* b = g.Add(new Sum());
        ASSERT_NE(Graph::Wire(a, 2, b, 0), nullptr);
        ASSERT_NE(Graph::Wire(b, 2, a, 0), nullptr);
        try {
            g.Build();
            // Reached only when Build did not throw; without it a missing refusal would pass
            // unnoticed.
            FAIL() << "a plain loop was accepted";
        } catch (const WqException& e) {
            EXPECT_EQ(e.code, WqException::kFeedbackPath);
        }
    }
    {
        Graph g;
        auto* a = g.Add(new Sum());
        auto* b = g.Add(new Sum());
        ug_feedback_delay* in = g.AddDelay();
        ASSERT_NE(Graph::Wire(a, 2, b, 0), nullptr);
        ASSERT_NE(Graph::Wire(b, 2, in, ug_feedback_delay::kAudioIn), nullptr);
        // Drawn from the input half's output, as the document draws it.
        connector* back = Graph::Wire(in, ug_feedback_delay::kAudioOut, a, 0);
        ASSERT_NE(back, nullptr);
        // The wire was asked for on the input half but must start at the output half. If it stayed
        // on the input half, the loop would be closed and could not be sorted.
        EXPECT_EQ(back->from->owner, in->partner);
        EXPECT_FALSE(in->GetPlug(ug_feedback_delay::kAudioOut)->IsConnected());
        EXPECT_NO_THROW(g.Build());
        // The output half sorts like a source, the input half like a sink.
        EXPECT_GT(in->partner->sort_order, a->sort_order);
        // The sort order falls along the signal path, so a module has a higher number than the
        // ones it feeds.
        EXPECT_GT(a->sort_order, b->sort_order);
        EXPECT_GT(b->sort_order, in->sort_order);
    }
}

TEST(FeedbackDelayTiming, ImpulseComesBackOneSubBlockLaterWhateverTheHostBlockSplit) {
    constexpr int32_t kSubBlock = 128;  // from host block 512
    constexpr int32_t kImpulseAt = 37;
    constexpr int32_t kTotal = 6 * kSubBlock;
    for (bool loop : {true, false}) {
        // The sizes cover half a sub-block, one that does not divide it, several sub-blocks in one
        // call, and single samples.
        for (int32_t host_block : {64, 100, 512, 1}) {
            SCOPED_TRACE(std::string(loop ? "loop, " : "open chain, ") + std::to_string(host_block));
            Graph g(512);
            // The expected times below are built on this size, so the test stops here if the
            // engine chose another.
            ASSERT_EQ(g.master.GetBlockSize(), kSubBlock);
            auto* impulse = g.Add(new Impulse(kImpulseAt));
            auto* sum = g.Add(new Sum());
            auto* rec = g.Add(new Recorder(kTotal));
            ug_feedback_delay* delay = g.AddDelay();
            Graph::Wire(impulse, 0, sum, 0);
            Graph::Wire(sum, 2, delay, ug_feedback_delay::kAudioIn);
            if (loop) {
                // sum = impulse + delayed sum: the impulse every sub-block.
                Graph::Wire(delay, ug_feedback_delay::kAudioOut, sum, 1);
                // The recorder hears the sum itself, so the first impulse is recorded undelayed,
                // followed by its repeats.
                Graph::Wire(sum, 2, rec, 0);
            } else {
                Graph::Wire(delay, ug_feedback_delay::kAudioOut, rec, 0);
            }
            g.Build();
            g.Start();
            {
                // Opened after Build and Start, so set-up may allocate but processing may not.
                alloc_counter::AllocationWindow window;
                // The last call is shortened to end at 768: with blocks of 100 that is seven full
                // calls and one of 68.
                g.Run(host_block, kTotal);
                EXPECT_EQ(window.Allocations(), 0);
            }
            for (int32_t t = 0; t < kTotal; ++t) {
                // In the loop the impulse is due at 37, 165, 293, 421, 549 and 677. In the open
                // chain it is due once, at 37 + 128 = 165.
                const bool hit = loop ? t >= kImpulseAt && (t - kImpulseAt) % kSubBlock == 0
                                      : t == kImpulseAt + kSubBlock;
                // An exact comparison works because the values are only ever 0 and 1, copied or
                // added to 0.
                ASSERT_EQ(rec->samples[static_cast<size_t>(t)], hit ? 1.0f : 0.0f) << "sample " << t;
            }
        }
    }
}

TEST(FeedbackDelayTiming, StaticInputIsCopiedOneMoreSubBlockThenBothHalvesSleep) {
    constexpr int32_t kSubBlock = 128;
    // 300 lies inside the third sub-block, 256 to 383, at offset 44. A delay rounded to sub-block
    // edges would therefore fail.
    constexpr int32_t kStaticAt = 300;
    constexpr int32_t kTotal = 8 * kSubBlock;
    for (int32_t host_block : {100, 512}) {
        SCOPED_TRACE(host_block);
        Graph g(512);
        auto* src = g.Add(new Switchable());
        auto* sink = g.Add(new StateLog());
        ug_feedback_delay* delay = g.AddDelay();
        Graph::Wire(src, 0, delay, ug_feedback_delay::kAudioIn);
        Graph::Wire(delay, ug_feedback_delay::kAudioOut, sink, 0);
        g.Build();
        g.Start();
        // Posted before running starts, so the event waits in the source's list until the clock
        // reaches 300. The 5 becomes the level 0.5.
        ASSERT_TRUE(src->PostEvent(kStaticAt, Switchable::kGoStatic, 5, 0, nullptr, true));
        g.Run(host_block, kTotal);

        // The output follows the input's states one sub-block later: it
        // runs from the first sub-block on and goes static exactly one
        // sub-block after the input did, with nothing announced between.
        ASSERT_FALSE(sink->log.empty());
        // 300 + 128 = 428.
        EXPECT_EQ(sink->log.back(), std::make_pair(kStaticAt + kSubBlock, ST_STATIC));
        bool runs = false;
        for (const auto& [time, state] : sink->log) {
            if (time == kSubBlock && state == ST_RUN) runs = true;
            // Entries up to and including 128 belong to start-up and are allowed. Between 129 and
            // 427 an extra announcement would mean that the output reports changes its input never
            // had.
            EXPECT_FALSE(time > kSubBlock && time < kStaticAt + kSubBlock) << "state " << state << " at " << time;
        }
        EXPECT_TRUE(runs);
        // Samples: the source's signal delayed by one sub-block (silence
        // before), then the static level.
        for (int32_t t = 0; t < kTotal; ++t) {
            // At 128 the source's sample 0 is expected. At 427 it is sample 299, and 299 % 7 = 5
            // gives 0.05. From 428 on the level is 0.5.
            float expected_sample = 0.5f;
            if (t < kSubBlock) expected_sample = 0.0f;
            else if (t < kStaticAt + kSubBlock) expected_sample = 0.01f * static_cast<float>((t - kSubBlock) % 7);
            ASSERT_FLOAT_EQ(sink->samples[static_cast<size_t>(t)], expected_sample) << "sample " << t;
        }
        // The input half can't sleep as soon as its input is static, because the rest of the old
        // signal still has to be replaced by the level. By the end of the run both halves must be
        // out of the run list.
        EXPECT_FALSE(delay->IsInRunList());
        EXPECT_FALSE(delay->partner->IsInRunList());
    }
}

// The plug carries sub-block / rate * 100, so 0.1 stands for one millisecond. For example 128 /
// 44100 is about 2.902 ms, which gives 0.290249, and 96 / 48000 is 2 ms, which gives 0.2.
TEST(FeedbackDelayTime, DelayTimeOutHoldsSubBlockOverRateTimes100AndTheHalfSleeps) {
    struct Case {
        int32_t host_block;
        float rate;
        float expected;
    };
    const Case cases[] = {
        {512, 44100.0f, 0.290249f},  // sub-block 128
        {480, 48000.0f, 0.2f},       // sub-block 96
        {64, 44100.0f, 0.145125f},   // below 96: the host block itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host_block);
        Graph g(c.host_block, c.rate);
        auto* sink = g.Add(new StateLog());
        ug_feedback_delay* delay = g.AddDelay();
        Graph::Wire(delay, ug_feedback_delay::kDelayTimeOut, sink, 0);
        g.Build();
        g.Start();
        // Counted in the engine's sub-blocks, not host blocks, so each case runs for four of them.
        const int32_t total = 4 * g.master.GetBlockSize();
        g.Run(c.host_block, total);
        // Checked from sample 0 on: the value must be there in the first sub-block, not after one
        // delay.
        for (int32_t t = 0; t < total; ++t) ASSERT_NEAR(sink->samples[static_cast<size_t>(t)], c.expected, 1e-6f) << t;
        ASSERT_FALSE(sink->log.empty());
        // The value is constant, so it is announced as static at once and the sink need not treat
        // it as a running signal.
        EXPECT_EQ(sink->log.front(), std::make_pair(0, ST_STATIC));
        EXPECT_FALSE(delay->partner->IsInRunList());
        // An unconnected input copies silence once, then sleeps too.
        EXPECT_FALSE(delay->IsInRunList());
    }
}

// Nothing connects the two halves in the graph, so a walk along connectors would end at the input
// half going down and at the output half going up. The pair has to hand marks and voices across
// itself. The modules are only wired here, since these walks need no Build.
TEST(FeedbackDelayPolyphony, MarksPassThroughThePairBothWays) {
    Graph g;
    auto* src = g.Add(new Sum());
    auto* dst = g.Add(new Sum());
    ug_feedback_delay* in = g.AddDelay();
    ug_feedback_delay_out* out = in->partner;
    Graph::Wire(src, 2, in, ug_feedback_delay::kAudioIn);
    Graph::Wire(in, ug_feedback_delay::kAudioOut, dst, 0);

    src->MarkPolyDownstream();
    for (ug_base* m : std::initializer_list<ug_base*>{src, in, out, dst})
        EXPECT_TRUE(m->flags & UGF_DOWNSTREAM_MARK);
    dst->MarkPolyUpstream();
    for (ug_base* m : std::initializer_list<ug_base*>{src, in, out, dst}) EXPECT_TRUE(m->flags & UGF_UPSTREAM_MARK);

    dst->PropagateVoiceUp(3);
    EXPECT_EQ(src->voice_id, 3);
    // Clears the ids left by the upward pass, so the downward pass starts from unset modules.
    in->voice_id = out->voice_id = src->voice_id = dst->voice_id = -1;
    src->PropagateVoiceDown(2);
    EXPECT_EQ(dst->voice_id, 2);
}

// A clone lookup over a fixed list of pairs.
class PairLookup : public ug_clone_lookup {
public:
    // Returns null for a module that has no clone yet. That is what the half copied first gets
    // when it asks for its partner.
    ug_base* Lookup(ug_base* module) const override {
        for (const auto& [proto, clone] : pairs)
            if (proto == module) return clone;
        return nullptr;
    }
    std::vector<std::pair<ug_base*, ug_base*>> pairs;
};

// The half cloned first can't find a partner, so the second clone must set both pointers. Both
// orders are tried because either half may come first.
TEST(FeedbackDelayClone, ClonesBecomePartnersWhicheverHalfIsCopiedFirst) {
    for (bool input_first : {true, false}) {
        SCOPED_TRACE(input_first);
        Graph g;
        ug_feedback_delay* in = g.AddDelay();
        ug_feedback_delay_out* out = in->partner;
        PairLookup lookup;
        std::unique_ptr<ug_base> first(input_first ? in->Clone(&lookup) : out->Clone(&lookup));
        // Registered between the two Clone calls, so that the second one finds the first clone.
        lookup.pairs.emplace_back(input_first ? static_cast<ug_base*>(in) : out, first.get());
        std::unique_ptr<ug_base> second(input_first ? out->Clone(&lookup) : in->Clone(&lookup));
        // Sorts the two results by role, because first holds the input half in one round and the
        // output half in the other. The casts also prove that each clone has the type of its
        // prototype.
        auto* in_clone = dynamic_cast<ug_feedback_delay*>(input_first ? first.get() : second.get());
        auto* out_clone = dynamic_cast<ug_feedback_delay_out*>(input_first ? second.get() : first.get());
        ASSERT_NE(in_clone, nullptr);
        ASSERT_NE(out_clone, nullptr);
        EXPECT_EQ(in_clone->partner, out_clone);
        EXPECT_EQ(out_clone->partner, in_clone);
        // The prototypes keep each other.
        EXPECT_EQ(in->partner, out);
        EXPECT_EQ(out->partner, in);
        // Deleting one clone unpairs the other (no dangling partner).
        ug_base* survivor = first.get();
        // The destructor of the deleted half must clear the pointer in the survivor. Otherwise the
        // survivor would later use freed memory.
        second.reset();
        if (input_first)
            EXPECT_EQ(static_cast<ug_feedback_delay*>(survivor)->partner, nullptr);
        else
            EXPECT_EQ(static_cast<ug_feedback_delay_out*>(survivor)->partner, nullptr);
    }
}

TEST(FeedbackDelayRegistration, ModuleTypeMakesTheInputHalfWithItsPlugs) {
    Module_Info* type = GetModuleDatabase().FindModule("Feedback Delay");
    ASSERT_NE(type, nullptr);
    // Held by a unique_ptr because the created object joins no graph that could own it.
    std::unique_ptr<ug_base> dsp(type->CreateDspObject());
    ASSERT_NE(dynamic_cast<ug_feedback_delay*>(dsp.get()), nullptr);

    InterfaceObjectArray d;
    dsp->DescribePlugs(d);
    // Asserted, not just expected, because the loop below indexes entries 0 to 2.
    ASSERT_EQ(d.GetSize(), 3);
    struct Row {
        const char* name;
        int32_t direction;
        const char* def;
        int32_t flags;
    };
    const Row rows[] = {
        {"Audio In", DR_IN, "0", 0x200}, {"Audio Out", DR_OUT, "5", 0}, {"Delay Time Out", DR_OUT, "5", 0}};
    // The rows are compared by position, so a change in plug order fails as well as a change in a
    // plug's details.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(d[i].GetName().GetString(), rows[i].name);
        EXPECT_EQ(d[i].GetDirection(), rows[i].direction);
        EXPECT_EQ(d[i].GetDatatype(), DT_AUDIO);
        EXPECT_STREQ(d[i].GetDefaultValue().GetString(), rows[i].def);
        EXPECT_EQ(d[i].GetFlags(), rows[i].flags);
    }
    EXPECT_STREQ(d[2].GetHelp().GetString(),
                 "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).");
}

}  // namespace
