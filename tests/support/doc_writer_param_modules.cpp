/*
 * Builds a document of patch-parameter modules from short specs and a built-in table of plugs per
 * module type. For each spec it makes a module and its plugs, and for the parameter plug also an
 * entry in the patch memory that points to the same plug object. The modules become the root
 * container's children, followed by the automator if wanted. The patch memory is copied into its
 * own writer object once the list is complete, and the document is written while the arena still
 * owns everything.
 */
#include "tests/support/doc_writer_param_modules.h"

#include <string>
#include <utility>

namespace docwriter {

namespace {

// Datatype codes and directions as documents store them.
constexpr int32_t kEnum = 0, kText = 1, kMidi = 2, kBool = 4, kFloat = 6;
constexpr int32_t kIn = 0, kOut = 1;

// The index is stored explicitly and need not equal the position in the list: the automator's
// fourth plug has index 4. A module's list should mark one plug as the parameter, since each
// marked plug takes a handle of its own.
struct PlugSpec {
    int16_t index;
    const char* name;
    int32_t direction;
    int32_t datatype;
    bool feature;    // flag 0x400: stored as a feature plug (CPlugFeature4)
    bool parameter;  // the parameter plug
};

// The plug lists of the module records (and of the engine half's list where
// the module takes its plugs from there).
std::vector<PlugSpec> PlugsOf(const std::string& typeId) {
    if (typeId == "PatchMemListIn2")
        return {{0, "Name", kIn, kText, true, false},
                {1, "Value", kIn, kEnum, true, true},
                {2, "List Out", kOut, kEnum, false, false}};
    if (typeId == "PatchMemFloatIn")
        return {{0, "Name", kIn, kText, true, false},          {1, "Value", kIn, kFloat, true, true},
                {2, "Animation Position", kIn, kFloat, true, false}, {3, "Min Value", kIn, kFloat, true, false},
                {4, "Max Value", kIn, kFloat, true, false},     {5, "Value Out", kOut, kFloat, false, false}};
    if (typeId == "PatchMemFloatOut")
        return {{0, "Name", kIn, kText, true, false},          {1, "Value", kIn, kFloat, true, true},
                {2, "P", kOut, kFloat, false, false},           {3, "Value In", kIn, kFloat, false, false},
                {4, "Animation Position", kIn, kFloat, true, false}, {5, "Min Value", kIn, kFloat, true, false},
                {6, "Max Value", kIn, kFloat, true, false}};
    if (typeId == "Patch Mem - Text in")
        return {{0, "Value", kIn, kText, true, true},
                {1, "Text Out", kOut, kText, false, false},
                {2, "File Dialog", kIn, kBool, true, false},
                {3, "Name", kIn, kText, true, false}};
    if (typeId == "PatchMemFloatOutB")
        return {{0, "Name", kIn, kText, true, false},  {1, "Value Out", kOut, kFloat, true, false},
                {2, "P", kOut, kFloat, false, false},   {3, "Value In", kIn, kFloat, false, false},
                {4, "V", kIn, kFloat, true, true}};
    // An unknown type gets no plugs, so its module is still written but has no patch parameter and
    // uses up no handle.
    return {};
}

// The value text of a plug other than the parameter plug, as a module saved
// with that parameter value holds it: range 0 to 10, and the animation
// position of the value in that range.
std::string OtherText(const PlugSpec& plug, const std::string& value) {
    const std::string name = plug.name;
    if (name == "Max Value") return "10";
    // Value "2.5" gives 2.5 / 10 = 0.25, stored as "0.250000" because to_string prints six
    // decimals. std::stod throws on text that is not a number, so float modules need a numeric
    // valueText.
    if (name == "Animation Position") return std::to_string(std::stod(value) / 10.0);
    if (plug.datatype == kText) return "";
    return "0";
}

}  // namespace

std::vector<ParamModuleSpec> AllParamModuleSpecs() {
    return {
        {"PatchMemListIn2", "ui_param_enum_in2", "List", "0"},
        {"PatchMemFloatIn", "ui_param_float_in2", "Level", "2.5"},
        {"PatchMemFloatOut", "ui_param_float_out2", "Meter", "7.5"},
        {"PatchMemFloatOutB", "ui_param_float_out_b", "Reading", "4"},
        {"Patch Mem - Text in", "ui_param_text_in", "Sample", "drums\\kick.wav"},
    };
}

std::vector<uint8_t> WriteParamModulesDocument(const std::vector<ParamModuleSpec>& modules, bool withAutomator) {
    WriterArena arena;
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb.typeId = "Container";
    root->c.m.title = "Main";

    PatchManagerFields memory;
    memory.names = {{0, "Init"}, {1, "Lead"}};
    std::vector<const CObject*> children;
    int32_t handle = 0;
    for (const ParamModuleSpec& spec : modules) {
        WModule* module = arena.Make<WModule>(WriterClass(spec.className.c_str(), 1));
        module->m.docOb.typeId = spec.typeId;
        module->m.title = spec.title;
        for (const PlugSpec& p : PlugsOf(spec.typeId)) {
            WPlug* plug = arena.Make<WPlug>(p.feature ? PlugKind::Feature4 : PlugKind::Plug2);
            plug->f.descriptorIndex = p.index;
            plug->f.valueText = p.parameter ? spec.valueText : OtherText(p, spec.valueText);
            // The name, direction and datatype reach the file only for feature plugs; the CPlug2
            // layout has no place for them, so for the others these assignments have no effect on
            // the bytes.
            plug->f.name = p.name;
            plug->f.direction = p.direction;
            plug->f.datatype = p.datatype;
            module->m.plugs.push_back(plug);
            if (!p.parameter) continue;
            PatchParameterFields parameter;
            parameter.handle = handle++;
            // Sharing the pointer with the module's plug list makes the archive store one plug
            // record and refer back to it, which ties the parameter to that very plug.
            parameter.plugRecord = plug;
            parameter.name = spec.title;
            // Only the chosen branch runs, so a text such as "drums\\kick.wav" never reaches
            // std::stod. Each parameter gets 128 equal values, although only two programs are
            // named above.
            parameter.values = p.datatype == kText
                                   ? PatchValues::RepeatText(spec.valueText, 128)
                                   : PatchValues::Repeat(p.datatype, std::stod(spec.valueText), 128);
            memory.parameters.push_back(std::move(parameter));
        }
        children.push_back(module);
    }
    if (withAutomator) {
        WModule* automator = arena.Make<WModule>(WriterClass("CMidiAutomator", 1));
        automator->m.docOb.typeId = "MIDI Automator";
        automator->m.title = "MIDI Automator";
        const PlugSpec plugs[] = {{0, "Channel", kIn, kEnum, false, false},
                                  {1, "MIDI In", kIn, kMidi, false, false},
                                  {2, "MIDI Out", kOut, kMidi, false, false},
                                  {4, "Send All On Patch Change", kIn, kBool, false, false}};
        for (const PlugSpec& p : plugs) {
            WPlug* plug = arena.Make<WPlug>(PlugKind::Plug2);
            plug->f.descriptorIndex = p.index;
            plug->f.valueText = p.index == 0 ? "-1" : "0";
            automator->m.plugs.push_back(plug);
        }
        children.push_back(automator);
    }
    root->c.children = children;
    // The manager takes a copy of memory, so parameters added after this line would not be
    // written.
    root->c.patchManager = arena.Make<WPatchManager>(memory);

    DocumentFields document;
    document.root = root;
    return WriteDocument(document);
}

}  // namespace docwriter
