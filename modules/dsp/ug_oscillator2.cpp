// The "Oscillator" module.
#include "modules/dsp/ug_oscillator2.h"

#include "engine/wq_audio_master.h"

#include <algorithm>

namespace {

enum : int { KIND_PLAIN = 0, KIND_NEGATED = 1, KIND_PULSE = 2 };

// (1 - w) x 2^31 for a pulse width w limited to -0.99..0.99 (not a number: 0).
inline uint32_t PulseOffset(float w) {
    // The NaN test has to come before the clamp: std::clamp hands a NaN through, and converting
    // one to an integer is undefined.
    if (w != w) w = 0.0f;
    // With w held to ±0.99 the result stays between 0.01 x 2^31 and 1.99 x 2^31, so the cast
    // cannot overflow 32 bits. For example w = 0.5 gives 2^30, a quarter of a cycle, and w = 0
    // gives 2^31, half a cycle.
    w = std::clamp(w, -0.99f, 0.99f);
    return static_cast<uint32_t>((1.0 - static_cast<double>(w)) * 2147483648.0);
}

}  // namespace

ug_oscillator2::ug_oscillator2() = default;
ug_oscillator2::~ug_oscillator2() = default;

ug_base* ug_oscillator2::CreateObject() { return new ug_oscillator2(); }
ug_base* ug_oscillator2::Create() { return new ug_oscillator2(); }

// GetPlug looks these up by position, so a plug added or moved here needs its PN_ constant changed
// with it, or OnPlugStateChange and IsRunning would watch the wrong input.
void ug_oscillator2::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1,
                              "1 Volt per Octave, 5V = Middle A", &pitch_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pulse Width", DR_IN, DT_AUDIO, "5", "", 1,
                              "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &pulse_width_ptr));
    // The names follow the WS_ values from 0 (Sine) to 6 (Pink Noise), so the default "1" is the
    // saw, as in the member's initial value.
    plugs.Add(InterfaceObject(&waveform, M::Short, "Waveform", DR_IN, DT_ENUM, "1",
                              "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 1,
                              "Selects different wave shapes", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Sync", DR_IN, DT_AUDIO, "0", "100, 0, 5, -5", 1,
                              "Syncs this Oscillator to an external signal, usually another oscillator to produce a "
                              "gnarly sound.",
                              &sync_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Phase Mod", DR_IN, DT_AUDIO, "0", "100, 0, 10, 0", 1,
                              "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't "
                              "work on Pulse waveform.",
                              &phase_mod_ptr));
    plugs.Add(InterfaceObject(&freq_scale, M::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                              "1 Volt/Octave, 1 Volt/kHz ", 0,
                              "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "PM Depth", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1,
                              "Varies the phase modulation depth (0 to 10 Volts)", &pm_depth_ptr));
    plugs.Add(InterfaceObject(&smooth_peaks, M::Bool, "Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1", "",
                              0,
                              "Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' "
                              "though.",
                              nullptr));
    plugs.Add(InterfaceObject(&sync_xfade, M::Bool, "Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", "", 0,
                              "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise "
                              "note-on phase sync (usefull for phase modulation patches)",
                              nullptr));
}

// The leading :: is essential: without it the name finds this member and the call recurses without
// end.
void ug_oscillator2::BuildWavetableSet(WavetableSet& set, int32_t kind, bool rollOff) {
    ::BuildWavetableSet(set, kind, rollOff);
}

// ---------------------------------------------------------------------------
// Open and input changes

