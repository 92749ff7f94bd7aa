// Every module type of the math, logic, small filter, pan, clipper and wave
// shaper families loaded from a document, built into an engine and run: with
// its inputs at their stored values, with a signal, and with not-a-number
// and infinite input. Afterwards every output is finite and not silent for
// good, and the audio thread allocated nothing while it ran.
#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/patch_document.h"
#include "docmodel/ug.h"
#include "engine/ug_container.h"
#include "params/patch_manager.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/doc_patch_rig.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/dsp/signal_measure.h"
#include "tests/support/signal_module_patches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 64;
// Phases of the injected input (samples): silence (the stored values
// alone), a 1 kHz sine, not a number, infinity, the sine again.
constexpr int32_t kSignalAt = kRate / 4;
constexpr int32_t kNanAt = kRate / 2;
constexpr int32_t kInfAt = kNanAt + 882;
constexpr int32_t kRecoverAt = kInfAt + 882;
constexpr int32_t kLength = 5 * kRate / 2;
// What is checked: the last half second, 1.5 s after the bad input.
constexpr int32_t kCheckFrom = 2 * kRate;

const char* const kTypes[] = {
    "Divide", "Multiply", "Subtract", "Ring Modulator", "Level Adj", "Quantiser", "Ceil", "Floor", "Inverter",
    "Rectifier", "Binary Counter", "Step Counter", "Step Counter2", "Decade Counter", "Shift Register", "AND Gate",
    "NAND Gate", "NOR Gate", "OR Gate", "XOR Gate", "NOT Gate", "1 Pole LP", "1 Pole HP", "All Pass",
    "Parametric EQ", "Pan", "X-Mix", "Clipper", "Peak Follower", "Sample and Hold", "WaveShaper", "WaveShaper2",
};

// Value texts that differ from the plug defaults.
const std::map<std::string, std::map<std::string, std::string>> kTexts = {
    {"WaveShaper", {{"shape", "(-5,-5)(-4,-1)(-3,2)(-2,4)(-1,5)(0,5)(1,4)(2,2)(3,-1)(4,-4)(5,-5)"}}},
    {"WaveShaper2", {{"shape", "x*x/5 - 2"}}},
    // Ones to shift, and a hold that the oscillator clocks.
    {"Shift Register", {{"Input", "5"}}},
    {"Sample and Hold", {{"Hold", "0"}}},
};
// Inputs besides the first that the oscillator feeds.
const std::map<std::string, std::string> kAlsoFed = {{"Sample and Hold", "Hold"}};

float Sine1k(int32_t t) { return static_cast<float>(0.3 * std::sin(2.0 * 3.14159265358979 * 1000.0 * t / kRate)); }
float NotANumber(int32_t) { return std::numeric_limits<float>::quiet_NaN(); }
float Infinite(int32_t) { return std::numeric_limits<float>::infinity(); }

CUG* FindModule(CContainer* container, const std::string& typeId) {
    for (POSITION p = container->GetFirstUGPosition(); p;) {
        CUG* m = container->GetNextUG(p);
        if (m->GetType() != nullptr && std::string(m->GetType()->GetId().GetString()) == typeId) return m;
        if (auto* inner = dynamic_cast<CContainer*>(m))
            if (CUG* found = FindModule(inner, typeId)) return found;
    }
    return nullptr;
}

void Prepare(ug_base* m, WqAudioMaster* master, int32_t sort_order) {
    m->master = master;
    m->sort_order = sort_order;
    m->CreateDescribedPlugs();
    m->AllocatePlugStorage();
    m->PrepareAudioPlugs();
}

// The document of one module of the type: every plug of its type at its
// default text; a spare input twice, a spare output twice (feeding the
// oscillator's pitch, so that it exists); the oscillator feeds the first
// audio input and the spare inputs of modules without spare outputs.
using PlugTexts = std::map<std::string, std::string>;

