// Whole patch documents with the MIDI file modules, for the plug-in's
// tests: the shape of plugin_patches.h (a root holding the main module
// "Demo", which owns its patch memory through a "Patch Select"), with
//  - MidiPlayerPatch: a "MIDI Player" (plug values: "File Name", "Tempo"
//    in volts, "Ignore MIDI tempo Changes", "Loop Mode") whose "MIDI Out"
//    is the main module's MIDI output "MIDI Out";
//  - MidiRecorderPatch: the main module's MIDI input "MIDI In" into a
//    "MIDI Recorder" ("File Name", "Channel"), and an audio output "Out"
//    that nothing feeds;
//  - PlayerToRecorderPatch: a "MIDI Player" whose "MIDI Out" feeds a "MIDI
//    Recorder", and an audio output "Out" that nothing feeds.
// Writers only; they name module types and plug numbers of the catalogue.
#pragma once

#include "tests/support/plugin_patches.h"

#include <cstdint>
#include <string>
#include <vector>

namespace midifilepatches {

struct PlayerValues {
    std::string fileName = "popcorn";
    std::string tempoVolts = "12";
    std::string ignoreTempoChanges = "0";
    std::string loopMode = "0";
};

std::vector<uint8_t> MidiPlayerPatch(const pluginpatches::PatchOptions& options, const PlayerValues& player);

std::vector<uint8_t> MidiRecorderPatch(const pluginpatches::PatchOptions& options, const std::string& fileName,
                                       const std::string& channel = "-1");

std::vector<uint8_t> PlayerToRecorderPatch(const pluginpatches::PatchOptions& options, const PlayerValues& player,
                                           const std::string& recording);

}  // namespace midifilepatches
