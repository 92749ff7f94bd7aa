// Every module type of the delays, the phase-distortion oscillator and test
// tone, the multistage envelope, the comparator, monostable and switches,
// the panel controls' engine sides, "Control Plugs" and the fixed values and
// converters: loaded from a document, built into an engine and played with
// silence, a signal, values that are not numbers and the signal again. The
// outputs are finite but where the inputs are not numbers, and finite again
// soon after the signal is back; the audio thread allocates nothing.
#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/dsp/patch_doc_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using patch_doc_rig::PatchWriter;
using patch_doc_rig::PlayedPatch;

// The title finds the module and plug is a position in its written plug list. A repeated plug
// counts each time: a switch that writes number 2 three times has those copies at positions 2, 3
// and 4.
struct PlugAt {
    std::string title;
    int32_t plug;
};

// One document to play. The write function fills a fresh PatchWriter; the titles in driven and
// probed must match the ones it gives its modules. With driven empty the module hears only its
// stored values, and with probed empty the case checks loading and allocations but no samples.
struct TypeCase {
    const char* name;
    std::function<void(PatchWriter&)> write;
    std::vector<PlugAt> driven;  // audio inputs
    std::vector<PlugAt> probed;  // audio outputs
};

// The index of a text is the plug number, so a list must follow the type's plug order without
// gaps. Outputs need an entry too, to keep the later texts in place.
void Plugs(PatchWriter& w, docwriter::WModule* m, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) w.Plug(m, static_cast<int16_t>(i), values[i]);
}

// The six texts that come first for Slider, List Entry and Text Entry. The plugs of their own
// therefore start at position 6, which is where the Slider case probes.
const std::vector<std::string> kControlPlugs = {"-1", "0", "", "-1", "0", "0"};

// The first list is taken by value, so the shared kControlPlugs stays as it is for the next case.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<TypeCase> Cases() {
    std::vector<TypeCase> cases;
    cases.push_back({"Delay",
                     [](PatchWriter& w) { Plugs(w, w.Add("Delay", "M"), {"", "5", "", "0.25", "0", "0"}); },
                     {{"M", 0}, {"M", 1}, {"M", 5}},
                     {{"M", 2}}});
    cases.push_back({"Delay2 interpolating",
                     [](PatchWriter& w) { Plugs(w, w.Add("Delay2", "M"), {"", "10", "", "0.1", "1", "5"}); },
                     {{"M", 0}, {"M", 1}, {"M", 5}},
                     {{"M", 2}}});
    cases.push_back({"Phase Dist Osc",
                     [](PatchWriter& w) { Plugs(w, w.Add("Phase Dist Osc", "M"), {"5", "5", "0", "6", "1", "0"}); },
                     {{"M", 0}, {"M", 1}},
                     {{"M", 2}}});
    cases.push_back({"1 KHz Tone", [](PatchWriter& w) { Plugs(w, w.Add("1 KHz Tone", "M"), {"0"}); }, {}, {{"M", 0}}});
    cases.push_back({"Multistage Env",
                     [](PatchWriter& w) { Plugs(w, w.Add("Multistage Env", "M"), {"", "10", "0", "0"}); },
                     {{"M", 0}, {"M", 1}},
                     {{"M", 2}}});
    cases.push_back({"Comparator",
                     [](PatchWriter& w) { Plugs(w, w.Add("Comparator", "M"), {"8", "8", "0", "5", "-5"}); },
                     {{"M", 0}, {"M", 1}},
                     {{"M", 2}}});
    cases.push_back({"Monostable",
                     [](PatchWriter& w) { Plugs(w, w.Add("Monostable", "M"), {"0", "0.1", ""}); },
                     {{"M", 0}, {"M", 1}},
                     {{"M", 2}}});
    cases.push_back({"Switches",
                     [](PatchWriter& w) {
                         auto* split = w.Add("Switch (1->Many)", "M", "CSwitch");
                         auto* merge = w.Add("Switch (Many->1)", "N", "CSwitch");
                         Plugs(w, split, {"1", "0"});
                         Plugs(w, merge, {"1", ""});
                         // Each pass adds one more plug 2 to both switches and wires the pair,
                         // giving two parallel paths from M to N. Driving M's plug 1 then reaches
                         // both switches, and the probes read M's two wired copies and N's output.
                         for (int i = 0; i < 2; ++i) w.Wire(w.Plug(split, 2, ""), w.Plug(merge, 2, ""));
                         // One further copy stays unwired at the end of each switch's list.
                         w.Plug(split, 2, "");
                         w.Plug(merge, 2, "");
                     },
                     {{"M", 1}},
                     {{"M", 2}, {"M", 3}, {"N", 1}}});
    cases.push_back({"Z-Filter obsolete",
                     [](PatchWriter& w) {
                         auto* z = w.Add("Z-Filter obsolete", "M");
                         Plugs(w, z, {"0", "0", ""});
                     },
                     {{"M", 1}},
                     {}});
    cases.push_back({"Fixed Values and Voltage To List",
                     [](PatchWriter& w) {
                         auto* values = w.Add("Fixed Values", "M");
                         auto* a = w.Plug(values, 0, "2.5");
                         w.Plug(values, 0, "0");
                         auto* list = w.Add("Voltage To List", "N");
                         auto* in = w.Plug(list, 0, "0");
                         w.Plug(list, 1, "0");
                         // N's input gets this wire from the fixed value and, in the test, a
                         // driven source as well, so bad values arrive next to a good one.
                         w.Wire(a, in);
                     },
                     {{"N", 0}},
                     {{"M", 0}}});
    cases.push_back({"Slider",
                     [](PatchWriter& w) {
                         Plugs(w, w.Add("Slider", "M"), With(kControlPlugs, {"", "0", "10", "3", "1", "1"}));
                     },
                     {},
                     {{"M", 6}}});
    cases.push_back({"List Entry and Text Entry",
                     [](PatchWriter& w) {
                         Plugs(w, w.Add("List Entry", "M"), With(kControlPlugs, {"", "0", "1"}));
                         Plugs(w, w.Add("Text Entry", "N"), With(kControlPlugs, {"0", "1"}));
                     },
                     {},
                     {}});
    cases.push_back({"Control Plugs",
                     [](PatchWriter& w) {
                         auto* m = w.Add("Control Plugs", "M", "CControlPlugs");
                         auto* audio = w.Plug(m, 0, "0");
                         // The plug is first written like any other and then turned into one that
                         // carries its own name, direction and datatype, since these are set here
                         // per plug.
                         audio->kind = docwriter::PlugKind::Controled;
                         audio->f.userName = "Input";
                         audio->f.direction = 0;
                         audio->f.datatype = 5;
                     },
                     // Its title is its first plug's name: found by its type.
                     {{"Control Plugs", 0}},
                     {}});
    cases.push_back({"FloatToVolts",
                     [](PatchWriter& w) { Plugs(w, w.Add("FloatToVolts", "M"), {"2", "2.5", ""}); },
                     {},
                     {{"M", 2}}});
    return cases;
}

