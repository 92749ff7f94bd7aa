/*
 * The analyser's audio side alternates between two routines: one fills a 1024-sample buffer and
 * analyses it, the other idles until the panel has taken the result. An analysis works in a single
 * array that holds in turn the windowed samples, the transform, the magnitudes and their decibels.
 * The flag published_ decides which thread may touch the displays: the audio thread raises it
 * after writing them and the panel lowers it after copying. Open has to run first, because the
 * band edges depend on the sample rate. The other two modules only declare their plugs and go
 * idle.
 */
#include "modules/dsp/ug_freq_anal.h"

#include "modules/dsp/sample_time.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Keeps log10 finite: a magnitude of zero shows as about -119.9 dB in the bands and -130.8 dB in
// the linear spectrum.
constexpr float kFloor = 1e-11f;
constexpr float kBandDbScale = 0.1025390625f;
constexpr float kLinearDbScale = 0.00839843787f;

inline float AtLeastFloor(float v) { return v > kFloor ? v : kFloor; }  // not-a-number too

}  // namespace

void LookUpAnalyserFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    // A factory that is already set is kept, and an unknown id leaves *dsp null, so several of
    // these lookups can be called in turn.
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Freq Analyser") == 0) *dsp = &ug_freq_anal::CreateObject;
    else if (std::strcmp(id, "Freq Response Test") == 0) *dsp = &UFreqResp::CreateObject;
    else if (std::strcmp(id, "Thrasher") == 0) *dsp = &UThrasher::CreateObject;
}

// ---------------------------------------------------------------------------
// Freq Analyser

ug_freq_anal::ug_freq_anal() {
    flags |= UGF_POLY_INPUT_OK | UGF_NO_POLY_MARKING;
    // The divisor is the full size, so the window is the periodic form: 0 at sample 0 and 1 at
    // sample 512, with no closing zero at sample 1023.
    for (int32_t i = 0; i < kCaptureSize; ++i) {
        const double s = std::sin(i * kPi / kCaptureSize);
        window[i] = static_cast<float>(s * s);
    }
    // Each analysis averages with what the display already holds, so it needs a defined starting
    // level.
    std::fill(std::begin(linear_), std::end(linear_), kInitialLinearDb);
}

ug_base* ug_freq_anal::CreateObject() { return new ug_freq_anal(); }
ug_base* ug_freq_anal::Create() { return new ug_freq_anal(); }

void ug_freq_anal::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &input_ptr));
    plugs.Add(InterfaceObject(&frequency_scale, M::Short, "Frequency Scale", DR_PARAMETER, DT_ENUM, "1", "Linear, Log",
                              0, "Changes Frequency scaling", nullptr));
}

void ug_freq_anal::MakeBandEdges() {
    // A sample rate that is not set yet would divide by zero below.
    const double fs = SampleRate() >= 1.0f ? SampleRate() : 44100.0;
    // One band is 1/48 octave and h is half of that, so the upper edge of a band is the lower edge
    // of the next. At 44100 Hz band 0 (10 Hz) is centred on bin position 0.232 and band 48 (20 Hz)
    // on 0.464.
    const double s = 11.0 / kBandCount;
    const double h = s / 2.0;
    // Bin k holds the magnitude at k x fs / 1024 Hz, so a frequency's
    // position among the bins is f x 1024 / fs, without an offset: half a
    // bin more would show every line half a bin (at 100 Hz a quarter of an
    // octave) too low.
    for (int32_t i = 0; i < kBandCount; ++i) {
        band_lo_[i] = static_cast<float>(10.0 * std::pow(2.0, i * s - h) * kCaptureSize / fs);
        // Only the upper edge is capped at bin 512. A band that lies wholly above half the sample
        // rate keeps its lower edge beyond 512, and Analyse recognises it by that.
        band_hi_[i] = static_cast<float>(
            std::min(10.0 * std::pow(2.0, i * s + h) * kCaptureSize / fs, static_cast<double>(kLinearBins)));
    }
}

int32_t ug_freq_anal::Open() {
    MakeBandEdges();
    const int32_t status = ug_base::Open();
    SetRoutine(&ug_freq_anal::CaptureRoutine);
    capture_count = 0;
    // Also yields one analysis when no input block is bound and CaptureRoutine never fills the
    // buffer. It does nothing while an analysis still waits for the panel.
    ScheduleCall(AddSampleTime(clock, kCaptureSize), &ug_freq_anal::ScheduledAnalyse);
    return status;
}

bool ug_freq_anal::TakeDisplays(float* linear, float* bands) {
    if (!published_.load(std::memory_order_acquire)) return false;
    if (linear != nullptr) std::memcpy(linear, linear_, sizeof(float) * kLinearBins);
    if (bands != nullptr) std::memcpy(bands, bands_, sizeof bands_);
    // Must follow the copies: from here on the audio thread may overwrite both arrays. With two
    // null pointers the call simply discards the analysis.
    published_.store(false, std::memory_order_release);
    return true;
}

void ug_freq_anal::CaptureRoutine(int start, int count) {
    if (input_ptr == nullptr) return;
    const float* in = input_ptr + start;
    for (int i = 0; i < count; ++i) {
        capture[capture_count++] = in[i];
        if (capture_count == kCaptureSize) {
            Analyse();
            SetRoutine(&ug_freq_anal::WaitingRoutine);
            // The rest of the block is dropped; going on would start overwriting the capture
            // before the panel has answered.
            return;
        }
    }
}

