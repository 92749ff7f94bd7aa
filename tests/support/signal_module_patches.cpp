/*
 * Builds the records of a small patch in a local arena and turns them into document bytes. The
 * oscillator comes first, because the module added after it is wired to two of its plugs. While
 * that module's plugs are added, each one with program texts also becomes a patch parameter; the
 * filled patch memory goes into the container through Finish, and the root around it is written
 * last.
 */
#include "tests/support/signal_module_patches.h"

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <algorithm>
#include <string>
#include <utility>

namespace signalpatches {

namespace {

using namespace docwriter;

// "Oscillator" plug numbers and the value texts of a 440 Hz sine.
const std::pair<int16_t, const char*> kOscillatorPlugs[] = {
    {0, "5"}, {1, "5"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "5"}, {8, "1"}, {9, "1"},
};
// Both must occur in kOscillatorPlugs: otherwise the loop leaves oscOut or oscPitch null, and Wire
// would be given that null.
constexpr int16_t kOscillatorPitch = 0, kOscillatorOut = 3;

}  // namespace

std::vector<uint8_t> SingleModulePatch(const ModuleSpec& spec) {
    WriterArena arena;
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb = Typed("Container");
    root->c.m.title = "Root";
    ContainerSketch main(arena, "Signals");
    main.AddModule("Patch Select", "Patch Select");

    WModule* osc = main.AddModule("Oscillator", "Oscillator");
    WPlug* oscOut = nullptr;
    WPlug* oscPitch = nullptr;
    for (auto [index, text] : kOscillatorPlugs) {
        WPlug* p = main.AddPlug(osc, index, text);
        if (index == kOscillatorOut) oscOut = p;
        if (index == kOscillatorPitch) oscPitch = p;
    }
    PatchManagerFields fields;
    fields.names.emplace_back(0, "Prog 0");
    fields.names.emplace_back(1, "Prog 1");
    WModule* module = main.AddModule(spec.typeId.c_str(), "Under Test");
    for (const PlugText& plug : spec.plugs) {
        WPlug* p = main.AddPlug(module, plug.index, plug.text);
        if (plug.fed) main.Wire(oscOut, p);
        if (plug.feeds) main.Wire(p, oscPitch);
        if (plug.programs.empty()) continue;
        PatchParameterFields parameter;
        parameter.handle = static_cast<int32_t>(fields.parameters.size());
        parameter.plugRecord = p;
        parameter.values.typeId = 1;
        // Two texts give program 0 the first and programs 1 to 127 the second. The continue above
        // keeps an empty list away from size() - 1, which would wrap.
        for (size_t k = 0; k < 128; ++k) parameter.values.texts.push_back(plug.programs[std::min(k, plug.programs.size() - 1)]);
        fields.parameters.push_back(std::move(parameter));
    }

    main.Finish(arena.Make<WPatchManager>(fields), "1");
    root->c.children = {main.container};
    DocumentFields d;
    d.root = root;
    return WriteDocument(d);
}

}  // namespace signalpatches