int32_t ug_oscillator2::Open() {
    sample_rate = SampleRate() > 0.0f ? static_cast<double>(SampleRate()) : WqAudioMaster::kDefaultSampleRate;
    // The table is looked up by the rate cut to a whole number, while the 1 V per kHz conversion
    // works from sample_rate itself.
    pitch_table = GetOscPitchTable(static_cast<int32_t>(sample_rate))->data.get();
    // The table sets do not depend on the rate: the first oscillator of the
    // process builds them and every engine shares them from then on.
    tables_ = &GetOscillatorWavetables();

    const int32_t result = ug_base::Open();

    // Inputs without a source read silence rather than nothing.
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    // The input pointers set below point into this vector, so resizing it later would leave them
    // dangling.
    silence_.assign(static_cast<size_t>(block) + USampBlock::kSpareSamples, 0.0f);
    // WaveRoutine offsets and indexes its inputs without null tests, so each one must point at a
    // block before a routine is chosen.
    for (float** input : {&pitch_ptr, &pulse_width_ptr, &sync_ptr, &phase_mod_ptr, &pm_depth_ptr})
        if (*input == nullptr) *input = silence_.data();
    if (out_ptr == nullptr) {
        // No output block (not prepared): render into a scratch block.
        scratch_out_.assign(silence_.size(), 0.0f);
        out_ptr = scratch_out_.data();
    }

    SelectTableSet();
    // SelectTable has already chosen a routine for the pitched waves, but it is not called for the
    // noises, which get theirs here.
    ChooseRoutine();
    if (UPlug* out = GetPlug(PN_AUDIO_OUT)) out->SetState(clock, ST_RUN);
    ScheduleCall(clock, &ug_oscillator2::StartRoutine);
    return result;
}

void ug_oscillator2::StartRoutine() {
    // WaveRoutine expects phase to contain minus pm_offset already, so the two are set as a pair.
    // A modulation of a quarter cycle (2^30) starts the phase at 0xC0000000.
    pm_offset = PhaseModOffset(ValueAt(phase_mod_ptr), ValueAt(pm_depth_ptr));
    phase = 0u - static_cast<uint32_t>(pm_offset);
    last_sync_sample = ValueAt(sync_ptr);
    // Taking the level from the input as it stands means a sync signal that is already high at the
    // start does not count as an edge.
    sync_low = last_sync_sample <= 0.0f;
}

// Handles inputs that have stopped changing. The routines chosen for still inputs use stored
// values (increment, pm_offset, pulse_offset) instead of reading samples, so a new value has to be
// worked into that state here, before ChooseRoutine picks a routine for the new running states.
void ug_oscillator2::OnPlugStateChange(int32_t /*time*/, connector* c, state_type state) {
    const UPlug* p = c->to;
    const bool settled = state != ST_RUN;
    if (p == GetPlug(PN_PHASE_MOD) && settled) {
        const int32_t m = PhaseModOffset(ValueAt(phase_mod_ptr), ValueAt(pm_depth_ptr));
        // Adds the old modulation back and takes the new one off, leaving the free-running phase
        // alone. Going from 100 to 160 moves the phase by -60; unsigned wrap-around makes the sign
        // irrelevant.
        phase += static_cast<uint32_t>(pm_offset) - static_cast<uint32_t>(m);
        pm_offset = m;
    }
    // A sync input that jumps and then stands still may not pass through SyncRoutine, so the edge
    // is detected here by comparing its level with sync_low.
    if (p == GetPlug(PN_SYNC) && settled) {
        const float v = ValueAt(sync_ptr);
        const bool low = v <= 0.0f;
        if (low != sync_low) {
            sync_low = low;
            if (!low) {
                // A rising edge with no fraction of a sample since it.
                const int32_t m = PhaseModOffset(ValueAt(phase_mod_ptr), ValueAt(pm_depth_ptr));
                const uint32_t restarted = 0u - static_cast<uint32_t>(m);
                // Must be taken before phase is overwritten: RenderSyncPiece adds it to the new
                // phase to carry on the old wave.
                sync_phase_difference = phase - restarted;
                phase = restarted;
                pm_offset = m;
                if (sync_xfade) sync_xfade_remaining = kSyncCrossfadeLength;
            }
        }
        // The next run measures an edge at its first sample against this value.
        last_sync_sample = v;
    }
    // The noises are left out because they have no table set and keep an increment of 0. If a
    // table crossfade is still running, SelectTable does nothing now and TableCrossfadeRoutine
    // chooses again when it ends.
    if ((p == GetPlug(PN_PITCH) || p == GetPlug(PN_FREQ_SCALE)) && settled && !IsNoise()) {
        increment = PitchToIncrement(ValueAt(pitch_ptr));
        SelectTable(increment);
    }
    if (p == GetPlug(PN_WAVEFORM) || p == GetPlug(PN_SMOOTH_PEAKS)) SelectTableSet();
    ChooseRoutine();
}

