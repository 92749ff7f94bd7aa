#include "tests/support/patch_builder.h"

namespace pluginpatches::build {

// A "Midi to CV" fed by the main module's MIDI input; its plugs by number.
std::vector<WPlug*> AddMidiToCv(PatchBuilder& patch, WPlug* midi) {
    WModule* cv = patch.AddModule("Midi to CV", "Midi to CV");
    std::vector<WPlug*> plugs = {
        patch.AddPlug(cv, kCvMidiIn, "0"),     patch.AddPlug(cv, kCvChannel, "-1"),
        patch.AddPlug(cv, kCvBendRange, "12"), patch.AddPlug(cv, kCvGate, "0"),
        patch.AddPlug(cv, kCvPitch, "0"),      patch.AddPlug(cv, kCvVelocity, "0"),
        patch.AddPlug(cv, kCvAftertouch, "0"), patch.AddPlug(cv, kCvMonoMode, "0"),
        patch.AddPlug(cv, kCvRetrigger, "1"),  patch.AddPlug(cv, kCvPortamento, "0"),
        patch.AddPlug(cv, kCvPriority, "3"),
    };
    patch.Wire(midi, plugs[kCvMidiIn]);
    return plugs;
}

// An "ADSR" with its rate and level voltages; its plugs by number.
std::vector<WPlug*> AddAdsr(PatchBuilder& patch, const std::string& title, const AdsrSettings& a) {
    WModule* env = patch.AddModule("ADSR", title);
    return {
        patch.AddPlug(env, kAdsrGate, "1"),
        patch.AddPlug(env, kAdsrAttack, NumberText(a.attack)),
        patch.AddPlug(env, kAdsrDecay, NumberText(a.decay)),
        patch.AddPlug(env, kAdsrSustain, NumberText(a.sustain)),
        patch.AddPlug(env, kAdsrRelease, NumberText(a.release)),
        patch.AddPlug(env, kAdsrLevel, NumberText(a.level)),
        patch.AddPlug(env, kAdsrOut, "0"),
    };
}

// A "VCA" with its response curve; its plugs by number.
std::vector<WPlug*> AddVca(PatchBuilder& patch, int32_t curve) {
    WModule* vca = patch.AddModule("VCA", "VCA");
    return {
        patch.AddPlug(vca, kVcaSignal, "0"),
        patch.AddPlug(vca, kVcaVolume, "8"),
        patch.AddPlug(vca, kVcaOutput, "0"),
        patch.AddPlug(vca, kVcaCurve, std::to_string(curve)),
    };
}

}  // namespace pluginpatches::build
