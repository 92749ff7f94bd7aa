/*
 * Builds patches as linked records in a local arena and hands the root to WriteDocument while the
 * arena is still alive. The patches fill a ContainerSketch with modules, boundaries and wires,
 * close it with Finish, then go through MakeRoot and Document; SingleObjectDocument skips the
 * sketch and puts one bare record under the root. A boundary is a pair of plugs: inside is wired
 * within the container, outside within its parent. Its direction is the one seen from inside, so a
 * boundary output is added with kIn and a boundary input with kOut.
 */
#include "tests/support/stored_patches.h"

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_controls.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <charconv>
#include <tuple>
#include <utility>

namespace storedpatches {

namespace {

using namespace docwriter;

constexpr int32_t kIn = ContainerSketch::kIn, kOut = ContainerSketch::kOut;
constexpr int32_t kMidi = 2, kFloat = 6;
constexpr int32_t kStoredPrograms = 128;

// Plug numbers of the module types used.
constexpr int16_t kOscPitch = 0, kOscWaveform = 2, kOscAudioOut = 3;
constexpr int16_t kAdderOut = 0, kAdderIn = 1;
constexpr int16_t kParamValue = 1, kParamMin = 3, kParamMax = 4, kParamValueOut = 5;
constexpr int16_t kToVoltsSmoothing = 0, kToVoltsIn = 1, kToVoltsOut = 2;
constexpr int16_t kCvMidiIn = 0;

// Stores the pointers it is given, so both records must live until the document is written.
// patchManager stays null unless the patch keeps its memory in the root.
WContainer* MakeRoot(WriterArena& arena, const CObject* main, const CObject* patchManager = nullptr) {
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb = Typed("Container");
    root->c.m.title = "Root";
    root->c.children = {main};
    root->c.patchManager = patchManager;
    return root;
}

DocumentFields Document(const CObject* root, int32_t version) {
    DocumentFields d;
    d.version = version;
    d.uniqueIdText = "WQsp";
    d.flagWord = 0;
    d.programCount = 1;
    d.vendorText = "Wavequill";
    d.root = root;
    return d;
}

// The panel control classes that store exactly the CControl record.
bool IsControlRecordClass(const std::string& className) {
    // A further class with this record has to be listed here, or SingleObjectDocument writes it
    // with the module layout.
    for (const char* c : {"CControl", "Ctl_Slider", "Ctl_Combo", "Ctl_Text", "Ctl_LED", "Ctl_PeakMeter", "Ctl_VoltMeter"})
        if (className == c) return true;
    return false;
}

}  // namespace

std::vector<uint8_t> SingleObjectDocument(const std::string& typeId, const std::string& className) {
    WriterArena arena;
    const CObject* object = nullptr;
    if (className == "CContainer") {
        WContainer* container = arena.Make<WContainer>();
        container->c.m.docOb = Typed(typeId);
        container->c.m.title = typeId;
        object = container;
    } else if (className == "CPanelBox2") {
        WPanelBox2* box = arena.Make<WPanelBox2>();
        box->docOb = Typed(typeId);
        box->title = typeId;
        object = box;
    } else if (className == "CPortal") {
        WPortal* portal = arena.Make<WPortal>();
        // Unlike the other branches, this one sets no title.
        portal->docOb = Typed(typeId);
        object = portal;
    } else if (IsControlRecordClass(className)) {
        WControl* control = arena.Make<WControl>(className.c_str());
        control->m.docOb = Typed(typeId);
        control->m.title = typeId;
        object = control;
    } else {
        // The fallback: a name not matched above, even an unknown one, is stored as a module
        // record under that name.
        WModule* module = arena.Make<WModule>(WriterClass(className.c_str(), 1));
        module->m.docOb = Typed(typeId);
        module->m.title = typeId;
        object = module;
    }
    return WriteDocument(Document(MakeRoot(arena, object), kCurrentVersion));
}

std::vector<uint8_t> UntypedBoundaryPatch(int32_t version) {
    WriterArena arena;
    ContainerSketch main(arena, "Old");

    ContainerSketch voice(arena, "Voice");
    WModule* osc = voice.AddModule("Oscillator", "Oscillator");
    voice.AddPlug(osc, kOscPitch, "5");
    voice.AddPlug(osc, kOscWaveform, "1");
    WPlug* oscOut = voice.AddPlug(osc, kOscAudioOut, "0");
    const ContainerSketch::Pair voiceOut = voice.AddBoundary("Osc", kIn);
    voice.Wire(oscOut, voiceOut.inside);
    voice.Finish();
    main.AddChild(voice.container);

    const ContainerSketch::Pair out1 = main.AddBoundary("Out 1", kIn);
    // voiceOut.outside is the plug that the nested container shows to its parent, so this wire
    // joins the two boundaries: oscillator, "Osc", "Out 1".
    main.Wire(voiceOut.outside, out1.inside);

    const ContainerSketch::Pair in = main.AddBoundary("In", kOut);
    WModule* pass = main.AddModule("Float Adder", "Pass");
    WPlug* passOut = main.AddPlug(pass, kAdderOut, "0");
    WPlug* passIn = main.AddPlug(pass, kAdderIn, "0");
    // The adder gets no other wire and its stored value is "0", so the sum is the input itself.
    main.Wire(in.inside, passIn);
    const ContainerSketch::Pair out2 = main.AddBoundary("Out 2", kIn);
    main.Wire(passOut, out2.inside);
    main.Finish();

    return WriteDocument(Document(MakeRoot(arena, main.container), version));
}

std::vector<uint8_t> BoundaryChainsPatch(int32_t version) {
    WriterArena arena;
    ContainerSketch main(arena, "Ports");
    const ContainerSketch::Pair midi = main.AddBoundary("MIDI In", kOut, kMidi);
    WModule* cv = main.AddModule("Midi to CV", "Midi to CV");
    main.Wire(midi.inside, main.AddPlug(cv, kCvMidiIn, "0"));
    const ContainerSketch::Pair thruIn = main.AddBoundary("Thru In", kOut);
    const ContainerSketch::Pair thruOut = main.AddBoundary("Thru Out", kIn);
    main.Wire(thruIn.inside, thruOut.inside);
    main.AddBoundary("Loose", kOut);
    main.Finish();
    return WriteDocument(Document(MakeRoot(arena, main.container), version));
}

std::vector<uint8_t> AncestorMemoryPatch(double level) {
    WriterArena arena;
    ContainerSketch main(arena, "Shared");

    WModule* param = main.AddModule("PatchMemFloatIn", "Level", "ui_param_float_in2");
    // Built as a bare record, with its name, direction and datatype filled in here. The pointer is
    // kept because the patch parameter below refers to this same record through plugRecord.
    WPlug* value = arena.Make<WPlug>(PlugKind::Feature4);
    value->f.descriptorIndex = kParamValue;
    value->f.valueText = NumberText(level);
    value->f.name = "Value";
    value->f.direction = kIn;
    value->f.datatype = kFloat;
    param->m.plugs.push_back(value);
    for (auto [index, name, text] : {std::tuple<int16_t, const char*, const char*>{kParamMin, "Min Value", "0"},
                                     {kParamMax, "Max Value", "10"}}) {
        WPlug* plug = arena.Make<WPlug>(PlugKind::Feature4);
        plug->f.descriptorIndex = index;
        plug->f.valueText = text;
        plug->f.name = name;
        plug->f.direction = kIn;
        plug->f.datatype = kFloat;
        param->m.plugs.push_back(plug);
    }
    WPlug* valueOut = main.AddPlug(param, kParamValueOut, "0");

    WModule* toVolts = main.AddModule("FloatToVolts", "Level Volts");
    main.AddPlug(toVolts, kToVoltsSmoothing, "0");
    WPlug* toVoltsIn = main.AddPlug(toVolts, kToVoltsIn, "0");
    WPlug* toVoltsOut = main.AddPlug(toVolts, kToVoltsOut, "0");
    main.Wire(valueOut, toVoltsIn);
    const ContainerSketch::Pair out = main.AddBoundary("Out", kIn);
    main.Wire(toVoltsOut, out.inside);
    main.Finish();

    // The sketch was finished without a patch manager; this one goes to MakeRoot instead, which is
    // what puts the parameter in the root's memory.
    PatchManagerFields memory;
    memory.names.emplace_back(0, "Only");
    PatchParameterFields parameter;
    parameter.handle = 0;
    parameter.plugRecord = value;
    parameter.name = "Level";
    // The level is stored twice, as the plug's text and here for each program, both from the same
    // argument. All 128 programs get a value although only program 0 has a name.
    parameter.values = PatchValues::Repeat(kFloat, level, kStoredPrograms);
    memory.parameters.push_back(parameter);
    WPatchManager* manager = arena.Make<WPatchManager>(memory);

    return WriteDocument(Document(MakeRoot(arena, main.container, manager), kCurrentVersion));
}

}  // namespace storedpatches
