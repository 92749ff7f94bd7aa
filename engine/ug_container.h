// ug_container: the DSP twin of a document container. It holds the
// container's modules in voices (VoiceList), owns the container's boundary
// (its IO module), makes the automatic adders where several wires meet one
// input, and computes the processing order of every module under it,
// refusing wire loops on the way.
//
// The graph build adopts the modules, wires them, then calls on the root:
// DisconnectIo, SortModules, PrepareVoices. A container processes nothing
// itself: its routine is SleepRoutine, so it leaves the run list as soon as
// it has no events.
//
// Processing order. Every module gets a sort order; the run list processes
// in descending order, so a source carries a larger number than the modules
// it feeds: +4 per stage (a chain A -> B -> C gets 8, 4, 0), +200 for a
// module that must run early (UGF_PROCESS_EARLY: note sources, the MIDI
// automator). Only input and output plugs count. A loop of wires, a
// self-connection included, raises WqException code 1 naming the module
// where the loop was found and the other module of the offending
// connection.
//
// MIDI-controllable controls (ug_control) are filed per controller number
// for controller dispatch; those operations live in
// ug_container_controls.cpp.
//
// Not here yet: making a patch-parameter setter or watcher on demand waits
// for patch parameters (the lookups find one that exists).
//
// User-interface thread (graph build, engine stopped) unless noted.
#pragma once

#include "engine/ug_base.h"
#include "engine/voice.h"

#include <cstdint>
#include <vector>

class ug_control;

class ug_container : public VoiceList, public ug_base {
public:
    ug_container();
    ~ug_container() override;

    // The factory of the container type.
    static ug_base* CreateObject();

    // ---- ug_base ----

    ug_base* Create() override;
    // "Spare", "Polyphony", "MIDI Automation", "Show Controls".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Enters the run list, sets UGF_OPEN, then opens every voice.
    int32_t Open() override;
    // Closes every open voice, then ug_base::Close.
    int32_t Close() override;
    // ug_base::CountGraph, then every module of every voice.
    void CountGraph(int64_t& modules, int64_t& connections) const override;
    // Audio thread: UET_PROG_CHANGE goes to every voice; the rest to ug_base.
    void HandleEvent(ug_event* e) override;
    // This container's patch manager when it has one, else the parent's.
    dsp_patch_manager* ForwardToContainer() override;
    // A copy for a voice: ug_base::Clone, then voice 0 of the copy gets
    // clones of the polyphonic modules of this container's voice 0,
    // recorded in the same lookup (a CUGLookupList).
    ug_base* Clone(ug_clone_lookup* lookup) override;
    // ug_base::ConnectLikeOriginal, then each cloned module of voice 0 is
    // wired like its prototype.
    void ConnectLikeOriginal(ug_base* prototype, ug_clone_lookup* lookup) override;

    // Both GetVoice overloads: the container's voice by index (VoiceList)
    // and the voice the container itself sits in (ug_base).
    using ug_base::GetVoice;
    using VoiceList::GetVoice;

    // ---- membership ----

    // The module's container becomes this one; it goes into the last voice.
    void AdoptModule(ug_base* module);
    // The same into the given voice.
    void AdoptModuleInto(Voice* voice, ug_base* module);

    // ---- modules made on demand ----

    // The IO module of voice 0; when there is none a new ug_io_mod with this
    // container's master is adopted. No message target is registered for it.
    ug_base* GetIoModule();
    // The patch-parameter setter (module flag 0x40000) and watcher (0x80000)
    // of voice 0, made there when there is none yet (null without voices).
    ug_base* GetPatchParamSetter();
    ug_base* GetPatchParamWatcher();
    // An automatic adder for the datatype: "Float Adder" for audio, "MIDI
    // Adder2" for MIDI, looked up in the module database. It gets its
    // described plugs, this container's master and container, goes into the
    // last voice and prepares its audio plugs; plug 0 is its output, plug 1
    // its collecting input. Null for any other datatype and when the type
    // has no DSP factory in this build (the caller refuses the connection).
    ug_base* CreateAutoAdder(int datatype);

    // ---- graph build ----

    // Takes the container boundaries out of the graph, innermost first:
    // every wire that ran through a boundary plug and the IO module's plug
    // behind it now runs straight from the source to the receivers.
    void DisconnectIo();
    // Computes the sort order of every module under this container (see
    // above). Throws WqException code 1 on a loop; nothing is opened then.
    void SortModules();

    // ---- MIDI-controllable controls ----
    // One list per MIDI controller number. The lists are threaded through
    // the controls themselves (ug_control::filed_next), so filing and
    // refiling never allocate and may run on the audio thread.

    static constexpr int32_t kControllerLists = 128;
    // Files the control at the tail of the list of its controller id
    // (ug_control::GetControllerId): 0..127 as they are, 99 (NRPN) and 101
    // (RPN) under 6 (data entry); any other id files nothing. A control that
    // is already filed is taken out first.
    void AddControl(ug_control* control);
    // Takes the control out of the list that holds it, then files it again
    // under its current id. Controls call it when their controller settings
    // change. Graph build or audio thread.
    void RefileControl(ug_control* control);
    // Takes the control out of the list that holds it (nothing when it is
    // not filed here).
    void RemoveControl(ug_control* control);
    // Audio thread: every control filed under the controller number gets a
    // UET_CONTROLLER event {time, parm1 = controller, parm2 = the bits of
    // the float value 0..1} with wake; a control with id 99 only when its
    // number (ug_control::GetNrpn) equals the current NRPN, one with id 101
    // only when it equals the current RPN. A number outside 0..127 reaches
    // nobody.
    void DispatchController(int32_t time, int32_t controller, int32_t current_rpn, int32_t current_nrpn, float value);
    // Audio thread: through the MIDI automator output (when the container
    // has one that sends controllers, see engine/midi_controller_sender.h),
    // every filed control, list by list and in list order, sends (time, its
    // controller id, its number, its value).
    void SendAllControlValues(int32_t time);
    // Audio thread: one value through the MIDI automator output; nothing
    // when the container has none.
    void SendControlValue(int32_t time, int32_t controller_id, int32_t number, float value);
    // The first control of the list of a controller number (the rest follow
    // ug_control::filed_next); null when the list is empty or the number is
    // outside 0..127.
    ug_control* GetFirstFiledControl(int32_t controller) const;

    // ---- fields ----

    int32_t reserved_word32 = 0;
    // This container's MIDI automator and its output module (set when the
    // automator is built); null when the container has none.
    ug_base* midi_automator = nullptr;
    ug_base* midi_automator_out = nullptr;
    // This container's DSP patch manager; null when it has no patch memory
    // of its own. Nothing sets it until patch memory exists.
    dsp_patch_manager* patch_manager = nullptr;

    // Variables of the "MIDI Automation" and "Show Controls" plugs, which the
    // engine does not use.
    bool midi_automation_unused = false;
    int16_t show_controls_unused = 0;

    // The controls filed per controller number (they are not owned).
    struct control_list {
        ug_control* head = nullptr;
        ug_control* tail = nullptr;
    };
    control_list control_lists[kControllerLists];
};
