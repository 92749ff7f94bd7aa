// Every module type of the measuring family read from a patch document:
// built into an engine, run with silence, a signal and not-a-number input,
// its outputs stay finite and its blocks allocate nothing; the obsolete
// types load with their wires, say that they are disabled and stay silent.
#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/patch_document.h"
#include "docmodel/ug.h"
#include "engine/graph_build.h"
#include "engine/ug_container.h"
#include "modules/dsp/ug_meters.h"
#include "modules/dsp/ug_monitor.h"
#include "modules/dsp/ug_small_sources.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/dsp/measure_rig.h"
#include "tests/support/doc_writer_module_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using docwriter::PlainWireSpec;

// A module of the type as a saved document holds it: every plug of its
// descriptor with its default text, except the values given.
docwriter::PlainModuleSpec Saved(const char* type, const std::string& title,
                                 const std::vector<std::pair<int16_t, std::string>>& values = {}) {
    docwriter::PlainModuleSpec saved{type, title, {}, ""};
    // An unknown type only records a failure and hands back a spec with no plug texts, because a
    // function that returns a value cannot use ASSERT.
    Module_Info* info = GetModuleDatabase().FindModule(type);
    EXPECT_NE(info, nullptr) << type;
    if (info == nullptr) return saved;
    // Texts are appended in descriptor order, so the position in plugTexts is the plug number that
    // the overrides below and the wires use.
    for (int32_t i = 0; i < info->GetPlugList().GetSize(); ++i)
        saved.plugTexts.emplace_back(info->GetPlugList()[i].GetDefaultValue().GetString());
    // An override replaces the default at its plug number: {1, "3.333"} changes the second plug. A
    // negative number or one past the list is dropped without a failure, and the module then keeps
    // its defaults.
    for (const auto& [index, text] : values) {
        const auto i = static_cast<size_t>(index);
        if (index >= 0 && i < saved.plugTexts.size()) saved.plugTexts[i] = text;
    }
    return saved;
}

constexpr int32_t kBlock = 64;

// A loaded document built into an engine whose host keeps the panel queue.
struct LoadedPatch {
    // Sample rate and block size are set before the graph is built. A document that fails to load
    // records a failure and leaves twin null, so a test has to assert twin before it uses Find's
    // result or Adopt.
    explicit LoadedPatch(const std::vector<uint8_t>& bytes) {
        master.SetSampleRate(44100.0f);
        master.UpdateBlockSize(kBlock);
        LoadedPatchDocument document;
        const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
        EXPECT_TRUE(result.ok()) << result.failureText.GetString();
        // The tree is moved out of the local document because the destructor still needs it to
        // take the graph down.
        root = std::move(document.root);
        if (root != nullptr) twin = BuildDspGraph(root.get(), &master);
    }
    // This body runs before any member is destroyed, so root and master are still alive while the
    // graph is taken down.
    ~LoadedPatch() {
        if (twin != nullptr) DestroyDspGraph(root.get(), twin);
    }
    // Looks through the direct children only, not inside nested containers, and returns the first
    // exact title match. Children that are not a CUG are skipped by the cast.
    CUG* Find(const std::string& title) {
        if (root == nullptr) return nullptr;
        for (POSITION pos = root->GetChildren().GetHeadPosition(); pos;) {
            auto* m = dynamic_cast<CUG*>(root->GetChildren().GetNext(pos));
            if (m != nullptr && std::string(m->GetTitle().GetString()) == title) return m;
        }
        return nullptr;
    }
    // Adopts a module made here into the engine (it sorts after the rest).
    template <class T>
    T* Adopt(T* module) {
        // The plugs have to exist before they get storage, and the module is complete before twin
        // receives it. Callers connect plugs after this returns and before they attach twin to the
        // master.
        module->master = &master;
        module->CreateDescribedPlugs();
        module->AllocatePlugStorage();
        module->PrepareAudioPlugs();
        twin->AdoptModule(module);
        return module;
    }

    // Declared ahead of master, which keeps a pointer to it; members are destroyed in reverse
    // order, so the host outlives the engine.
    measure_rig::UiQueueHost host;
    WqAudioMaster master{&host};
    std::unique_ptr<CContainer> root;
    ug_container* twin = nullptr;
};

struct TypeCase {
    const char* type;
    std::vector<std::pair<int16_t, std::string>> plugs;  // stored values
};

