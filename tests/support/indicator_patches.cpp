/*
 * Builds a complete patch document around a set of panel indicators and returns its bytes. The
 * boundary inputs are added first, then each indicator becomes a control whose plugs are wired to
 * one of those inputs or, for a button, to a new output. The patch manager is attached once the
 * module is filled, and the document is written last. The records refer to each other by plain
 * pointers into the arena, which therefore has to live until the writing is done.
 */
#include "tests/support/indicator_patches.h"

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_controls.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"
#include "tests/support/plugin_document.h"

namespace indicatorpatches {

namespace {

using namespace docwriter;

constexpr int32_t kAudio = 5;

// Unlisted type ids, "Button" among them, get the push button class; DefaultPlugTexts falls back
// to the button's texts in the same way.
const char* ClassOf(const std::string& typeId) {
    if (typeId == "LED Indicator") return "Ctl_LED";
    if (typeId == "Peak Meter") return "Ctl_PeakMeter";
    if (typeId == "Volt Meter") return "Ctl_VoltMeter";
    return "Ctl_PushButton";
}

}  // namespace

std::vector<std::string> DefaultPlugTexts(const std::string& typeId) {
    // Signal in, Threshold, Appearance, MIDI In, MIDI Out.
    if (typeId == "LED Indicator") return {"0", "3.333", "0", "0", ""};
    // Signal in, Response, MIDI In, MIDI Out.
    if (typeId == "Peak Meter") return {"0", "0", "0", ""};
    // Signal in, Mode, Update Rate, MIDI In, MIDI Out.
    if (typeId == "Volt Meter") return {"0", "0", "0", "0", ""};
    // Channel, MIDI In, MIDI Out, MIDI Controller ID, Ignore Program Change,
    // MIDI NRPN, Signal Out, Inverse Out, Lo Value, Hi Value, Toggle.
    return {"-1", "0", "", "11", "0", "0", "", "", "0", "10", "0"};
}

std::vector<uint8_t> IndicatorPatch(const std::vector<Indicator>& indicators, int32_t inputs, int32_t panelWidth,
                                    int32_t panelHeight) {
    WriterArena arena;
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb = Typed("Container");
    root->c.m.title = "Root";
    ContainerSketch main(arena, "Meters");
    main.AddModule("Patch Select", "Patch Select");
    std::vector<WPlug*> in;
    // "In k" ends up at in[k - 1]. The direction is kOut because an input of the module acts as a
    // source on its inside.
    for (int32_t k = 1; k <= inputs; ++k)
        in.push_back(main.AddBoundary("In " + std::to_string(k), ContainerSketch::kOut, kAudio).inside);

    for (const Indicator& item : indicators) {
        WControl* control = arena.Make<WControl>(ClassOf(item.typeId));
        control->m.docOb = Typed(item.typeId);
        control->m.title = item.title;
        control->c.floats = item.values;
        control->c.panelRect = item.panelRect;
        const std::vector<std::string> texts = item.plugTexts.empty() ? DefaultPlugTexts(item.typeId) : item.plugTexts;
        std::vector<WPlug*> plugs;
        // The position in the list becomes the plug number, so given texts have to start at plug 0
        // and leave no gaps.
        for (size_t k = 0; k < texts.size(); ++k) plugs.push_back(main.AddPlug(control, int16_t(k), texts[k]));
        main.AddChild(control);
        if (item.typeId == "Button") {
            // This reads plug 6, so a button with its own plugTexts needs at least seven of them.
            main.Wire(plugs[kButtonSignalOut], main.AddBoundary("Out", ContainerSketch::kIn, kAudio).inside);
        } else if (item.input >= 1 && item.input <= inputs) {
            main.Wire(in[size_t(item.input - 1)], plugs[0]);
        }
    }

    PatchManagerFields fields;
    for (int32_t p = 0; p < 4; ++p) fields.names.emplace_back(p, "Prog " + std::to_string(p));
    main.Finish(arena.Make<WPatchManager>(fields), "1");
    root->c.children = {main.container};
    pluginpatches::PatchOptions options;
    options.title = "Meters";
    options.programCount = 4;
    options.panelWidth = panelWidth;
    options.panelHeight = panelHeight;
    options.flagWord = 0;
    return pluginpatches::WritePluginDocument(arena, options, root);
}

}  // namespace indicatorpatches
