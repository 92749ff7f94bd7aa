/*
 * Writes a small patch document in memory, loads it with the document loader, builds the engine
 * from it, and attaches probe modules that feed its inputs and record its outputs. The constructor
 * goes from specs to bytes to a loaded tree and finds each module again by title. Build then
 * creates the engine twin, after which the source, sink and recorder calls connect probes to the
 * built modules. Start and RunTo drive the clock, and the tests read what the probes have stored.
 */
#include "tests/modules/midi/support/midi_doc_rig.h"

#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/patch_document.h"
#include "docmodel/ug.h"
#include "engine/ug_container.h"
#include "modules/midi/midi_modules.h"
#include "platform/message_box.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace midi_doc {

namespace {

// For the whole binary: the MIDI modules, the document side's module hooks
// and archive classes, and message boxes kept off the console.
class MidiDocHooks : public ::testing::Environment {
public:
    // Runs once, before the first test of the binary, so the hooks and archive classes are in
    // place before a Rig loads a document.
    void SetUp() override {
        InstallMidiModuleHooks();
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
    }
};

// Registered during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const kMidiDocHooks = ::testing::AddGlobalTestEnvironment(new MidiDocHooks);

// Runs before every module of the patch.
constexpr int32_t kFirst = 1 << 20;

// The plugs of each module type a test names, as the catalogue lists them:
// their default value texts in plug order (a document stores every plug).
const std::map<std::string, std::vector<std::string>>& DefaultTexts() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"MIDI In", {""}},
        {"MIDI Out", {"0"}},
        {"MIDI Filter", {"", "", "1", "16", "0", "127", "0", "127"}},
        {"Controllers", {"0", "-1", "1", "2", "3", "4", "", "", "", "", "", ""}},
        {"KeyBoard", {"0", ""}},
        {"MIDI Monitor", {"", "-1"}},
        {"Trigger to MIDI", {"0", "5", "5", "0", "", "0"}},
        {"Patch Select", {"-1", "0", ""}},
        {"MIDI Player", {"popcorn", "12", "", "0", "0"}},
        {"MIDI Recorder", {"wavequill", "", "-1"}},
    };
    return table;
}

// Titles tell the loaded modules apart.
std::string TitleOf(const std::vector<ModuleSpec>& modules, size_t m) {
    // An untitled module 2 of type "MIDI Filter" becomes "MIDI Filter 2". The writer and the
    // lookup in Rig both call this, and the lookup compares titles alone, so explicit titles must
    // differ from each other and from these generated ones.
    return modules[m].title.empty() ? modules[m].type + " " + std::to_string(m) : modules[m].title;
}

}  // namespace

