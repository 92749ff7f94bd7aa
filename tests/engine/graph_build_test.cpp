// The graph build from document trees, and the host ports "VST Input" and
// "VST Output": audio and MIDI through, on rendered samples.
#include "docmodel/container.h"
#include "docmodel/line.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "engine/graph_build.h"
#include "engine/ug_container.h"
#include "engine/ug_feedback_delay.h"
#include "engine/ug_vst_io.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "params/patch_manager.h"
#include "params/patch_messages.h"
#include "platform/vst2.h"
#include "tests/engine/support/port_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A document tree and the engine it builds.
struct Patch {
    // The root is made by type id like the other document objects, then initialised. The
    // unique_ptr owns it, and whatever Add inserts hangs below it.
    Patch() {
        root.reset(static_cast<CContainer*>(CDocOb::CreateByTypeId("Container")));
        root->Init(false);
    }
    // The engine graph must go while the document and the engine still exist, because
    // DestroyDspGraph works on both the root and the twin. The members are destroyed only after
    // this body has run.
    ~Patch() { Teardown(); }
    // Puts a new module into the given container, or into the root when none is given. It is
    // inserted before Init runs, so it already has its place in the tree by then. The returned
    // pointer does not pass ownership to the caller.
    CUG* Add(const char* id, CContainer* into = nullptr) {
        auto* module = static_cast<CUG*>(CDocOb::CreateByTypeId(id));
        EXPECT_NE(module, nullptr) << id;
        (into ? into : root.get())->InsertChild(module);
        module->Init(false);
        return module;
    }
    CContainer* AddContainer(CContainer* into = nullptr) { return static_cast<CContainer*>(Add("Container", into)); }
    // If the build throws, the assignment never happens and twin stays null, so a later Teardown
    // does nothing. The tests for loops and forbidden nesting depend on this.
    void Build() { twin = BuildDspGraph(root.get(), engine.Master()); }
    // Rendering samples needs the engine started on the twin. Checks on the graph's structure
    // alone can stop after Build.
    void Start() {
        Build();
        engine.Start(twin);
    }
    // Can be called more than once: twin is cleared after the graph is destroyed, so the
    // destructor does not destroy it again when a test has already torn down.
    void Teardown() {
        if (twin) {
            DestroyDspGraph(root.get(), twin);
            twin = nullptr;
        }
    }
    void Run(float** in, float** out, int32_t n) { engine.Run(in, out, n); }

    // Declared before root, so it is destroyed after it: members die in reverse order, and the
    // document goes before the engine.
    porttest::PortEngine engine;
    std::unique_ptr<CContainer> root;
    // Null before a successful build and again after Teardown. It is a plain pointer because the
    // graph has to be released through DestroyDspGraph together with the document root.
    ug_container* twin = nullptr;
};

// The n-th plug of a direction and datatype (spares included).
CPlug2* PlugOf(CUG* m, int32_t direction, int32_t datatype, int n = 0) { return m->FindPlug(direction, datatype, n); }
CPlug2* NamedPlug(CUG* m, const char* name) { return m->FindPlugByName(name); }

// Wires the module's next unused audio spare of a direction.
CPlug2* NextSpare(CUG* m, int32_t direction) {
    // Walks the audio plugs of one direction until FindPlug runs out and returns null. A spare
    // that has been wired no longer counts as unused, so repeated calls with a Wire between them
    // hand out successive plugs.
    for (int n = 0;; ++n) {
        CPlug2* p = PlugOf(m, direction, DT_AUDIO, n);
        if (p == nullptr) return nullptr;
        if (p->IsUnusedSpare()) return p;
    }
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The null check
// after it keeps a missing plug from being dereferenced, so the test reports the failure and gets
// a null wire.
CLine2* Wire(CPlug2* from, CPlug2* to) {
    EXPECT_NE(from, nullptr);
    EXPECT_NE(to, nullptr);
    if (!from || !to) return nullptr;
    CLine2* w = from->ConnectTo(to);
    EXPECT_NE(w, nullptr);
    return w;
}

// Neighbouring samples differ by 0.001, so a shift by a single sample shows up in a comparison.
// With base 0.1, sample 10 is 0.11.
std::vector<float> Ramp(int n, float base) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = base + 0.001f * static_cast<float>(i);
    return v;
}

