/*
 * A measurement plays a note through the trigger unit, records the answer in a ring and turns it
 * into 100 rows of 256 band levels. StartMeasurement sends the note and schedules the first frame;
 * each frame schedules the next, and the last one ends the measurement. The first ending stores
 * the original and starts the clone at once. Later endings hand the clone's rows to the panel and
 * switch to a routine that watches for silence before it measures again. Atomic flags pass the
 * finished arrays between the threads.
 */
#include "modules/dsp/ug_genprog.h"

#include "engine/ug_container.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The yield while waiting for the panel: steps and their length.
constexpr int kWaitSteps = 10;
constexpr unsigned kWaitStepMs = 10;

}  // namespace

void LookUpGenProgFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "GenProg") == 0) *dsp = &ug_genprog::CreateObject;
    else if (std::strcmp(id, "GenProg Trigger") == 0) *dsp = &ug_genprog_trigger::CreateObject;
}

// ---------------------------------------------------------------------------
// GenProg Trigger

ug_genprog_trigger::ug_genprog_trigger() = default;
ug_base* ug_genprog_trigger::CreateObject() { return new ug_genprog_trigger(); }
ug_base* ug_genprog_trigger::Create() { return new ug_genprog_trigger(); }

void ug_genprog_trigger::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&out_original, M::MidiOutput, "MIDI Out(Original)", DR_OUT, DT_MIDI, "", "", 0, "",
                              nullptr));
    plugs.Add(InterfaceObject(&out_clone, M::MidiOutput, "MIDI Out(Clone)", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
}

// Handles one note at a time: NoteOff releases whatever last_note and output_used hold by then, so
// the next call has to come after the pending note-off. GenProg keeps to this, as its 100 frames
// of 512 samples far outlast the 10000-sample note.
int32_t ug_genprog_trigger::TriggerNote(int32_t target, int32_t note, int32_t velocity, int32_t length) {
    last_note = note;
    output_used = target;
    // The status sits in the lowest byte, then note, then velocity: note 38 at velocity 100 is
    // sent as 0x642690.
    OutputOf(target).Send(clock, 0x90 | (note & 0x7F) << 8 | (velocity & 0x7F) << 16);
    if (UPlug* p = PlugOf(target)) p->WakeReceivers();
    ScheduleCall(AddSampleTime(clock, length), &ug_genprog_trigger::NoteOff);
    return clock;
}

void ug_genprog_trigger::NoteOff() {
    OutputOf(output_used).Send(clock, 0x80 | (last_note & 0x7F) << 8 | kReleaseVelocity << 16);
    if (UPlug* p = PlugOf(output_used)) p->WakeReceivers();
}

// ---------------------------------------------------------------------------
// GenProg

ug_genprog::ug_genprog()
    : measurement_(new float[kResultSize]()), original_(new float[kResultSize]()) {
    flags |= UGF_NO_POLY_MARKING;
    for (int32_t i = 0; i < kRingSize; ++i) {
        const double s = std::sin(i * kPi / kRingSize);
        window[i] = static_cast<float>(s * s);
    }
}

ug_base* ug_genprog::CreateObject() { return new ug_genprog(); }
ug_base* ug_genprog::Create() { return new ug_genprog(); }

void ug_genprog::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Original", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &original_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Clone", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &clone_ptr));
    plugs.Add(InterfaceObject(&mode, M::Short, "Mode", DR_PARAMETER, DT_ENUM, "0", "Program,Compare", 0, "", nullptr));
}

