// The patch documents of the plug-in tests and the demo, loaded the way the
// plug-in loads them (the ".dat" file beside the shared object, then the
// host ports wired to the main module) and run through the engine.
#include "tests/support/plugin_patches.h"

#include "docmodel/container.h"
#include "docmodel/interface_object.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/ug.h"
#include "engine/graph_build.h"
#include "engine/ug_vst_io.h"
#include "engine/wq_audio_master.h"
#include "params/host_parameters.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/c_locale.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/vst2.h"
#include "plugin/wavequill_app.h"
#include "tests/plugin/app_fixture.h"
#include "tests/plugin/module_hooks.h"
#include "tests/plugin/plugin_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using pluginpatches::PatchOptions;

// The initialiser runs before main, so the environment is registered before any test starts.
// GoogleTest takes ownership of the object and deletes it itself, so nothing here may free it. The
// variable exists only to make the call happen and is not read again.
[[maybe_unused]] ::testing::Environment* const kPatchModuleHooks =
    ::testing::AddGlobalTestEnvironment(new plugintest::ModuleHooks);

// Turns sample counts into hertz and seconds in the expectations below. Nothing in this file hands
// it to the application, so it has to agree with the rate the engine runs at.
constexpr double kSampleRate = 44100.0;

// The oscillator's pitch scale: 1 V per octave, 5 V = 440 Hz.
double OscillatorHz(double volts) { return 440.0 * std::pow(2.0, volts - 5.0); }

// Tests call Load, then Start, then Render. A test that goes through several cases stops the
// engine at the end of each one, and the next Load makes the application afresh.
class PluginPatches : public plugintest::InProcessApp {
protected:
    // Loads the document as the plug-in does at start-up and wires the host
    // ports; the main module.
    CUG* Load(const std::vector<uint8_t>& bytes) {
        // A null result stands for three failures: the application did not initialise, the
        // document has no main module, or the host ports could not be wired. Callers assert on the
        // pointer before going on.
        MakeApp(bytes);
        if (!app->InitInstance(CString(modulePath.c_str()))) return nullptr;
        CUG* main = app->GetDocument()->GetMainModule();
        if (main == nullptr || !app->ConnectVstIo()) return nullptr;
        return main;
    }
    // The block size has to be set before the engine starts, because the engine's own block
    // follows from it: 512 gives 128 and 64 gives 64 in the delay time test. A refused patch shows
    // up as false here.
    bool Start(int32_t hostBlock) {
        app->SetHostBlockSize(hostBlock);
        app->StartEngine(app->GetDocument()->GetRoot());
        return app->IsSoundRunning();
    }
    // `blocks` host blocks of `channels` outputs, each channel's samples one
    // after another; the buffers start filled with a marker.
    std::vector<std::vector<float>> Render(int32_t channels, int32_t hostBlock, int blocks) {
        // With zero channels both lists stay empty but the blocks are still processed, which is
        // how the MIDI test moves the engine on without audio.
        std::vector<std::vector<float>> out(static_cast<size_t>(channels));
        std::vector<std::vector<float>> buffers(static_cast<size_t>(channels),
                                                std::vector<float>(static_cast<size_t>(hostBlock)));
        // The pointers are taken once and stay valid for all blocks, since the buffers are
        // refilled in place and never resized.
        std::vector<float*> pointers;
        for (auto& b : buffers) pointers.push_back(b.data());
        for (int n = 0; n < blocks; ++n) {
            // 7.0 lies outside what the tests accept as output (silence, or a peak of at most
            // 1.5), so a sample the engine left unwritten is noticed in every block, not just the
            // first.
            for (auto& b : buffers) std::fill(b.begin(), b.end(), 7.0f);
            app->ProcessBlock(nullptr, pointers.data(), channels, hostBlock);
            for (size_t c = 0; c < buffers.size(); ++c) out[c].insert(out[c].end(), buffers[c].begin(), buffers[c].end());
        }
        return out;
    }
    // Gives the first module of that type in the root container's order, or null. GetNextUG moves
    // the position on, so the loop ends when it turns null.
    CUG* RootModule(const char* typeId) {
        CContainer* root = app->GetDocument()->GetRoot();
        for (POSITION p = root->GetFirstUGPosition(); p;) {
            CUG* module = root->GetNextUG(p);
            if (module->GetType() != nullptr && module->GetType()->GetId() == typeId) return module;
        }
        return nullptr;
    }
};

// Guards against a module's plugs being reordered or retyped while the patches still refer to them
// by number. The range check comes before the subscript, and a failed ASSERT ends the whole test,
// leaving the remaining pins unchecked.
TEST_F(PluginPatches, PlugNumbersMatchTheCatalogue) {
    for (const pluginpatches::PinUse& pin : pluginpatches::PinsUsed()) {
        SCOPED_TRACE(std::string(pin.typeId) + " " + pin.name);
        Module_Info* type = GetModuleDatabase().FindModule(pin.typeId);
        ASSERT_NE(type, nullptr);
        ASSERT_LT(pin.index, type->GetPlugList().GetSize());
        const InterfaceObject& d = type->GetPlugList()[pin.index];
        EXPECT_EQ(d.GetName(), CString(pin.name));
        EXPECT_EQ(d.GetDirection(), pin.direction);
        EXPECT_EQ(d.GetDatatype(), pin.datatype);
    }
    for (const char* id : {"Patch Select", "Container", "IO Mod"})
        EXPECT_NE(GetModuleDatabase().FindModule(id), nullptr) << id;
}