// Every module in the voices of a container, sub-containers' voices too.
int CountModules(ug_container* c) {
    // A sub-container found in a voice counts as one module itself, and the modules in its own
    // voices are added by the recursion.
    int count = 0;
    for (int32_t v = 0; v < c->GetVoiceCount(); ++v)
        for (ug_base* m : c->GetVoice(v)->GetModules()) {
            ++count;
            if (auto* sub = dynamic_cast<ug_container*>(m)) count += CountModules(sub);
        }
    return count;
}

// ------------------------------------------------------------ audio through

struct ThroughCase {
    const char* name;
    bool viaContainer;    // through a sub-container (boundaries taken out)
    // The test looks at viaContainer first when wiring, so a case sets at most one of the two
    // flags.
    bool twoIntoOne;      // both inputs into one output (automatic adder)
    // Lengths of the successive host calls. The signal runs on across them, so their sum is the
    // length of the ramps.
    std::vector<int32_t> hostBlocks;
};

class AudioThrough : public ::testing::TestWithParam<ThroughCase> {};

TEST_P(AudioThrough, HostInputReachesHostOutputAtExactSamples) {
    const ThroughCase& c = GetParam();
    Patch patch;
    CUG* in = patch.Add("VST Input");
    CUG* out = patch.Add("VST Output");
    if (c.viaContainer) {
        CContainer* sub = patch.AddContainer();
        // The IO module is the container's inner side. Its plugs are linked to the plugs seen from
        // outside, and GetLinkedPlug steps from one side to the other.
        CUG* io = sub->EnsureIoModule();
        CUG* adder = patch.Add("Float Adder", sub);
        // Outside: VST Input -> container; container -> VST Output.
        CPlug2* subIn = NamedPlug(sub, "Spare");
        Wire(NextSpare(in, DR_OUT), subIn);
        // The wire continues inside the container from the plug linked to the outer input, and
        // ends at the adder's first audio input.
        CPlug2* inner = subIn->GetLinkedPlug();
        ASSERT_NE(inner, nullptr);
        Wire(inner, PlugOf(adder, DR_IN, DT_AUDIO));
        // The way out is made from the inside: the adder's output goes to the IO module's spare
        // first, and the plug linked to that spare is then the container's outer output.
        CPlug2* ioSpare = NamedPlug(io, "Spare");
        ASSERT_NE(ioSpare, nullptr);
        Wire(PlugOf(adder, DR_OUT, DT_AUDIO), ioSpare);
        CPlug2* subOut = ioSpare->GetLinkedPlug();
        ASSERT_NE(subOut, nullptr);
        Wire(subOut, NextSpare(out, DR_IN));
    } else if (c.twoIntoOne) {
        // Fetched once and kept for both wires. Asking NextSpare again after the first wire would
        // give another output plug, and the two signals would not meet.
        CPlug2* target = NextSpare(out, DR_IN);
        Wire(NextSpare(in, DR_OUT), target);
        Wire(NextSpare(in, DR_OUT), target);
    } else {
        Wire(NextSpare(in, DR_OUT), NextSpare(out, DR_IN));
    }
    ASSERT_NO_THROW(patch.Start());
    ASSERT_NE(patch.engine.Input(), nullptr);
    ASSERT_NE(patch.engine.Output(), nullptr);

    int32_t total = 0;
    for (int32_t n : c.hostBlocks) total += n;
    const std::vector<float> a = Ramp(total, 0.1f), b = Ramp(total, 0.5f);
    // The prefill of -9 lies far from every expected value, so samples that the engine leaves
    // unwritten fail the comparison.
    std::vector<float> result(static_cast<size_t>(total), -9.0f);
    int32_t at = 0;
    for (int32_t n : c.hostBlocks) {
        // Each call gets pointers moved on by the samples already done, as a host does that cuts
        // one long signal into blocks. Both ramps are handed over in every case, but the second is
        // wired only when two wires meet.
        float* ins[2] = {const_cast<float*>(a.data()) + at, const_cast<float*>(b.data()) + at};
        float* outs[1] = {result.data() + at};
        patch.Run(ins, outs, n);
        at += n;
    }
    // For sample 10 the ramps hold 0.11 and 0.51, so the output must be 0.62 where both wires meet
    // and 0.11 otherwise. ASSERT stops at the first wrong sample instead of reporting hundreds.
    for (int32_t i = 0; i < total; ++i) {
        const float expected = c.twoIntoOne ? a[static_cast<size_t>(i)] + b[static_cast<size_t>(i)] : a[static_cast<size_t>(i)];
        ASSERT_FLOAT_EQ(result[static_cast<size_t>(i)], expected) << "sample " << i;
    }
}

