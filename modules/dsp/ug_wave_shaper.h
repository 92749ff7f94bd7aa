// "WaveShaper" (ug_wave_shaper) and "WaveShaper2" (ug_wave_shaper2): the
// signal through a transfer curve of 514 entries, entry i for the input
// (i / 512 - 0.5) x 10 V, read with linear interpolation (inputs beyond
// -5..+5 V, and inputs that are not a number, give the curve's end values).
// The curve comes as the text of the "shape" plug: for "WaveShaper" up to 11
// points "(x,y)" in volts joined by straight segments, for "WaveShaper2" a
// formula in x (volts in, volts out). All voice copies of one module share
// one table.
//
// Curve building: two points at one x, a first point at -5 V and points
// that stop short of +5 V leave entries no segment reaches; those hold the
// last value computed (or the first point's). A formula the evaluator
// rejects, and a value that is not finite, give 0 V.
//
// The formula is evaluated with the module's own evaluator, only while the
// graph is built (Open, user-interface thread): the evaluator may allocate.
// Open also builds the curves of the other formulas the module's patch
// memory holds (up to kMaxProgramCurves different ones), so that a program
// change picks its curve on the audio thread by copying it. A point list
// that changes while the engine runs is rebuilt in place on the audio thread
// (bounded work, no allocation); any other formula that arrives then takes
// effect when the engine is next built.
//
// Audio thread, except Create, DescribePlugs and Open (graph build).
#pragma once

#include "docmodel/evaluator.h"
#include "engine/ug_control.h"
#include "modules/dsp/unwired_inputs.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ug_wave_shaper : public ug_control {
public:
    enum : int32_t { PN_IN = 0, PN_OUT = 1, PN_IGNORE_PROGRAM_CHANGE = 2, PN_SHAPE = 3 };

    static ug_base* CreateObject() { return new ug_wave_shaper; }
    ug_base* Create() override { return new ug_wave_shaper; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Values set on plugs go straight to the plug (no refiling of the control).
    void HandleEvent(ug_event* e) override;

    // Writes the table from the shape text. on_audio_thread: only what can
    // be done without allocating; false when the curve was left as it was.
    virtual bool BuildCurve(bool on_audio_thread);

    void GetCurveTable();
    void ShapeRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    ULookup* table = nullptr;
    float* table_data = nullptr;
    float* in_ptr = nullptr;
    float* out_ptr = nullptr;
    CString shape;

protected:
    void ChooseRoutine();

    // The text the table was last built from (room reserved at Open).
    std::string built_text_;
    unwired_inputs unwired_;
};

class ug_wave_shaper2 : public ug_wave_shaper {
public:
    // Different formulas of the patch memory built ahead at Open.
    static constexpr size_t kMaxProgramCurves = 8;

    static ug_base* CreateObject() { return new ug_wave_shaper2; }
    ug_base* Create() override { return new ug_wave_shaper2; }
    // Builds the current curve and those of the patch memory's programs.
    int32_t Open() override;
    // On the audio thread: a curve built ahead at Open, copied; false for
    // any other formula.
    bool BuildCurve(bool on_audio_thread) override;

private:
    struct ProgramCurve {
        std::string text;
        float entries[kLookupTableSize];
    };
    // The formulas that the patch memory stores for the "shape" plug.
    std::vector<std::string> ProgramTexts() const;

    std::unique_ptr<Evaluator> evaluator_;
    std::vector<std::unique_ptr<ProgramCurve>> program_curves_;
};

// The point curve of a shape text into entries[0..512] (the segment
// arithmetic of "WaveShaper"); no allocation. Any thread.
void BuildPointCurve(const char* text, float* entries);
// The formula curve into entries[0..512], with the given evaluator.
void BuildFormulaCurve(const char* text, float* entries, Evaluator& evaluator);

// Fills *dsp for "WaveShaper" and "WaveShaper2" when it is still null.
void LookUpWaveShaperFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
