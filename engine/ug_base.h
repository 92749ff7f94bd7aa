// ug_base: the base of every DSP module (unit generator), the audio-thread
// twin of a document module. It owns the module's plugs, is an
// EventProcessor (its time-ordered event list), holds the current
// processing routine and implements the sample-accurate processing step
// that the engine master calls once per sub-block.
//
// Processing routines are member-function pointers taking (start offset in
// the sub-block buffers, sample count). A module keeps one routine per
// combination of input states and switches with SetRoutine; with nothing to
// compute it takes SleepRoutine and leaves the run list until an event
// arrives.
//
// Run-list membership has three states: in the run list; suspended (took
// itself out, comes back with the next waking event); sleeping (flag 0x80,
// put to sleep by its voice, events do not wake it).
//
// Plug descriptions (DescribePlugs): see engine/uplug.h for how a module's
// description points at its own members.
//
// Seams for parts built elsewhere:
//  - the parent container: `container` is a ug_container*; automatic adders
//    (ug_container::CreateAutoAdder), the IO module, the patch-parameter
//    setter, the voices and the patch manager are asked of it through
//    engine/container_seams.h. Where it answers null the connection is
//    refused or the default is not applied;
//  - the document object (CUG): a null pointer until the document model
//    exists; everything that reads it falls back as noted.
//
// Everything runs on the audio thread except SendNotify (user-interface
// thread; it only writes the queue) and the graph build (user-interface
// thread, engine stopped).
#pragma once

#include "docmodel/interface_object.h"
#include "engine/event_processor.h"
#include "engine/lookup_table.h"
#include "engine/msg_targets.h"
#include "engine/uplug.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class CUG;
class Voice;
class WqAudioMaster;
class ug_container;
class dsp_patch_manager;
class my_input_stream;
class ug_base;

// A processing routine: (start offset in the sub-block buffers, count).
using ug_func = void (ug_base::*)(int start, int count);

// Gives, while voices are copied, the clone of a polyphonic module (the
// module itself for a non-polyphonic one, null for a polyphonic module not
// yet copied). The voices' CUGLookupList implements it.
class ug_clone_lookup {
public:
    virtual ug_base* Lookup(ug_base* module) const = 0;

protected:
    ~ug_clone_lookup() = default;
};

class ug_base : public EventProcessor, public dsp_msg_target {
public:
    ug_base();
    // Deletes the plugs (and their connectors), then the pending events.
    ~ug_base() override;

    // ---- virtual operations, in the order of the module interface ----
    // (the destructor and EventProcessor::Resume come first)

    // One sub-block of n samples, sample-accurate (see the .cpp).
    void Process(int sample_count) override;
    // a = 1: pending defaults (outputs with UPF_DEFAULT_PENDING) are
    // announced ST_STATIC; a = 6: the master's hook; others ignored.
    void OnNotify(int a, int b) override;
    void HandleEvent(ug_event* e) override;
    // A new, empty module of the same class.
    virtual ug_base* Create() = 0;
    // Create, then InitClone.
    virtual ug_base* Clone(ug_clone_lookup* lookup);
    virtual void Sleep();
    virtual void Wake();
    // Queues UET_MIDI (wakes the module).
    virtual void QueueMidiEvent(int32_t time, int32_t message, UPlug* input);
    // Queues UET_STAT_CHANGE with the source's value snapshot; a sleeping
    // module drops its stale events of the connector first and is not woken.
    virtual void QueueStateChange(int32_t time, connector* c, state_type state);
    // Modules pick their routine here; nothing in the base.
    virtual void OnPlugStateChange(int32_t time, connector* c, state_type state);
    // Lists the module's plugs; nothing in the base.
    virtual void DescribePlugs(InterfaceObjectArray& plugs);
    // Enters the run list, binds the audio slots, sends the initial values,
    // sets UGF_OPEN. Status: low 16 bits 0 on success.
    virtual int32_t Open();
    virtual int32_t Close();
    // Adds this module and the connections that end at its plugs to the
    // counts; a container adds every module of its voices as well. What the
    // master sizes its event pool by. User-interface thread, engine stopped.
    virtual void CountGraph(int64_t& modules, int64_t& connections) const;
    // "noti" goes to WqAudioMaster::OnNotifyMessage; other ids are ignored.
    virtual void OnMessage(int32_t id, my_input_stream* stream);
    virtual bool HasPolyphonicInput();
    virtual void MarkPolyDownstream();
    virtual void MarkPolyUpstream();
    virtual void PropagateVoiceDown(int32_t voice);
    virtual void PropagateVoiceUp(int32_t voice);
    // Counts audio plugs and allocates their storage.
    virtual void PrepareAudioPlugs();
    virtual void BindPlugVariable(int32_t pin_index, UPlug* plug);
    // Graph build, before the module joins `voices`: a module whose document
    // module stands for two DSP modules makes its second one here and has
    // `voices` adopt it (with the program container). False: the module may
    // not stand in these voices; the build deletes it. The default: true.
    virtual bool BuildPartner(CUG* document, ug_container* voices, ug_container* patch_container);
    virtual void ConnectLikeOriginal(ug_base* prototype, ug_clone_lookup* lookup);
    virtual void OnProgramChange(int32_t ignored, int32_t program);
    // The patch manager of the nearest container above that has one.
    virtual dsp_patch_manager* ForwardToContainer();
    virtual bool IsIdle();