// The uneven lengths put the host's block ends at positions such as 100, 137 and 649, so the
// signal has to stay continuous across them. The case names become part of the test names, which
// is why they hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    GraphBuild, AudioThrough,
    ::testing::Values(ThroughCase{"Direct", false, false, {100, 37, 512, 1}},
                      ThroughCase{"ThroughContainer", true, false, {100, 37, 64}},
                      ThroughCase{"TwoWiresMeet", false, true, {100, 28, 72}}),
    [](const ::testing::TestParamInfo<ThroughCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ build shape

TEST(GraphBuild, EveryEnabledModuleGetsOneTwinInTheVoicesAndKnowsItsDocument) {
    // Sets up two ways of being left out of the build: a module that is disabled itself, and an
    // enabled module inside a disabled container.
    Patch patch;
    CUG* in = patch.Add("VST Input");
    CUG* out = patch.Add("VST Output");
    CUG* off = patch.Add("Float Adder");
    off->SetDisabledFlag(true);
    CContainer* disabledSub = patch.AddContainer();
    CUG* inner = patch.Add("Float Adder", disabledSub);
    disabledSub->SetDisabledFlag(true);
    // These two wires take the first audio plug of each port, so the direct wire below lands on
    // the second one. In plug numbers, 0 is MIDI, 1 leads to or from the disabled adder and 2 is
    // the direct wire.
    Wire(NextSpare(in, DR_OUT), PlugOf(off, DR_IN, DT_AUDIO));
    Wire(PlugOf(off, DR_OUT, DT_AUDIO), NextSpare(out, DR_IN));
    Wire(NextSpare(in, DR_OUT), NextSpare(out, DR_IN));
    ASSERT_NO_THROW(patch.Build());
    ASSERT_NE(patch.twin, nullptr);

    EXPECT_EQ(off->GetUg(), nullptr);
    EXPECT_EQ(disabledSub->GetUg(), nullptr);
    // This adder carries no disabled flag of its own; it has no twin because its container is
    // disabled.
    EXPECT_EQ(inner->GetUg(), nullptr);
    ASSERT_NE(in->GetUg(), nullptr);
    ASSERT_NE(out->GetUg(), nullptr);
    // The links have to agree in both directions: the document module knows its twin, and the twin
    // points back to the module, its container and the master.
    EXPECT_EQ(in->GetUg()->document_object, in);
    EXPECT_EQ(in->GetUg()->container, patch.twin);
    EXPECT_EQ(in->GetUg()->master, patch.engine.Master());
    EXPECT_EQ(in->GetUg()->program_container, patch.twin);
    EXPECT_EQ(patch.twin->program_container, patch.twin);
    // The disabled adder's wires are left out: the output's second audio
    // plug has exactly one source (no automatic adder was needed).
    UPlug* second = out->GetUg()->GetPlug(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->connections.GetCount(), 1);
    // The two ports and the root's IO module; nothing of the disabled ones.
    EXPECT_EQ(CountModules(patch.twin), 3);
    // The root already has its IO module here, since the module returned has a twin from the build
    // that has just run.
    CUG* io = patch.root->EnsureIoModule();
    ASSERT_NE(io->GetUg(), nullptr);
    EXPECT_NE(io->GetUg()->flags & UGF_IO_MODULE, 0u);
    // Every twin's plug count follows the document's used plugs: MIDI plus
    // the wired audio plugs.
    EXPECT_EQ(in->GetUg()->GetPlugCount(), 3);
    // One MIDI plug and two wired audio plugs make three; the unused audio spare is not counted.
    EXPECT_EQ(out->GetUg()->GetPlugCount(), 3);

    // The document modules outlive the graph, so their twin pointers must be cleared, or they
    // would point to destroyed objects.
    patch.Teardown();
    EXPECT_EQ(in->GetUg(), nullptr);
    EXPECT_EQ(out->GetUg(), nullptr);
}

// The container of the adder's twin tells where the adder runs. Without a voice module inside, the
// sub-container is dissolved and the adder goes into the root's voices; with "Midi to CV" beside
// it, the adder goes into the sub-container's own.
TEST(GraphBuild, SubContainerWithOwnVoiceModuleGetsItsOwnVoiceList) {
    struct Case {
        bool ownVoices;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.ownVoices);
        Patch patch;
        CContainer* sub = patch.AddContainer();
        CUG* adder = patch.Add("Float Adder", sub);
        if (c.ownVoices) patch.Add("Midi to CV", sub);
        ASSERT_NO_THROW(patch.Build());
        ASSERT_NE(adder->GetUg(), nullptr);
        ug_container* expected = c.ownVoices ? static_cast<ug_container*>(sub->GetUg()) : patch.twin;
        EXPECT_EQ(adder->GetUg()->container, expected);
        // The patch container stays the root's: the sub-container owns no
        // program changes.
        EXPECT_EQ(adder->GetUg()->program_container, patch.twin);
    }
}