// ---------------------------------------------------------------------------
// Pitch, tables and routines

uint32_t ug_oscillator2::PitchToIncrement(float pitch) const {
    if (freq_scale == FS_VOLT_PER_KHZ) return PitchToIncrementKHz(pitch, sample_rate);
    return PitchToIncrementOctave(pitch_table, pitch);
}

int16_t ug_oscillator2::EffectiveWaveform() const {
    // A value outside the list plays a sine.
    return (waveform >= WS_SINE && waveform <= WS_PINK_NOISE) ? waveform : static_cast<int16_t>(WS_SINE);
}

bool ug_oscillator2::IsNoise() const {
    const int16_t w = EffectiveWaveform();
    return w == WS_WHITE_NOISE || w == WS_PINK_NOISE;
}

// A plug that does not exist counts as not running, which leads to the routines for still inputs.
bool ug_oscillator2::IsRunning(int32_t plug) const {
    const UPlug* p = GetPlug(plug);
    return p != nullptr && p->GetState() == ST_RUN;
}

float ug_oscillator2::ValueAt(const float* samples) const {
    if (samples == nullptr) return 0.0f;
    int32_t pos = GetBlockPosition();
    const int32_t block = GetBlockSize();
    // Outside the block, for instance when the block size is still 0, the first sample is used
    // instead of reading past the end.
    if (pos < 0 || pos >= block) pos = 0;
    return samples[pos];
}

void ug_oscillator2::SelectTableSet() {
    if (tables_ == nullptr) tables_ = &GetOscillatorWavetables();
    switch (EffectiveWaveform()) {
    case WS_SINE:
        table_set = &tables_->sine;
        break;
    case WS_TRIANGLE:
        table_set = &tables_->triangle;
        break;
    // These three share the saw tables: the ramp is the saw negated and the pulse the difference
    // of two saw reads.
    case WS_SAW:
    case WS_RAMP:
    case WS_PULSE:
        table_set = smooth_peaks ? &tables_->saw_smooth : &tables_->saw_plain;
        break;
    // EffectiveWaveform turns unknown values into a sine, so just the two noises arrive here.
    default:
        table_set = nullptr;
        break;
    }
    // With the lowest bound above the highest no increment passes SelectTable's range test, so the
    // old set's range cannot suppress the choice below.
    range_lowest = 0xFFFFFFFFu;
    range_highest = 0;
    // A crossfade still running belongs to the tables just left behind:
    // the new set's choice starts a crossfade of its own.
    table_xfade_remaining = 0;
    if (table_set != nullptr) {
        // current_table must point at a table before rendering. The set's first one is only the
        // starting point: the SelectTable call below starts a crossfade from it to the table for
        // the pitch.
        current_table = target_table = (*table_set)[0].get();
        increment = PitchToIncrement(ValueAt(pitch_ptr));
        SelectTable(increment);
    } else {
        // The noise routines read no table; this keeps the pointers valid until a pitched wave is
        // selected.
        current_table = target_table = tables_->sine[0].get();
        increment = 0;
    }
}