// The document record and the main module give what the host sees.
TEST_F(PluginPatches, HostValuesComeFromTheOptions) {
    PatchOptions options;
    options.uniqueId = "WQx1";
    options.flagWord = 2 | 8;
    options.canMono = 0;
    options.programCount = 5;
    options.panelWidth = 321;
    options.panelHeight = 123;
    options.vendor = "Acme";
    options.title = "Lead";
    CUG* main = Load(pluginpatches::OscillatorPatch(options));
    ASSERT_NE(main, nullptr);
    CWavequillDocVST* doc = app->GetVstDocument();
    EXPECT_EQ(doc->GetUniqueIdText(), CString("WQx1"));
    EXPECT_EQ(doc->GetFlagWord(), 10);
    EXPECT_FALSE(doc->GetCanMono());
    EXPECT_EQ(doc->GetProgramCount(), 5);
    EXPECT_EQ(doc->GetPanelWidth(), 321);
    EXPECT_EQ(doc->GetPanelHeight(), 123);
    EXPECT_EQ(doc->GetVendorText(), CString("Acme"));
    EXPECT_EQ(main->GetTitle(), CString("Lead"));
    auto* container = dynamic_cast<CContainer*>(main);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->HasProgramControl());
    EXPECT_EQ(container->GetProgramName(0), CString("Prog 0"));
    EXPECT_EQ(container->GetProgramName(4), CString("Prog 4"));
    // Loading must also raise no message box; the fixture records any that appear.
    EXPECT_TRUE(boxes.Records().empty());
}

struct ToneCase {
    int32_t outputs;
    const char* pitch;
    const char* waveform;
};

TEST_F(PluginPatches, OscillatorPatchRendersItsPitchOnEveryOutput) {
    // By the 1 V per octave scale, 5 V is expected at 440 Hz, 4 V at 220 Hz and 6.5 V at 440 *
    // 2^1.5, about 1244.5 Hz.
    const ToneCase cases[] = {{1, "5", "1"}, {2, "4", "1"}, {4, "6.5", "0"}};
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(std::string("outputs ") + std::to_string(c.outputs) + " pitch " + c.pitch);
        PatchOptions options;
        options.pitchText = c.pitch;
        options.waveformText = c.waveform;
        CUG* main = Load(pluginpatches::OscillatorPatch(options, c.outputs));
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(CountAudioPlugs(main, DR_OUT), c.outputs);
        ASSERT_TRUE(Start(512));
        // One second.
        const auto out = Render(c.outputs, 512, 87);
        float peak = 0;
        for (float v : out[0]) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, 1.5f);  // a signal, not the marker
        const double expected = OscillatorHz(CStrToDouble(c.pitch));
        // 87 blocks of 512 are 44544 samples, so the measurement averages over hundreds of periods
        // and a tolerance of one in a thousand (0.44 Hz at 440) is workable. Silence at the start
        // adds no crossing, because a crossing needs a sample below zero before it.
        EXPECT_NEAR(plugintest::MeasuredHz(out[0], kSampleRate), expected, expected * 1e-3);
        // Exact equality, not a tolerance: each output must carry the very same samples as the
        // first.
        for (int32_t ch = 1; ch < c.outputs; ++ch) EXPECT_EQ(out[size_t(ch)], out[0]) << "channel " << ch;
        EXPECT_TRUE(boxes.Records().empty());
        app->StopEngine();
    }
}

TEST_F(PluginPatches, FeedbackLoopPatchIsRefusedAndSilent) {
    // The loop does not stop the document from loading; it is the start of the engine that is
    // refused.
    ASSERT_NE(Load(pluginpatches::FeedbackLoopPatch()), nullptr);
    EXPECT_FALSE(Start(512));
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    // The message names the two ends of the loop, and either order is accepted, so the test does
    // not depend on which module the search meets first.
    CString ab, ba;
    ab.Format(CWavequillAppBase::kFeedbackFormat, CWavequillAppBase::kFeedbackHighlight, "Demo", "Loop A", "Demo",
              "Loop B");
    ba.Format(CWavequillAppBase::kFeedbackFormat, CWavequillAppBase::kFeedbackHighlight, "Demo", "Loop B", "Demo",
              "Loop A");
    EXPECT_TRUE(records[0].text == ab || records[0].text == ba) << records[0].text.GetString();
    // Even with no engine running, the block call has to overwrite the marker with zeros.
    const auto out = Render(1, 512, 1);
    EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float v) { return v == 0.0f; }));
}

