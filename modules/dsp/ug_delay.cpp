/*
 * Delays audio through a circular buffer with feedback and goes to sleep once the input is quiet
 * and the tail has died away. Open makes the buffer; after that OnPlugStateChange turns plug
 * changes into a read offset, a feedback gain and one of eight DelayRoutine variants, which render
 * the samples. While the input is not running, QuietInputRoutine wraps the chosen variant and
 * counts zeros. The routines share size, write_index and read_offset, and rely on read_offset
 * staying within 1 .. size.
 */
#include "modules/dsp/ug_delay.h"

#include "docmodel/module_info.h"
#include "engine/uplug.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void LookUpDelayFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Delay") == 0 || std::strcmp(id, "MIDI Adder(obsolete)") == 0) *dsp = &ug_delay::CreateObject;
    if (std::strcmp(id, "Delay2") == 0) *dsp = &ug_delay2::CreateObject;
}

namespace {

// Both modules share this plug list. The order of the Add calls must match the PN_ numbers,
// because GetPlug finds the plugs by them.
void DescribeDelayPlugs(ug_delay& d, InterfaceObjectArray& plugs, bool second) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal In", DR_IN, DT_AUDIO, "", "", 0x200, "",
                              &d.signal_in));
    // Both defaults give the longest delay: 5 V is 0.5, so SetDelayFromModulation gets (0.5 - 0.5)
    // x size = 0 and picks offset 1; 10 V does the same with the modulation_offset of 1.0 in
    // ug_delay2.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Modulation", DR_IN, DT_AUDIO, second ? "10" : "5",
                              second ? "10,0,10,0" : "5,-5,5,-5", 1,
                              second ? "Varies the delay time dynamically ( 0 to 10V )"
                                     : "Varies the delay time dynamically ( -5V to +5V )",
                              &d.modulation));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &d.signal_out));
    plugs.Add(InterfaceObject(&d.delay_time, M::Float, "Delay Time (secs)", DR_PARAMETER, DT_FLOAT,
                              second ? "1.0" : "0.25", "", 0, "Max delay time in Seconds. Limited to maximum 10s.",
                              nullptr));
    plugs.Add(InterfaceObject(&d.interpolate, M::Bool, "Interpolate Output", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "Provides smoother modulation of delay time, but increases CPU load", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Feedback", DR_IN, DT_AUDIO, "0", "10,0,10,0", 1, "",
                              &d.feedback_in));
}

}  // namespace

// ===========================================================================
// ug_delay

ug_delay::ug_delay() { SetRoutine(&ug_delay::DelayRoutine<false, false, false>); }

ug_delay::~ug_delay() = default;

ug_base* ug_delay::CreateObject() { return new ug_delay; }

ug_base* ug_delay::Create() { return new ug_delay; }

void ug_delay::DescribePlugs(InterfaceObjectArray& plugs) { DescribeDelayPlugs(*this, plugs, false); }

int32_t ug_delay::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.Cover(signal_in);
    silence_.Cover(modulation);
    silence_.Cover(feedback_in);
    silence_.CoverOutput(signal_out);
    if (UPlug* out = GetPlug(PN_SIGNAL_OUT)) out->SetState(clock, ST_RUN);
    if (!buffer) AllocateBuffer();
    quiet_countdown = size;
    return status;
}

// At 44100 Hz, 0.25 s gives 11025 samples and 20 s is cut to 441000. The limits are applied before
// the cast, so an infinite time cannot overflow the integer.
int32_t ug_delay::SizeForDelayTime() const {
    const double fs = SampleRate() > 0.0f ? SampleRate() : 44100.0;
    const double longest = std::trunc(fs * kLongestSeconds);
    double n = std::trunc(fs * static_cast<double>(delay_time));
    if (!(n >= 1.0)) n = 1.0;  // also a time that is not a number
    if (n > longest) n = longest;
    return static_cast<int32_t>(n);
}

void ug_delay::AllocateBuffer() {
    size = SizeForDelayTime();
    capacity = size;
    buffer = std::make_unique<float[]>(static_cast<size_t>(capacity));
    std::fill(buffer.get(), buffer.get() + capacity, 0.0f);
    write_index = 0;
    // The render loop wraps its read index with a single subtraction, which is enough only while
    // read_offset is at most size.
    read_offset = std::clamp(read_offset, 1, size);
}

// Old samples would come back at wrong distances under the new length, hence the clearing.
// read_offset still belongs to the old size, so the caller must run SetDelayFromModulation before
// the next render.
void ug_delay::ResizeWithinBuffer() {
    size = std::min(SizeForDelayTime(), capacity);
    std::fill(buffer.get(), buffer.get() + capacity, 0.0f);
    write_index = 0;
}

void ug_delay::SetDelayFromModulation(float m) {
    // x counts forward from the write position, so a larger x means a shorter delay of size - x
    // samples. With size 11025, offset 0.5 and m = 0, x is 5512.5: read_offset 5512, read_fraction
    // 0.5.
    const float x = (modulation_offset - m) * static_cast<float>(size);
    if (!std::isfinite(x)) {
        read_fraction = 0.0f;
        read_offset = x > 0.0f ? size : 1;  // not a number reads the newest sample
        return;
    }
    const float whole = std::trunc(x);
    read_fraction = x - whole;
    // Offset 1 is the oldest sample in the buffer (delay size - 1), offset size the one just
    // written (delay 0).
    if (whole < 1.0f) {
        read_offset = 1;
    } else if (whole >= static_cast<float>(size)) {
        read_offset = size;
    } else {
        read_offset = static_cast<int32_t>(whole);
    }
}

