// Voices and polyphony: copying voice 0 into the "Polyphony" number of
// voices, chords in separate voices, stealing, the sustain pedal, voice
// sleep through the voice monitor, and the voice combiner's sum. Graphs are
// built directly: a test note source (driven through the voice list as the
// MIDI note sources drive it), a per-voice module, a shared source, a
// "Voice Combiner" and a recorder.
#include "engine/ug_container.h"
#include "engine/ug_voice_modules.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/core_test_modules.h"
#include "tests/engine/support/test_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kBlock = 32;

// A note source allocating voices dynamically. Its audio output carries
// note / 128 from the note-on on (announced ST_RUN while the note is held
// when run_while_held, else ST_STATIC); with run_while_held the note-off
// announces ST_STATIC, otherwise the output stays as it is. It logs the
// note events it receives and answers UET_SUSPEND with Voice::Sleep.
class TestNoteSource : public ug_base, public voice_note_source {
public:
    struct Logged {
        int32_t time;
        int32_t type;
        int32_t channel;
        int32_t note;
        int32_t velocity;
    };
    TestNoteSource() {
        flags |= UGF_NOTE_SOURCE | UGF_POLYPHONIC | UGF_PROCESS_EARLY;
        SetRoutine(&TestNoteSource::Write);
        log.reserve(64);
    }
    ug_base* Create() override {
        auto* copy = new TestNoteSource;
        copy->run_while_held = run_while_held;
        return copy;
    }
    bool IsNoteSource() override { return true; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
    }
    void HandleEvent(ug_event* e) override {
        switch (e->type) {
            case UET_NOTE_ON:
            case UET_NOTE_OFF:
            case UET_NOTE_CUT:
                log.push_back({e->time, e->type, e->parm1, e->parm2,
                               static_cast<int32_t>(reinterpret_cast<intptr_t>(e->ptr))});
                break;
            case UET_SUSPEND:
                log.push_back({e->time, e->type, 0, 0, 0});
                static_cast<Voice*>(e->ptr)->Sleep();
                return;
            default: ug_base::HandleEvent(e); return;
        }
        if (e->type == UET_NOTE_ON) {
            level = static_cast<float>(e->parm2) / 128.0f;
            GetPlug(0)->SetState(e->time, run_while_held ? ST_RUN : ST_STATIC);
        } else if (run_while_held) {
            GetPlug(0)->SetState(e->time, ST_STATIC);
        }
    }
    void Write(int start, int count) {
        for (int i = 0; i < count; ++i) out[start + i] = level;
    }

    bool run_while_held = false;
    float* out = nullptr;
    float level = 0.0f;
    std::vector<Logged> log;
};

// The per-voice module: out = in + mod, its output following the state of
// "In". It counts its routine calls (its processing cost).
class PerVoice : public ug_base {
public:
    PerVoice() { SetRoutine(&PerVoice::Run); }
    ug_base* Create() override { return new PerVoice; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "",
                              &in));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Mod", DR_IN, DT_AUDIO, "0", "",
                              PF_SIGNAL_PATH, "", &mod));
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
    }
    void OnPlugStateChange(int32_t time, connector* c, state_type s) override {
        if (c->to == GetPlug(0)) GetPlug(2)->SetState(time, s);
    }
    void Run(int start, int count) {
        ++calls;
        for (int i = start; i < start + count; ++i) out[i] = (in ? in[i] : 0.0f) + (mod ? mod[i] : 0.0f);
    }
    float* in = nullptr;
    float* mod = nullptr;
    float* out = nullptr;
    int32_t calls = 0;
};

// ns -> pv.In, shared -> pv.Mod, pv -> combiner -> recorder, in one
// container with the given polyphony.
struct VoiceGraph : TestGraph {
    explicit VoiceGraph(int16_t polyphony, bool run_while_held = false, float shared_level = 0.0f)
        : TestGraph(kBlock) {
        root->FindPlugByName("Polyphony")->SetEnum(polyphony);
        ns = Add(new TestNoteSource);
        ns->run_while_held = run_while_held;
        pv = Add(new PerVoice);
        shared = Add(new core_test::StepSource);
        shared->level = shared_level;
        combiner = Add(ug_voice_combiner::CreateObject());
        recorder = Add(new core_test::Recorder(64 * kBlock));
        Wire(ns, 0, pv, 0);
        Wire(shared, 0, pv, 1);
        Wire(pv, 2, combiner, 1);
        Wire(combiner, 0, recorder, 0);
        Build();
        master.Attach(root.get());
        master.SetRunning(true);
    }

