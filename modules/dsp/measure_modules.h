// The meters, monitor, analysers, random sources and cleaners, the OS
// command, GenProg and the obsolete modules: their DSP factories by type id.
#pragma once

#include "docmodel/module_info.h"

// Fills *dsp with the factory of one of these ids when it is still null.
void LookUpMeasureModuleFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