void ug_oscillator2::SelectTable(uint32_t inc) {
    // A choice made halfway through a crossfade would swap the target and cause a jump, so it
    // waits for the end of the crossfade. While previewing, a choice would change the target and
    // range, which RenderSyncPiece does not restore.
    if (previewing_ || table_xfade_remaining > 0) return;
    if (inc >= range_lowest && inc <= range_highest) return;
    if (table_set == nullptr || table_set->empty()) return;
    const WavetableSet& set = *table_set;
    const Uwavetable* chosen;
    if (inc > set.back()->highest_increment) {
        chosen = &tables_->silent;
    } else {
        // Walks down from the last table to the first one whose switch_down_increment is not above
        // inc; table 0 is taken if none qualifies. With thresholds 0, 100 and 200, an increment of
        // 150 rejects the third table and takes the second.
        size_t i = set.size() - 1;
        while (i > 0 && set[i]->switch_down_increment > inc) --i;
        chosen = set[i].get();
    }
    target_table = chosen;
    table_xfade_remaining = kTableCrossfadeLength;
    range_lowest = chosen->lowest_increment;
    range_highest = chosen->highest_increment;
    // current_table is still the old one here; TableCrossfadeRoutine moves it to the target. A
    // WaveRoutine that called this finishes its own run on the old table, and the blend begins
    // with the next call.
    ChooseRoutine();
}

// The running states serve directly as array indices. A pulse with Pitch and Pulse Width running
// but Phase Mod still takes pulse[1][0][1], that is WaveRoutine<KIND_PULSE, true, false, true>.
// The order of the entries must therefore match the template arguments.
ug_func ug_oscillator2::PickWaveRoutine() const {
    const bool pitchRuns = IsRunning(PN_PITCH);
    const bool pmRuns = IsRunning(PN_PHASE_MOD);
    const bool pwRuns = IsRunning(PN_PULSE_WIDTH);
    using O = ug_oscillator2;
    // [pitch runs][phase mod runs]
    static constexpr void (O::*plain[2][2])(int, int) = {
        {&O::WaveRoutine<KIND_PLAIN, false, false, false>, &O::WaveRoutine<KIND_PLAIN, false, true, false>},
        {&O::WaveRoutine<KIND_PLAIN, true, false, false>, &O::WaveRoutine<KIND_PLAIN, true, true, false>},
    };
    static constexpr void (O::*negated[2][2])(int, int) = {
        {&O::WaveRoutine<KIND_NEGATED, false, false, false>, &O::WaveRoutine<KIND_NEGATED, false, true, false>},
        {&O::WaveRoutine<KIND_NEGATED, true, false, false>, &O::WaveRoutine<KIND_NEGATED, true, true, false>},
    };
    // [pitch runs][phase mod runs][pulse width runs]
    static constexpr void (O::*pulse[2][2][2])(int, int) = {
        {{&O::WaveRoutine<KIND_PULSE, false, false, false>, &O::WaveRoutine<KIND_PULSE, false, false, true>},
         {&O::WaveRoutine<KIND_PULSE, false, true, false>, &O::WaveRoutine<KIND_PULSE, false, true, true>}},
        {{&O::WaveRoutine<KIND_PULSE, true, false, false>, &O::WaveRoutine<KIND_PULSE, true, false, true>},
         {&O::WaveRoutine<KIND_PULSE, true, true, false>, &O::WaveRoutine<KIND_PULSE, true, true, true>}},
    };
    switch (EffectiveWaveform()) {
    case WS_RAMP:
        return static_cast<ug_func>(negated[pitchRuns][pmRuns]);
    case WS_PULSE:
        return static_cast<ug_func>(pulse[pitchRuns][pmRuns][pwRuns]);
    default:
        return static_cast<ug_func>(plain[pitchRuns][pmRuns]);
    }
}