// Spreads the bins over the bands by octave. At 44100 Hz bin 1 (43 Hz) falls in band 2 and bin 2
// (86 Hz) already in band 31, while near the top many bins share one band. AnalyseFrame fills the
// gaps and relies on the bands never descending as k rises.
void ug_genprog::BuildBinToBand() {
    const double fs = SampleRate() >= 1.0f ? SampleRate() : 44100.0;
    const double lo = std::log2(40.0);
    const double span = std::log2(fs / 2.0) - lo;
    for (int32_t k = 0; k < kRingSize / 2; ++k) {
        const double g = k * fs / kRingSize;
        int32_t band = -1;
        // Keeps bin 0 away from log2(0), and leaves every bin ignored when half the sample rate is
        // not above 40 Hz.
        if (g > 0.5 && span > 0.0) {
            // Truncation goes towards zero, so a bin less than one band below 40 Hz still counts
            // in band 0.
            const double b = std::trunc((std::log2(g) - lo) / span * kBands);
            // Only bins below half the sample rate exist, so the top band
            // is the last one.
            band = b < 0.0 ? -1 : static_cast<int32_t>(std::min(b, static_cast<double>(kBands - 1)));
        }
        bin_to_band_[k] = band;
    }
}

int32_t ug_genprog::Open() {
    const int32_t status = ug_base::Open();
    if (container != nullptr) {
        if (Voice* v = container->GetVoice(0)) {
            // The last trigger unit in voice 0 wins; one set beforehand stays if none is found.
            for (ug_base* m : v->GetModules())
                if (auto* t = dynamic_cast<ug_genprog_trigger*>(m)) trigger = t;
        }
    }
    if (trigger == nullptr) {
        ShowMessage("You need a 'GenProg Trigger unit' to trigger the two synths");
        if (master != nullptr) master->RequestHalt();
        // Nothing to play the note: the module does nothing from here on.
        SetRoutine(&ug_base::SleepRoutine);
        return status;
    }
    SetRoutine(&ug_genprog::CaptureRoutine);
    write_index = 0;
    frame_count = 0;
    fft_exponent = 10;
    BuildBinToBand();
    hop = static_cast<int32_t>(kRingSize / overlap);
    first_pass = true;
    waiting = false;
    finished = false;
    silence_countdown = 0;
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    // Last, because it uses the hop and the input pointers and starts the chain of scheduled
    // frames.
    StartMeasurement(ug_genprog_trigger::TARGET_ORIGINAL);
    return status;
}

void ug_genprog::OnNotify(int a, int b) {
    if (a != kNotifyNextClone) {
        ug_base::OnNotify(a, b);
        return;
    }
    // Starts nothing by itself: SilenceWatchRoutine begins the measurement once this countdown has
    // run out.
    silence_countdown = kSilentSamples;
    waiting = false;
    finished = false;
}

bool ug_genprog::TakeMeasurement(float* out) {
    if (!measurement_ready_.load(std::memory_order_acquire)) return false;
    if (out != nullptr) std::memcpy(out, measurement_.get(), sizeof(float) * kResultSize);
    measurement_ready_.store(false, std::memory_order_release);
    return true;
}

bool ug_genprog::CopyOriginal(float* out) const {
    // The flag stays up after a copy, so the panel can fetch the original again.
    if (!original_ready_.load(std::memory_order_acquire)) return false;
    if (out != nullptr) std::memcpy(out, original_.get(), sizeof(float) * kResultSize);
    return true;
}

void ug_genprog::StartMeasurement(int32_t target) {
    if (trigger == nullptr) return;
    waiting = false;
    // The first frame then holds 512 zeros followed by the first 512 samples of the answer, with
    // no remains of the previous sound. write_index can stay where it is, since frames are read
    // relative to it.
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    measured_ptr = target == ug_genprog_trigger::TARGET_ORIGINAL ? original_ptr : clone_ptr;
    frame_count = 0;
    const int32_t start = trigger->TriggerNote(target, kTestNote, kTestVelocity, kTestLength);
    ScheduleCall(AddSampleTime(start, hop), &ug_genprog::AnalyseFrame);
    SetRoutine(&ug_genprog::CaptureRoutine);
}

void ug_genprog::CaptureRoutine(int start, int count) {
    if (measured_ptr == nullptr) return;
    const float* in = measured_ptr + start;
    for (int i = 0; i < count; ++i) {
        ring[write_index] = in[i];
        write_index = (write_index + 1) & (kRingSize - 1);
    }
}