    static void Wire(ug_base* from, int out, ug_base* to, int in) {
        ASSERT_NE(TestGraph::Wire(from, out, to, in), nullptr);
    }
    TestNoteSource* NoteSourceOf(int32_t voice) const { return Find<TestNoteSource>(voice); }
    PerVoice* PerVoiceOf(int32_t voice) const { return Find<PerVoice>(voice); }
    void Blocks(int32_t n) {
        for (int32_t i = 0; i < n; ++i) master.ProcessBlock(kBlock);
    }
    float Sample(int32_t t) const { return recorder->samples[static_cast<size_t>(t)]; }

    TestNoteSource* ns = nullptr;
    PerVoice* pv = nullptr;
    core_test::StepSource* shared = nullptr;
    ug_base* combiner = nullptr;
    core_test::Recorder* recorder = nullptr;
};

bool InRunList(const WqAudioMaster& master, const EventProcessor* p) {
    for (const EventProcessor* q = master.GetRunListHead(); q != nullptr; q = q->run_next)
        if (q == p) return true;
    return false;
}

// ------------------------------------------------------------- building

TEST(VoicesBuild, PolyphonyCopiesOnlyThePolyphonicModulesIntoEachVoice) {
    for (int16_t n : {int16_t{1}, int16_t{4}, int16_t{200}}) {
        SCOPED_TRACE(n);
        VoiceGraph g(n);
        EXPECT_EQ(g.root->max_voices, n);
        ASSERT_EQ(g.root->GetVoiceCount(), n);
        // Voice 0: note source, per-voice module, monitor, and the shared
        // modules; every other voice: copies of the first three only.
        EXPECT_EQ(g.root->GetVoice(0)->GetModuleCount(), 6);
        for (ug_base* m : {static_cast<ug_base*>(g.ns), static_cast<ug_base*>(g.pv)})
            EXPECT_TRUE(m->flags & UGF_POLYPHONIC);
        for (ug_base* m : {static_cast<ug_base*>(g.shared), g.combiner, static_cast<ug_base*>(g.recorder)})
            EXPECT_FALSE(m->flags & UGF_POLYPHONIC);
        ug_base* monitor0 = g.root->GetVoice(0)->GetVoiceMonitor();
        ASSERT_NE(monitor0, nullptr);
        EXPECT_EQ(static_cast<ug_voice_monitor*>(monitor0)->voice, g.root->GetVoice(0));
        for (int32_t v = 1; v < n; ++v) {
            Voice* voice = g.root->GetVoice(v);
            ASSERT_EQ(voice->GetModuleCount(), 3) << v;
            TestNoteSource* ns = g.NoteSourceOf(v);
            PerVoice* pv = g.PerVoiceOf(v);
            ASSERT_TRUE(ns && pv);
            EXPECT_EQ(voice->note_source, ns);
            EXPECT_TRUE(pv->flags & UGF_CLONE);
            // Wired inside its voice, and to the shared modules.
            EXPECT_EQ(pv->GetPlug(0)->connections.GetHead()->from->owner, ns);
            EXPECT_EQ(pv->GetPlug(1)->connections.GetHead()->from->owner, g.shared);
            auto* monitor = dynamic_cast<ug_voice_monitor*>(voice->GetVoiceMonitor());
            ASSERT_NE(monitor, nullptr);
            EXPECT_EQ(monitor->voice, voice);
            EXPECT_EQ(monitor->inputs.GetCount(), 1);
            EXPECT_EQ(monitor->inputs.GetInputPointer(0), pv->GetPlug(2));
        }
        // The combiner collects every voice; the shared source feeds every
        // voice's copy.
        EXPECT_EQ(g.combiner->GetPlug(1)->connections.GetCount(), n);
        EXPECT_EQ(g.shared->GetPlug(0)->connections.GetCount(), n);
    }
}

