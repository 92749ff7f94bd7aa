// The application object: the engine built from the document on every
// resume, rendering through its own master, failed builds, teardown, the
// engine-to-panel queue and the idle list.
#include "plugin/wavequill_app.h"

#include "docmodel/container.h"
#include "docmodel/doc_ob.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/message_streams.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "tests/docmodel/container_test_util.h"
#include "tests/plugin/module_hooks.h"
#include "tests/plugin/plugin_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The module database fills on its first use; other suites of this program
// use it too, so the factories go in before any test runs (as the
// application's start-up does before its own first use).
[[maybe_unused]] ::testing::Environment* const kModuleHooks =
    ::testing::AddGlobalTestEnvironment(new plugintest::ModuleHooks);

// Each test assembles a small patch from the static helpers, resumes it with StartEngine and looks
// at the sound, the engine objects hung on the modules and the recorded message boxes. The
// application is a local of the test body, so it is destroyed before TearDown runs.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.SetEcho(false);
        SetMessageBoxSink(&boxes);
    }
    // The sink is detached while boxes still exists, because the pointer handed over in SetUp
    // would dangle once the fixture's members are destroyed.
    void TearDown() override { SetMessageBoxSink(nullptr); }

    // An application with an empty "Main" document of its own.
    static std::unique_ptr<CWavequillAppVST> MakeApp(int32_t blockSize) {
        auto app = std::make_unique<CWavequillAppVST>();
        EXPECT_TRUE(app->InitInstance());
        // The document is made for this application and filled by NewDocument before the
        // application takes ownership of it. Later calls reach it through GetDocument, so a patch
        // can only be built after AdoptDocument.
        auto doc = std::make_unique<CWavequillDocVST>(app.get());
        EXPECT_TRUE(doc->NewDocument());
        app->AdoptDocument(std::move(doc));
        app->SetHostBlockSize(blockSize);
        return app;
    }
    // Without a container the module goes into the document's root. The id must name a module type
    // the factories know, since the result is used right after the check. The module is inserted
    // first and initialised second, and the raw pointer returned is for wiring and inspection, not
    // for deleting while the container holds it.
    static CUG* Add(CWavequillAppVST& app, const char* id, CContainer* into = nullptr) {
        auto* module = static_cast<CUG*>(CDocOb::CreateByTypeId(id));
        EXPECT_NE(module, nullptr) << id;
        (into ? into : app.GetDocument()->GetRoot())->InsertChild(module);
        module->Init(false);
        return module;
    }
    // Goes through the audio plugs of one direction by index until it meets an unused spare, which
    // is the free place for a new wire. If the plugs run out first it returns null, which Wire
    // then reports.
    static CPlug2* Spare(CUG* m, int32_t direction) {
        for (int n = 0;; ++n) {
            CPlug2* p = m->FindPlug(direction, DT_AUDIO, n);
            if (p == nullptr || p->IsUnusedSpare()) return p;
        }
    }
    // ConnectTo answers null when the wire is refused. ASSERT leaves only this helper, so the test
    // carries on after a failed wire and its later checks fail as well.
    static void Wire(CPlug2* from, CPlug2* to) {
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        ASSERT_NE(from->ConnectTo(to), nullptr);
    }
    // Oscillator -> VST Output.
    static CUG* AddOscillatorPatch(CWavequillAppVST& app) {
        CUG* osc = Add(app, "Oscillator");
        CUG* out = Add(app, "VST Output");
        Wire(osc->FindPlugByName("Audio Out"), Spare(out, DR_IN));
        return osc;
    }
    // Peak of the rendered blocks; the buffer starts filled with a marker.
    static float Render(CWavequillAppBase& app, int32_t blockSize, int blocks) {
        // The marker shows whether ProcessBlock writes the buffer at all: a block left untouched
        // would give a peak of 7, so a result of 0 means silence was really written over it. The
        // peak is kept across all blocks, which lets a silent first stretch pass as long as sound
        // follows.
        std::vector<float> buffer(size_t(blockSize), 7.0f);
        float* outs[] = {buffer.data()};
        float peak = 0;
        for (int b = 0; b < blocks; ++b) {
            app.ProcessBlock(nullptr, outs, 1, blockSize);
            for (float v : buffer) peak = std::max(peak, std::fabs(v));
        }
        return peak;
    }

    RecordingMessageBoxSink boxes;
};

