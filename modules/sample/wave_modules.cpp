/*
 * Maps the type id of a sound module to the function that creates its DSP object, by an exact,
 * case-sensitive search of a constant table.
 */
#include "modules/sample/wave_modules.h"

#include "modules/sample/ug_soundcard.h"
#include "modules/sample/ug_wave_in.h"
#include "modules/sample/ug_wave_out.h"

#include <cstring>

namespace {

struct WaveFactoryRow {
    const char* id;
    DspFactory dsp;
};

const WaveFactoryRow kWaveFactories[] = {
    {"Sound In", &ug_soundcard_in::CreateObject},
    {"Sound Out", &ug_soundcard_out::CreateObject},
    {"Audio In", &ug_wave_in::CreateObject},
    {"Wave Player", &ug_wave_player::CreateObject},
    {"Audio Out", &ug_wave_out::CreateObject},
    {"Wave Recorder", &ug_wave_recorder::CreateObject},
};

}  // namespace

// The generic document object serves all of them.
void LookUpWaveModuleFactory(const char* id, DocumentFactory*, DspFactory* dsp) {
    // A result that is already set stays, so several lookups can fill one variable in turn; an
    // unknown id leaves it null.
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    for (const WaveFactoryRow& row : kWaveFactories)
        if (std::strcmp(row.id, id) == 0) *dsp = row.dsp;
}
