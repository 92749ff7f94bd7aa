// Patch documents for the loading cases of stored patches: a document that
// holds one object of a module type under a given archive class, a patch of
// a version that stores no datatypes for boundary plugs, and a patch whose
// main module keeps its patch parameters in the root's patch memory.
//
// Like plugin_patches.h these are writers only: they name module types and
// plug numbers of the program's catalogue and use none of the loading
// classes. The patches have the shape of plugin_patches.h (the root "Root"
// holds the main module, whose boundary plugs are linked to its "IO Mod";
// the plug-in wires the host ports to them when it starts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storedpatches {

// A document of the current version whose root container holds one object
// of the module type, stored under the archive class `className` (schema
// 1, "CContainer" schema 95) with the layout of that class: the module
// layout, a container's, or for "CPanelBox2" and "CPortal" the
// panel-structure layouts. The object carries no plugs.
std::vector<uint8_t> SingleObjectDocument(const std::string& typeId, const std::string& className);

// A patch of `version` (below 94962 boundary plugs store no datatype; from
// 94962 they store audio) whose main module "Old" has:
// - the boundary output "Out 1", fed by the boundary output "Osc" of a
//   nested container "Voice", inside which an "Oscillator" (440 Hz saw)
//   feeds that output: the chain crosses two boundaries;
// - the boundary input "In", which feeds the "In" of a "Float Adder"
//   "Pass" whose "Out" feeds the boundary output "Out 2": the host's input
//   comes back unchanged on output 2.
std::vector<uint8_t> UntypedBoundaryPatch(int32_t version);

// A patch of `version` whose main module "Ports" has boundary plugs whose
// chains inside lead to: "MIDI In" (input) the "MIDI In" of a "Midi to
// CV"; "Thru In" (input) straight to "Thru Out" (output), IO Mod plug to IO
// Mod plug; "Loose" (input) nowhere (no wire inside). Where the version
// stores datatypes, they are MIDI for "MIDI In" and audio for the others.
std::vector<uint8_t> BoundaryChainsPatch(int32_t version);

// A patch whose main module "Shared" has no patch memory of its own (no
// "Patch Select"): its "PatchMemFloatIn" "Level" keeps its "Value" as the
// float patch parameter "Level" (handle 0, `level` in every program) in the
// root's patch memory. "Value Out" goes through a "FloatToVolts" (no
// smoothing) to the boundary output "Out", so the output's level is the
// parameter's value.
std::vector<uint8_t> AncestorMemoryPatch(double level = 2.0);

}  // namespace storedpatches