    // The engine-side receiver's entry: resumes the module when it is
    // suspended and not sleeping, then calls OnMessage above.
    void OnMessage(uint32_t id, my_input_stream* stream) final;

    // ---- plugs ----

    // From the document module's plugs; without a document object (the only
    // case until the document model exists) the same as CreateDescribedPlugs.
    void CreatePlugs(CUG* document);
    // One plug per description whose descriptor flags hold neither 0x40 nor 0x8.
    void CreateDescribedPlugs();
    void CreateClonePlugs(ug_base* prototype);
    void AppendPlug(UPlug* plug);
    // Null for an index outside 0..count-1 (the engine never throws).
    UPlug* GetPlug(int32_t index) const;
    int32_t GetPlugCount() const { return static_cast<int32_t>(plugs.size()); }
    // The n-th parameter plug (UPF_PARAMETER), null when there are fewer.
    UPlug* GetFlaggedPlug(int32_t n) const;
    // Case-sensitive; null when none.
    UPlug* FindPlugByName(const char* name) const;
    void DeletePlugs();
    void AllocatePlugStorage();
    // Applies the document plugs' default texts; nothing without a document object.
    void ApplyDocumentDefaults();

    // The connection operation (see the .cpp): follows linked chains, makes
    // the connector, copies the value, raises the source's state; a second
    // source into an input gets an automatic adder from the receiving
    // module's container. Returns the connector, or null when the
    // connection is refused (a second source into an input of a datatype
    // that has no adder, or no container to make one).
    static connector* ConnectPlugs(UPlug* from, UPlug* to);

    // ---- processing ----

    template <class T>
    void SetRoutine(void (T::*r)(int, int)) { routine = static_cast<ug_func>(r); }
    void SetRoutine(ug_func r) { routine = r; }
    // Writes nothing; leaves the run list when no event is pending.
    void SleepRoutine(int start, int count);
    // The routine modules start with.
    void DoNothing(int start, int count);
    // Same test and effect as SleepRoutine.
    void Suspend();
    void ResetStaticCountdown();
    void SendInitialValues();
    // Writes a UET_STAT_CHANGE's value snapshot into the receiving plug.
    void ApplyValueEvent(const ug_event* e);
    void DropConnectorEvents(connector* c);

    // ---- queueing ----

    template <class T>
    void ScheduleCall(int32_t time, void (T::*r)()) { ScheduleCall(time, static_cast<ug_scheduled_func>(r)); }
    void ScheduleCall(int32_t time, ug_scheduled_func r);
    void QueueProgramChange(int32_t time, int32_t program);

    // ---- messages ----

    // User-interface thread: "noti" with (a, b) to this module.
    void SendNotify(int32_t a, int32_t b);
    // "refr" to the module's own handle, once per document object until the
    // user-interface side handled it; nothing without a document object.
    void RequestGuiRefresh();
    // The document object's title; without one the class name.
    CString GetModuleName() const;
    // "<module name> : <text>" as a message box ("mbox").
    void ShowMessage(const CString& text, int32_t box_type = 0);

    // ---- queries ----

    ug_container* GetContainer() const { return container; }
    // The parent container's voice at voice_id; null when out of range or
    // without a container.
    Voice* GetVoice() const;
    ug_base* GetPrimaryUg();
    ug_base* GetFirstDownstreamModule() const;
    int16_t GetCurrentProgram() const;
    void SetPolyphonic(bool on);
    void SetDownstreamMark(bool on);
    void SetUpstreamMark(bool on);
    void ResolvePolyphony();
    void InitClone(ug_base* clone);

    // The engine's sub-block size and sample rate (0 without a master).
    int32_t GetBlockSize() const;
    float SampleRate() const;

    // Shared lookup tables by name, keyed by this engine's sample rate
    // (sampleRateDependent false: one table for every rate). When the lock
    // says MustFill, the caller fills the table while holding it.
    // User-interface thread (Open), never while blocks run.
    [[nodiscard]] LookupFillLock GetSharedLookup(const CString& name, ULookup** table, bool sampleRateDependent = true);
    [[nodiscard]] LookupFillLock GetSharedIntLookup(const CString& name, ULookup_Integer** table,
                                                    bool sampleRateDependent = true);
    static const ULookup* GetSincInterpolationTable();

    // ---- fields ----

    int32_t voice_id = -1;
    std::vector<std::unique_ptr<UPlug>> plugs;
    ug_container* container = nullptr;
    ug_container* program_container = nullptr;
    ug_func routine;
    ug_base* next_clone = nullptr;
    int32_t static_countdown = 0;
    int32_t audio_inputs = 0;
    int32_t audio_outputs = 0;
    CUG* document_object = nullptr;
    // Registered with the master as a message target (the master keeps it).
    bool registered_target = false;
    // Deleted together with the whole tree it belongs to: the connectors
    // between such modules are already gone (ug_container's destructor).
    bool deleted_with_tree = false;
};

// The plug describer of the module database (SetDspPlugDescriber): asks a
// fresh DSP object for its plug descriptions, then deletes it.
void DescribeAndDeleteDspObject(ug_base* object, InterfaceObjectArray& plugs);
