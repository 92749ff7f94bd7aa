// A container under construction for the test-side patch writers: the
// container, its "IO Mod", the modules inside, the wires between them and
// the boundary pairs that cross it. Finish adds the unused "Spare" plugs
// last and the container's "Polyphony", "MIDI Automation" and "Show
// Controls" plugs with the values a new container has.
#pragma once

#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"

#include <cstdint>
#include <string>
#include <vector>

namespace docwriter {

class ContainerSketch {
public:
    // Plug directions and the datatype boundary pairs store by default.
    static constexpr int32_t kIn = 0, kOut = 1, kBoundary = 2;
    static constexpr int32_t kAudio = 5;

    ContainerSketch(WriterArena& arena, const std::string& title);

    // A module of the type, stored as class "CUG" unless className names
    // the type's own document class.
    WModule* AddModule(const char* typeId, const std::string& title, const char* className = nullptr);
    void AddChild(const CObject* child) { children_.push_back(child); }

    WPlug* AddPlug(WModule* module, int16_t index, const std::string& valueText);
    void Wire(WPlug* from, WPlug* to);

    // A boundary pair: the plug on the IO Mod (direction insideDirection)
    // and its linked twin on the container (the other direction), both of
    // the datatype.
    struct Pair {
        WPlug* inside;
        WPlug* outside;
    };
    Pair AddBoundary(const std::string& name, int32_t insideDirection, int32_t datatype = kAudio);

    void Finish(const CObject* patchManager = nullptr, const std::string& polyphonyText = "6");

    WContainer* container = nullptr;

private:
    WPlug* MakeBoundaryPlug(int16_t index, const std::string& name, int32_t direction, int32_t datatype);

    WriterArena& arena_;
    WModule* io_ = nullptr;
    std::vector<const CObject*> children_;
    std::vector<const CObject*> wires_;
};

}  // namespace docwriter
