// Documents holding one signal-processing module for the module tests: the
// root container "Root" holds the container "Signals" (with its "IO Mod",
// a "Patch Select" and its patch memory), inside which stand an
// "Oscillator" titled "Oscillator" (a 440 Hz sine, 5 V peak) and the module
// of the type under test titled "Under Test", with the plugs given. The
// oscillator's "Audio Out" feeds each plug listed as fed, and each output
// listed as feeding goes to the oscillator's "Pitch".
//
// A writer only: it uses none of the loading classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace signalpatches {

struct PlugText {
    int16_t index;         // the plug's number in the module type's plug list
    std::string text;      // the value text stored with it
    bool fed = false;      // wired from the oscillator's "Audio Out"
    bool feeds = false;    // an output wired to the oscillator's "Pitch"
    // When not empty: the plug is a text patch parameter of the container's
    // patch memory with these values for programs 0, 1, ... (the last one
    // for the programs after).
    std::vector<std::string> programs = {};
};

struct ModuleSpec {
    std::string typeId;
    std::vector<PlugText> plugs;
};

std::vector<uint8_t> SingleModulePatch(const ModuleSpec& module);

}  // namespace signalpatches
