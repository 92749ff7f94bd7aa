// The factory lookup of the SoundFont modules (installed with the sample
// modules' hooks).
#pragma once

#include "docmodel/module_info.h"

void LookUpSoundFontFactory(const char* id, DocumentFactory* document, DspFactory* dsp);