void ug_freq_anal::WaitingRoutine(int start, int count) {
    if (published_.load(std::memory_order_acquire)) return;
    // The panel has taken the last analysis: the next 1024 samples start here.
    SetRoutine(&ug_freq_anal::CaptureRoutine);
    capture_count = 0;
    CaptureRoutine(start, count);
}

void ug_freq_anal::ScheduledAnalyse() {
    // Writes only while the panel holds no analysis.
    if (!published_.load(std::memory_order_acquire)) Analyse();
}

void ug_freq_anal::Analyse() {
    capture_count = 0;
    for (int32_t i = 0; i < kCaptureSize; ++i) work[i] = capture[i] * window[i];
    fft_.Forward(work);

    // Magnitudes, bins 0 .. 512, in place (bin k's pair sits at 2k, 2k + 1,
    // at or after k, so reading upwards never meets an overwritten value).
    const float dc = work[0], nyquist = work[1];
    float* m = work;
    m[0] = std::fabs(dc) / 2.0f;
    for (int32_t k = 1; k < kLinearBins; ++k) {
        const float re = work[2 * k], im = work[2 * k + 1];
        m[k] = std::sqrt(re * re + im * im);
    }
    m[kLinearBins] = std::fabs(nyquist);
    // What lies above bin 512 counts as silence (a band's top edge may
    // interpolate towards bin 513).
    std::fill(m + kLinearBins + 1, m + kCaptureSize + 2, 0.0f);

    // A band's value is the area under the interpolated spectrum between its edges. With edges
    // 2.25 and 4.5 it adds the value at 2.25 times 0.75, the trapezoid from bin 3 to bin 4, and
    // half a bin near 4.5. A band inside one bin, as at the low end, takes the value at its middle
    // times its width. Bands above bin 512 stay at 0 and show the floor.
    for (int32_t i = 0; i < kBandCount; ++i) {
        const float lo = band_lo_[i], hi = band_hi_[i];
        float v = 0.0f;
        if (lo <= static_cast<float>(kLinearBins)) {
            const int32_t a = static_cast<int32_t>(lo);
            const int32_t b = static_cast<int32_t>(hi);
            if (a != b) {
                const float f = lo - static_cast<float>(a);
                v = (m[a] * (1.0f - f) + f * m[a + 1]) * (1.0f - f);
                for (int32_t k = a + 1; k < b; ++k) v += (m[k] + m[k + 1]) / 2.0f;
                const float g = hi - static_cast<float>(b);
                v += g * (m[b] * (1.0f - g) + g * m[b + 1]);
            } else {
                const float mid = (lo + hi) / 2.0f;
                const float f = mid - static_cast<float>(a);
                v = (m[a] * (1.0f - f) + f * m[a + 1]) * (hi - lo);
            }
        }
        bands_[i] = 10.0f * std::log10(AtLeastFloor(v) * kBandDbScale);
    }

    for (int32_t k = 0; k < kCaptureSize; ++k) work[k] = 10.0f * std::log10(AtLeastFloor(work[k]) * kLinearDbScale);
    // The averaging is done on decibels, not magnitudes: from -100 dB, a steady -20 dB line shows
    // as -80, then -65.
    for (int32_t k = 0; k < kLinearBins; ++k) linear_[k] = (3.0f * linear_[k] + work[k]) / 4.0f;

    // Comes after the last display write, so a reader that sees true also sees complete arrays,
    // and before the refresh request, so the panel finds the analysis waiting.
    published_.store(true, std::memory_order_release);
    if (handle > 0) RequestGuiRefresh();
}

// ---------------------------------------------------------------------------
// Freq Response Test and Thrasher

UFreqResp::UFreqResp() = default;
ug_base* UFreqResp::CreateObject() { return new UFreqResp(); }
ug_base* UFreqResp::Create() { return new UFreqResp(); }

void UFreqResp::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &input_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Osc Freq", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &osc_freq_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Flt Freq", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &flt_freq_ptr));
    plugs.Add(InterfaceObject(&test_points, M::Double, "Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0,
                              "", nullptr));
}

int32_t UFreqResp::Open() {
    const int32_t status = ug_base::Open();
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

UThrasher::UThrasher() = default;
ug_base* UThrasher::CreateObject() { return new UThrasher(); }
ug_base* UThrasher::Create() { return new UThrasher(); }

void UThrasher::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 1, "",
                              &input_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Freq", DR_OUT, DT_AUDIO, "", "", 1, "", &freq_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Resonance", DR_OUT, DT_AUDIO, "", "", 1, "",
                              &resonance_ptr));
    plugs.Add(InterfaceObject(&test_points, M::Double, "Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0,
                              "", nullptr));
}

int32_t UThrasher::Open() {
    const int32_t status = ug_base::Open();
    // The clock is divided down to whole seconds, so modules opened within the same second get the
    // same seed.
    generator.Seed(timeGetTime() / 1000u);
    next_time = AddSampleTime(clock, generator.Next() % 16);
    SetRoutine(&ug_base::DoNothing);
    return status;
}
