// Test-side writer of small patches of plain modules: a whole document whose
// root container "Main" holds the given modules (each stored as class "CUG",
// or the class it names), the value texts of chosen plugs, and wires between
// them. Like the other writers it uses none of the loading classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docwriter {

struct PlainModuleSpec {
    std::string typeId;
    std::string title;
    // The value text of every plug, in plug order (a saved module stores
    // all of its plugs).
    std::vector<std::string> plugTexts;
    std::string className;  // empty: "CUG"
};

// A wire from plug `fromPlug` of module `from` to plug `toPlug` of module
// `to` (indices into the module list and into their plug texts).
struct PlainWireSpec {
    size_t from;
    int16_t fromPlug;
    size_t to;
    int16_t toPlug;
};

std::vector<uint8_t> WritePlainModulesDocument(const std::vector<PlainModuleSpec>& modules,
                                               const std::vector<PlainWireSpec>& wires = {});

}  // namespace docwriter