// Each type with the values its document stores (texts of the plug list).
std::vector<TypeCase> AllTypes() {
    // Several stored values differ from the defaults to reach another mode: the volt meter runs in
    // AC RMS at the fast rate, the monitor in its denormal count display, and GenProg in Compare.
    return {
        {"LED Indicator", {{1, "3.333"}}},
        {"Peak Meter", {{1, "0"}}},
        {"Volt Meter", {{1, "1"}, {2, "5"}}},
        {"Monitor", {{4, "0.01"}, {7, "3"}}},
        {"random", {}},
        {"Denormal Detector", {}},
        {"Denormal Cleaner", {}},
        {"OS Command", {{1, ""}}},
        {"Freq Analyser", {{1, "0"}}},
        {"Freq Response Test", {}},
        {"Thrasher", {}},
        {"GenProg", {{2, "1"}}},
        {"GenProg Trigger", {}},
        {"Switch", {}},
        {"Switch2", {}},
        {"Button", {}},
    };
}

TEST(MeasureModuleDocuments, EveryTypeRunsOnSilenceSignalAndNotANumberWithFiniteOutputAndNoAllocation) {
    struct Input {
        const char* name;
        module_rig::Signal signal;
    };
    // The signal is a sine of 0.6 plus a square of 0.3 with a period of 700 samples, so it stays
    // within 0.9 either way. The last input repeats 0.5, NaN, NaN, which mixes usable samples with
    // bad ones.
    const Input inputs[] = {
        {"silence", [](int32_t) { return 0.0f; }},
        {"signal", [](int32_t t) { return 0.6f * std::sin(0.05f * t) + (t % 700 < 350 ? 0.3f : -0.3f); }},
        {"not a number", [](int32_t t) { return t % 3 ? NAN : 0.5f; }},
    };
    // Each pairing of type and input gets a fresh engine, so no state left by one input reaches
    // the next. A failed ASSERT leaves the whole test, and the remaining types are then not run.
    for (const TypeCase& c : AllTypes()) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(std::string(c.type) + ", " + input.name);
            std::vector<docwriter::PlainModuleSpec> modules = {Saved(c.type, "Under test", c.plugs)};
            // GenProg measures what its trigger unit plays.
            if (std::string(c.type) == "GenProg") modules.push_back(Saved("GenProg Trigger", "Trigger"));
            LoadedPatch patch(docwriter::WritePlainModulesDocument(modules));
            ASSERT_NE(patch.twin, nullptr);
            CUG* doc = patch.Find("Under test");
            ASSERT_NE(doc, nullptr);
            ug_base* module = doc->GetUg();
            ASSERT_NE(module, nullptr);

            // A source output per audio input, a recorder per audio output.
            auto* source = new module_rig::ScriptedSource;
            std::vector<int32_t> inputs_fed, outputs_kept;
            // Plugs are sorted by datatype and direction, so parameters stay at their stored
            // values even when their datatype is audio, as with the button's "Lo Value" and "Hi
            // Value".
            for (int32_t i = 0; i < module->GetPlugCount(); ++i) {
                const UPlug* p = module->GetPlug(i);
                if (p->datatype != DT_AUDIO) continue;
                if (p->direction == DR_IN) {
                    source->SettingOf(source->AddOutput(DT_AUDIO)) = {true, 0.0f, input.signal};
                    inputs_fed.push_back(i);
                } else if (p->direction == DR_OUT) {
                    outputs_kept.push_back(i);
                }
            }
            patch.Adopt(source);
            // Source output k was added for the k-th entry of inputs_fed, so the same index pairs
            // both ends of the wire.
            for (size_t k = 0; k < inputs_fed.size(); ++k)
                ug_base::ConnectPlugs(source->GetPlug(static_cast<int32_t>(k)), module->GetPlug(inputs_fed[k]));
            std::vector<module_rig::Recorder*> recorders;
            for (int32_t o : outputs_kept) {
                auto* r = patch.Adopt(new module_rig::Recorder);
                // 40 blocks of 64 make 2560 samples, the exact length rendered below; the room is
                // made here, ahead of the allocation count.
                r->samples.assign(40 * kBlock, 0.0f);
                r->announcements.reserve(256);  // what it keeps allocates nothing
                ug_base::ConnectPlugs(module->GetPlug(o), r->GetPlug(0));
                recorders.push_back(r);
            }
            patch.master.Attach(patch.twin);
            {
                // Building, connecting and attaching are done by now, so the count covers block
                // processing alone. The braces end the window before the strings below are made.
                alloc_counter::AllocationWindow window;
                for (int b = 0; b < 40; ++b) patch.master.ProcessBlock(kBlock);
                EXPECT_EQ(window.Allocations(), 0);
            }
            // The monitor and the cleaner pass what they get (not-a-number
            // in, not-a-number out); every other output stays finite.
            const std::string type = c.type;
            const bool passes_input = type == "Monitor" || type == "Denormal Cleaner";
            if (passes_input && std::string(input.name) == "not a number") continue;
            for (const module_rig::Recorder* r : recorders)
                for (float v : r->samples) ASSERT_TRUE(std::isfinite(v)) << v;
        }
    }
}