std::vector<uint8_t> WriteMidiDocument(const std::vector<ModuleSpec>& modules, const std::vector<WireSpec>& wires) {
    using namespace docwriter;
    WriterArena arena;
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb = Typed("Container");
    root->c.m.title = "Root";
    std::vector<WModule*> written;
    std::vector<std::map<int16_t, WPlug*>> plugs(modules.size());
    // Creates a plug on first request and returns the same object afterwards, so value texts and
    // wires that name one plug number meet on one WPlug.
    const auto plug = [&](size_t m, int16_t index) {
        WPlug*& p = plugs[m][index];
        if (p == nullptr) {
            p = arena.Make<WPlug>(PlugKind::Plug2);
            p->f.descriptorIndex = index;
        }
        return p;
    };
    // Defaults go in first and the spec's values overwrite them: a "MIDI Filter" given {2, "5"}
    // has "5" instead of "1" on plug 2 and keeps the other seven texts. A type not in the table
    // fails the test, but writing goes on.
    for (size_t m = 0; m < modules.size(); ++m) {
        const auto known = DefaultTexts().find(modules[m].type);
        EXPECT_NE(known, DefaultTexts().end()) << modules[m].type;
        if (known != DefaultTexts().end())
            for (size_t i = 0; i < known->second.size(); ++i) plug(m, static_cast<int16_t>(i))->f.valueText = known->second[i];
        for (const auto& [index, text] : modules[m].values) plug(m, index)->f.valueText = text;
    }
    std::vector<const CObject*> lines;
    // A wire is linked from both sides: the line points at its two plugs, and each plug lists the
    // line. The module indices are not range-checked here, so they must lie within the module
    // list.
    for (const WireSpec& w : wires) {
        WLine* line = arena.Make<WLine>();
        line->l.docOb = Typed("Line");
        line->l.from = plug(static_cast<size_t>(w.from), w.from_plug);
        line->l.to = plug(static_cast<size_t>(w.to), w.to_plug);
        plug(static_cast<size_t>(w.from), w.from_plug)->f.wires.push_back(line);
        plug(static_cast<size_t>(w.to), w.to_plug)->f.wires.push_back(line);
        lines.push_back(line);
    }
    // A separate pass after the wires, because a wire can still add a plug to a module's map.
    for (size_t m = 0; m < modules.size(); ++m) {
        const char* className = modules[m].type == "MIDI Automator" ? "CMidiAutomator" : "CUG";
        WModule* module = arena.Make<WModule>(WriterClass(className, 1));
        module->m.docOb = Typed(modules[m].type);
        module->m.title = TitleOf(modules, m);
        // The map iterates by ascending index, which puts the plugs in plug order.
        for (const auto& [index, p] : plugs[m]) module->m.plugs.push_back(p);
        root->c.children.push_back(module);
    }
    root->c.children.insert(root->c.children.end(), lines.begin(), lines.end());
    DocumentFields document;
    document.root = root;
    return WriteDocument(document);
}

// ------------------------------------------------------------------ probes

void midi_sink::DescribePlugs(InterfaceObjectArray& plugs) {
    // The order of the Add calls numbers the plugs, so this one is plug 0, which the connecting
    // code asks for.
    plugs.Add(InterfaceObject(&in, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
}

void midi_sink::HandleEvent(ug_event* e) {
    // MIDI words stop here and are only recorded; other events still need the base class handling.
    if (e->type == UET_MIDI) {
        seen.push_back({e->time, e->parm1});
        return;
    }
    ug_base::HandleEvent(e);
}

void midi_source::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&out, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
}

void audio_source::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
}

int32_t audio_source::Open() {
    const int32_t r = ug_base::Open();
    GetPlug(0)->SetState(clock, ST_RUN);
    return r;
}

// `start` is an offset into the block buffer, while `clock` is the time of the sample at that
// offset: with start 16 and clock 144, out[16] receives signal(144). The sum is unsigned because
// signed overflow would be undefined.
void audio_source::Write(int start, int count) {
    for (int i = 0; i < count; ++i)
        out[start + i] = signal(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(i)));
}

void audio_recorder::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "In", DR_IN, DT_AUDIO, "0", "", 0, "", &in));
}

void audio_recorder::Copy(int start, int count) {
    for (int i = 0; i < count; ++i) {
        // Samples at or past the requested length are dropped: with length 100, a run of 64 at
        // clock 64 stores 36. Times never reached keep 0.0.
        const auto t = static_cast<size_t>(static_cast<uint32_t>(clock)) + static_cast<size_t>(i);
        if (t < samples.size() && in != nullptr) samples[t] = in[start + i];
    }
}

// --------------------------------------------------------------------- rig