TEST_F(AppTest, ResumeBuildsAndRunsTheEngineSuspendLeavesNothing) {
    auto app = MakeApp(512);
    CUG* osc = AddOscillatorPatch(*app);
    CContainer* root = app->GetDocument()->GetRoot();
    EXPECT_FALSE(app->IsSoundRunning());
    EXPECT_EQ(Render(*app, 512, 1), 0.0f);  // no engine: silence

    app->StartEngine(root);
    ASSERT_TRUE(app->IsSoundRunning());
    EXPECT_NE(app->GetMaster(), nullptr);
    EXPECT_NE(osc->GetUg(), nullptr);
    // A host block of 512 is worked through in engine sub-blocks of 128, so one ProcessBlock call
    // here spans four of them.
    EXPECT_EQ(app->GetEngineBlockSize(), 128);
    const float peak = Render(*app, 512, 4);
    EXPECT_GT(peak, 0.01f);
    EXPECT_LE(peak, 1.5f);  // an audio signal, not the marker

    // A second resume replaces the engine.
    app->StartEngine(root);
    // There was no StopEngine in between, so StartEngine itself has to cope with an engine that is
    // still running.
    EXPECT_TRUE(app->IsSoundRunning());
    EXPECT_GT(Render(*app, 512, 2), 0.01f);

    app->StopEngine();
    EXPECT_FALSE(app->IsSoundRunning());
    EXPECT_EQ(app->GetMaster(), nullptr);
    EXPECT_EQ(app->GetDspRoot(), nullptr);
    // Stopping clears the links from the document's modules to their engine objects but leaves the
    // modules and wires in place, which is why the sound can be started again below without
    // rebuilding the patch.
    EXPECT_EQ(osc->GetUg(), nullptr);
    EXPECT_EQ(root->GetUg(), nullptr);
    EXPECT_EQ(Render(*app, 512, 1), 0.0f);
    EXPECT_TRUE(boxes.Records().empty());

    // Structural edits: stop and start the sound.
    app->StartSound();
    EXPECT_TRUE(app->IsSoundRunning());
    app->ToggleSound();
    EXPECT_FALSE(app->IsSoundRunning());
    // Destroyed while running (ASan checks that nothing is left).
    app->StartEngine(root);
}

TEST_F(AppTest, FeedbackLoopShowsTheMessageOnEveryResumeAndStaysSilent) {
    auto app = MakeApp(256);
    AddOscillatorPatch(*app);
    CUG* a = Add(*app, "Float Adder");
    CUG* b = Add(*app, "Float Adder");
    // The two adders feed each other and touch nothing of the oscillator's path. The build is
    // refused as a whole even so: the oscillator, which would play by itself, stays silent too.
    Wire(a->FindPlug(DR_OUT, DT_AUDIO, 0), b->FindPlug(DR_IN, DT_AUDIO, 0));
    Wire(b->FindPlug(DR_OUT, DT_AUDIO, 0), a->FindPlug(DR_IN, DT_AUDIO, 0));
    CContainer* root = app->GetDocument()->GetRoot();

    CString ab, ba;
    // The loop has no natural beginning, so the message may name either adder first; both wordings
    // are prepared and either is accepted. The text is compared whole, so the suffix must match
    // character for character.
    ab.Format(CWavequillAppBase::kFeedbackFormat, " (highlighed in red)", root->GetTitle().GetString(),
              a->GetTitle().GetString(), root->GetTitle().GetString(), b->GetTitle().GetString());
    ba.Format(CWavequillAppBase::kFeedbackFormat, " (highlighed in red)", root->GetTitle().GetString(),
              b->GetTitle().GetString(), root->GetTitle().GetString(), a->GetTitle().GetString());

    for (size_t resume = 1; resume <= 2; ++resume) {
        app->StartEngine(root);
        EXPECT_FALSE(app->IsSoundRunning());
        EXPECT_EQ(app->GetMaster(), nullptr);
        EXPECT_EQ(a->GetUg(), nullptr);
        EXPECT_EQ(root->GetUg(), nullptr);
        EXPECT_EQ(Render(*app, 256, 1), 0.0f);
        auto records = boxes.Records();
        // One box per attempt: the count equals the number of resumes so far, so a refused build
        // is neither reported twice nor remembered and skipped.
        ASSERT_EQ(records.size(), resume);
        const CString& text = records.back().text;
        EXPECT_TRUE(text == ab || text == ba) << text.GetString();
        EXPECT_EQ(records.back().type, unsigned(MB_OK));
    }
    // The document stays loaded; with the loop broken the next resume runs.
    root->RemoveChild(b);
    // Once removed from the root, the adder belongs to the test. Its wires to the other adder are
    // still there and must go before the delete, or that adder would keep wires to a freed module.
    b->DisconnectAllPlugs();
    delete b;
    app->StartEngine(root);
    EXPECT_TRUE(app->IsSoundRunning());
    EXPECT_GT(Render(*app, 256, 2), 0.01f);
    EXPECT_EQ(boxes.Records().size(), 2u);
}