std::vector<uint8_t> DocumentFor(const std::string& typeId, const PlugTexts& texts = {}, bool feed = true) {
    const Module_Info* info = GetModuleDatabase().FindModule(typeId.c_str());
    signalpatches::ModuleSpec spec{typeId, {}};
    if (info == nullptr) return {};
    const InterfaceObjectArray& plugs = info->GetPlugList();
    bool spare_output = false;
    for (int32_t i = 0; i < plugs.GetSize(); ++i)
        if ((plugs[i].GetFlags() & 0x8) && plugs[i].GetDirection() == DR_OUT) spare_output = true;
    bool first_audio_input = true;
    for (int32_t i = 0; i < plugs.GetSize(); ++i) {
        const InterfaceObject& d = plugs[i];
        std::string text = d.GetDefaultValue().GetString();
        const auto over = kTexts.find(typeId);
        if (over != kTexts.end()) {
            const auto t = over->second.find(d.GetName().GetString());
            if (t != over->second.end()) text = t->second;
        }
        if (const auto t = texts.find(d.GetName().GetString()); t != texts.end()) text = t->second;
        const bool audio_in = d.GetDirection() == DR_IN && d.GetDatatype() == DT_AUDIO;
        const bool spare = (d.GetFlags() & 0x8) != 0;
        const auto also = kAlsoFed.find(typeId);
        const bool named = also != kAlsoFed.end() && also->second == d.GetName().GetString();
        const bool fed = feed && audio_in && !spare_output && (first_audio_input || spare || named);
        if (audio_in) first_audio_input = false;
        spec.plugs.push_back({static_cast<int16_t>(i), text, fed});
        if (spare) spec.plugs.push_back({static_cast<int16_t>(i), text, fed, d.GetDirection() == DR_OUT});
    }
    return signalpatches::SingleModulePatch(spec);
}

TEST(SignalModuleDocuments, EveryTypeLoadsBuildsAndPlaysThroughSilenceSignalAndBadInput) {
    for (const char* type : kTypes) {
        SCOPED_TRACE(type);
        const std::vector<uint8_t> bytes = DocumentFor(type);
        ASSERT_FALSE(bytes.empty());
        LoadedPatchDocument document;
        const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
        ASSERT_TRUE(result.ok()) << result.failureText.GetString() << " " << result.archiveError.GetString();

        doc_patch_rig::DocPatch patch(kBlock);
        patch.root = std::move(document.root);
        CUG* module = FindModule(patch.root.get(), type);
        ASSERT_NE(module, nullptr);
        patch.Build();
        ASSERT_NE(patch.twin, nullptr);
        ug_base* twin = module->GetUg();
        ASSERT_NE(twin, nullptr);
        ug_container* home = twin->GetContainer();
        ASSERT_NE(home, nullptr);

        // The first audio input hears the phases; the others hear the bad
        // input only.
        auto* first = new module_rig::ScriptedSource;
        auto* others = new module_rig::ScriptedSource;
        for (auto* s : {first, others}) {
            s->AddOutput(DT_AUDIO, 0.0f);
            Prepare(s, &patch.master, twin->sort_order + 1000);
            s->LoadVariables();
            home->AdoptModule(s);
        }
        first->changes = {{kSignalAt, 0, {true, 0.0f, &Sine1k}},
                          {kNanAt, 0, {true, 0.0f, &NotANumber}},
                          {kInfAt, 0, {true, 0.0f, &Infinite}},
                          {kRecoverAt, 0, {true, 0.0f, &Sine1k}}};
        others->changes = {{kNanAt, 0, {true, 0.0f, &NotANumber}},
                           {kInfAt, 0, {true, 0.0f, &Infinite}},
                           {kRecoverAt, 0, {false, 0.0f, {}}}};
        bool first_input = true;
        std::vector<module_rig::Recorder*> recorders;
        for (int32_t i = 0; i < twin->GetPlugCount(); ++i) {
            UPlug* p = twin->GetPlug(i);
            if (p->datatype != DT_AUDIO) continue;
            if (p->direction == DR_IN) {
                ug_base::ConnectPlugs((first_input ? first : others)->GetPlug(0), p);
                first_input = false;
                if (p->linked != nullptr) p->linked->owner->sort_order = twin->sort_order + 1;
            } else if (p->direction == DR_OUT) {
                auto* r = new module_rig::Recorder;
                Prepare(r, &patch.master, 0);
                home->AdoptModule(r);
                r->samples.assign(kLength, 0.0f);
                // Room for an announcement on every sample: the recorder
                // allocates nothing while it runs.
                r->announcements.reserve(kLength);
                ug_base::ConnectPlugs(p, r->GetPlug(0));
                recorders.push_back(r);
            }
        }
        ASSERT_FALSE(recorders.empty());

        patch.Start();
        {
            alloc_counter::AllocationWindow window;
            patch.Run(kLength / kBlock);
            EXPECT_EQ(window.Allocations(), 0);
        }
        for (size_t o = 0; o < recorders.size(); ++o) {
            SCOPED_TRACE(o);
            const std::vector<float> tail(recorders[o]->samples.begin() + kCheckFrom, recorders[o]->samples.end());
            bool finite = true;
            for (float v : tail) finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite);
            EXPECT_GT(signal_measure::Rms(tail), 1e-4);
        }
    }
}

