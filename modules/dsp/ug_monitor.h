// "Monitor" (ug_monitor): a debugging module. It passes "Signal in" straight
// to "Signal Out" and sends text lines to its panel's display ("prnt"
// messages on the engine-to-panel queue, one text each):
//   "Open"                                   when it opens;
//   time, "Inp Status <state>.   <v> V"      each input state change (when
//                                            "Print Input Stat Changes");
//   time, "Inp Status ERR. Input a V ->  b V" a value change while the input
//                                            claims to be static (after the
//                                            first one);
//   "<v> Volts\n" / "<n> Denormals\n"        every "Print Time" seconds when
//                                            the value or count changed;
//   one line per MIDI message on "MIDI In".
// The time reads "%3d.%03d sec (%05d samps) ". Numbers never depend on the
// process locale. "Inp Status ERR" lines come at most once per refresh tick
// (a tenth of a second; later ones in the tick are counted, not printed),
// so a signal that changes every sample cannot flood the queue.
// "Engine Overload test" stalls the audio thread for 300 ms when switched
// on: that is what it is for.
//
// Audio thread (Open: graph build).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <cstdint>

class ug_monitor : public ug_base {
public:
    enum : int32_t {
        PN_MIDI_IN = 0,
        PN_CHANNEL = 1,
        PN_SIGNAL_IN = 2,
        PN_SIGNAL_OUT = 3,
        PN_PRINT_TIME = 4,
        PN_PRINT_STATUS = 5,
        PN_PRINT_TICKS = 6,
        PN_DISP_MODE = 7,
        PN_TRACE_WINDOW = 8,
        PN_OVERLOAD_TEST = 9,
    };
    enum : int16_t { DISP_FUNC_LIST = 0, DISP_FUNC_CHANGES = 1, DISP_IN_VOLTAGE = 2, DISP_DENORMAL_COUNT = 3 };
    static constexpr unsigned kOverloadMs = 300;

    ug_monitor();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void HandleEvent(ug_event* e) override;

    void PassThroughRoutine(int start, int count);
    // One "prnt" message with the text.
    void Print(const char* text);
    void PrintTime();
    void PrintMidi(int32_t message);
    // Scheduled.
    void PrintValue();
    void RefreshTick();

    int32_t GetDenormalCount() const { return denormal_count; }
    int32_t GetSuppressedErrors() const { return suppressed_errors; }

    // ---- fields ----
    midi_input midi_in;
    int16_t channel = -1;
    int16_t disp_mode = DISP_IN_VOLTAGE;
    int32_t shown_status = 0;
    float* signal_in = nullptr;
    float* signal_out = nullptr;
    int32_t denormal_count = 0;
    int32_t last_printed_denormals = -1;
    bool print_status_changes = true;
    bool print_ticks = false;
    bool use_trace_window = false;
    int32_t print_interval = 0;
    double print_time = 0.0;
    int32_t refreshed_status = 0;
    int32_t refresh_interval = 4410;
    float last_printed_volts = 0.0f;
    float last_input = 0.0f;
    int32_t input_mode = 1;
    bool overload_test = false;

private:
    int32_t SampleRateInt() const;
    // "Inp Status ERR" lines printed in the current refresh tick.
    bool error_printed_this_tick_ = false;
    int32_t suppressed_errors = 0;
};

void LookUpMonitorFactory(const char* id, DocumentFactory* document, DspFactory* dsp);