TEST_F(AppTest, NestedNoteSourcesFailTheBuildSideBySideTheyRun) {
    for (bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "nested" : "side by side");
        // The recorder is shared by both rounds, so it is emptied to let each round count its
        // boxes from zero.
        boxes.Clear();
        auto app = MakeApp(128);
        AddOscillatorPatch(*app);
        auto* outer = static_cast<CContainer*>(Add(*app, "Container"));
        Add(*app, "Midi to CV", outer);
        // The second container goes inside the first when nested and into the root otherwise. Both
        // rounds therefore hold the same modules, and only the nesting decides whether the build
        // is refused.
        auto* second = static_cast<CContainer*>(Add(*app, "Container", nested ? outer : nullptr));
        Add(*app, "Midi to CV", second);
        CContainer* root = app->GetDocument()->GetRoot();
        app->StartEngine(root);
        EXPECT_EQ(app->IsSoundRunning(), !nested);
        auto records = boxes.Records();
        if (!nested) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, CString("ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum "
                                           "Trigger' in same container (or in a sub-container)."));
        EXPECT_EQ(root->GetUg(), nullptr);
        // A failed build must also take back what it had already attached, down to the containers
        // inside the root.
        EXPECT_EQ(outer->GetUg(), nullptr);
        EXPECT_EQ(Render(*app, 128, 1), 0.0f);
    }
}

// An object that wants a given number of idle calls.
class IdleCounter : public CDocOb {
public:
    // OnIdle counts first and compares afterwards, so the call that reaches the wanted number is
    // the one that declines. With 4 wanted, calls one to three return true and the fourth returns
    // false; with 1 or 0 wanted the very first call declines.
    explicit IdleCounter(int wanted) : wanted_(wanted) {}
    bool OnIdle() override {
        ++calls;
        return calls < wanted_;
    }
    int calls = 0;

private:
    int wanted_;
};

TEST_F(AppTest, IdleClientsAreCalledUntilTheyDecline) {
    auto app = MakeApp(128);
    IdleCounter once(1), thrice(4), never(0);
    app->AddIdleClient(&never);  // declines at once on the creating thread
    app->AddIdleClient(&thrice);
    app->AddIdleClient(&thrice);  // not twice
    app->AddIdleClient(&once);
    // The client wanting 0 and the one wanting 1 were each asked once while being added and
    // declined, so neither was kept. The other accepted and appears once despite being added
    // twice.
    EXPECT_EQ(app->GetIdleClients(), (std::vector<CDocOb*>{&thrice}));
    std::thread other([&] { app->AddIdleClient(&once); });  // always added from elsewhere
    // The join comes before the list is read, so the addition is finished and the two threads do
    // not overlap.
    other.join();
    EXPECT_EQ(app->GetIdleClients(), (std::vector<CDocOb*>{&thrice, &once}));
    // Five rounds are more than any client wants. Each is dropped at the call that returns false,
    // which is why the totals below stop short of five.
    for (int i = 0; i < 5; ++i) app->ServiceUiQueue();
    EXPECT_TRUE(app->GetIdleClients().empty());
    EXPECT_EQ(thrice.calls, 4);
    EXPECT_EQ(once.calls, 2);  // the check on adding, then the idle call
    app->AddIdleClient(&thrice);
    app->RemoveIdleClient(&thrice);
    EXPECT_TRUE(app->GetIdleClients().empty());
}

