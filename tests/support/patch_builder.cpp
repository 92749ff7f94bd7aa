/*
 * Adds ready-made modules to a PatchBuilder and joins them into a synthesiser voice. The module
 * helpers return their plugs in a vector indexed by plug number, so callers pick a connection with
 * the constants from the header. AddFilteredVoice uses them to run an oscillator through filter
 * and amplifier with two envelopes, and AddControl does the same job for panel controls. The plugs
 * come from the builder, so the returned pointers must not be used after it is gone.
 */
#include "tests/support/patch_builder.h"

namespace pluginpatches::build {

// A "Midi to CV" fed by the main module's MIDI input; its plugs by number.
std::vector<WPlug*> AddMidiToCv(PatchBuilder& patch, WPlug* midi) {
    WModule* cv = patch.AddModule("Midi to CV", "Midi to CV");
    // The entries must stay in plug number order without gaps, because the result is indexed by
    // the constants: plugs[kCvGate] is plugs[3], the fourth entry. The same holds for the lists in
    // the ADSR, VCA and Moog filter helpers.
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

// Returns no plug list, unlike its neighbours. The numbers used here jump from 2 to 4, so a vector
// of these four plugs could not be indexed by the constants.
void AddMidiAutomator(PatchBuilder& patch, WPlug* midi) {
    WModule* automator = patch.AddModule("MIDI Automator", "MIDI Automator", "CMidiAutomator");
    patch.AddPlug(automator, kAutomatorChannel, "-1");
    WPlug* automatorIn = patch.AddPlug(automator, kAutomatorMidiIn, "0");
    patch.AddPlug(automator, kAutomatorMidiOut, "0");
    patch.AddPlug(automator, kAutomatorSendAll, "0");
    patch.Wire(midi, automatorIn);
}

std::vector<WPlug*> AddMoogFilter(PatchBuilder& patch, const std::string& resonanceText) {
    WModule* moog = patch.AddModule("Moog Filter", "Moog Filter");
    return {
        patch.AddPlug(moog, kMoogSignal, "0"),
        patch.AddPlug(moog, kMoogPitch, "0"),
        patch.AddPlug(moog, kMoogResonance, resonanceText),
        patch.AddPlug(moog, kMoogOutput, "0"),
        patch.AddPlug(moog, kMoogMode, "0"),
        patch.AddPlug(moog, kMoogBoostCut, "0"),
        patch.AddPlug(moog, kMoogFreqScale, "0"),
    };
}

// Expects cv as returned by AddMidiToCv, since it reads the gate at cv[kCvGate], that is cv[3].
// One gate plug drives both envelopes, so filter and volume start together on a note.
WPlug* AddFilteredVoice(PatchBuilder& patch, const std::vector<WPlug*>& cv, const SynthSettings& synth, WPlug* osc,
                        WPlug* cutoff) {
    const std::vector<WPlug*> moog = AddMoogFilter(patch, NumberText(synth.resonance));
    WPlug* moogPitch = moog[kMoogPitch];
    WPlug* moogOut = moog[kMoogOutput];
    patch.Wire(osc, moog[kMoogSignal]);
    patch.Wire(cutoff, moogPitch);

    const std::vector<WPlug*> filterEnv = AddAdsr(patch, "Filter Env", synth.filterEnvelope);
    patch.Wire(cv[kCvGate], filterEnv[kAdsrGate]);
    // A second wire into the same pitch plug, next to the cutoff one: the envelope moves the
    // filter around the cutoff instead of replacing it.
    patch.Wire(filterEnv[kAdsrOut], moogPitch);

    const std::vector<WPlug*> ampEnv = AddAdsr(patch, "Amp Env", synth.ampEnvelope);
    patch.Wire(cv[kCvGate], ampEnv[kAdsrGate]);
    // Curve 1 is the exponential response, stored as the text "1".
    const std::vector<WPlug*> vca = AddVca(patch, 1);
    patch.Wire(moogOut, vca[kVcaSignal]);
    patch.Wire(ampEnv[kAdsrOut], vca[kVcaVolume]);
    patch.AddOutput(vca[kVcaOutput], "Out", kAudio);
    // Already wired to "Out"; returned so that the caller can connect it elsewhere as well.
    return vca[kVcaOutput];
}

ControlRecord AddControl(PatchBuilder& patch, const char* typeId, const char* className, const std::string& title,
                         const RECT& panel, const std::vector<std::string>& plugTexts) {
    ControlRecord r{patch.arena().Make<WControl>(className), {}};
    r.control->m.docOb = Typed(typeId);
    r.control->m.title = title;
    r.control->c.panelRect = panel;
    // Each text's index is its plug number, so plugs[k] is plug k and the list may not skip a
    // plug. An empty list gives a control without plugs.
    for (size_t k = 0; k < plugTexts.size(); ++k)
        r.plugs.push_back(patch.AddPlug(r.control, static_cast<int16_t>(k), plugTexts[k]));
    // The control was made directly in the arena and not through AddModule, so it has to be put
    // into the main module here.
    patch.AddChild(r.control);
    return r;
}

}  // namespace pluginpatches::build
