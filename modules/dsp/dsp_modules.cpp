/*
 * Registers the lookups that turn a module's type id into its DSP factory. InstallDspModuleHooks
 * runs the engine's own installation first, then hands over one lookup function per module family;
 * the small table here serves the types that have no family lookup of their own in that list.
 * Registration only passes function pointers, so no module object is created here.
 */
#include "modules/dsp/dsp_modules.h"

#include "docmodel/module_info.h"
#include "engine/engine_modules.h"
#include "modules/dsp/ug_adsr.h"
#include "modules/dsp/measure_modules.h"
#include "modules/dsp/ug_clipper.h"
#include "modules/dsp/ug_filter_1pole.h"
#include "modules/dsp/ug_filter_biquad.h"
#include "modules/dsp/ug_float_to_volts.h"
#include "modules/dsp/ug_logic.h"
#include "modules/dsp/ug_math.h"
#include "modules/dsp/ug_oscillator2.h"
#include "modules/dsp/ug_pan.h"
#include "modules/dsp/ug_vca.h"
#include "modules/dsp/ug_value_converters.h"
#include "modules/dsp/ug_comparator.h"
#include "modules/dsp/ug_switch.h"
#include "modules/dsp/ug_delay.h"
#include "modules/dsp/ug_oscillator_pd.h"
#include "modules/dsp/ug_control_plugs.h"
#include "modules/dsp/ug_panel_controls.h"
#include "modules/dsp/ug_envelope_ms.h"
#include "modules/dsp/ug_wave_shaper.h"
#include "modules/dsp/ug_meters.h"

#include <cstring>

namespace {

struct DspFactoryRow {
    const char* id;
    DspFactory dsp;
};

// A new row needs the exact type id, because the match is case-sensitive, and a function that fits
// DspFactory.
const DspFactoryRow kDspFactories[] = {
    {"Oscillator", &ug_oscillator2::CreateObject},
    {"FloatToVolts", &ug_float_to_volts::CreateObject},
};

// Writes only while *dsp is null, so a factory found earlier is kept and an unknown id leaves the
// pointer as it was. The document factory is ignored: these rows supply DSP only. id must not be
// null, since strcmp reads it.
void LookUpDspFactory(const char* id, DocumentFactory*, DspFactory* dsp) {
    for (const DspFactoryRow& row : kDspFactories)
        if (std::strcmp(row.id, id) == 0 && *dsp == nullptr) *dsp = row.dsp;
}

}  // namespace

void InstallDspModuleHooks() {
    InstallEngineModuleHooks();
    AddModuleFactoryLookup(&LookUpDspFactory);
    AddModuleFactoryLookup(&LookUpEnvelopeFactories);
    AddModuleFactoryLookup(&LookUpVcaFactories);
    AddModuleFactoryLookup(&LookUpFilterFactories);
    AddModuleFactoryLookup(&LookUpValueConverterFactories);
    AddModuleFactoryLookup(&LookUpComparatorFactories);
    AddModuleFactoryLookup(&LookUpSwitchFactories);
    AddModuleFactoryLookup(&LookUpDelayFactories);
    AddModuleFactoryLookup(&LookUpPhaseDistortionFactories);
    AddModuleFactoryLookup(&LookUpControlPlugsFactories);
    AddModuleFactoryLookup(&LookUpPanelControlFactories);
    AddModuleFactoryLookup(&LookUpMultistageEnvelopeFactories);
    InstallControlPlugsTwinServices();
    InstallMeterDisplayReader();
    // One registration that covers a whole group: this function forwards to seven further lookups.
    AddModuleFactoryLookup(&LookUpMeasureModuleFactories);
    AddModuleFactoryLookup(&LookUpMathFactories);
    AddModuleFactoryLookup(&LookUpLogicFactories);
    AddModuleFactoryLookup(&LookUpSmallFilterFactories);
    AddModuleFactoryLookup(&LookUpPanFactories);
    AddModuleFactoryLookup(&LookUpClipperFactories);
    AddModuleFactoryLookup(&LookUpWaveShaperFactories);
}
