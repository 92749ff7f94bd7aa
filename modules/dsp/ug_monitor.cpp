/*
 * Copies a signal unchanged while watching it, and sends what it sees as text lines to the
 * module's panel. PassThroughRoutine counts denormals and catches value changes that the announced
 * input state does not allow, while OnPlugStateChange and HandleEvent report state changes and
 * MIDI as they arrive. Two self-renewing calls booked by Open run beside them: PrintValue for the
 * periodic readout, and RefreshTick, which reopens the limit on error lines and passes state
 * changes to the panel. Text goes out through Print, and PrintTime stamps a line from the clock,
 * so the clock must be right before it is called.
 */
#include "modules/dsp/ug_monitor.h"

#include "engine/lock_free_fifo.h"
#include "engine/message_streams.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/fixed_text.h"
#include "modules/dsp/midi_controller_names.h"
#include "modules/dsp/sample_time.h"
#include "platform/clock.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using line = fixed_text<256>;

const char* StateName(int32_t state) {
    switch (state) {
        case ST_STOP: return "ST_STOP";
        case ST_STATIC: return "ST_STATIC";
        case ST_RUN: return "ST_RUN";
        default: return "";
    }
}

// A zero exponent with any other bit set apart from the sign: 1e-40f counts, 0 and -0 do not.
// Testing bits keeps working when the processor is set to treat denormals as zero, where a
// comparison with 0 would miss them.
inline bool IsDenormalBits(float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    return (b & 0x7F800000u) == 0 && (b & 0x7FFFFFFFu) != 0;
}

}  // namespace

void LookUpMonitorFactory(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id != nullptr && dsp != nullptr && *dsp == nullptr && std::strcmp(id, "Monitor") == 0)
        *dsp = &ug_monitor::CreateObject;
}

ug_monitor::ug_monitor() { flags |= UGF_POLY_INPUT_OK; }

ug_base* ug_monitor::CreateObject() { return new ug_monitor(); }
ug_base* ug_monitor::Create() { return new ug_monitor(); }

void ug_monitor::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr));
    plugs.Add(InterfaceObject(&channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1",
                              "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x3, "MIDI Channel", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Signal to Monitor, passed direct through to Output", &signal_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &signal_out));
    plugs.Add(InterfaceObject(&print_time, M::Double, "Print Time", DR_PARAMETER, DT_DOUBLE, "0", "", 0,
                              "Time in seconds between debug window printouts. (0 for none", nullptr));
    plugs.Add(InterfaceObject(&print_status_changes, M::Bool, "Print Input Stat Changes", DR_PARAMETER, DT_BOOL, "1",
                              "", 0, "Print changes in input status to debug window", nullptr));
    plugs.Add(InterfaceObject(&print_ticks, M::Bool, "Print 'tick' processing", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "Prints debug info for every processed sample (passthru routine)", nullptr));
    plugs.Add(InterfaceObject(&disp_mode, M::Short, "Disp Mode", DR_IN, DT_ENUM, "2",
                              "Func List, Func Changes, In Voltage, Denormal Count", 0, "", nullptr));
    plugs.Add(InterfaceObject(&use_trace_window, M::Bool, "Use Trace Window", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "Kept for old patches: has no effect, the output always goes to the panel", nullptr));
    plugs.Add(InterfaceObject(&overload_test, M::Bool, "Engine Overload test", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "Overloads audio engine briefly when pressed", nullptr));
}

int32_t ug_monitor::SampleRateInt() const {
    const float fs = SampleRate();
    if (!(fs >= 1.0f)) return 44100;
    return fs > 2.0e9f ? 2000000000 : static_cast<int32_t>(fs);
}

