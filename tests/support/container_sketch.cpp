/*
 * Builds the object graph of one container for the patch writers. The constructor makes the
 * container and its IO Mod, the Add methods and Wire then grow the graph, and Finish closes it.
 * Modules and wires gather in private lists that reach the container only in Finish, so call it
 * once, after everything else. The objects are made in the caller's arena, which the sketch refers
 * to and must not outlive.
 */
#include "tests/support/container_sketch.h"

#include <utility>

namespace docwriter {

namespace {

// Plug numbers of "Container" and "IO Mod".
constexpr int16_t kContainerSpare = 0, kContainerPolyphony = 1, kContainerMidiAutomation = 2,
                  kContainerShowControls = 3;
// Boundary plugs use the spare's number too: on either side, a pair's plug and the unused spare
// differ in name and direction, not in descriptor index.
constexpr int16_t kIoSpare = 0;

}  // namespace

ContainerSketch::ContainerSketch(WriterArena& arena, const std::string& title) : arena_(arena) {
    container = arena.Make<WContainer>();
    container->c.m.docOb = Typed("Container");
    container->c.m.title = title;
    // Kept out of the children until Finish, which places it after the modules.
    io_ = arena.Make<WModule>();
    io_->m.docOb = Typed("IO Mod");
    io_->m.title = "IO Mod";
}

WModule* ContainerSketch::AddModule(const char* typeId, const std::string& title, const char* className) {
    WModule* module = className != nullptr ? arena_.Make<WModule>(WriterClass(className, 1)) : arena_.Make<WModule>();
    module->m.docOb = Typed(typeId);
    module->m.title = title;
    children_.push_back(module);
    return module;
}

WPlug* ContainerSketch::AddPlug(WModule* module, int16_t index, const std::string& valueText) {
    WPlug* plug = arena_.Make<WPlug>(PlugKind::Plug2);
    plug->f.descriptorIndex = index;
    plug->f.valueText = valueText;
    module->m.plugs.push_back(plug);
    return plug;
}

void ContainerSketch::Wire(WPlug* from, WPlug* to) {
    WLine* wire = arena_.Make<WLine>();
    wire->l.docOb = Typed("Line");
    wire->l.from = from;
    wire->l.to = to;
    // Both ends list the same wire object, and wires_ keeps it for the container's children.
    from->f.wires.push_back(wire);
    to->f.wires.push_back(wire);
    wires_.push_back(wire);
}

ContainerSketch::Pair ContainerSketch::AddBoundary(const std::string& name, int32_t insideDirection,
                                                   int32_t datatype) {
    WPlug* inside = MakeBoundaryPlug(kIoSpare, name, insideDirection, datatype);
    // The twin faces the other way: kOut (1) inside gives kIn (0) outside, and kIn inside gives
    // kOut. Each then links to the other.
    WPlug* outside = MakeBoundaryPlug(kContainerSpare, name, insideDirection == kIn ? kOut : kIn, datatype);
    inside->f.linked = outside;
    outside->f.linked = inside;
    io_->m.plugs.push_back(inside);
    container->c.m.plugs.push_back(outside);
    return {inside, outside};
}

void ContainerSketch::Finish(const CObject* patchManager, const std::string& polyphonyText) {
    // The spares go in here so that they follow every boundary pair already added. A second call
    // would append them again.
    io_->m.plugs.push_back(MakeBoundaryPlug(kIoSpare, "Spare", kBoundary, kAudio));
    container->c.m.plugs.push_back(MakeBoundaryPlug(kContainerSpare, "Spare", kBoundary, kAudio));
    // The first element names the pair type for the braced ones after it. The c_str pointer holds
    // because polyphonyText outlives the loop.
    for (auto [index, text] : {std::pair<int16_t, const char*>{kContainerPolyphony, polyphonyText.c_str()},
                               {kContainerMidiAutomation, ""},
                               {kContainerShowControls, "0"}}) {
        WPlug* plug = arena_.Make<WPlug>(PlugKind::Plug2);
        plug->f.descriptorIndex = index;
        plug->f.valueText = text;
        container->c.m.plugs.push_back(plug);
    }
    // A copy, so a module added after Finish would not be stored. The order is modules and added
    // children, then the IO Mod, then wires.
    container->c.children = children_;
    container->c.children.push_back(io_);
    container->c.children.insert(container->c.children.end(), wires_.begin(), wires_.end());
    container->c.patchManager = patchManager;
}

WPlug* ContainerSketch::MakeBoundaryPlug(int16_t index, const std::string& name, int32_t direction,
                                         int32_t datatype) {
    WPlug* plug = arena_.Make<WPlug>(PlugKind::IO2);
    plug->f.descriptorIndex = index;
    plug->f.userName = name;
    plug->f.direction = direction;
    plug->f.datatype = datatype;
    return plug;
}

}  // namespace docwriter
