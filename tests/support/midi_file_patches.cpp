/*
 * Produces whole patch documents that play or record MIDI files, or feed a player straight into a
 * recorder. A local Patch holds the arena, the main module and the options; each public function
 * adds its modules and boundary plugs to Main(), wires them, and ends with Write(), which attaches
 * the patch manager, wraps the main module in a root and returns the bytes. AddPlayer and
 * AddRecorder return just the one plug that their callers wire.
 */
#include "tests/support/midi_file_patches.h"

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"
#include "tests/support/plugin_document.h"

#include <algorithm>

namespace midifilepatches {

namespace {

using namespace docwriter;

// AddBoundary takes the direction as seen from inside the main module: its output "MIDI Out" is
// made with kIn, because there it receives the signal, and its input "MIDI In" with kOut.
constexpr int32_t kIn = 0, kOut = 1;
constexpr int32_t kMidi = 2, kAudio = 5;

constexpr int16_t kPlayerFileName = 0, kPlayerTempo = 1, kPlayerMidiOut = 2, kPlayerIgnoreTempo = 3,
                  kPlayerLoop = 4;
constexpr int16_t kRecorderFileName = 0, kRecorderMidiIn = 1, kRecorderChannel = 2;

// The main module of plugin_patches.h's documents, written out.
class Patch {
public:
    explicit Patch(const pluginpatches::PatchOptions& options) : options_(options), main_(arena_, options.title) {
        main_.AddModule("Patch Select", "Patch Select");
    }
    // The reference points into this Patch, so it is usable only as long as the Patch lives.
    ContainerSketch& Main() { return main_; }

    // Call this after the modules, boundaries and wires are in place, since it finishes the main
    // module before storing it under the root.
    std::vector<uint8_t> Write() {
        PatchManagerFields fields;
        // The number of names stays within 1 to 128: a programCount of 0 still gives "Prog 0", and
        // 200 stops at "Prog 127". The options themselves are passed on with the count unchanged.
        for (int32_t p = 0; p < std::clamp(options_.programCount, 1, 128); ++p)
            fields.names.emplace_back(p, "Prog " + std::to_string(p));
        main_.Finish(arena_.Make<WPatchManager>(fields), std::to_string(options_.polyphony));
        WContainer* root = arena_.Make<WContainer>();
        root->c.m.docOb = Typed("Container");
        root->c.m.title = "Root";
        root->c.children = {main_.container};
        return pluginpatches::WritePluginDocument(arena_, options_, root);
    }

private:
    pluginpatches::PatchOptions options_;
    // Has to stay declared before main_, which is constructed with a reference to it; members are
    // initialised in declaration order, whatever the initialiser list says.
    WriterArena arena_;
    ContainerSketch main_;
};

}  // namespace

namespace {

// A "MIDI Player" with its plug values; its "MIDI Out".
WPlug* AddPlayer(ContainerSketch& main, const PlayerValues& values) {
    WModule* player = main.AddModule("MIDI Player", "Player");
    main.AddPlug(player, kPlayerFileName, values.fileName);
    main.AddPlug(player, kPlayerTempo, values.tempoVolts);
    // Kept because the caller wires it; the other plugs matter only for their value texts.
    WPlug* out = main.AddPlug(player, kPlayerMidiOut, "");
    main.AddPlug(player, kPlayerIgnoreTempo, values.ignoreTempoChanges);
    main.AddPlug(player, kPlayerLoop, values.loopMode);
    return out;
}

// A "MIDI Recorder" with its plug values; its "MIDI In".
WPlug* AddRecorder(ContainerSketch& main, const std::string& fileName, const std::string& channel) {
    WModule* recorder = main.AddModule("MIDI Recorder", "Recorder");
    main.AddPlug(recorder, kRecorderFileName, fileName);
    WPlug* in = main.AddPlug(recorder, kRecorderMidiIn, "");
    main.AddPlug(recorder, kRecorderChannel, channel);
    return in;
}

}  // namespace

std::vector<uint8_t> MidiPlayerPatch(const pluginpatches::PatchOptions& options, const PlayerValues& values) {
    Patch patch(options);
    ContainerSketch& main = patch.Main();
    main.Wire(AddPlayer(main, values), main.AddBoundary("MIDI Out", kIn, kMidi).inside);
    return patch.Write();
}

std::vector<uint8_t> MidiRecorderPatch(const pluginpatches::PatchOptions& options, const std::string& fileName,
                                       const std::string& channel) {
    Patch patch(options);
    ContainerSketch& main = patch.Main();
    main.Wire(main.AddBoundary("MIDI In", kOut, kMidi).inside, AddRecorder(main, fileName, channel));
    main.AddBoundary("Out", kIn, kAudio);
    return patch.Write();
}

std::vector<uint8_t> PlayerToRecorderPatch(const pluginpatches::PatchOptions& options, const PlayerValues& player,
                                           const std::string& recording) {
    Patch patch(options);
    ContainerSketch& main = patch.Main();
    // No boundary plug is involved here: the player's output plug goes directly into the
    // recorder's input plug.
    main.Wire(AddPlayer(main, player), AddRecorder(main, recording, "-1"));
    main.AddBoundary("Out", kIn, kAudio);
    return patch.Write();
}

}  // namespace midifilepatches