Rig::Rig(const std::vector<ModuleSpec>& modules, const std::vector<WireSpec>& wires, int32_t block, float rate)
    : patch(block) {
    patch.master.SetSampleRate(rate);
    const std::vector<uint8_t> bytes = WriteMidiDocument(modules, wires);
    LoadedPatchDocument document;
    const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
    EXPECT_TRUE(result.ok()) << result.failureText.GetString();
    // A constructor cannot use ASSERT, so a failed load returns with `documents` empty, and a
    // later Document call throws from at().
    if (!result.ok()) return;
    patch.root = std::move(document.root);
    documents.assign(modules.size(), nullptr);
    // GetNext returns the current child and advances p, so the loop has no step of its own.
    // Children that are not a CUG are passed over.
    for (POSITION p = patch.root->GetChildren().GetHeadPosition(); p != nullptr;) {
        auto* module = dynamic_cast<CUG*>(patch.root->GetChildren().GetNext(p));
        if (module == nullptr) continue;
        for (size_t m = 0; m < modules.size(); ++m)
            if (module->GetTitle() == CString(TitleOf(modules, m).c_str())) documents[m] = module;
    }
    for (size_t m = 0; m < modules.size(); ++m) EXPECT_NE(documents[m], nullptr) << m;
}

void Rig::Build() {
    patch.Build();
    ASSERT_NE(patch.twin, nullptr);
}

CUG* Rig::Document(int module) const { return documents.at(static_cast<size_t>(module)); }

ug_base* Rig::Dsp(int module) const { return Document(module)->GetUg(); }

// The plugs must exist before the callers can connect plug 0, and the twin must exist before it
// can adopt, so Build comes first. Sources pass kFirst to run ahead of the patch; sinks and
// recorders pass its negative.
template <class T>
T* Rig::Join(T* module, int32_t sort_order) {
    module->master = &patch.master;
    module->CreateDescribedPlugs();
    module->AllocatePlugStorage();
    module->PrepareAudioPlugs();
    patch.twin->AdoptModule(module);
    module->sort_order = sort_order;
    return module;
}

midi_source* Rig::SourceInto(int module, const char* input) {
    auto* s = Join(new midi_source, kFirst);
    EXPECT_NE(ug_base::ConnectPlugs(s->GetPlug(0), Dsp(module)->FindPlugByName(input)), nullptr) << input;
    return s;
}

midi_sink* Rig::SinkAt(int module, const char* output) {
    auto* s = Join(new midi_sink, -kFirst);
    EXPECT_NE(ug_base::ConnectPlugs(Dsp(module)->FindPlugByName(output), s->GetPlug(0)), nullptr) << output;
    return s;
}

audio_source* Rig::AudioInto(int module, const char* input, std::function<float(int32_t)> signal) {
    auto* s = Join(new audio_source(std::move(signal)), kFirst);
    UPlug* plug = Dsp(module)->FindPlugByName(input);
    // An input left unwired in the document takes its default from the
    // container's IO module: the source replaces that wire (no adder).
    if (plug != nullptr && plug->IsConnected() && !plug->HasRealConnection()) plug->DeleteConnectors();
    EXPECT_NE(ug_base::ConnectPlugs(s->GetPlug(0), plug), nullptr) << input;
    return s;
}

audio_recorder* Rig::RecordAt(int module, const char* output, size_t length) {
    auto* r = Join(new audio_recorder(length), -kFirst);
    EXPECT_NE(ug_base::ConnectPlugs(Dsp(module)->FindPlugByName(output), r->GetPlug(0)), nullptr) << output;
    return r;
}

audio_recorder* Rig::RecordAt(int module, int32_t plug, size_t length) {
    auto* r = Join(new audio_recorder(length), -kFirst);
    EXPECT_NE(ug_base::ConnectPlugs(Dsp(module)->GetPlug(plug), r->GetPlug(0)), nullptr) << plug;
    return r;
}

void Rig::Start() { patch.Start(); }

// Runs whole blocks, and a clock equal to `time` needs one more because that sample opens the next
// block. From clock 0 with blocks of 64, time 100 stops at 128 and time 128 stops at 192.
void Rig::RunTo(int32_t time) {
    while (patch.master.clock <= time) patch.master.ProcessBlock(patch.block_size);
}

}  // namespace midi_doc