TEST_F(AppTest, HostPortsAreWiredToTheMainModuleAndCarryAudio) {
    auto app = MakeApp(128);
    CUG* main = Add(*app, "Float Adder");
    CContainer* root = app->GetDocument()->GetRoot();
    ASSERT_EQ(app->GetVstDocument()->GetMainModule(), main);
    // The wiring changes the document, and the engine is built from the document, so it has to be
    // done before StartEngine.
    ASSERT_TRUE(app->ConnectVstIo());
    // Every used audio plug of the main module is wired; spares stay free.
    int wired = 0;
    for (int i = 0; i < main->GetPlugCount(); ++i) {
        CPlug2* p = main->GetPlug(i);
        if (p->GetDatatype() != DT_AUDIO || p->IsUnusedSpare()) continue;
        EXPECT_GT(p->CountActiveWires(), 0) << i;
        ++wired;
    }
    // Without this floor the loop would also pass for a module with no used audio plugs, having
    // checked nothing.
    EXPECT_GE(wired, 2);
    app->StartEngine(root);
    ASSERT_TRUE(app->IsSoundRunning());
    std::vector<std::vector<float>> inputs(8, std::vector<float>(128, 0.25f));
    std::vector<float*> ins;
    for (auto& v : inputs) ins.push_back(v.data());
    std::vector<float> output(128, 7.0f);
    float* outs[] = {output.data()};
    // Three blocks get past the engine's delay of one sub-block. Only the last sample is examined
    // below: above 0.2 means the constant 0.25 came through, and below 7 means the marker was
    // overwritten.
    for (int b = 0; b < 3; ++b) app->ProcessBlock(ins.data(), outs, 1, 128);
    EXPECT_GT(output[127], 0.2f);
    EXPECT_LT(output[127], 7.0f);
}

TEST_F(AppTest, TwoApplicationsKeepTheirOwnBlockSizes) {
    struct Case {
        int32_t hostBlock;
        int32_t subBlock;
    };
    const Case cases[] = {{64, 64}, {512, 128}};
    std::vector<std::unique_ptr<CWavequillAppVST>> apps;
    // Both engines are started before either is checked, so a block size shared between
    // applications would show up as the wrong value in the first one.
    for (const Case& c : cases) {
        apps.push_back(MakeApp(c.hostBlock));
        AddOscillatorPatch(*apps.back());
        apps.back()->StartEngine(apps.back()->GetDocument()->GetRoot());
    }
    for (size_t i = 0; i < apps.size(); ++i) {
        ASSERT_TRUE(apps[i]->IsSoundRunning());
        EXPECT_EQ(apps[i]->GetEngineBlockSize(), cases[i].subBlock);
        EXPECT_GT(Render(*apps[i], cases[i].hostBlock, 3), 0.01f);
    }
    // Stopping one application must leave the other's engine running and audible.
    apps[0]->StopEngine();
    EXPECT_TRUE(apps[1]->IsSoundRunning());
    EXPECT_GT(Render(*apps[1], 512, 1), 0.01f);
}

TEST_F(AppTest, EngineMessageBoxIsShownOnlyWhenTheQueueIsServiced) {
    auto app = MakeApp(128);
    // The message is addressed by the application's handle and the id "mbox". Its fields are read
    // back in the order written, text first and box type second, and nothing is queued for
    // delivery until Send.
    my_msg_que_output_stream out(&app->GetUiQueue(), app->GetHandle(), "mbox");
    out.WriteString("Hello from the engine");
    out.WriteInt(int32_t(MB_ICONWARNING));
    ASSERT_TRUE(out.Send());
    EXPECT_TRUE(boxes.Records().empty());
    app->ServiceUiQueue();
    auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, CString("Hello from the engine"));
    EXPECT_EQ(records[0].type, unsigned(MB_ICONWARNING));
    // Servicing the queue again shows nothing new, so the message was consumed the first time.
    app->ServiceUiQueue();
    EXPECT_EQ(boxes.Records().size(), 1u);
}

