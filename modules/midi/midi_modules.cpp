#include "modules/midi/midi_modules.h"

#include "docmodel/module_info.h"
#include "engine/engine_modules.h"
#include "modules/midi/midi_automator_doc.h"
#include "modules/midi/ug_midi_automator.h"
#include "modules/midi/ug_midi_to_cv.h"
#include "modules/midi/ug_note_source.h"

#include <cstring>

namespace {

struct MidiFactoryRow {
    const char* id;
    DspFactory dsp;
    DocumentFactory document = nullptr;
};

const MidiFactoryRow kMidiFactories[] = {
    {"Midi to CV", &ug_midi_to_cv::CreateObject},
    {"Notesource", &ug_notesource::CreateObject},
    {"MIDI Automator", &ug_midi_automator::CreateObject, &CMidiAutomator::Create},
    {"MIDI Automator Output", &ug_midi_automator_out::CreateObject},
};

void LookUpMidiFactory(const char* id, DocumentFactory* document, DspFactory* dsp) {
    for (const MidiFactoryRow& row : kMidiFactories) {
        if (std::strcmp(row.id, id) != 0) continue;
        if (dsp != nullptr && *dsp == nullptr) *dsp = row.dsp;
        if (document != nullptr && *document == nullptr && row.document != nullptr) *document = row.document;
    }
}

}  // namespace

void InstallMidiModuleHooks() {
    InstallEngineModuleHooks();
    AddModuleFactoryLookup(&LookUpMidiFactory);
    InstallMidiAutomatorHooks();
}