// Builds the chain of routines from outside in: sync, then table crossfade, then the plain wave,
// leaving out layers that have nothing to do. It has to run again whenever a running state, the
// waveform or a crossfade counter starts or stops mattering.
void ug_oscillator2::ChooseRoutine() {
    const int16_t w = EffectiveWaveform();
    if (w == WS_WHITE_NOISE) {
        SetRoutine(&ug_oscillator2::WhiteNoiseRoutine);
        return;
    }
    if (w == WS_PINK_NOISE) {
        SetRoutine(&ug_oscillator2::PinkNoiseRoutine);
        return;
    }
    // The routines for a still width read pulse_offset and not the input, so it is refreshed on
    // each choice.
    if (w == WS_PULSE && !IsRunning(PN_PULSE_WIDTH)) pulse_offset = PulseOffset(ValueAt(pulse_width_ptr));
    const ug_func wave = PickWaveRoutine();
    sync_inner = wave;
    // This is the bare wave even when crossfades are active, so TableCrossfadeRoutine cannot end
    // up calling itself.
    xfade_inner = wave;
    // A sync crossfade may outlast the sync signal; SyncRoutine stays in place until its counter
    // is used up and then chooses again.
    if (IsRunning(PN_SYNC) || sync_xfade_remaining > 0) {
        if (table_xfade_remaining > 0) sync_inner = static_cast<ug_func>(&ug_oscillator2::TableCrossfadeRoutine);
        SetRoutine(&ug_oscillator2::SyncRoutine);
    } else if (table_xfade_remaining > 0) {
        SetRoutine(&ug_oscillator2::TableCrossfadeRoutine);
    } else {
        SetRoutine(wave);
    }
}

// ---------------------------------------------------------------------------
// Waveform routines

template <int Kind, bool PitchRuns, bool PmRuns, bool PwRuns>
void ug_oscillator2::WaveRoutine(int start, int count) {
    // The table is chosen once per run from the first pitch sample, while the increment in the
    // loop follows the pitch sample by sample.
    if constexpr (PitchRuns) SelectTable(PitchToIncrement(pitch_ptr[start]));
    const float* table = current_table->data.get();
    float* out = out_ptr + start;
    const float* pitch = pitch_ptr + start;
    const float* pm = phase_mod_ptr + start;
    const float* depth = pm_depth_ptr + start;
    const float* pw = pulse_width_ptr + start;
    uint32_t ph = phase;
    uint32_t m = static_cast<uint32_t>(pm_offset);
    const uint32_t inc = increment;
    const uint32_t p = pulse_offset;
    const int32_t* pitches = pitch_table;
    const bool khz = freq_scale == FS_VOLT_PER_KHZ;
    const double fs = sample_rate;
    for (int k = 0; k < count; ++k) {
        float s;
        if constexpr (Kind == KIND_PLAIN) {
            s = ReadWavetable(table, ph);
        } else if constexpr (Kind == KIND_NEGATED) {
            s = -ReadWavetable(table, ph);
        } else {
            const uint32_t offset = PwRuns ? PulseOffset(pw[k]) : p;
            // The slopes of the two saws cancel, which leaves flat levels with a jump wherever one
            // of the saws jumps. An offset of 2^31 puts the jumps half a cycle apart and gives a
            // square.
            s = ReadWavetable(table, ph - offset) - ReadWavetable(table, ph);
        }
        out[k] = s;
        uint32_t step = inc;
        if constexpr (PitchRuns)
            step = khz ? PitchToIncrementKHz(pitch[k], fs) : PitchToIncrementOctave(pitches, pitch[k]);
        if constexpr (PmRuns) {
            // The phase read at the next sample is the free-running phase
            // minus this sample's modulation.
            const uint32_t next = static_cast<uint32_t>(PhaseModOffset(pm[k], depth[k]));
            // m is the modulation already contained in ph. With step 500, m 100 and next 160 the
            // phase advances by 440; an unchanged modulation leaves the plain step.
            ph += step + (m - next);
            m = next;
        } else {
            ph += step;
        }
    }
    // phase and pm_offset belong together: the crossfade routines save and restore both to render
    // the same stretch twice.
    phase = ph;
    pm_offset = static_cast<int32_t>(m);
}

void ug_oscillator2::WhiteNoiseRoutine(int start, int count) {
    float* out = out_ptr + start;
    // Worked on in a local and stored back after the loop; without the store the next run would
    // not continue from where this one stopped.
    uint32_t state = GetNoiseState();
    for (int k = 0; k < count; ++k) out[k] = NextWhiteNoise(state);
    SetNoiseState(state);
}