TEST(VoicesBuild, ReceiverAcceptingVoicesGetsNoMonitor) {
    WqAudioMaster master;
    master.UpdateBlockSize(kBlock);
    auto root = std::make_unique<ug_container>();
    root->master = &master;
    root->CreateDescribedPlugs();
    auto* ns = new TestNoteSource;
    auto* sink = ug_voice_combiner::CreateObject();
    sink->flags |= UGF_POLY_INPUT_OK;
    for (ug_base* m : {static_cast<ug_base*>(ns), sink}) {
        m->master = &master;
        m->CreateDescribedPlugs();
        m->PrepareAudioPlugs();
        root->AdoptModule(m);
    }
    ASSERT_NE(ug_base::ConnectPlugs(ns->GetPlug(0), sink->GetPlug(1)), nullptr);
    root->max_voices = 3;
    root->DisconnectIo();
    root->SortModules();
    root->PrepareVoices();
    EXPECT_EQ(root->GetVoiceCount(), 3);
    EXPECT_EQ(root->GetVoice(0)->GetVoiceMonitor(), nullptr);
    EXPECT_EQ(sink->GetPlug(1)->connections.GetCount(), 3);
    root.reset();
}

TEST(VoicesBuild, SubContainerOfTheVoiceIsCopiedWithItsPolyphonicModules) {
    // ns -> (inside x: inner) -> combiner -> recorder; the boundary is
    // already out of the way, as DisconnectIo leaves it.
    TestGraph g(kBlock);
    WqAudioMaster& master = g.master;
    std::unique_ptr<ug_container>& root = g.root;
    root->max_voices = 3;
    auto* ns = new TestNoteSource;
    auto* x = new ug_container;
    auto* inner = new PerVoice;
    ug_base* combiner = ug_voice_combiner::CreateObject();
    auto* rec = new core_test::Recorder(8 * kBlock);
    for (ug_base* m : {static_cast<ug_base*>(ns), static_cast<ug_base*>(x), combiner, static_cast<ug_base*>(rec)})
        g.Add(m);
    g.Add(inner, x);
    ASSERT_NE(ug_base::ConnectPlugs(ns->GetPlug(0), inner->GetPlug(0)), nullptr);
    ASSERT_NE(ug_base::ConnectPlugs(inner->GetPlug(2), combiner->GetPlug(1)), nullptr);
    ASSERT_NE(ug_base::ConnectPlugs(combiner->GetPlug(0), rec->GetPlug(0)), nullptr);
    g.Build();
    EXPECT_TRUE(x->flags & UGF_POLYPHONIC);
    ASSERT_EQ(root->GetVoiceCount(), 3);
    for (int32_t v = 1; v < 3; ++v) {
        ug_container* copy = nullptr;
        TestNoteSource* ns_copy = nullptr;
        for (ug_base* m : root->GetVoice(v)->GetModules()) {
            if (auto* c = dynamic_cast<ug_container*>(m)) copy = c;
            if (auto* n = dynamic_cast<TestNoteSource*>(m)) ns_copy = n;
        }
        ASSERT_TRUE(copy && ns_copy) << v;
        ASSERT_EQ(copy->GetVoice(0)->GetModuleCount(), 1);
        auto* inner_copy = dynamic_cast<PerVoice*>(copy->GetVoice(0)->GetModules()[0]);
        ASSERT_NE(inner_copy, nullptr);
        EXPECT_EQ(inner_copy->GetContainer(), copy);
        EXPECT_EQ(inner_copy->GetPlug(0)->connections.GetHead()->from->owner, ns_copy);
    }
    EXPECT_EQ(combiner->GetPlug(1)->connections.GetCount(), 3);

    master.Attach(root.get());
    master.SetRunning(true);
    root->NoteOn(0, 0, 2, 100, -1);
    root->NoteOn(0, 0, 4, 100, -1);
    root->NoteOn(0, 0, 8, 100, -1);
    master.ProcessBlock(kBlock);
    EXPECT_EQ(rec->samples[5], 14.0f / 128.0f);
    // A sleeping voice takes the copy of the container's contents along.
    root->NoteOff(kBlock, 0, -1, 64);
    for (int i = 0; i < 4; ++i) master.ProcessBlock(kBlock);
    for (int32_t v = 0; v < 3; ++v) EXPECT_TRUE(root->GetVoice(v)->asleep) << v;
    for (ug_base* m : root->GetVoice(1)->GetModules()) {
        if (auto* c = dynamic_cast<ug_container*>(m)) {
            EXPECT_TRUE(c->GetVoice(0)->GetModules()[0]->IsSleeping());
        }
    }
    root.reset();
}