void ug_genprog::AnalyseFrame() {
    for (int32_t i = 0; i < kRingSize; ++i) {
        // write_index points at the oldest sample, so the frame comes out in time order wherever
        // the ring stands.
        re[i] = ring[(write_index + i) & (kRingSize - 1)] * window[i];
        im[i] = 0.0f;
    }
    fft_.Forward(re, im);
    constexpr float kScale = 1.0f / kRingSize;

    float* row = measurement_.get() + static_cast<size_t>(frame_count) * kBands;
    std::fill(row, row + kBands, 0.0f);
    // c is the highest band filled so far. A bin that jumps ahead shares its power equally among
    // the bands it skipped and its own: with the 44100 Hz figures, bin 2 gives 1/29 to each of
    // bands 3 to 31. Further bins in the same band add to it.
    int32_t c = -1;
    for (int32_t k = 0; k < kRingSize / 2; ++k) {
        const int32_t m = bin_to_band_[k];
        if (m < 0) continue;
        const float r = re[k] * kScale, j = im[k] * kScale;
        const float p = r * r + j * j;
        if (m > c) {
            const float share = p / static_cast<float>(m - c);
            for (int32_t b = c + 1; b <= m; ++b) row[b] = share;
            c = m;
        } else {
            row[c] += p;
        }
    }
    for (int32_t b = 0; b < kBands; ++b) {
        float a = std::sqrt(row[b]);
        if (!(a > 1e-11f)) a = 1e-11f;
        // An amplitude of 1/16 gives level 1 and 1/160 gives 0.75. Levels below -40 dB become 0,
        // but there is no upper limit.
        const float level = (10.0f * std::log10(16.0f * a) + 40.0f) * 0.025f;
        row[b] = level > 0.0f ? level : 0.0f;
    }

    ++frame_count;
    if (frame_count < kFrames) ScheduleCall(AddSampleTime(clock, hop), &ug_genprog::AnalyseFrame);
    else EndMeasurement();
}

void ug_genprog::EndMeasurement() {
    measurements_.fetch_add(1, std::memory_order_relaxed);
    if (first_pass) {
        // Copied out because the clone's frames are about to overwrite measurement_.
        std::memcpy(original_.get(), measurement_.get(), sizeof(float) * kResultSize);
        original_ready_.store(true, std::memory_order_release);
        if (handle > 0) RequestGuiRefresh();
        first_pass = false;
        StartMeasurement(ug_genprog_trigger::TARGET_CLONE);
        return;
    }
    measurement_ready_.store(true, std::memory_order_release);
    if (handle > 0) RequestGuiRefresh();
    if (mode == MODE_COMPARE) {
        if (master != nullptr) master->RequestHalt();
        if (handle > 0) RequestGuiRefresh();
        // Keeps SilenceWatchRoutine from starting another clone measurement.
        finished = true;
    } else {
        waiting = true;  // for the panel's next clone
    }
    SetRoutine(&ug_genprog::SilenceWatchRoutine);
}

void ug_genprog::SilenceWatchRoutine(int start, int count) {
    // Yields only once the sound has died away and a clone is awaited; a service request ends the
    // wait early.
    if (silence_countdown < 0 && waiting && master != nullptr) {
        // Gives the user-interface thread time to set up the next clone.
        for (int i = 0; i < kWaitSteps && !master->IsServiceRequested(); ++i) SleepMs(kWaitStepMs);
    }
    if (measured_ptr != nullptr) {
        const float* in = measured_ptr + start;
        for (int i = 0; i < count; ++i) {
            --silence_countdown;
            // One audible sample restarts the count: if the last one is sample 20 of a 64-sample
            // block, 43 quiet samples follow and 57 are still needed.
            if (std::fabs(in[i]) > 1e-6f) silence_countdown = kSilentSamples;
        }
    }
    // A measurement the panel has not taken yet is not written over.
    if (!waiting && !finished && silence_countdown <= 0 && !measurement_ready_.load(std::memory_order_acquire))
        StartMeasurement(ug_genprog_trigger::TARGET_CLONE);
}