// Follows a wire from the host input across a container boundary and counts what remains of it in
// the engine. The outer wire exists in all three cases; what differs is whether something enabled
// takes it up inside.
TEST(GraphBuild, BoundaryPlugPassesAWireOnlyToAnEnabledInnerModule) {
    struct Case {
        const char* name;
        bool innerWire;
        bool innerDisabled;
        int expectedConnections;  // of the input module's audio plug
    };
    const Case cases[] = {
        {"inner module wired", true, false, 1},
        {"inner module disabled", true, true, 0},
        {"nothing wired inside", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch;
        CUG* in = patch.Add("VST Input");
        CContainer* sub = patch.AddContainer();
        sub->EnsureIoModule();
        CUG* adder = patch.Add("Float Adder", sub);
        CPlug2* subIn = NamedPlug(sub, "Spare");
        ASSERT_NE(subIn, nullptr);
        Wire(NextSpare(in, DR_OUT), subIn);
        if (c.innerWire) Wire(subIn->GetLinkedPlug(), PlugOf(adder, DR_IN, DT_AUDIO));
        // The flag is set after wiring, so the wire is present in the document and it is the build
        // that has to drop it.
        adder->SetDisabledFlag(c.innerDisabled);
        ASSERT_NO_THROW(patch.Build());
        // Plug 0 is the MIDI output, so the first wired audio plug is number 1.
        UPlug* audio = in->GetUg()->GetPlug(1);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->connections.GetCount(), c.expectedConnections);
        if (c.expectedConnections == 1) {
            // The connection ends directly at the adder's twin: no boundary plug is left between
            // the two modules.
            EXPECT_EQ(audio->connections.GetHead()->to->owner, adder->GetUg());
        }
    }
}

// Checks three levels, because a container that ignores program changes must be the program
// container for itself, for the container inside it and for the module inside that one.
TEST(GraphBuild, ContainerThatOwnsProgramChangesServesItsSubtree) {
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        Patch patch;
        CContainer* sub = patch.AddContainer();
        sub->SetIgnoreProgramChange(ignore);
        CContainer* inner = patch.AddContainer(sub);
        CUG* deep = patch.Add("Float Adder", inner);
        ASSERT_NO_THROW(patch.Build());
        ug_container* expected = ignore ? static_cast<ug_container*>(sub->GetUg()) : patch.twin;
        ASSERT_NE(deep->GetUg(), nullptr);
        EXPECT_EQ(deep->GetUg()->program_container, expected);
        EXPECT_EQ(inner->GetUg()->program_container, expected);
        EXPECT_EQ(sub->GetUg()->program_container, expected);
    }
}

// Records the engine twins of patch managers that the build asks for.
class RecordingLink : public PatchEngineLink {
public:
    // Handles count up from 101, so each receiver gets a different one and the test can tell which
    // manager a recorded handle belongs to.
    int32_t RegisterReceiver(PatchMessageReceiver*) override { return ++lastHandle; }
    void UnregisterReceiver(int32_t) override {}
    bool Send(int32_t, uint32_t, const std::vector<uint8_t>&) override { return true; }
    // Called by the build once for each patch manager that needs an engine twin. The handles are
    // kept in the order of the calls.
    void CreateDspManager(int32_t handle) override { managers.push_back(handle); }
    int32_t lastHandle = 100;
    std::vector<int32_t> managers;
};