// ------------------------------------------------------------------ values

// The module's audio outputs over `length` samples (a multiple of the
// block), from a document with the texts given and, with feed, the
// oscillator's 440 Hz sine (5 V peak) on the first audio input.
std::vector<std::vector<float>> Play(const std::string& type, const PlugTexts& texts, int32_t length,
                                     bool feed = true) {
    const std::vector<uint8_t> bytes = DocumentFor(type, texts, feed);
    LoadedPatchDocument document;
    if (!LoadPatchDocument(bytes.data(), bytes.size(), document).ok()) return {};
    doc_patch_rig::DocPatch patch(kBlock);
    patch.root = std::move(document.root);
    CUG* module = FindModule(patch.root.get(), type);
    if (module == nullptr) return {};
    patch.Build();
    ug_base* twin = module->GetUg();
    if (patch.twin == nullptr || twin == nullptr || twin->GetContainer() == nullptr) return {};
    std::vector<module_rig::Recorder*> recorders;
    for (int32_t i = 0; i < twin->GetPlugCount(); ++i) {
        UPlug* p = twin->GetPlug(i);
        if (p->datatype != DT_AUDIO || p->direction != DR_OUT) continue;
        auto* r = new module_rig::Recorder;
        Prepare(r, &patch.master, 0);
        twin->GetContainer()->AdoptModule(r);
        r->samples.assign(static_cast<size_t>(length), 0.0f);
        ug_base::ConnectPlugs(p, r->GetPlug(0));
        recorders.push_back(r);
    }
    patch.Start();
    patch.Run(length / kBlock);
    std::vector<std::vector<float>> out;
    for (auto* r : recorders) out.push_back(r->samples);
    return out;
}

TEST(SignalModuleDocuments, StoredValuesReachTheModules) {
    constexpr int32_t n = 344 * kBlock;
    // Inputs' stored values: 7 V - 2 V.
    auto sub = Play("Subtract", {{"Input 1", "7"}, {"Input 2", "2"}}, n, false);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_NEAR(sub[0][n - 1], 0.5, 1e-6);
    // The stored curves, formula and points, shape the oscillator.
    auto square = Play("WaveShaper2", {{"shape", "x*x/5"}}, n);
    auto negated = Play("WaveShaper", {{"shape", "(-5,5)(-4,4)(-3,3)(-2,2)(-1,1)(0,0)(1,-1)(2,-2)(3,-3)(4,-4)(5,-5)"}}, n);
    ASSERT_EQ(square.size(), 1u);
    ASSERT_EQ(negated.size(), 1u);
    double worst_square = 0.0, worst_negated = 0.0;
    // The oscillator's own samples are not recorded: compare the shapes
    // with each other's inverse (the square of the negated output).
    for (int32_t t = 1000; t < n; t += 37) {
        const double v = -negated[0][static_cast<size_t>(t)];  // the input, within the curve's 0.02 V
        worst_square = std::max(worst_square, std::fabs(square[0][static_cast<size_t>(t)] - 10.0 * v * v / 5.0));
        worst_negated = std::max(worst_negated, std::fabs(v) - 0.5);
    }
    EXPECT_LT(worst_square, 0.004);
    EXPECT_LE(worst_negated, 1e-3);
    EXPECT_NEAR(signal_measure::Amplitude(std::vector<float>(negated[0].begin() + 4410, negated[0].end()), 440.0, kRate,
                                          true),
                0.5, 0.005);
    // A parameter plug's stored value: 1 V per kHz puts a 1 kHz cutoff at 1 V.
    auto lp = Play("1 Pole LP", {{"Pitch", "1"}, {"Freq Scale", "1"}}, n);
    ASSERT_EQ(lp.size(), 1u);
    const double a = std::exp(-2.0 * 3.14159265358979 * 1000.0 / kRate);
    const double w = 2.0 * 3.14159265358979 * 440.0 / kRate;
    const double gain = (1.0 - a) / std::abs(std::complex<double>(1.0 - a * std::cos(w), a * std::sin(w)));
    EXPECT_NEAR(signal_measure::Amplitude(std::vector<float>(lp[0].begin() + 4410, lp[0].end()), 440.0, kRate, true),
                0.5 * gain, 0.003);
    // "Pan" all left on the linear law at full volume.
    auto pan = Play("Pan", {{"Pan", "-5"}, {"Volume", "10"}, {"Fade Law", "0"}}, n);
    ASSERT_EQ(pan.size(), 2u);
    EXPECT_NEAR(signal_measure::Rms(std::vector<float>(pan[0].begin() + 4410, pan[0].end())), 0.5 / std::sqrt(2.0),
                0.005);
    EXPECT_EQ(signal_measure::Rms(std::vector<float>(pan[1].begin() + 4410, pan[1].end())), 0.0);
}

