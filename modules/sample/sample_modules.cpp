/*
 * Runs the engine's hook installation first, then registers the SoundFont and wave factory
 * lookups, in that order.
 */
#include "modules/sample/sample_modules.h"

#include "docmodel/module_info.h"
#include "engine/engine_modules.h"
#include "modules/sample/soundfont_modules.h"
#include "modules/sample/wave_modules.h"

void InstallSampleModuleHooks() {
    InstallEngineModuleHooks();
    AddModuleFactoryLookup(&LookUpSoundFontFactory);
    AddModuleFactoryLookup(&LookUpWaveModuleFactory);
}