int32_t ug_monitor::Open() {
    const int32_t status = ug_base::Open();
    // Done before any MIDI arrives, as PrintMidi takes its controller names from this table.
    InitMidiControllerNames();
    SetRoutine(&ug_monitor::PassThroughRoutine);
    const int32_t fs = SampleRateInt();
    refresh_interval = fs / 10 > 0 ? fs / 10 : 1;
    // A print time that is not a number, negative or beyond the clock's
    // range prints nothing periodically.
    const double samples = print_time * static_cast<double>(fs);
    // Half a second at 44100 gives 22050. Less than one sample gives 0, and then PrintValue is not
    // booked at all; it adds this interval to the clock each time and would otherwise repeat at
    // the same sample.
    print_interval = (samples >= 1.0 && samples < 2147483647.0) ? static_cast<int32_t>(samples) : 0;
    if (print_interval > 0) ScheduleCall(AddSampleTime(clock, print_interval), &ug_monitor::PrintValue);
    ScheduleCall(AddSampleTime(clock, refresh_interval), &ug_monitor::RefreshTick);
    Print("Open");
    return status;
}

void ug_monitor::Print(const char* text) {
    // Only a module whose panel side has a message handle has a display
    // to print to (an engine-private handle has no receiver).
    if (handle <= 0 || master == nullptr || master->GetHost() == nullptr) return;
    dsp_to_ui_que* q = master->GetHost()->GetUiQueue();
    if (q == nullptr) return;
    my_msg_que_output_stream s(q, handle, kMsgPrint);
    s.WriteString(text);
    s.Send();
}

// Clock 66150 at 44100 prints "  1.500 sec (22050 samps) ". Reading the clock as unsigned keeps
// the time rising past 2^31 samples, and 64-bit arithmetic leaves room for the multiplication by
// 1000 at high rates.
void ug_monitor::PrintTime() {
    const int64_t fs = SampleRateInt();
    const int64_t t = static_cast<uint32_t>(clock);
    line l;
    l.Int(t / fs, 3).Str(".").Int((t % fs) * 1000 / fs, 3, true).Str(" sec (").Int(t % fs, 5, true).Str(" samps) ");
    Print(l.c_str());
}

void ug_monitor::PassThroughRoutine(int start, int count) {
    if (signal_in == nullptr || signal_out == nullptr) return;
    const float* in = signal_in + start;
    float* out = signal_out + start;
    const int32_t first = clock;
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        if (IsDenormalBits(x)) ++denormal_count;
        // Compared as bits: a not-a-number input that stays the same is no
        // change, and a change of sign of zero is one.
        if (input_mode < 2 && std::bit_cast<uint32_t>(x) != std::bit_cast<uint32_t>(last_input)) {
            if (input_mode == 1) {
                input_mode = 0;  // the new static value
            } else if (!error_printed_this_tick_) {
                error_printed_this_tick_ = true;
                // PrintTime reads clock, so it is moved to the offending sample for the stamp and
                // then put back: with the block at 1000 and i at 20 the line shows 1020. Leaving
                // it moved would shift later calls booked from the clock.
                clock = AddSampleTime(first, i);
                PrintTime();
                line l;
                l.Str("Inp Status ERR. Input ").Fixed(last_input * 10.0f, 2).Str(" V ->  ").Fixed(x * 10.0f, 2).Str(" V");
                Print(l.c_str());
                clock = first;
            } else {
                ++suppressed_errors;
            }
        }
        last_input = x;
        // The sample was read before this write, so input and output may be the same buffer.
        out[i] = x;
    }
}

void ug_monitor::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    if (c == nullptr) return;
    const UPlug* to = c->to;
    if (to == GetPlug(PN_SIGNAL_IN)) {
        // A stopped input is treated like one that may settle on a new value once, so the first
        // change after it is not reported as an error.
        input_mode = state == ST_STOP ? 1 : state;
        last_input = to->GetValueAtPosition();
        if (print_status_changes) {
            PrintTime();
            line l;
            l.Str("Inp Status ").Str(StateName(state)).Str(".   ").General(last_input * 10.0f, 3).Str(" V");
            Print(l.c_str());
            shown_status = state;
            if (handle > 0) RequestGuiRefresh();
        }
        // The state is handed on with its original time, because the output carries the same
        // samples and modules behind it have to know whether they still change.
        if (UPlug* out = GetPlug(PN_SIGNAL_OUT)) out->SetState(time, state);
    } else if (to == GetPlug(PN_OVERLOAD_TEST)) {
        // Acts on switching on; the change back to off arrives here too and does nothing.
        if (overload_test) SleepMs(kOverloadMs);
    }
}

