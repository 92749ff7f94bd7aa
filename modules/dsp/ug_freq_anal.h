// The analysers.
//
// "Freq Analyser" (ug_freq_anal) captures 1024 consecutive input samples,
// transforms them (Hann window, real FFT) and makes two displays, both in
// decibels of the magnitude (10 log10): a linear spectrum of 512 bins,
// smoothed from one analysis to the next (S = (3 S + new) / 4), and 528
// logarithmic bands of 11/528 octave each, centred from 10 Hz up over 11
// octaves. The module keeps the displays; the panel takes a copy of them
// after the refresh the module asks for (TakeDisplays). Until it has, the
// module neither captures nor writes them, so the two threads never touch
// the same memory at once, and a new analysis is made at most once per
// refresh the panel handled.
//
// "Freq Response Test" (UFreqResp) and "Thrasher" (UThrasher) keep their
// plugs for old patches and do no processing: their outputs stay silent.
//
// Audio thread, except TakeDisplays (user-interface thread) and Open (graph
// build).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/real_fft.h"
#include "modules/dsp/ug_small_sources.h"

#include <atomic>
#include <cstdint>

class ug_freq_anal : public ug_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_FREQUENCY_SCALE = 1 };
    static constexpr int32_t kCaptureSize = 1024;
    static constexpr int32_t kLinearBins = 512;
    // The panel's linear-spectrum array holds this many (the module fills
    // the first kLinearBins).
    static constexpr int32_t kLinearSize = 1024;
    static constexpr int32_t kBandCount = 528;
    // What the linear display holds before the first analysis.
    static constexpr float kInitialLinearDb = -100.0f;

    ug_freq_anal();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;

    // User-interface thread: when an analysis is waiting, copies the linear
    // display (kLinearBins values) and the bands (kBandCount) and lets the
    // module capture again; false (nothing copied) otherwise. Either pointer
    // may be null.
    bool TakeDisplays(float* linear, float* bands);
    // Any thread.
    bool IsAnalysisWaiting() const { return published_.load(std::memory_order_acquire); }
    int16_t GetFrequencyScale() const { return frequency_scale; }

    void CaptureRoutine(int start, int count);
    void WaitingRoutine(int start, int count);
    // Scheduled once by Open.
    void ScheduledAnalyse();
    void Analyse();

    // ---- fields ----
    int32_t band_count = kBandCount;
    float capture[kCaptureSize] = {};
    int32_t capture_count = 0;
    int16_t frequency_scale = 1;
    float* input_ptr = nullptr;
    // The transform's work area, then the magnitudes (bins 0 .. 512) and
    // their decibels.
    float work[kCaptureSize + 2] = {};
    float window[kCaptureSize] = {};

private:
    void MakeBandEdges();

    real_fft fft_{kCaptureSize};
    // Displays (see above): the module writes them only while published_
    // is false, the panel reads them only while it is true.
    float linear_[kLinearSize];
    float bands_[kBandCount] = {};
    std::atomic<bool> published_{false};
    // Fractional bin positions of each band's edges at this sample rate.
    float band_lo_[kBandCount] = {};
    float band_hi_[kBandCount] = {};
};

class UFreqResp : public ug_base {
public:
    UFreqResp();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Gives the outputs their blocks and leaves the run list at once.
    int32_t Open() override;

    float* input_ptr = nullptr;
    float* osc_freq_ptr = nullptr;
    float* flt_freq_ptr = nullptr;
    double test_points = 20.0;
    CString text;
    int32_t counter = 0;
};

class UThrasher : public ug_base {
public:
    UThrasher();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;

    float* input_ptr = nullptr;
    float* freq_ptr = nullptr;
    float* resonance_ptr = nullptr;
    double test_points = 20.0;
    // The time Open noted, 0 to 15 samples after its clock.
    int32_t next_time = 0;
    rand15 generator;
};

void LookUpAnalyserFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
