// ug_soundfont_user: what the SoundFont DSP modules share. It holds the
// module's reference to a SoundFontBank, chooses the zone for a channel, key
// and velocity, turns the zone's sample header and address generators into
// sample addresses and loop points, keeps the playback position, and reads
// the 16-bit samples through the 8-tap windowed-sinc interpolator.
//
// Positions are 8.24 fixed point: a step (samples per output sample) and a
// phase whose low 24 bits are the fraction past the current sample. A note
// starts with phase = -step, so the first Advance lands on the start sample
// with fraction 0. Taps outside the sample data read as 0.
//
// What the file may get wrong is made safe here: a sample index or link out
// of range is no zone or no link; a stereo link is trusted only when it names
// a sample of the other side that links back (else the zone plays mono);
// addresses and loop points are clamped to the sample data; an empty sample,
// a sample rate of 0 or a loop of no length is no zone or no loop; the step
// is kept within what the phase arithmetic holds.
//
// Audio thread only, except Acquire/ReleaseBank (see the players).
#pragma once

#include "engine/lookup_table.h"
#include "modules/sample/soundfont_bank.h"

#include <cstdint>

// The help texts of the SoundFont modules' "Bank" and "Patch" plugs.
inline constexpr const char* kSoundFontBankHelp =
    "Provides external choice of bank. NOTE: Changing bank via external control only works while audio engine is "
    "running";
inline constexpr const char* kSoundFontPatchHelp =
    "Provides external choice of patch. NOTE: Changing patch via external control only works while audio engine is "
    "running";

class ug_soundfont_user {
public:
    // The largest step: a carry must never overflow the phase.
    static constexpr uint32_t kMaxStep = 0xFE000000u;

    ug_soundfont_user() = default;
    virtual ~ug_soundfont_user();

    // Gives back the bank reference (deferred freeing, any thread) and
    // takes the new bank (may be null) with a reference of its own.
    void AttachBank(SoundFontBank* new_bank);
    // AttachBank, then channel 10 of the bank set to the percussion bank
    // (128), as every SoundFont module plays it.
    void AttachPlayerBank(SoundFontBank* new_bank);

    // The zone choice. Afterwards zone is null (nothing to play), or main
    // is set; a read-only-memory main sample leaves the addresses unset and
    // is the caller's to test.
    void SelectZone(int32_t channel, int32_t key, int32_t velocity);

    // A step from a rate ratio (2^octaves x sample rate / engine rate),
    // truncated and kept within 1 .. kMaxStep.
    static uint32_t StepFromRatio(double ratio);
    void StartPosition() { phase = 0u - step; }

    // One output sample's advance; false when the sample has ended.
    // looping: a mode-3 loop still loops (the note is held).
    bool Advance(bool looping) {
        phase += step;
        if (phase > 0xFFFFFFu) {
            position += phase >> 24;
            phase &= 0xFFFFFFu;
            if (position >= current_end) {
                if (loop_mode == 0 || (loop_mode == 3 && !looping)) {
                    current_end = end;
                    if (position >= end) return false;
                } else {
                    position = loop_start + (position - loop_end) % (loop_end - loop_start);
                }
            }
        }
        return true;
    }

    // One output sample at a position and phase.
    float Interpolate(int64_t at, uint32_t ph) const;
    float Main() const { return Interpolate(position, phase); }
    float Linked() const { return Interpolate(position + link_offset, phase); }

    const Jzone* zone = nullptr;
    const sf_sample_header* main = nullptr;
    const sf_sample_header* linked = nullptr;
    uint8_t loop_mode = 0;
    uint32_t step = 1u << 24;
    uint32_t phase = 0;
    int64_t position = 0;
    int64_t loop_start = 0, loop_end = 0, end = 0;
    int64_t current_end = 0;
    int64_t link_offset = 0;
    SoundFontBank* bank = nullptr;
    const ULookup* table = nullptr;
    int32_t status = 0;

private:
    const int16_t* samples_ = nullptr;
    int64_t sample_count_ = 0;
};
