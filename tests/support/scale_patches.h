// Large patch documents for the scale benchmark: a main module (the shape of
// the plug-in's documents, see plugin_patches.h) holding `modules` "Float
// Adder" modules wired in one of three shapes. The main module's input "In"
// (the host's audio) feeds the first adder of a chain, every adder summed
// and the first of every pair; the last adder of a chain and the summing
// adder feed its one output "Out".
#pragma once

#include <cstdint>
#include <vector>

namespace scalepatches {

enum class Shape {
    Chain,  // adder 0 -> adder 1 -> ... -> adder n-1 -> "Out"
    Sum,    // adders 1 ... n-1 all feed the "In" of adder 0 -> "Out"
    Pairs,  // n/2 independent pairs, the first of each feeding the second
};

const char* ShapeName(Shape shape);

// The bytes of the document (at least 2 adders).
std::vector<uint8_t> AdderPatch(Shape shape, int32_t modules);

}  // namespace scalepatches