// A drum trigger: fixed voices, output i feeding voice i + 1.
class TestDrumTrigger : public TestNoteSource {
public:
    ug_base* Create() override { return new TestDrumTrigger; }
    bool IsNoteSource() override { return false; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        for (const char* name : {"Out1", "Out2", "Out3"})
            d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, name, DR_OUT, DT_AUDIO, "0", "", 0, "",
                                  nullptr));
    }
    void AssignOutputVoices() override {
        for (int32_t i = 0; i < GetPlugCount(); ++i) {
            UPlug* p = GetPlug(i);
            for (POSITION pos = p->connections.GetHeadPosition(); pos;) {
                connector* c = p->connections.GetNext(pos);
                if (c->to->owner->container == container) c->to->owner->PropagateVoiceDown(i + 1);
            }
        }
    }
};

TEST(VoicesBuild, DrumTriggerGetsOneFixedVoicePerOutputGroup) {
    TestGraph g(kBlock);
    std::unique_ptr<ug_container>& root = g.root;
    auto* drum = new TestDrumTrigger;
    auto* a = new PerVoice;
    auto* b = new PerVoice;
    ug_base* combiner = ug_voice_combiner::CreateObject();
    for (ug_base* m : {static_cast<ug_base*>(drum), static_cast<ug_base*>(a), static_cast<ug_base*>(b), combiner})
        g.Add(m);
    // Output 1 feeds a, output 3 feeds b; output 2 is unconnected.
    ASSERT_NE(ug_base::ConnectPlugs(drum->GetPlug(0), a->GetPlug(0)), nullptr);
    ASSERT_NE(ug_base::ConnectPlugs(drum->GetPlug(2), b->GetPlug(0)), nullptr);
    ASSERT_NE(ug_base::ConnectPlugs(a->GetPlug(2), combiner->GetPlug(1)), nullptr);
    ASSERT_NE(ug_base::ConnectPlugs(b->GetPlug(2), combiner->GetPlug(1)), nullptr);
    g.Build();
    ASSERT_EQ(root->GetVoiceCount(), 4);  // no copies: the voices are the groups
    const std::vector<ug_base*>& first = root->GetVoice(0)->GetModules();
    EXPECT_NE(std::find(first.begin(), first.end(), drum), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), combiner), first.end());
    struct Expect {
        int32_t voice;
        PerVoice* module;
    };
    for (const Expect& e : {Expect{1, a}, Expect{3, b}}) {
        Voice* v = root->GetVoice(e.voice);
        EXPECT_EQ(v->note, e.voice);
        EXPECT_EQ(v->note_source, drum);
        EXPECT_TRUE(e.module->flags & UGF_POLYPHONIC);
        const std::vector<ug_base*>& mods = v->GetModules();
        EXPECT_NE(std::find(mods.begin(), mods.end(), e.module), mods.end());
        auto* monitor = dynamic_cast<ug_voice_monitor*>(v->GetVoiceMonitor());
        ASSERT_NE(monitor, nullptr) << e.voice;
        EXPECT_EQ(monitor->voice, v);
    }
    EXPECT_EQ(root->GetVoice(2)->GetModuleCount(), 0);
    EXPECT_FALSE(drum->flags & UGF_NO_POLY_MARKING);
    root.reset();
}

// ---------------------------------------------------------------- chords

TEST(VoicesPlay, ChordSoundsInSeparateVoicesFromItsExactSamples) {
    // Notes k/128 so that every sum is exact; the shared source adds 1/64
    // per voice.
    VoiceGraph g(4, false, 1.0f / 64.0f);
    struct Note {
        int32_t time;
        int32_t note;
        int32_t expected_voice;
    };
    const Note chord[] = {{5, 60, 0}, {37, 64, 3}, {40, 67, 2}, {70, 72, 1}};
    for (const Note& n : chord) EXPECT_EQ(g.root->NoteOn(n.time, 0, n.note, 100, -1), n.expected_voice);
    g.Blocks(4);
    for (int32_t t = 0; t < 4 * kBlock; ++t) {
        float expected = 4.0f / 64.0f;
        for (const Note& n : chord)
            if (t >= n.time) expected += static_cast<float>(n.note) / 128.0f;
        ASSERT_EQ(g.Sample(t), expected) << t;
    }
    for (const Note& n : chord) {
        const auto& log = g.NoteSourceOf(n.expected_voice)->log;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].time, n.time);
        EXPECT_EQ(log[0].type, UET_NOTE_ON);
        EXPECT_EQ(log[0].note, n.note);
        EXPECT_EQ(log[0].velocity, 100);
    }
    // A fifth note takes over the voice of the oldest one (60, at 5) from
    // its exact sample on.
    constexpr int32_t kStealAt = 4 * kBlock + 11;
    EXPECT_EQ(g.root->NoteOn(kStealAt, 0, 76, 90, -1), 0);
    g.Blocks(1);
    const float before = (4.0f / 64.0f) + (60.0f + 64.0f + 67.0f + 72.0f) / 128.0f;
    const float after = before + (76.0f - 60.0f) / 128.0f;
    for (int32_t t = 4 * kBlock; t < 5 * kBlock; ++t) ASSERT_EQ(g.Sample(t), t < kStealAt ? before : after) << t;
    const auto& log = g.NoteSourceOf(0)->log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].type, UET_NOTE_ON);
    EXPECT_EQ(log[1].note, 76);
    EXPECT_EQ(g.root->FindHeldVoice(0, 60), -1);
}