TEST(GraphBuild, ContainersWithPatchMemoryGetTheirDspPatchManagerUntilTeardown) {
    // Declared before the patch so that it outlives it: the patch's teardown still has managers
    // attached to this link.
    RecordingLink link;
    Patch patch;
    // This sub-container must not ask for a manager of its own: the build is expected to record
    // just one handle, the root's.
    patch.AddContainer();
    ASSERT_NE(patch.root->GetOwnPatchManager(), nullptr);
    GraphBuildOptions options;
    options.patch_link = &link;
    // Calls BuildDspGraph directly because Patch::Build passes no options. The result is still
    // stored in twin, so that Teardown can destroy it.
    patch.twin = BuildDspGraph(patch.root.get(), patch.engine.Master(), options);
    ASSERT_EQ(link.managers.size(), 1u);
    EXPECT_EQ(link.managers[0], patch.root->GetOwnPatchManager()->GetMessageHandle());
    EXPECT_EQ(patch.root->GetOwnPatchManager()->GetEngineLink(), &link);
    patch.Teardown();
    EXPECT_EQ(patch.root->GetOwnPatchManager()->GetEngineLink(), nullptr);
}

TEST(GraphBuild, UnwiredInputsTakeTheirDocumentValues) {
    Patch patch;
    CUG* adder = patch.Add("Float Adder");
    CUG* out = patch.Add("VST Output");
    PlugOf(adder, DR_IN, DT_AUDIO)->SetValueText("5");
    Wire(PlugOf(adder, DR_OUT, DT_AUDIO), NextSpare(out, DR_IN));
    ASSERT_NO_THROW(patch.Start());
    std::vector<float> result(64, -1.0f);
    // The three blocks go into the same buffer, so the check below sees the third one, after the
    // value has had time to settle.
    for (int block = 0; block < 3; ++block) {
        float* outs[1] = {result.data()};
        patch.Run(nullptr, outs, 64);
    }
    // 5 volts are 0.5 in the sample blocks.
    for (float v : result) ASSERT_FLOAT_EQ(v, 0.5f);
}

// Two adders feed each other with no delay in between, so no order of running them exists.
TEST(GraphBuild, FeedbackLoopRaisesCodeOneAndOpensNothing) {
    Patch patch;
    CUG* a = patch.Add("Float Adder");
    CUG* b = patch.Add("Float Adder");
    Wire(PlugOf(a, DR_OUT, DT_AUDIO), PlugOf(b, DR_IN, DT_AUDIO));
    Wire(PlugOf(b, DR_OUT, DT_AUDIO), PlugOf(a, DR_IN, DT_AUDIO));
    // Catches the exception by hand because the code inside it is checked, which EXPECT_THROW
    // would not show.
    try {
        patch.Build();
        FAIL() << "no exception";
    } catch (const WqException& e) {
        EXPECT_EQ(e.code, WqException::kFeedbackPath);
    }
    // A failed build must leave nothing behind: no twin in the patch, no twin pointers in the
    // document and no run list in the engine. Otherwise the rebuild below would start from stale
    // state.
    EXPECT_EQ(patch.twin, nullptr);
    EXPECT_EQ(patch.root->GetUg(), nullptr);
    EXPECT_EQ(a->GetUg(), nullptr);
    EXPECT_FALSE(patch.engine.HasPriorRunList());
    // A rebuild after the loop is taken out works.
    patch.root->RemoveChild(b);
    // After RemoveChild the root no longer holds the module, so the test has to delete it. Its
    // wires are cut first, so that the remaining adder keeps none to a deleted module.
    b->DisconnectAllPlugs();
    delete b;
    EXPECT_NO_THROW(patch.Build());
    EXPECT_NE(a->GetUg(), nullptr);
}