// Four phases of this many samples: silence, a signal, not-a-number values,
// the signal again.
constexpr int32_t kPhase = 4096;

// Samples the outputs may take to be finite again.
constexpr int32_t kRecovery = 256;

// Swings between -0.1 and 0.5, so it crosses zero and takes both signs. A period is about 126
// samples, which puts some 32 periods in each signal phase.
float Signal(int32_t t) { return 0.3f * std::sin(static_cast<float>(t) * 0.05f) + 0.2f; }

TEST(PlayedModuleTypes, SilenceSignalAndNanGiveFiniteOutputWithoutAllocating) {
    // The vector that Cases returns lives until the loop ends, so the reference stays valid.
    for (const TypeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        PatchWriter w;
        c.write(w);
        PlayedPatch p(w.Write());
        // Stops here on a failed load, because the lines below go through the patch's root.
        ASSERT_TRUE(p.loaded);
        for (const char* title : {"M", "N"}) {
            CUG* m = nullptr;
            for (POSITION pos = p.patch.root->GetFirstUGPosition(); pos;) {
                CUG* u = p.patch.root->GetNextUG(pos);
                if (std::string(u->GetTitle().GetString()) == title) m = u;
            }
            // A title that a case does not use is passed over: most cases have no "N".
            if (m != nullptr) {
                EXPECT_NE(m->GetUg(), nullptr) << title << " has no engine twin";
            }
        }
        // All driven plugs of a case follow the same timetable, so their inputs turn bad and
        // recover together: signal from 4096, not-a-number from 8192, infinity from 9192, signal
        // again from 12288.
        for (const PlugAt& d : c.driven) {
            const int out = p.Drive(d.title, d.plug);
            p.ChangeAt(kPhase, out, {true, 0.0f, &Signal});
            p.ChangeAt(2 * kPhase, out, {false, std::numeric_limits<float>::quiet_NaN(), {}});
            p.ChangeAt(2 * kPhase + 1000, out, {false, std::numeric_limits<float>::infinity(), {}});
            p.ChangeAt(3 * kPhase, out, {true, 0.0f, &Signal});
        }
        std::vector<patch_doc_rig::audio_probe*> probes;
        // A probe is made for the whole run of 16384 samples, and before Start, so that setting it
        // up stays outside the counted stretch.
        for (const PlugAt& o : c.probed) probes.push_back(p.Probe(o.title, o.plug, 4 * kPhase));
        p.Start();
        // The first 64 samples run before counting begins, so allocations made in them do not fail
        // the test.
        p.Run(64);
        {
            const alloc_counter::AllocationWindow window;
            // 16384 - 64 = 16320 samples, which with the first 64 make up exactly the length the
            // probes were given. The count is read while the window is still open, before the
            // probes are examined.
            p.Run(4 * kPhase - 64);
            EXPECT_EQ(window.Allocations(), 0);
        }
        for (size_t i = 0; i < probes.size(); ++i) {
            SCOPED_TRACE(c.probed[i].title + " plug " + std::to_string(c.probed[i].plug));
            const std::vector<float>& s = probes[i]->samples;
            // Checked are samples 0 to 8191 and 12544 to 16383. The gap runs from the first bad
            // value to 256 samples after the signal returns at 12288.
            for (int32_t t = 0; t < 4 * kPhase; ++t) {
                // While the inputs are not numbers an output may follow them
                // (a switch passes them, an envelope scales by them).
                if (t >= 2 * kPhase && t < 3 * kPhase + kRecovery) continue;
                // A failed ASSERT leaves the whole test, so the first bad sample is the only one
                // reported and later cases do not run.
                ASSERT_TRUE(std::isfinite(s[static_cast<size_t>(t)])) << "at " << t;
            }
        }
    }
}

}  // namespace