template <bool kInterpolate, bool kModulationRuns, bool kFeedbackRuns>
void ug_delay::DelayRoutine(int start, int count) {
    const float* in = signal_in + start;
    const float* mod = modulation + start;
    const float* fb_in = feedback_in + start;
    float* out = signal_out + start;
    float* buf = buffer.get();
    const int32_t n = size;
    int32_t w = write_index;
    float prev = previous_output;
    for (int k = 0; k < count; ++k) {
        if constexpr (kModulationRuns) SetDelayFromModulation(mod[k]);
        const float fb = kFeedbackRuns ? fb_in[k] : feedback;
        float v = in[k] + prev * fb;
        if (!std::isfinite(v)) v = 0.0f;
        buf[w] = v;
        // The input was written first, so an offset of size returns this very sample: with n = 4
        // and w = 1, r is 5 and wraps to 1.
        int32_t r = w + read_offset;
        if (r >= n) r -= n;
        float o = buf[r];
        if constexpr (kInterpolate) {
            int32_t r1 = r + 1;
            if (r1 >= n) r1 -= n;
            o = (1.0f - read_fraction) * o + read_fraction * buf[r1];
        }
        // Adding and taking away 1e-18 rounds tiny values to exactly 0. A decaying feedback tail
        // thus ends in true zeros, which QuietInputRoutine waits for, instead of lingering in
        // denormal numbers.
        o += 1e-18f;
        o -= 1e-18f;
        out[k] = o;
        prev = o;
        if (++w >= n) w = 0;
    }
    write_index = w;
    previous_output = prev;
}

// One non-zero sample restarts the count, and zeros are counted in whole runs: with size 11025 and
// runs of 96 samples, sleep comes after 115 silent runs.
void ug_delay::QuietInputRoutine(int start, int count) {
    (this->*saved_routine)(start, count);
    const float* out = signal_out + start;
    bool any = false;
    for (int k = 0; k < count; ++k) any = any || out[k] != 0.0f;
    if (any) {
        quiet_countdown = size;
        return;
    }
    quiet_countdown -= count;
    if (quiet_countdown <= 0) {
        SetRoutine(&ug_base::SleepRoutine);
        if (UPlug* o = GetPlug(PN_SIGNAL_OUT))
            o->SetState(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(count)), ST_STATIC);
    }
}

void ug_delay::ChooseRoutine() {
    const UPlug* m = GetPlug(PN_MODULATION);
    const UPlug* f = GetPlug(PN_FEEDBACK);
    const bool mod_runs = m != nullptr && m->GetState() == ST_RUN;
    const bool fb_runs = f != nullptr && f->GetState() == ST_RUN;
    // Ordered by the index below: interpolation adds 4, running modulation 2, running feedback 1.
    // Interpolation with running modulation and steady feedback is entry 6.
    static constexpr ug_func kRoutines[8] = {
        static_cast<ug_func>(&ug_delay::DelayRoutine<false, false, false>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<false, false, true>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<false, true, false>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<false, true, true>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<true, false, false>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<true, false, true>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<true, true, false>),
        static_cast<ug_func>(&ug_delay::DelayRoutine<true, true, true>),
    };
    SetRoutine(kRoutines[(interpolate ? 4 : 0) + (mod_runs ? 2 : 0) + (fb_runs ? 1 : 0)]);
}

void ug_delay::OnPlugStateChange(int32_t time, connector* c, state_type) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to == GetPlug(PN_DELAY_TIME)) {
        ResizeWithinBuffer();
        SetDelayFromModulation(modulation[GetBlockPosition()]);
        return;
    }
    if (to == GetPlug(PN_FEEDBACK)) feedback = feedback_in[GetBlockPosition()];
    if (to == GetPlug(PN_MODULATION)) SetDelayFromModulation(modulation[GetBlockPosition()]);
    ChooseRoutine();
    const UPlug* in = GetPlug(PN_SIGNAL_IN);
    if (to == in) {
        quiet_countdown = size;
        if (UPlug* out = GetPlug(PN_SIGNAL_OUT)) out->SetState(time, ST_RUN);
    }
    // ChooseRoutine has already replaced an earlier QuietInputRoutine. Saving the routine before
    // that could make QuietInputRoutine call itself without end.
    if (in == nullptr || in->GetState() != ST_RUN) {
        saved_routine = routine;
        SetRoutine(&ug_delay::QuietInputRoutine);
    }
}

// ===========================================================================
// ug_delay2

ug_delay2::ug_delay2() {
    delay_time = 1.0f;
    // 10 V is 1.0, so (1 - m) x size is 0 at 10 V, the longest delay, and size at 0 V, no delay.
    modulation_offset = 1.0f;
}

ug_base* ug_delay2::CreateObject() { return new ug_delay2; }

ug_base* ug_delay2::Create() { return new ug_delay2; }

void ug_delay2::DescribePlugs(InterfaceObjectArray& plugs) { DescribeDelayPlugs(*this, plugs, true); }