// The same kind of loop as above becomes legal because the delay runs as two halves, which breaks
// the circle for the run order. The delay time it reports is sent to the host output, where it can
// be read as a sample value.
TEST(GraphBuild, ALoopThroughFeedbackDelayBuildsAndItsOutputsComeFromTheOutputHalf) {
    Patch patch;
    CUG* a = patch.Add("Float Adder");
    CUG* delay = patch.Add("Feedback Delay");
    CUG* out = patch.Add("VST Output");
    Wire(PlugOf(a, DR_OUT, DT_AUDIO), NamedPlug(delay, "Audio In"));
    Wire(NamedPlug(delay, "Audio Out"), PlugOf(a, DR_IN, DT_AUDIO));
    Wire(NamedPlug(delay, "Delay Time Out"), NextSpare(out, DR_IN));
    ASSERT_NO_THROW(patch.Start());
    ASSERT_NE(delay->GetUg(), nullptr);
    // Both halves run in the root.
    auto* input_half = dynamic_cast<ug_feedback_delay*>(delay->GetUg());
    ASSERT_NE(input_half, nullptr);
    // The document module points to the input half; the output half is reached through partner.
    ASSERT_NE(input_half->partner, nullptr);
    EXPECT_EQ(static_cast<ug_base*>(input_half->partner)->container, patch.twin);
    std::vector<float> result(256, -1.0f);
    float* outs[1] = {result.data()};
    patch.Run(nullptr, outs, 256);
    // The delay is one engine sub-block: its size over the rate, 1 V per
    // millisecond, 10 V per unit sample.
    const float expected = float(patch.engine.Master()->GetBlockSize()) / 44100.0f * 100.0f;
    // The factor 100 is 1000 milliseconds per second divided by 10 volts per unit. A sub-block of
    // 96 samples, for example, would last about 2.177 ms, which is 2.177 V or 0.2177 in the
    // samples. The last sample is used, when the value has settled.
    EXPECT_NEAR(result.back(), expected, 1e-5f);
}

// The same two containers with a "Midi to CV" each are built once inside one another and once next
// to each other. Only the nesting is forbidden, not having two of them.
TEST(GraphBuild, NestedNoteSourceContainersRaiseCodeTwoSideBySideBuild) {
    struct Case {
        const char* name;
        bool nested;
    };
    for (const Case c : {Case{"nested", true}, Case{"side by side", false}}) {
        SCOPED_TRACE(c.name);
        Patch patch;
        CContainer* outer = patch.AddContainer();
        patch.Add("Midi to CV", outer);
        // A null target means the root, so this places the second container either inside the
        // first or beside it.
        CContainer* second = patch.AddContainer(c.nested ? outer : nullptr);
        patch.Add("Midi to CV", second);
        if (!c.nested) {
            EXPECT_NO_THROW(patch.Build());
            continue;
        }
        try {
            patch.Build();
            FAIL() << "no exception";
        } catch (const WqException& e) {
            EXPECT_EQ(e.code, WqException::kForbiddenNesting);
            // The exception names the outer container, not the one nested in it, and leaves the
            // second object empty.
            EXPECT_EQ(e.first, static_cast<void*>(outer));
            EXPECT_EQ(e.second, nullptr);
        }
        EXPECT_EQ(patch.root->GetUg(), nullptr);
        EXPECT_EQ(outer->GetUg(), nullptr);
    }
}

TEST(GraphBuild, HostPortQueriesIgnoreUnwiredSpares) {
    Patch patch;
    CUG* in = patch.Add("VST Input");
    CUG* out = patch.Add("VST Output");
    // Both ports already have spare audio plugs at this point, but a spare counts only once it is
    // wired.
    EXPECT_EQ(CountAudioPlugs(in, DR_OUT), 0);
    EXPECT_EQ(CountAudioPlugs(out, DR_IN), 0);
    Wire(NextSpare(in, DR_OUT), NextSpare(out, DR_IN));
    Wire(NextSpare(in, DR_OUT), NextSpare(out, DR_IN));
    EXPECT_EQ(CountAudioPlugs(in, DR_OUT), 2);
    EXPECT_EQ(CountAudioPlugs(in, DR_IN), 0);
    EXPECT_EQ(CountAudioPlugs(out, DR_IN), 2);
    // The MIDI plugs are found although nothing is wired to them. Directions are seen from the
    // module: the host input port sends MIDI into the graph through its output plug.
    EXPECT_EQ(FindMidiOutputPlug(in), NamedPlug(in, "MIDI Out"));
    EXPECT_EQ(FindMidiInputPlug(in), nullptr);
    EXPECT_EQ(FindMidiInputPlug(out), NamedPlug(out, "MIDI In"));
    EXPECT_EQ(FindMidiOutputPlug(out), nullptr);
}