TEST(VoicesPlay, CombinerSumsRunningVoicesExactly) {
    VoiceGraph g(3, true);
    g.root->NoteOn(0, 0, 1, 100, -1);
    g.root->NoteOn(3, 0, 3, 100, -1);
    g.root->NoteOn(9, 0, 125, 100, -1);
    g.Blocks(2);
    EXPECT_EQ(g.combiner->GetPlug(0)->GetState(), ST_RUN);
    for (int32_t t = 9; t < 2 * kBlock; ++t) ASSERT_EQ(g.Sample(t), 129.0f / 128.0f) << t;
    EXPECT_EQ(g.Sample(2), 1.0f / 128.0f);
    EXPECT_EQ(g.Sample(5), 4.0f / 128.0f);
}

// -------------------------------------------------------------- stealing

TEST(VoicesSteal, AllocationFollowsReleaseAndStartTimes) {
    struct Case {
        const char* name;
        // Notes {time, note} played in order (each onto the voice the list
        // picks), then releases {time, note}, then one more note.
        std::vector<std::pair<int32_t, int32_t>> notes;
        std::vector<std::pair<int32_t, int32_t>> releases;
        std::pair<int32_t, int32_t> next;
        int32_t expected_voice;
    };
    const Case cases[] = {
        {"all held: the oldest note is stolen", {{0, 60}, {10, 61}, {20, 62}, {30, 63}}, {}, {40, 64}, 0},
        {"all held, oldest not in voice 0", {{10, 60}, {0, 61}, {20, 62}, {30, 63}}, {}, {40, 64}, 3},
        {"released at 50 beats released at 100", {{0, 60}, {1, 61}, {2, 62}, {3, 63}}, {{100, 61}, {50, 62}},
         {200, 64}, 2},
        {"a fresh voice beats a released one", {{0, 60}, {1, 61}}, {{5, 61}}, {10, 62}, 2},
        {"note 0 in voice 0 is a real note", {{0, 0}}, {}, {10, 5}, 3},
        // Across the signed wrap: the release at 0x7FFFFFF0 lies before the
        // one at 0x80000010 (negative as a signed value).
        {"release times across the signed wrap", {{0x7FFFFF00, 60}, {0x7FFFFF01, 61}, {0x7FFFFF02, 62},
                                                  {0x7FFFFF03, 63}},
         {{static_cast<int32_t>(0x80000010u), 61}, {0x7FFFFFF0, 62}}, {static_cast<int32_t>(0x80000100u), 64}, 2},
        // A note released at the largest signed time is released, not held.
        {"release at 2147483647 counts as released", {{0x7FFFFF00, 60}, {0x7FFFFF01, 61}, {0x7FFFFF02, 62},
                                                      {0x7FFFFF03, 63}},
         {{0x7FFFFFFF, 63}}, {static_cast<int32_t>(0x80000001u), 64}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceGraph g(4);
        for (const auto& [t, n] : c.notes) g.root->NoteOn(t, 0, n, 100, -1);
        for (const auto& [t, n] : c.releases) EXPECT_GE(g.root->NoteOff(t, 0, n, 64), 0);
        EXPECT_EQ(g.root->NoteOn(c.next.first, 0, c.next.second, 100, -1), c.expected_voice);
    }
}

TEST(VoicesSteal, SameNoteAgainCutsTheSoundingVoice) {
    VoiceGraph g(4);
    EXPECT_EQ(g.root->NoteOn(0, 2, 60, 100, -1), 0);
    EXPECT_EQ(g.root->NoteOn(8, 2, 60, 90, -1), 3);
    Voice* first = g.root->GetVoice(0);
    EXPECT_TRUE(first->cut);
    EXPECT_FALSE(first->IsHeld());
    EXPECT_EQ(first->release_time, 8);
    g.Blocks(1);
    const auto& log = g.NoteSourceOf(0)->log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].type, UET_NOTE_CUT);
    EXPECT_EQ(log[1].time, 8);
    EXPECT_EQ(log[1].channel, 2);
    EXPECT_EQ(log[1].note, 60);
    EXPECT_EQ(log[1].velocity, 64);
    // The note-off reaches the new voice only.
    EXPECT_EQ(g.root->NoteOff(20, 2, 60, 30), 3);
    EXPECT_EQ(g.root->NoteOff(21, 2, 60, 30), -1);
}

