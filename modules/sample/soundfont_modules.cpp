// The DSP factories of the SoundFont modules; their document halves (the
// panel modules) are added where they are built.
#include "modules/sample/soundfont_modules.h"

#include "docmodel/module_info.h"
#include "modules/sample/ug_osc_sf.h"
#include "modules/sample/ug_sample_player.h"

#include <cstring>

namespace {

struct SoundFontFactoryRow {
    const char* id;
    DspFactory dsp;
};

const SoundFontFactoryRow kSoundFontFactories[] = {
    {"Soundfont Player", &ug_sample_player2::CreateObject},
    {"Soundfont Oscillator", &ug_osc_sf::CreateObject},
    {"Sample Player obsolete", &ug_sample_player::CreateObject},
};

} // namespace

void LookUpSoundFontFactory(const char* id, DocumentFactory*, DspFactory* dsp) {
    for (const SoundFontFactoryRow& row : kSoundFontFactories)
        if (std::strcmp(row.id, id) == 0 && dsp != nullptr && *dsp == nullptr) *dsp = row.dsp;
}