TEST_F(PluginPatches, DelayTimePatchReadsTheSubBlockDuration) {
    struct Case {
        int32_t hostBlock;
        int32_t engineBlock;
    };
    for (const Case c : {Case{512, 128}, Case{64, 64}}) {
        SCOPED_TRACE(c.hostBlock);
        ASSERT_NE(Load(pluginpatches::DelayTimePatch()), nullptr);
        ASSERT_TRUE(Start(c.hostBlock));
        EXPECT_EQ(app->GetEngineBlockSize(), c.engineBlock);
        // Three host blocks are enough for both cases: 1536 samples with the first 128 silent, and
        // 192 samples with the first 64 silent.
        const auto out = Render(1, c.hostBlock, 3);
        const double expected = c.engineBlock / kSampleRate * 100.0;  // 0.290249, 0.145125
        // After the engine's latency of one sub-block (silence).
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_NEAR(out[0][i], i < size_t(c.engineBlock) ? 0.0 : expected, 1e-5) << "sample " << i;
        EXPECT_TRUE(boxes.Records().empty());
        app->StopEngine();
    }
}

TEST_F(PluginPatches, MidiThroughPatchPassesHostMidiUnchanged) {
    CUG* main = Load(pluginpatches::MidiThroughPatch());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(Start(512));
    auto* in = dynamic_cast<ug_vst_in*>(RootModule("VST Input")->GetUg());
    auto* out = dynamic_cast<ug_vst_out*>(RootModule("VST Output")->GetUg());
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        // Read before the block is rendered, so that the event's offset is counted from the start
        // of this block. The second pass would expose an offset counted from anywhere else.
        const int32_t start = app->GetMaster()->clock;
        // The status sits in the lowest byte and the data bytes above it: 0x403C90 comes out as
        // 0x90, 0x3C, 0x40.
        in->SendHostMidi(10, 0x403C90);
        Render(0, 512, 1);
        // Room for four although one is expected, so a duplicate would raise the count. In the
        // second pass a count of one also shows that the first event was not left behind.
        VstMidiEvent events[4];
        ASSERT_EQ(out->TakeHostMidi(start, 512, events, 4), 1);
        EXPECT_EQ(events[0].deltaFrames, 10);
        EXPECT_EQ(events[0].midiData[0], 0x90);
        EXPECT_EQ(events[0].midiData[1], 0x3C);
        EXPECT_EQ(events[0].midiData[2], 0x40);
    }
    EXPECT_TRUE(boxes.Records().empty());
}

// A site with neither host nor engine: it accepts every call and passes nothing on, which is
// enough to build the list and read names from it.
class NoHost : public HostParameterSite {
public:
    bool IsCreatingThread() override { return true; }
    bool HasEngine() override { return false; }
    void AutomateHost(int32_t, float) override {}
    bool QueueAutomation(int32_t, uint32_t, const void*, int32_t) override { return false; }
    void RequestPendingApply() override {}
    bool ApplyToEngineTwin(generic_parameter*, float) override { return false; }
};

TEST_F(PluginPatches, ParameterPatchGivesTheHostItsNamedParameters) {
    const std::vector<std::string> names{"Cutoff", "Attack", "Resonance"};
    // A cast of null yields null, so the one assertion below covers both a failed load and a main
    // module that is not a container.
    auto* main = dynamic_cast<CContainer*>(Load(pluginpatches::ParameterPatch(PatchOptions{}, names, {"Secret"})));
    ASSERT_NE(main, nullptr);
    // Declared before the list that is given its address, so it is destroyed after it.
    NoHost site;
    HostParameterList list;
    list.Build(main, &site);
    // Sorted by name; the private one stays out, and the main module has no
    // plain parameters of its own for the host.
    std::vector<std::string> hostNames;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        EXPECT_NE(dynamic_cast<param_info_new*>(list.At(i)), nullptr) << i;
        hostNames.push_back(list.GetName(i).GetString());
    }
    EXPECT_EQ(hostNames, (std::vector<std::string>{"Attack", "Cutoff", "Resonance"}));

    // Every parameter, the private one too, holds its values per program.
    CPatchManager* manager = main->GetPatchManager();
    ASSERT_NE(manager, nullptr);
    // Three named parameters and the private one, reached by handles 0 to 3.
    ASSERT_EQ(manager->GetParameters().size(), 4u);
    for (int32_t program : {0, 3, 127}) {
        // The program is switched first, since GetCurrentValue is compared with the value expected
        // for that program.
        main->SetProgram(program);
        for (int32_t handle = 0; handle < 4; ++handle) {
            auto* p = dynamic_cast<PatchParameter<float, MetaData_float>*>(manager->GetParameter(handle));
            ASSERT_NE(p, nullptr) << handle;
            EXPECT_FLOAT_EQ(p->GetCurrentValue(), float(pluginpatches::ParameterValue(handle, program)))
                << handle << " in " << program;
        }
    }
    EXPECT_EQ(main->GetProgramName(15), CString("Prog 15"));
    ASSERT_TRUE(Start(512));
    EXPECT_TRUE(boxes.Records().empty());
}

}  // namespace
