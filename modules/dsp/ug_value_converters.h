// Fixed values and the voltage-to-list converter.
//
// "Fixed Values" (ug_fixed_values): any number of outputs, each carrying the
// voltage its document plug holds. The engine's default-value handling fills
// each output block (value text x 0.1) and announces it; the module itself
// only sleeps.
//
// "Voltage To List" (ug_voltage_to_enum): turns a voltage into one of the
// values of the list of its "List Out" plug. The entries spread evenly from
// 0 V (first) to 10 V (last) and the input picks the nearest. A static input
// chooses at every change; a running input chooses again only when it leaves
// the band of the current entry, which reaches a third of an entry width
// beyond the entry on each side (hysteresis). With an empty list the output
// stays at 0 and nothing is chosen.
//
// Audio thread, except construction, plug description and Open (graph
// build, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/input_silence.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>

class ug_fixed_values : public ug_base {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    // One "Spare Value" output that repeats as outputs are added.
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
};

class ug_voltage_to_enum : public ug_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_LIST_OUT = 1 };
    // Bounds of the bands at either end of the list.
    static constexpr float kOuterBound = 1e8f;

    ug_voltage_to_enum();
    ~ug_voltage_to_enum() override;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Reads the list of the document module's first enum output (or
    // list_text when there is no document module) into the entry values.
    int32_t Open() override;
    // Only "Signal in" counts: a running input is scanned, any other state
    // chooses from the input value at once.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // The band of entry k.
    void SetBounds(int32_t k);
    // Chooses the entry nearest to x (float units) and puts its value out
    // at time when it differs from the current one.
    void Choose(int32_t time, float x);
    void ScanRoutine(int start, int count);

    float* input = nullptr;
    float lower_bound = -kOuterBound;
    float upper_bound = kOuterBound;
    int16_t list_value = 0;
    float entry_count = 0.0f;
    std::unique_ptr<int16_t[]> entry_values;
    // The list walked at Open when the module has no document object.
    CString list_text;

private:
    input_silence silence_;
};

// The module-database factory lookup of these types.
void LookUpValueConverterFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
