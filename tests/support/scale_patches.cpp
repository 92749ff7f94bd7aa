/*
 * Generates documents of a chosen size from "Float Adder" modules, wired in one of three shapes,
 * so that the same module count can be tried with different graphs. The adders and their plugs are
 * made first, the shape then decides the wires, and the main container is finished with its patch
 * memory before it is placed under the root and written. The records live in a local arena that
 * must last until WriteDocument has returned the bytes.
 */
#include "tests/support/scale_patches.h"

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <algorithm>
#include <string>

namespace scalepatches {

namespace {

using namespace docwriter;

constexpr int32_t kIn = ContainerSketch::kIn, kOut = ContainerSketch::kOut;
constexpr int16_t kAdderOut = 0, kAdderIn = 1;

}  // namespace

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::Chain: return "chain";
        case Shape::Sum: return "sum";
        case Shape::Pairs: return "pairs";
    }
    return "?";
}

// With 4 modules, Chain wires 0 to 1 to 2 to 3, Sum sends 1, 2 and 3 into 0, and Pairs makes 0 to
// 1 and 2 to 3. The minimum of 2 gives every shape at least one wire between adders.
std::vector<uint8_t> AdderPatch(Shape shape, int32_t modules) {
    const int32_t n = std::max(modules, int32_t(2));
    WriterArena arena;
    ContainerSketch main(arena, "Scale");
    main.AddModule("Patch Select", "Patch Select");

    std::vector<WPlug*> ins, outs;
    for (int32_t i = 0; i < n; ++i) {
        WModule* adder = main.AddModule("Float Adder", "Adder " + std::to_string(i));
        outs.push_back(main.AddPlug(adder, kAdderOut, "0"));
        ins.push_back(main.AddPlug(adder, kAdderIn, "0"));
    }
    // The host's input, inside the main module.
    WPlug* source = main.AddBoundary("In", kOut).inside;

    WPlug* last = nullptr;
    switch (shape) {
        case Shape::Chain:
            main.Wire(source, ins[0]);
            for (int32_t i = 1; i < n; ++i) main.Wire(outs[size_t(i - 1)], ins[size_t(i)]);
            last = outs.back();
            break;
        case Shape::Sum:
            for (int32_t i = 1; i < n; ++i) {
                main.Wire(source, ins[size_t(i)]);
                main.Wire(outs[size_t(i)], ins[0]);
            }
            last = outs[0];
            break;
        case Shape::Pairs:
            // An odd count leaves the last adder without wires.
            for (int32_t i = 0; i + 1 < n; i += 2) {
                main.Wire(source, ins[size_t(i)]);
                main.Wire(outs[size_t(i)], ins[size_t(i + 1)]);
            }
            break;
    }

    // Pairs leaves `last` null, so that shape has no "Out" boundary.
    if (last != nullptr) main.Wire(last, main.AddBoundary("Out", kIn).inside);
    PatchManagerFields fields;
    fields.names.emplace_back(0, "Prog 0");
    main.Finish(arena.Make<WPatchManager>(fields));
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb = Typed("Container");
    root->c.m.title = "Root";
    root->c.children = {main.container};

    DocumentFields d;
    d.uniqueIdText = "WQsc";
    d.programCount = 1;
    d.vendorText = "Wavequill";
    d.root = root;
    return WriteDocument(d);
}

}  // namespace scalepatches
