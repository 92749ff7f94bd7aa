// The sound-file and sound-card module types: their DSP factories by type
// id ("Sound In", "Sound Out", "Audio In", "Wave Player", "Audio Out",
// "Wave Recorder"), for the module database's lookup.
#pragma once

#include "docmodel/module_info.h"

void LookUpWaveModuleFactory(const char* id, DocumentFactory* document, DspFactory* dsp);