TEST_F(AppTest, FloatToVoltsTurnsItsValueIntoVoltsFromTheFirstSample) {
    struct Case {
        const char* value;
        float expected;  // 10 V is 1.0
    };
    for (const Case c : {Case{"5", 0.5f}, Case{"-2.5", -0.25f}, Case{"0", 0.0f}}) {
        SCOPED_TRACE(c.value);
        auto app = MakeApp(512);
        CUG* convert = Add(*app, "FloatToVolts");
        CUG* out = Add(*app, "VST Output");
        ASSERT_EQ(convert->GetPlugCount(), 3);
        // The value is set on the document's plug before the engine is built, so it has to be in
        // force from the start. For "5" the output is 5 / 10 = 0.5, and for "-2.5" it is -0.25.
        convert->FindPlugByName("Float In")->SetValueText(c.value);
        Wire(convert->FindPlugByName("Volts Out"), Spare(out, DR_IN));
        app->StartEngine(app->GetDocument()->GetRoot());
        ASSERT_TRUE(app->IsSoundRunning());
        // The engine answers one sub-block late; that first cell is silence.
        const int32_t latency = app->GetEngineBlockSize();
        std::vector<float> buffer(512, 7.0f);
        float* outs[] = {buffer.data()};
        for (int block = 0; block < 3; ++block) {
            app->ProcessBlock(nullptr, outs, 1, 512);
            // Samples are numbered across blocks. With a sub-block of 128, samples 0 to 127 of the
            // first block must be 0 and sample 128 already the full value, with no ramp; in the
            // later blocks every sample is past the delay.
            for (int32_t i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ(buffer[size_t(i)], block * 512 + i < latency ? 0.0f : c.expected)
                    << "block " << block << " sample " << i;
        }
    }
}

// The patch of a plug-in file: the data file beside it, read through the
// document at start-up.
class AppLoadTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetOwnModulePathForTesting(modulePath);
    }
    void TearDown() override {
        SetOwnModulePathForTesting("");
        AppTest::TearDown();
    }
    // The folder is declared before modulePath because members are initialised in that order and
    // the path is made from it.
    plugintest::ScratchFolder folder;
    const std::string modulePath = folder.File("Synth.so");
};

TEST_F(AppLoadTest, StartUpLoadsThePatchBesideThePlugInAndResumeBuildsIt) {
    using namespace docwriter;
    WriterArena arena;
    DocumentFields d;
    d.vendorText = "Acme";
    WContainer* root = d3test::MakeContainer(arena, "Main", kCurrentVersion);
    auto first = d3test::MakeModule(arena, "First", kCurrentVersion);
    auto second = d3test::MakeModule(arena, "Second", kCurrentVersion);
    root->c.children = {first.module, second.module};
    d.root = root;
    // The data file shares the plug-in's folder and base name, which is how start-up finds it, and
    // it must be on disk before InitInstance runs.
    plugintest::WriteBytes(folder.File("Synth.dat"), WriteDocument(d));

    CWavequillAppVST app;
    ASSERT_TRUE(app.InitInstance(CString(modulePath.c_str())));
    EXPECT_EQ(app.GetCreatingThread(), std::this_thread::get_id());
    ASSERT_NE(app.GetDocument(), nullptr);
    ASSERT_NE(app.GetDocument()->GetMainModule(), nullptr);
    // GetHostStrings fills both strings, but only the vendor was set in the document, so only that
    // one is compared.
    CString vendor, second_text;
    app.GetHostStrings(vendor, second_text);
    EXPECT_EQ(vendor, CString("Acme"));
    app.StartEngine(app.GetDocument()->GetRoot());
    EXPECT_TRUE(app.IsSoundRunning());
    app.StopEngine();
    EXPECT_EQ(app.GetDocument()->GetRoot()->GetUg(), nullptr);
}

TEST_F(AppLoadTest, StartUpFailsWithoutAPatchOrAPath) {
    CWavequillAppVST app;
    // The scratch folder is new for this test and nothing was written to it, so the path is well
    // formed and the load fails for want of the patch alone.
    EXPECT_FALSE(app.InitInstance(CString(modulePath.c_str())));  // no data file
    EXPECT_FALSE(CWavequillAppVST().InitInstance(CString()));
}

}  // namespace