// ------------------------------------------------------------ MIDI through

TEST(VstPorts, MidiFromTheHostLeavesAtTheSameDeltaFramesAndLateOnesInTheNextBlock) {
    Patch patch;
    CUG* in = patch.Add("VST Input");
    CUG* out = patch.Add("VST Output");
    Wire(NamedPlug(in, "MIDI Out"), NamedPlug(out, "MIDI In"));
    ASSERT_NO_THROW(patch.Start());
    ASSERT_NE(patch.engine.Input(), nullptr);
    ASSERT_NE(patch.engine.Output(), nullptr);

    struct Block {
        int32_t length;
        std::vector<int32_t> sendAt;    // deltaFrames of the host's events
        std::vector<int32_t> expectAt;  // deltaFrames of the events leaving
    };
    // The event at 130 lies past the first block's end (100): it leaves in
    // the second block at 30.
    const Block blocks[] = {{100, {10, 99, 130}, {10, 99}}, {64, {}, {30}}, {64, {0, 63}, {0, 63}}};
    // The note goes up with each event, so every word is different and a swapped or repeated event
    // is noticed.
    int32_t note = 40;
    std::vector<int32_t> sentWords;
    // Runs on across the blocks instead of restarting. The event at 130 is the third one sent, so
    // it is compared with the third word although it arrives in the second block.
    size_t received = 0;
    for (const Block& b : blocks) {
        std::vector<porttest::HostMidi> events;
        for (int32_t d : b.sendAt) {
            // The status byte sits lowest, then the note, then the velocity. The first word is
            // 0x642890: note on, note 40 (0x28), velocity 100 (0x64).
            const int32_t word = 0x90 | (note++ << 8) | (100 << 16);
            events.push_back({d, word});
            sentWords.push_back(word);
        }
        patch.engine.SendHostMidi(events);
        // The clock is read before the run, because TakeHostMidi needs the start of the block it
        // covers to work out delta frames. The late event has 130 - 100 = 30.
        const int32_t start = patch.engine.Clock();
        patch.Run(nullptr, nullptr, b.length);
        const std::vector<porttest::HostMidi> taken = patch.engine.TakeHostMidi(start, b.length);
        // ASSERT, because the loop below indexes expectAt by the number of events taken.
        ASSERT_EQ(taken.size(), b.expectAt.size());
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].deltaFrames, b.expectAt[i]);
            EXPECT_EQ(taken[i].word, sentWords[received++]);
        }
    }
}

TEST(VstPorts, MidiForTheHostHasTheInterfaceSizeAndMarksAnUnusedDataByte) {
    Patch patch;
    CUG* in = patch.Add("VST Input");
    CUG* out = patch.Add("VST Output");
    Wire(NamedPlug(in, "MIDI Out"), NamedPlug(out, "MIDI In"));
    ASSERT_NO_THROW(patch.Start());
    struct Case {
        int32_t word;
        uint8_t third;
    };
    // The lowest byte is the status. Program change (0xC3) and channel pressure (0xD1) carry one
    // data byte, so their third byte must read 0xFF. The others carry two, and a second data byte
    // of 0x00 stays 0x00.
    const Case cases[] = {{0x4090, 0x00}, {0x7F3CB0, 0x7F}, {0x05C3, 0xFF}, {0x40D1, 0xFF}, {0x2000E0, 0x20}};
    std::vector<porttest::HostMidi> events;
    for (const Case& c : cases) events.push_back({1, c.word});
    patch.engine.SendHostMidi(events);
    const int32_t start = patch.engine.Clock();
    patch.Run(nullptr, nullptr, 64);
    VstMidiEvent taken[8];
    // The array has room for eight, so a result of five is the true number of events and not a
    // limit that was reached.
    ASSERT_EQ(patch.engine.Output()->TakeHostMidi(start, 64, taken, 8), 5);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].type, kVstMidiType);
        EXPECT_EQ(taken[i].byteSize, 24);
        EXPECT_EQ(taken[i].deltaFrames, 1);
        EXPECT_EQ(taken[i].midiData[0], uint8_t(cases[i].word));
        EXPECT_EQ(taken[i].midiData[1], uint8_t(cases[i].word >> 8));
        EXPECT_EQ(taken[i].midiData[2], cases[i].third);
        EXPECT_EQ(taken[i].midiData[3], 0);
    }
}

