#include "tests/support/scale_patches.h"

#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <algorithm>
#include <string>

namespace scalepatches {

namespace {

using namespace docwriter;

constexpr int32_t kIn = 0, kOut = 1, kBoundary = 2;
constexpr int32_t kAudio = 5;
constexpr int16_t kContainerSpare = 0, kContainerPolyphony = 1, kContainerMidiAutomation = 2,
                  kContainerShowControls = 3;
constexpr int16_t kIoSpare = 0;
constexpr int16_t kAdderOut = 0, kAdderIn = 1;

class Builder {
public:
    WPlug* Plug(WModule* module, int16_t index) {
        WPlug* plug = arena.Make<WPlug>(PlugKind::Plug2);
        plug->f.descriptorIndex = index;
        plug->f.valueText = "0";
        module->m.plugs.push_back(plug);
        return plug;
    }
    WPlug* Boundary(int16_t index, const char* name, int32_t direction) {
        WPlug* plug = arena.Make<WPlug>(PlugKind::IO2);
        plug->f.descriptorIndex = index;
        plug->f.userName = name;
        plug->f.direction = direction;
        plug->f.datatype = kAudio;
        return plug;
    }
    WModule* Module(const char* typeId, const std::string& title) {
        WModule* module = arena.Make<WModule>();
        module->m.docOb = Typed(typeId);
        module->m.title = title;
        children.push_back(module);
        return module;
    }
    void Wire(WPlug* from, WPlug* to) {
        WLine* wire = arena.Make<WLine>();
        wire->l.docOb = Typed("Line");
        wire->l.from = from;
        wire->l.to = to;
        from->f.wires.push_back(wire);
        to->f.wires.push_back(wire);
        wires.push_back(wire);
    }

    WriterArena arena;
    std::vector<const CObject*> children;
    std::vector<const CObject*> wires;
};

}  // namespace

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::Chain: return "chain";
        case Shape::Sum: return "sum";
        case Shape::Pairs: return "pairs";
    }
    return "?";
}

std::vector<uint8_t> AdderPatch(Shape shape, int32_t modules) {
    const int32_t n = std::max(modules, int32_t(2));
    Builder b;
    WContainer* root = b.arena.Make<WContainer>();
    root->c.m.docOb = Typed("Container");
    root->c.m.title = "Root";
    WContainer* main = b.arena.Make<WContainer>();
    main->c.m.docOb = Typed("Container");
    main->c.m.title = "Scale";
    b.Module("Patch Select", "Patch Select");

    std::vector<WPlug*> ins, outs;
    for (int32_t i = 0; i < n; ++i) {
        WModule* adder = b.Module("Float Adder", "Adder " + std::to_string(i));
        outs.push_back(b.Plug(adder, kAdderOut));
        ins.push_back(b.Plug(adder, kAdderIn));
    }
    WModule* io = b.arena.Make<WModule>();
    io->m.docOb = Typed("IO Mod");
    io->m.title = "IO Mod";
    // The host's input, inside the main module.
    WPlug* source = b.Boundary(kIoSpare, "In", kOut);
    WPlug* sourceOutside = b.Boundary(kContainerSpare, "In", kIn);
    source->f.linked = sourceOutside;
    sourceOutside->f.linked = source;
    io->m.plugs.push_back(source);
    main->c.m.plugs.push_back(sourceOutside);

    WPlug* last = nullptr;
    switch (shape) {
        case Shape::Chain:
            b.Wire(source, ins[0]);
            for (int32_t i = 1; i < n; ++i) b.Wire(outs[size_t(i - 1)], ins[size_t(i)]);
            last = outs.back();
            break;
        case Shape::Sum:
            for (int32_t i = 1; i < n; ++i) {
                b.Wire(source, ins[size_t(i)]);
                b.Wire(outs[size_t(i)], ins[0]);
            }
            last = outs[0];
            break;
        case Shape::Pairs:
            for (int32_t i = 0; i + 1 < n; i += 2) {
                b.Wire(source, ins[size_t(i)]);
                b.Wire(outs[size_t(i)], ins[size_t(i + 1)]);
            }
            break;
    }

    if (last != nullptr) {
        WPlug* inside = b.Boundary(kIoSpare, "Out", kIn);
        WPlug* outside = b.Boundary(kContainerSpare, "Out", kOut);
        inside->f.linked = outside;
        outside->f.linked = inside;
        io->m.plugs.push_back(inside);
        main->c.m.plugs.push_back(outside);
        b.Wire(last, inside);
    }
    io->m.plugs.push_back(b.Boundary(kIoSpare, "Spare", kBoundary));
    main->c.m.plugs.push_back(b.Boundary(kContainerSpare, "Spare", kBoundary));
    for (auto [index, text] : {std::pair<int16_t, const char*>{kContainerPolyphony, "6"},
                               {kContainerMidiAutomation, ""},
                               {kContainerShowControls, "0"}}) {
        WPlug* plug = b.arena.Make<WPlug>(PlugKind::Plug2);
        plug->f.descriptorIndex = index;
        plug->f.valueText = text;
        main->c.m.plugs.push_back(plug);
    }
    main->c.children = b.children;
    main->c.children.push_back(io);
    main->c.children.insert(main->c.children.end(), b.wires.begin(), b.wires.end());
    PatchManagerFields fields;
    fields.names.emplace_back(0, "Prog 0");
    main->c.patchManager = b.arena.Make<WPatchManager>(fields);
    root->c.children = {main};

    DocumentFields d;
    d.uniqueIdText = "WQsc";
    d.programCount = 1;
    d.vendorText = "Wavequill";
    d.root = root;
    return WriteDocument(d);
}

}  // namespace scalepatches