TEST(MeasureModuleDocuments, ObsoleteModulesConnectSayTheyAreDisabledAndOutputSilence) {
    // "Switch" outputs 2..5, "Switch2" inputs 1..4 and output 5.
    const std::vector<docwriter::PlainModuleSpec> modules = {
        Saved("Switch", "Old switch", {{1, "5"}}),
        Saved("Switch2", "Old mixer"),
        Saved("Volt Meter", "Meter"),
    };
    // A wire reads source module, source plug, target module, target plug: the switch's first
    // output feeds the mixer's first input, and the mixer's output feeds the meter's signal input.
    const std::vector<PlainWireSpec> wires = {{0, 2, 1, 1}, {1, 5, 2, 0}};
    LoadedPatch patch(docwriter::WritePlainModulesDocument(modules, wires));
    ASSERT_NE(patch.twin, nullptr);
    for (const char* title : {"Old switch", "Old mixer", "Meter"}) ASSERT_NE(patch.Find(title), nullptr) << title;
    ug_base* first = patch.Find("Old switch")->GetUg();
    ug_base* second = patch.Find("Old mixer")->GetUg();
    auto* meter = dynamic_cast<ug_volt_meter*>(patch.Find("Meter")->GetUg());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(first->GetPlugCount(), 6);
    ASSERT_EQ(second->GetPlugCount(), 6);
    EXPECT_TRUE(first->GetPlug(2)->IsConnected());
    EXPECT_TRUE(second->GetPlug(1)->IsConnected());
    EXPECT_TRUE(second->GetPlug(5)->IsConnected());

    patch.master.Attach(patch.twin);
    // 700 blocks of 64 are 44800 samples, just over a second, enough for the meter to report again
    // at 22050 and 44100 after its first report.
    for (int b = 0; b < 700; ++b) patch.master.ProcessBlock(kBlock);
    std::vector<std::string> boxes;
    // The read stops at the first id the rig does not know, so a box queued behind such a message
    // would be missed here. Refresh and print messages are passed over.
    for (const auto& m : measure_rig::ReadPanelMessages(patch.host.queue))
        if (m.id == kMsgMessageBox) {
            boxes.push_back(m.text);
            EXPECT_EQ(m.box_type, 0);
        }
    // One box per module, in the order the engine opens them.
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Old mixer :  This patch contains an obsolete module, it will be disabled",
                         "Old switch :  This patch contains an obsolete module, it will be disabled"}));
    // The switch's input is stored as 5 V, so zeros here show that the value does not get through.
    // The buffers hold the last block rendered.
    for (int32_t o = 2; o <= 5; ++o) {
        const float* out = first->GetPlug(o)->GetSamplePointer();
        ASSERT_NE(out, nullptr);
        for (int32_t i = 0; i < kBlock; ++i) EXPECT_EQ(out[i], 0.0f);
    }
    EXPECT_EQ(meter->GetDisplayValue(), 0.0f);  // 0 V through both
}

TEST(MeasureModuleDocuments, AnUnwiredRandomTriggerGivesOneValueAndHoldsIt) {
    LoadedPatch patch(docwriter::WritePlainModulesDocument({Saved("random", "Random")}));
    ASSERT_NE(patch.twin, nullptr);
    ASSERT_NE(patch.Find("Random"), nullptr);
    ug_base* random = patch.Find("Random")->GetUg();
    ASSERT_NE(random, nullptr);
    auto* r = patch.Adopt(new module_rig::Recorder);
    // The fill of -1 lies outside the range checked below, so a sample that was never written
    // cannot pass as a value.
    r->samples.assign(20 * kBlock, -1.0f);
    ug_base::ConnectPlugs(random->GetPlug(ug_random::PN_OUTPUT), r->GetPlug(0));
    patch.master.Attach(patch.twin);
    for (int b = 0; b < 20; ++b) patch.master.ProcessBlock(kBlock);
    // Sample 320 is the reference. The loop starts at sample 128, which leaves the first two
    // blocks free to settle, and compares exactly because a held value must not drift.
    const float held = r->samples[5 * kBlock];
    EXPECT_GE(held, 0.0f);
    EXPECT_LE(held, 1.0f);
    for (size_t t = 2 * kBlock; t < r->samples.size(); ++t) EXPECT_EQ(r->samples[t], held) << t;
}

}  // namespace