TEST(VoicesSteal, SustainPedalDefersTheNoteOff) {
    VoiceGraph g(4);
    g.root->NoteOn(0, 1, 60, 100, -1);
    g.root->NoteOn(1, 1, 62, 100, -1);
    g.root->NoteOn(2, 3, 64, 100, -1);
    EXPECT_EQ(g.root->SustainNote(5, 1, 60), 0);
    EXPECT_EQ(g.root->SustainNote(5, 3, 64), 2);
    Voice* v = g.root->GetVoice(0);
    EXPECT_TRUE(v->sustained);
    EXPECT_TRUE(v->IsHeld());
    EXPECT_EQ(g.root->FindHeldVoice(1, 60), -1);
    g.root->ReleaseSustainedNote(10, 1);
    EXPECT_FALSE(v->sustained);
    EXPECT_FALSE(v->IsHeld());
    EXPECT_TRUE(g.root->GetVoice(2)->sustained);  // another channel
    g.Blocks(1);
    const auto& log = g.NoteSourceOf(0)->log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].type, UET_NOTE_OFF);
    EXPECT_EQ(log[1].time, 10);
    EXPECT_EQ(log[1].note, 60);
    EXPECT_EQ(log[1].velocity, 64);
    EXPECT_TRUE(g.NoteSourceOf(3)->log.size() == 1u);  // 62 still held
}

TEST(VoicesSteal, NoteOffForAllNotesReachesEveryVoice) {
    VoiceGraph g(3);
    g.root->NoteOn(0, 0, 60, 100, -1);
    EXPECT_EQ(g.root->NoteOff(4, 0, -1, 64), 0);
    g.Blocks(1);
    for (int32_t v = 0; v < 3; ++v) {
        const auto& log = g.NoteSourceOf(v)->log;
        ASSERT_FALSE(log.empty()) << v;
        EXPECT_EQ(log.back().type, UET_NOTE_OFF);
        EXPECT_EQ(log.back().time, 4);
        EXPECT_FALSE(g.root->GetVoice(v)->IsHeld());
    }
}

TEST(VoicesSteal, FixedVoiceAndFreedVoice) {
    VoiceGraph g(4);
    EXPECT_EQ(g.root->NoteOn(0, 0, 60, 100, 2), 2);
    EXPECT_EQ(g.root->NoteOn(0, 0, 61, 100, 9), 0);  // past the last voice
    EXPECT_EQ(g.root->NoteOn(1, 0, 62, 100, -1), 3);
    // Voice 0 is free again once its note source says so.
    EXPECT_EQ(g.root->FreeVoiceOf(g.NoteSourceOf(0)), 0);
    EXPECT_EQ(g.root->NoteOn(2, 0, 63, 100, -1), 0);
    EXPECT_EQ(g.root->FreeVoiceOf(nullptr), -1);
}

// ----------------------------------------------------------------- sleep