// Sums six one-pole low-pass filters fed with the same white noise. Their corners are spread out,
// from about 333 samples of memory at 0.997 to little more than one at 0.25, so that the sum falls
// off gradually. The coefficients are per sample, so the corners move with the sample rate.
void ug_oscillator2::PinkNoiseRoutine(int start, int count) {
    float* out = out_ptr + start;
    uint32_t state = GetNoiseState();
    float b0 = pink[0], b1 = pink[1], b2 = pink[2], b3 = pink[3], b4 = pink[4], b5 = pink[5];
    for (int k = 0; k < count; ++k) {
        const float w = NextWhiteNoise(state);
        b0 = 0.997f * b0 + 0.029591f * w;
        b1 = 0.985f * b1 + 0.032534f * w;
        b2 = 0.95f * b2 + 0.048056f * w;
        b3 = 0.85f * b3 + 0.090579f * w;
        b4 = 0.62f * b4 + 0.10899f * w;
        b5 = 0.25f * b5 + 0.255784f * w;
        out[k] = b0 + b1 + b2 + b3 + b4 + b5;
    }
    // The filter memories carry over to the next run; starting from zero each time would make a
    // step at the run boundary.
    pink[0] = b0, pink[1] = b1, pink[2] = b2, pink[3] = b3, pink[4] = b4, pink[5] = b5;
    SetNoiseState(state);
}

// ---------------------------------------------------------------------------
// Crossfades and sync

void ug_oscillator2::TableCrossfadeRoutine(int start, int count) {
    // At most kTableCrossfadeLength, so the stretch fits old_wave.
    const int n = std::min(count, table_xfade_remaining);
    if (n > 0) {
        float old_wave[kTableCrossfadeLength];
        const Uwavetable* old_table = current_table;
        // Both renderings must cover the same stretch of phase. The state is put back after the
        // first one, and the second one's end state is kept.
        const uint32_t saved_phase = phase;
        const int32_t saved_pm = pm_offset;
        (this->*xfade_inner)(start, n);
        // The second rendering overwrites the same output samples, so the old wave is copied aside
        // first.
        std::copy(out_ptr + start, out_ptr + start + n, old_wave);
        phase = saved_phase;
        pm_offset = saved_pm;
        current_table = target_table;
        (this->*xfade_inner)(start, n);
        // x is the old wave's share. With all 20 samples left it starts at 1 and is lowered before
        // use, so it runs from 20/21 down to 1/21 and neither end repeats a pure wave. A crossfade
        // split over runs resumes from the count left: 12 left gives 0.6.
        float x = static_cast<float>(table_xfade_remaining) * 0.05f;
        float* out = out_ptr + start;
        for (int k = 0; k < n; ++k) {
            x -= 1.0f / 21.0f;
            out[k] = (1.0f - x) * out[k] + x * old_wave[k];
        }
        table_xfade_remaining -= n;
        if (table_xfade_remaining > 0) {
            // The whole run was crossfaded; until the next run the old table
            // stays current.
            current_table = old_table;
            return;
        }
    }
    // The crossfade ended: the rest of the run plays the new table.
    if (count > n) (this->*xfade_inner)(start + n, count - n);
    // SelectTable refused choices during the crossfade, so the pitch may have left the new table's
    // range meanwhile. It is checked again with the last sample of the run, which can start
    // another crossfade at once; otherwise ChooseRoutine drops this layer.
    if (!previewing_) {
        increment = PitchToIncrement(pitch_ptr[start + count - 1]);
        SelectTable(increment);
        ChooseRoutine();
    }
}

