/*
 * Hands one id to seven family lookups in turn, with the same two output pointers. Nothing is
 * checked in between, so the later ones still run after a match and must respect a factory already
 * set.
 */
#include "modules/dsp/measure_modules.h"

#include "modules/dsp/ug_freq_anal.h"
#include "modules/dsp/ug_genprog.h"
#include "modules/dsp/ug_meters.h"
#include "modules/dsp/ug_monitor.h"
#include "modules/dsp/ug_obsolete.h"
#include "modules/dsp/ug_small_sources.h"
#include "modules/dsp/ug_system_command.h"

void LookUpMeasureModuleFactories(const char* id, DocumentFactory* document, DspFactory* dsp) {
    LookUpMeterFactories(id, document, dsp);
    LookUpMonitorFactory(id, document, dsp);
    LookUpAnalyserFactories(id, document, dsp);
    LookUpSmallSourceFactories(id, document, dsp);
    LookUpSystemCommandFactory(id, document, dsp);
    LookUpGenProgFactories(id, document, dsp);
    LookUpObsoleteFactories(id, document, dsp);
}