TEST(VoicesSleep, ReleasedStillVoiceSleepsAndCostsNothingUntilTheNextNote) {
    VoiceGraph g(3, true);
    PerVoice* pv = g.PerVoiceOf(0);
    ug_base* monitor = g.root->GetVoice(0)->GetVoiceMonitor();
    ASSERT_EQ(g.root->NoteOn(0, 0, 64, 100, -1), 0);
    ASSERT_EQ(g.root->NoteOn(1, 0, 8, 100, -1), 2);
    ASSERT_EQ(g.root->NoteOn(2, 0, 16, 100, -1), 1);
    g.Blocks(1);
    g.root->NoteOff(40, 0, 64, 64);
    // Block 1 (32..63) sees the output go still at 40; after block 2 a
    // whole sub-block has passed and the monitor asks at 96; the note
    // source puts the voice to sleep at the start of block 3.
    g.Blocks(2);
    EXPECT_FALSE(g.root->GetVoice(0)->asleep);
    EXPECT_TRUE(InRunList(g.master, pv));
    const int32_t calls = pv->calls;
    g.Blocks(1);
    Voice* v = g.root->GetVoice(0);
    EXPECT_TRUE(v->asleep);
    EXPECT_EQ(v->release_time, 0);
    EXPECT_FALSE(InRunList(g.master, pv));
    EXPECT_FALSE(InRunList(g.master, monitor));
    EXPECT_TRUE(pv->flags & UGF_SLEEPING);
    EXPECT_TRUE(InRunList(g.master, g.NoteSourceOf(0)));  // note sources stay awake
    EXPECT_TRUE(InRunList(g.master, g.PerVoiceOf(1)));    // the other voices play on
    const auto& log = g.NoteSourceOf(0)->log;
    ASSERT_EQ(log.back().type, UET_SUSPEND);
    EXPECT_EQ(log.back().time, 96);
    EXPECT_EQ(pv->calls, calls);
    {
        alloc_counter::AllocationWindow window;
        g.Blocks(20);
        EXPECT_EQ(window.Allocations(), 0);
    }
    EXPECT_EQ(pv->calls, calls);
    // The sleeping voice holds its last value in the sum.
    constexpr int32_t kNow = 24 * kBlock;
    EXPECT_EQ(g.Sample(kNow - 1), 88.0f / 128.0f);

    // Asleep, it is chosen before a voice released later; the note wakes it.
    int32_t chosen = -1;
    {
        alloc_counter::AllocationWindow window;
        g.root->NoteOff(kNow, 0, 8, 64);
        chosen = g.root->NoteOn(kNow + 3, 0, 32, 100, -1);
        g.Blocks(1);
        EXPECT_EQ(window.Allocations(), 0);
    }
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(v->asleep);
    EXPECT_TRUE(InRunList(g.master, pv));
    EXPECT_GT(pv->calls, calls);
    EXPECT_EQ(g.Sample(kNow + 2), 88.0f / 128.0f);
    EXPECT_EQ(g.Sample(kNow + 3), 56.0f / 128.0f);
}

TEST(VoicesSleep, NoVoiceSleepsWithin30SamplesOfItsRelease) {
    // The output is still from the note-on on (static mode), so only the
    // release guard holds the voice: a note-off at 33 is more than 30
    // samples old at 64, one at 34 is not.
    struct Case {
        int32_t release;
        int32_t suspend_time;
    };
    for (const Case& c : {Case{33, 64}, Case{34, 96}}) {
        SCOPED_TRACE(c.release);
        VoiceGraph g(2);
        g.root->NoteOn(0, 0, 64, 100, -1);
        g.Blocks(1);
        g.root->NoteOff(c.release, 0, 64, 64);
        g.Blocks(4);
        const auto& log = g.NoteSourceOf(0)->log;
        ASSERT_EQ(log.back().type, UET_SUSPEND);
        EXPECT_EQ(log.back().time, c.suspend_time);
        EXPECT_TRUE(g.root->GetVoice(0)->asleep);
    }
}

TEST(VoicesSleep, HeldVoiceIsNeverRetired) {
    VoiceGraph g(2);
    g.root->NoteOn(0, 0, 64, 100, -1);
    g.Blocks(40);
    EXPECT_FALSE(g.root->GetVoice(0)->asleep);
    EXPECT_TRUE(InRunList(g.master, g.PerVoiceOf(0)));
    for (const auto& e : g.NoteSourceOf(0)->log) EXPECT_NE(e.type, UET_SUSPEND);
    // Sleep itself refuses a held voice.
    g.root->GetVoice(0)->Sleep();
    EXPECT_FALSE(g.root->GetVoice(0)->asleep);
}

TEST(VoicesSleep, VoiceNeverPlayedSleepsAfterItsFirstSubBlocks) {
    VoiceGraph g(3);
    g.Blocks(4);
    for (int32_t v = 0; v < 3; ++v) {
        EXPECT_TRUE(g.root->GetVoice(v)->asleep) << v;
        EXPECT_FALSE(InRunList(g.master, g.PerVoiceOf(v))) << v;
    }
}

}  // namespace