// Renders a stretch without a sync edge inside it. While a sync crossfade runs, its first samples
// are rendered twice, as the old and as the restarted wave, and blended.
void ug_oscillator2::RenderSyncPiece(int start, int count) {
    int done = 0;
    if (sync_xfade_remaining > 0) {
        const int n = std::min(count, sync_xfade_remaining);
        float old_wave[kSyncCrossfadeLength];
        // The old wave goes on from where it was before the edge; rendering
        // it must leave no trace.
        const uint32_t saved_phase = phase;
        // These four are what sync_inner can change while previewing_ holds back table choices;
        // anything else it came to modify would have to be saved here too.
        const int32_t saved_pm = pm_offset;
        const int32_t saved_xfade = table_xfade_remaining;
        const Uwavetable* saved_table = current_table;
        // If the edge moved the phase from 900 to 100 the difference is 800, and adding it leads
        // back to 900. Both waves advance by the same steps, so the difference still holds when
        // the crossfade continues in a later piece.
        phase += sync_phase_difference;
        previewing_ = true;
        (this->*sync_inner)(start, n);
        previewing_ = false;
        std::copy(out_ptr + start, out_ptr + start + n, old_wave);
        phase = saved_phase;
        pm_offset = saved_pm;
        table_xfade_remaining = saved_xfade;
        current_table = saved_table;
        (this->*sync_inner)(start, n);
        // With 4 samples left the old wave's shares are 0.8, 0.6, 0.4 and 0.2.
        float x = static_cast<float>(sync_xfade_remaining) * 0.25f;
        float* out = out_ptr + start;
        for (int k = 0; k < n; ++k) {
            x -= 0.2f;
            out[k] = (1.0f - x) * out[k] + x * old_wave[k];
        }
        sync_xfade_remaining -= n;
        done = n;
    }
    if (count > done) (this->*sync_inner)(start + done, count - done);
}

// Cuts the run at the zero crossings of the sync input and renders the pieces between them,
// restarting the phase at rising edges. A falling edge just updates sync_low.
void ug_oscillator2::SyncRoutine(int start, int count) {
    if (count <= 0) return;
    const float* sync = sync_ptr;
    const int end = start + count;
    int pos = start;
    while (pos < end) {
        int k = pos;
        while (k < end && (sync[k] <= 0.0f) == sync_low) ++k;
        if (k > pos) RenderSyncPiece(pos, k - pos);
        if (k >= end) break;
        // The sync input crossed at sample k.
        sync_low = !sync_low;
        if (!sync_low) {
            // An edge at the first sample of the run is measured against the last sample of the
            // previous run.
            const float b = (k > start) ? sync[k - 1] : last_sync_sample;
            const float c = sync[k];
            // Fraction of a sample since the crossing (1 when the previous
            // sample was not below or at zero, or the values make no sense).
            double fraction = 1.0;
            // Straight-line interpolation between the two samples: b = -0.25 and c = 0.75 give
            // 0.75, so the crossing lies three quarters of a sample before k.
            if (b <= 0.0f && c - b > 0.0f) fraction = static_cast<double>(c) / (static_cast<double>(c) - b);
            // Written as a negation so that a NaN, for which both comparisons fail, also ends up
            // as 1.
            if (!(fraction >= 0.0 && fraction <= 1.0)) fraction = 1.0;
            // WaveRoutine does not store its per-sample steps in increment, so with a running
            // pitch the step is worked out from sample k.
            const uint32_t inc = IsRunning(PN_PITCH) ? PitchToIncrement(pitch_ptr[k]) : increment;
            const int32_t m = PhaseModOffset(phase_mod_ptr[k], pm_depth_ptr[k]);
            const uint32_t restarted =
                static_cast<uint32_t>(static_cast<int64_t>(fraction * inc)) - static_cast<uint32_t>(m);
            // An edge during a running crossfade replaces the difference and restarts the count,
            // so the blend then starts from the wave most recently playing.
            sync_phase_difference = phase - restarted;
            phase = restarted;
            pm_offset = m;
            if (sync_xfade) sync_xfade_remaining = kSyncCrossfadeLength;
        }
        pos = k;
    }
    last_sync_sample = sync[end - 1];
    // Sync has stopped and its last crossfade is done, so this layer can be taken off.
    if (sync_xfade_remaining == 0 && !IsRunning(PN_SYNC)) ChooseRoutine();
}