// Starts the engine in each of the two modes and then switches it while running, so both
// directions of the change are covered.
TEST(VstPorts, EachHostBlockIsAddedOrReplacedAsTheHostCalledIt) {
    struct Case {
        bool replacing;
        float expected;  // prefilled 1.0 plus input 0.25, or the input alone
    };
    for (const Case c : {Case{true, 0.25f}, Case{false, 1.25f}}) {
        SCOPED_TRACE(c.replacing);
        Patch patch;
        patch.engine.SetReplacing(c.replacing);
        CUG* in = patch.Add("VST Input");
        CUG* out = patch.Add("VST Output");
        Wire(NextSpare(in, DR_OUT), NextSpare(out, DR_IN));
        ASSERT_NO_THROW(patch.Start());
        std::vector<float> input(100, 0.25f), output(100, 1.0f);
        float* ins[1] = {input.data()};
        float* outs[1] = {output.data()};
        patch.Run(ins, outs, 100);
        for (float v : output) ASSERT_FLOAT_EQ(v, c.expected);
        // A host that switches between the two calls gets each block as
        // it asked for it.
        patch.engine.SetReplacing(!c.replacing);
        // The buffer is filled with 1.0 again because the first run changed it. An adding call
        // would otherwise build on the earlier result.
        std::fill(output.begin(), output.end(), 1.0f);
        ins[0] = input.data();
        outs[0] = output.data();
        patch.Run(ins, outs, 100);
        // The expectations are swapped: a patch that started out replacing now adds, 1.0 + 0.25,
        // and the other one now replaces.
        for (float v : output) ASSERT_FLOAT_EQ(v, c.replacing ? 1.25f : 0.25f);
    }
}

TEST(VstPorts, RegistersWhileOpen) {
    Patch patch;
    patch.Add("VST Input");
    patch.Add("VST Output");
    ASSERT_NO_THROW(patch.Start());
    EXPECT_NE(patch.engine.Input(), nullptr);
    EXPECT_NE(patch.engine.Output(), nullptr);
    // Closing is enough to make the ports take themselves off the engine. The twin itself stays
    // allocated until the patch is torn down.
    patch.twin->Close();
    EXPECT_EQ(patch.engine.Input(), nullptr);
    EXPECT_EQ(patch.engine.Output(), nullptr);
}

TEST(VstPorts, HeartbeatSetsAudioAliveEveryQuarterSecondOfSamples) {
    struct Case {
        float rate;
        // A quarter of the rate in samples: 44100 / 4 = 11025. At a rate of 2 the quarter is half
        // a sample, and the period is then one sample, the smallest possible.
        int32_t period;
    };
    for (const Case c : {Case{44100.0f, 11025}, Case{48000.0f, 12000}, Case{2.0f, 1}}) {
        SCOPED_TRACE(c.rate);
        Patch patch;
        patch.engine.SetSampleRate(c.rate);
        patch.Add("VST Input");
        ASSERT_NO_THROW(patch.Start());
        // Set at the first sample.
        patch.Run(nullptr, nullptr, 1);
        EXPECT_TRUE(patch.engine.TakeAudioAlive());
        // Counts the samples run so far, which is also the index of the next one.
        int32_t done = 1;
        for (int beat = 1; beat <= 3; ++beat) {
            // Not before its time ...
            const int32_t until = beat * c.period;
            // At 44100 the first pass runs samples 1 to 11024 and expects silence, then sample
            // 11025 alone must set the flag. With a period of one sample there is nothing between
            // two beats, so this part is skipped.
            if (until - 1 > done) {
                patch.Run(nullptr, nullptr, until - done);
                done = until;
                EXPECT_FALSE(patch.engine.TakeAudioAlive()) << "beat " << beat;
            }
            // ... and at it.
            patch.Run(nullptr, nullptr, 1);
            ++done;
            EXPECT_TRUE(patch.engine.TakeAudioAlive()) << "beat " << beat;
        }
    }
}

}  // namespace
