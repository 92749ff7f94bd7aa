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
// Not here yet: the MIDI-controllable control lists (AddControl,
// RefileControl, DispatchController, SendAllControlValues) wait for the
// control base; making a patch-parameter setter or watcher on demand waits
// for patch parameters (the lookups find one that exists); cloning a
// container for a voice (Clone, ConnectLikeOriginal) comes with polyphony.
//
// User-interface thread (graph build, engine stopped) unless noted.
#pragma once

#include "engine/ug_base.h"
#include "engine/voice.h"

#include <cstdint>
#include <vector>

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
    // Audio thread: UET_PROG_CHANGE goes to every voice; the rest to ug_base.
    void HandleEvent(ug_event* e) override;
    // This container's patch manager when it has one, else the parent's.
    dsp_patch_manager* ForwardToContainer() override;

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
    // of voice 0; null when there is none (patch parameters make them).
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

    // ---- fields ----

    int32_t reserved_word32 = 0;
    // This container's MIDI automator output (set by the document's MIDI
    // automator); null when the container has none.
    ug_base* midi_automator_out = nullptr;
    // This container's DSP patch manager; null when it has no patch memory
    // of its own. Nothing sets it until patch memory exists.
    dsp_patch_manager* patch_manager = nullptr;

    // Variables of the "MIDI Automation" and "Show Controls" plugs, which the
    // engine does not use.
    bool midi_automation_unused = false;
    int16_t show_controls_unused = 0;
};