// "WaveShaper2" whose "shape" is a patch parameter: a program change on the
// running engine brings that program's formula, with nothing allocated on
// the audio thread.
TEST(SignalModuleDocuments, AProgramChangeBringsTheProgramsFormula) {
    signalpatches::ModuleSpec spec{"WaveShaper2",
                                   {{0, "0", true}, {1, ""}, {2, "0"}, {3, "x", false, false, {"x", "x*x/5", "x/2 + 2"}}}};
    const std::vector<uint8_t> bytes = signalpatches::SingleModulePatch(spec);
    LoadedPatchDocument document;
    ASSERT_TRUE(LoadPatchDocument(bytes.data(), bytes.size(), document).ok());
    doc_patch_rig::DocPatch patch(kBlock);
    patch.root = std::move(document.root);
    CUG* module = FindModule(patch.root.get(), "WaveShaper2");
    ASSERT_NE(module, nullptr);
    CPatchManager* memory = module->GetParent() != nullptr ? module->GetParent()->GetOwnPatchManager() : nullptr;
    ASSERT_NE(memory, nullptr);
    patch.Build();
    ug_base* twin = module->GetUg();
    ASSERT_NE(twin, nullptr);
    auto* recorder = new module_rig::Recorder;
    Prepare(recorder, &patch.master, 0);
    twin->GetContainer()->AdoptModule(recorder);
    constexpr int32_t kStretch = 100 * kBlock;
    recorder->samples.assign(3 * kStretch, 0.0f);
    recorder->announcements.reserve(3 * kStretch);
    ug_base::ConnectPlugs(twin->GetPlug(1), recorder->GetPlug(0));
    patch.Start();

    // The oscillator's sine, 5 V peak, through each program's curve: the
    // lowest and highest output of the second half of each stretch.
    struct Range {
        double low, high;
    };
    std::vector<Range> ranges;
    int64_t allocations = 0;
    for (int32_t program : {0, 1, 2}) {
        if (program > 0) memory->SetCurrentProgram(program);
        {
            alloc_counter::AllocationWindow window;
            patch.Run(kStretch / kBlock);
            allocations += window.Allocations();
        }
        const auto first = recorder->samples.begin() + program * kStretch + kStretch / 2;
        const auto last = recorder->samples.begin() + (program + 1) * kStretch;
        ranges.push_back({*std::min_element(first, last), *std::max_element(first, last)});
    }
    EXPECT_EQ(allocations, 0);
    // "x": -5 .. 5 V; "x*x/5": 0 .. 5 V; "x/2 + 2": -0.5 .. 4.5 V.
    EXPECT_NEAR(ranges[0].low, -0.5, 0.01);
    EXPECT_NEAR(ranges[0].high, 0.5, 0.01);
    EXPECT_NEAR(ranges[1].low, 0.0, 0.01);
    EXPECT_NEAR(ranges[1].high, 0.5, 0.01);
    EXPECT_NEAR(ranges[2].low, -0.05, 0.01);
    EXPECT_NEAR(ranges[2].high, 0.45, 0.01);
}

}  // namespace
