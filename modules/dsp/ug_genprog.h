// "GenProg" (ug_genprog) and "GenProg Trigger" (ug_genprog_trigger): the
// measuring side of evolving one instrument towards another. The trigger
// unit plays the test note (MIDI note 38, velocity 100, 10000 samples) on
// "MIDI Out(Original)" or "MIDI Out(Clone)"; GenProg records 100 frames of
// a short-time spectrum of the instrument's answer: 1024-sample Hann
// windows 512 samples apart, the first ending 512 samples after the
// note-on, each frame 256 bands spaced logarithmically from 40 Hz to half
// the sample rate, as levels from 0 (-40 dB) to 1 (0 dB).
//
// The original is measured once, then the clone. In "Compare" mode the
// engine then halts; in "Program" mode GenProg waits for the panel, which
// takes the result (TakeMeasurement), sets up the next clone and sends
// notification 3; the clone is measured again once its output has been
// silent for 100 samples. The module keeps both results; the panel copies
// them, and the module writes the measurement again only after the panel
// has taken it, so the two threads never touch the arrays at once.
//
// While it waits for the panel the audio thread yields for up to 100 ms per
// block: a patch with GenProg is an offline tool, it does not keep real
// time.
//
// Audio thread, except Take/CopyOriginal (user-interface thread) and Open
// (graph build).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "modules/dsp/real_fft.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ug_genprog_trigger : public ug_base {
public:
    enum : int32_t { PN_MIDI_OUT_ORIGINAL = 0, PN_MIDI_OUT_CLONE = 1 };
    enum : int32_t { TARGET_ORIGINAL = 1, TARGET_CLONE = 2 };
    static constexpr int32_t kReleaseVelocity = 0x41;

    ug_genprog_trigger();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    // Sends the note-on at this module's current sample time on the
    // target's output (1 original, otherwise the clone) and schedules its
    // note-off `length` samples later; returns that sample time.
    int32_t TriggerNote(int32_t target, int32_t note, int32_t velocity, int32_t length);
    // Scheduled.
    void NoteOff();

    midi_output out_original;
    midi_output out_clone;
    int32_t last_note = 0;
    int32_t output_used = TARGET_ORIGINAL;

private:
    midi_output& OutputOf(int32_t target) { return target == TARGET_ORIGINAL ? out_original : out_clone; }
    UPlug* PlugOf(int32_t target) { return GetPlug(target == TARGET_ORIGINAL ? PN_MIDI_OUT_ORIGINAL : PN_MIDI_OUT_CLONE); }
};

class ug_genprog : public ug_base {
public:
    enum : int32_t { PN_ORIGINAL = 0, PN_CLONE = 1, PN_MODE = 2 };
    enum : int16_t { MODE_PROGRAM = 0, MODE_COMPARE = 1 };
    static constexpr int32_t kRingSize = 1024;
    static constexpr int32_t kFrames = 100;
    static constexpr int32_t kBands = 256;
    static constexpr int32_t kResultSize = kFrames * kBands;
    static constexpr int32_t kTestNote = 38;
    static constexpr int32_t kTestVelocity = 100;
    static constexpr int32_t kTestLength = 10000;
    static constexpr int32_t kSilentSamples = 100;
    static constexpr int32_t kNotifyNextClone = 3;

    ug_genprog();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnNotify(int a, int b) override;

    // User-interface thread: copies the latest clone measurement (kResultSize
    // floats, row = frame) when one is waiting and lets the module measure
    // again; false otherwise.
    bool TakeMeasurement(float* out);
    // User-interface thread: copies the original's measurement once it has
    // been made; false before.
    bool CopyOriginal(float* out) const;
    // Any thread.
    int32_t MeasurementsDone() const { return measurements_.load(std::memory_order_relaxed); }

    void StartMeasurement(int32_t target);
    void EndMeasurement();
    void CaptureRoutine(int start, int count);
    void SilenceWatchRoutine(int start, int count);
    // Scheduled every hop while measuring.
    void AnalyseFrame();

    // The band of each FFT bin 0..511 (-1: ignored).
    const int32_t* BinToBand() const { return bin_to_band_; }

    // ---- fields ----
    float ring[kRingSize] = {};
    int32_t write_index = 0;
    bool waiting = false;
    // Compare mode's two measurements are made: no more follow.
    bool finished = false;
    int16_t mode = MODE_PROGRAM;
    int32_t silence_countdown = 0;
    bool first_pass = true;
    int32_t fft_exponent = 10;
    int32_t frame_count = 0;
    int32_t hop = 512;
    float overlap = 2.0f;
    float* original_ptr = nullptr;
    float* clone_ptr = nullptr;
    float* measured_ptr = nullptr;
    float re[kRingSize] = {};
    float im[kRingSize] = {};
    float window[kRingSize] = {};
    // The trigger unit found at Open (a test may set one before).
    ug_genprog_trigger* trigger = nullptr;

private:
    void BuildBinToBand();

    std::unique_ptr<float[]> measurement_;
    std::unique_ptr<float[]> original_;
    int32_t bin_to_band_[kRingSize / 2] = {};
    complex_fft fft_{kRingSize};
    // Hand-over flags (release by the writer, acquire by the reader).
    std::atomic<bool> measurement_ready_{false};
    std::atomic<bool> original_ready_{false};
    std::atomic<int32_t> measurements_{0};
};

void LookUpGenProgFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
