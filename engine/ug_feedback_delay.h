// The "Feedback Delay" module: the sanctioned way to close a loop of wires.
// Its one document module becomes two DSP modules that no wire joins: the
// input half (ug_feedback_delay) only receives, the output half
// (ug_feedback_delay_out) only sends and so sorts like a source, so the
// processing order exists for any loop through the module.
//
// The input half writes what it receives into a staging block (its own
// "Audio Out" block, which no wire reads: the wires go to the output half).
// The output half, which runs before it in every sub-block (a source sorts
// above the input half, which feeds nothing, whenever anything reads it),
// first copies the staging samples of the positions it processes, still
// those the input half wrote one sub-block earlier, into its "Audio Out".
// So the signal comes out exactly one sub-block (the engine's grid size)
// later, whatever the host's block split and whether or not a loop orders
// the input half after the output half's receivers. A state change of the
// input reaches the output one sub-block later too. "Delay Time Out" tells
// the delay: sub-block / sample rate x 100 (milliseconds at 1 V per
// millisecond, a sample of 1.0 being 10 V).
//
// Making the pair: the graph build calls BuildPartner on the input half
// (the module's DSP twin), which makes the output half (plugs, pairing,
// links) and has the voices adopt it; by hand, CreatePartner, then
// AdoptPartner once the input half is in its container.
// The input half's "Audio Out" and "Delay Time Out" are linked to the output
// half's, so every wire drawn from those outputs is connected to the output
// half (ug_base::ConnectPlugs follows the links).
//
// Audio thread unless noted.
#pragma once

#include "engine/ug_midi_device.h"

#include <cstdint>

class ug_feedback_delay_out;

class ug_feedback_delay : public ug_midi_device {
public:
    enum : int32_t { kAudioIn = 0, kAudioOut = 1, kDelayTimeOut = 2 };

    ug_feedback_delay() = default;
    // Unpairs (the partner forgets this half); an output half that no
    // container adopted is deleted with it.
    ~ug_feedback_delay() override;

    // The DSP factory of "Feedback Delay".
    static ug_base* CreateObject();

    // ---- graph build (user-interface thread, engine stopped) ----

    // Makes the output half, gives it plugs from the same document module
    // (ug_base::CreatePlugs), pairs the halves and links this half's "Audio
    // Out" and "Delay Time Out" to the output half's. The output half is not
    // owned: it is deleted with the DSP tree once adopted (AdoptPartner).
    // Returns it; the existing one when called again.
    ug_feedback_delay_out* CreatePartner(CUG* document);
    // This half's container adopts the output half too, with the same
    // program container. Nothing without a partner or a container.
    void AdoptPartner();

    // The graph build's call: CreatePartner, the document module (a
    // CFeedbackDelay) records the output half, and `voices` adopts it with
    // the program container. True.
    bool BuildPartner(CUG* document, ug_container* voices, ug_container* patch_container) override;

    // ---- ug_base ----

    ug_base* Create() override;
    // "Audio In", "Audio Out", "Delay Time Out".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Opens as a MIDI device, then copies (an unconnected input copies
    // silence for one sub-block, then sleeps).
    int32_t Open() override;
    // The state goes to the output half one sub-block later (its own event
    // UET_DELAY_PARTNER). Running: copy on; otherwise one more full
    // sub-block is copied, then the half sleeps.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Polyphony passes through the pair: also applied to the output half.
    void MarkPolyDownstream() override;
    void PropagateVoiceDown(int32_t voice) override;
    // ug_base::Clone; when the lookup holds a clone of the partner, the two
    // clones become partners.
    ug_base* Clone(ug_clone_lookup* lookup) override;

    // ---- routines ----

    // Copies count samples of "Audio In" from start into the staging block
    // at the same positions (silence without an input).
    void CopyRoutine(int start, int count);
    // Copies, then counts the static countdown down; sleeps at 0.
    void CopyCountdownRoutine(int start, int count);

    // ---- fields ----

    ug_feedback_delay_out* partner = nullptr;
    float* audio_in = nullptr;
    float* audio_out = nullptr;
    float* delay_time_out = nullptr;
};

class ug_feedback_delay_out : public ug_base {
public:
    enum : int32_t { kPlaceholder = 0, kAudioOut = 1, kDelayTimeOut = 2 };

    ug_feedback_delay_out();
    // Unpairs (the partner forgets this half).
    ~ug_feedback_delay_out() override;

    // ---- ug_base ----

    ug_base* Create() override;
    // An unnamed enum input (keeps the plug indexes of the input half),
    // "Audio Out", "Delay Time Out".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // ug_base::Open, then "Delay Time Out" announces ST_STATIC at time 0.
    int32_t Open() override;
    // UET_DELAY_PARTNER: "Audio Out" announces the carried state at the
    // event's time, and copying from the staging block follows it (on while
    // running, one more sub-block after); other events go to ug_base.
    void HandleEvent(ug_event* e) override;
    // Polyphony passes through the pair: also applied to the input half.
    void MarkPolyUpstream() override;
    void PropagateVoiceUp(int32_t voice) override;
    // Pairs clones as ug_feedback_delay::Clone does.
    ug_base* Clone(ug_clone_lookup* lookup) override;

    // ---- routines ----

    // Writes the delay into "Delay Time Out" while the static countdown
    // lasts and copies the staging block into "Audio Out" while copying is
    // on; sleeps when neither has anything left to do.
    void OutputRoutine(int start, int count);

    // The delay in "Delay Time Out" units: sub-block size / sample rate x
    // 100 (0 without an engine).
    float DelayTimeValue() const;

    // ---- fields ----

    float* audio_out = nullptr;
    float* delay_time_out = nullptr;
    ug_feedback_delay* partner = nullptr;
    // Copying from the staging block: on while the input runs; otherwise the
    // samples still to copy.
    bool copy_running = false;
    int32_t copy_countdown = 0;
    // The placeholder input's variable.
    int16_t placeholder = 0;
};
