/*
 * Maps the ids of the MIDI modules to the functions that create their DSP objects.
 * InstallMidiModuleHooks registers one lookup function, which searches a constant table and leaves
 * the document factory untouched.
 */
#include "modules/midi/midi_modules.h"

#include "docmodel/module_info.h"
#include "engine/engine_modules.h"
#include "modules/midi/ug_cv_midi.h"
#include "modules/midi/ug_midi_automator.h"
#include "modules/midi/ug_midi_filter.h"
#include "modules/midi/ug_midi_io.h"
#include "modules/midi/ug_midi_keyboard.h"
#include "modules/midi/ug_midi_player.h"
#include "modules/midi/ug_midi_recorder.h"
#include "modules/midi/ug_midi_to_cv.h"
#include "modules/midi/ug_note_source.h"

#include <cstring>

namespace {

struct MidiFactoryRow {
    const char* id;
    DspFactory dsp;
};

// Ids are matched exactly, including case and blanks, as in "KeyBoard" and "Midi to CV".
const MidiFactoryRow kMidiFactories[] = {
    {"Midi to CV", &ug_midi_to_cv::CreateObject},
    {"Notesource", &ug_notesource::CreateObject},
    {"MIDI Automator", &ug_midi_automator::CreateObject},
    {"MIDI Automator Output", &ug_midi_automator_out::CreateObject},
    {"MIDI In", &ug_midi_in::CreateObject},
    {"MIDI Out", &ug_midi_out::CreateObject},
    {"MIDI Adder2", &ug_adder_midi::CreateObject},
    {"MIDI Filter", &ug_midi_filter::CreateObject},
    {"Controllers", &ug_midi_controllers::CreateObject},
    {"KeyBoard", &ug_midi_keyboard::CreateObject},
    {"MIDI Monitor", &ug_midi_monitor::CreateObject},
    {"Trigger to MIDI", &ug_cv_midi::CreateObject},
    {"Patch Select", &ug_patch_sel::CreateObject},
    {"MIDI Player", &ug_midi_player::CreateObject},
    {"MIDI Recorder", &ug_midi_recorder::CreateObject},
};

// The DSP halves; the document half of "MIDI Automator" is the document
// tree's (docmodel/midi_automator_doc.h).
void LookUpMidiFactory(const char* id, DocumentFactory*, DspFactory* dsp) {
    // The id must not be null, since it is compared before dsp is tested. A factory that is
    // already set is kept, so the first match wins.
    for (const MidiFactoryRow& row : kMidiFactories)
        if (std::strcmp(row.id, id) == 0 && dsp != nullptr && *dsp == nullptr) *dsp = row.dsp;
}

}  // namespace

void InstallMidiModuleHooks() {
    // One call installs both: the engine's own hooks go in before the MIDI lookup is added.
    InstallEngineModuleHooks();
    AddModuleFactoryLookup(&LookUpMidiFactory);
}