void ug_monitor::HandleEvent(ug_event* e) {
    // MIDI is used up here for the printout, other events keep their base class handling.
    if (e->type == UET_MIDI) {
        PrintMidi(e->parm1);
        return;
    }
    ug_base::HandleEvent(e);
}

// The bytes are packed with the status lowest: 0x7F3C90 splits into 0x90, 60 and 127 and prints
// "Note On  ( 60,127)". Masking the status drops the channel.
void ug_monitor::PrintMidi(int32_t message) {
    const int32_t status = message & 0xFF;
    const int32_t d1 = (message >> 8) & 0xFF;
    const int32_t d2 = (message >> 16) & 0xFF;
    int32_t kind = status & 0xF0;
    // By MIDI convention a note on with velocity 0 is a note off.
    if (kind == 0x90 && d2 == 0) kind = 0x80;
    line l;
    switch (kind) {
        case 0x00: l.Str("Zeros bytes!"); break;
        case 0x80: l.Str("Note Off (").Int(d1, 3).Str(",").Int(d2, 3).Str(")"); break;
        case 0x90: l.Str("Note On  (").Int(d1, 3).Str(",").Int(d2, 3).Str(")"); break;
        case 0xA0: l.Str("Patern (").Int(d1).Str(")"); break;
        case 0xB0: l.Str("Control (").Str(GetMidiControllerName(d1)).Str(" 0x").Hex2(d2).Str(" )"); break;
        case 0xC0: l.Str("Prg change (").Int(d1, 3).Str(")"); break;
        case 0xD0: l.Str("Channel Pressure (").Int(d1, 3).Str(")"); break;
        case 0xE0: l.Str("Bender (").Int(d1, 3).Str(")"); break;
        default: l.Str("Byte = ").Hex2(kind).Str(" ").Hex2(d1).Str(" ").Hex2(d2); break;
    }
    l.Str("\n");
    Print(l.c_str());
}

void ug_monitor::PrintValue() {
    if (disp_mode == DISP_IN_VOLTAGE) {
        const UPlug* in = GetPlug(PN_SIGNAL_IN);
        const float v = in != nullptr ? in->GetValueAtPosition() : 0.0f;
        // Comparing bits stops a steady not-a-number input from printing each time.
        // last_printed_volts starts at 0, so an input resting at 0 V prints nothing, whereas the
        // denormal count starts from -1 and is printed once even when it is 0.
        if (std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(last_printed_volts)) {
            line l;
            l.Fixed(v * 10.0f, 6).Str(" Volts\n");
            Print(l.c_str());
            last_printed_volts = v;
        }
    } else if (disp_mode == DISP_DENORMAL_COUNT) {
        if (denormal_count != last_printed_denormals) {
            line l;
            l.Int(denormal_count).Str(" Denormals\n");
            Print(l.c_str());
            last_printed_denormals = denormal_count;
        }
    }
    // Booked again in the modes that print nothing too, so a later change of "Disp Mode" takes
    // effect at the next period.
    ScheduleCall(AddSampleTime(clock, print_interval), &ug_monitor::PrintValue);
}

void ug_monitor::RefreshTick() {
    // Permits one new error line; with ten ticks a second a constantly changing input yields about
    // ten lines a second.
    error_printed_this_tick_ = false;
    if (shown_status != refreshed_status) {
        if (handle > 0) RequestGuiRefresh();
        refreshed_status = shown_status;
        // A static state is shown for a single tick: refreshed_status keeps ST_STATIC while
        // shown_status returns to 0, so the next tick finds them different and asks for a second
        // refresh.
        if (shown_status == ST_STATIC) shown_status = 0;
    }
    ScheduleCall(AddSampleTime(clock, refresh_interval), &ug_monitor::RefreshTick);
}
