// Voices of a container: VoiceList (the base of every ug_container) keeps
// the container's voices; each Voice holds the modules of one voice. Voice 0
// exists from construction on and holds every module the graph build adopts.
//
// Ownership: the VoiceList owns its voices and every module in them;
// deleting a container deletes its whole DSP subtree.
//
// Polyphony. A container whose voice 0 holds a note source plays several
// notes at once: the part of its graph that depends on the note (the
// polyphonic modules, UGF_POLYPHONIC) is copied into voices 1 ..
// max_voices - 1 at build time; connections to the modules that are not
// copied are shared, so every voice feeds the same adder or by-reference
// input, which sums them. Notes are given to voices by VoiceList::NoteOn
// (free voice 0, else the voice released longest ago, else the oldest note
// is stolen). A voice monitor per voice puts a released, silent voice to
// sleep: its polyphonic modules leave the run list until the next note.
//
// Voice times are sample times of the engine clock, which wraps at 32 bits:
// they are compared by their distance from the current time, never by
// their raw value, and whether a note is held is a flag of its own.
//
// User-interface thread (graph build, engine stopped) unless noted. Note
// handling, sleep and wake run on the audio thread and allocate nothing:
// every voice and its modules exist from the build on.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ug_base.h"

class ug_container;
class WqAudioMaster;

// What the voices ask of a note source (the MIDI subsystem's note sources
// implement it next to ug_base). A module with UGF_NOTE_SOURCE that does
// not implement it counts as allocating voices dynamically.
class voice_note_source {
public:
    // True: takes notes dynamically from VoiceList::NoteOn; false: fixed
    // voices (the drum trigger).
    virtual bool IsNoteSource() = 0;
    // Fixed voices only: gives each connected group of outputs its own voice
    // number 1, 2, 3, ... (ug_base::PropagateVoiceDown on what it feeds).
    virtual void AssignOutputVoices() {}

protected:
    ~voice_note_source() = default;
};

// The pairs {prototype, clone} made while a voice is copied.
class CUGLookupList : public ug_clone_lookup {
public:
    void Add(ug_base* prototype, ug_base* clone) { pairs.emplace_back(prototype, clone); }
    // The clone of a polyphonic module; the module itself when it is not
    // polyphonic; null for a polyphonic module not copied.
    ug_base* Lookup(ug_base* module) const override;

    std::vector<std::pair<ug_base*, ug_base*>> pairs;
};

class Voice {
public:
    explicit Voice(int32_t index);
    // Deletes the modules of the voice.
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Appends the module (the voice takes ownership). A note source (module
    // flag UGF_NOTE_SOURCE) becomes the voice's note source; a second one in
    // the same voice shows "You have several 'MidiToCv', 'Soundfont
    // Player', or 'Drum Trigger' modules together. Put each in it's own
    // container.", halts the engine and stops the build (WqException code
    // kForbiddenNesting, first datum the module's document object). The
    // module stays in the voice, so it is deleted with the tree.
    void Add(ug_base* module);
    // Takes the module out of the voice without deleting it (the caller
    // adopts it elsewhere).
    void Release(ug_base* module);

    // Every module gets the master and the voice's index as its voice id and
    // is opened; the voice becomes active and awake.
    void Open(WqAudioMaster* master);
    // When active, every module is closed.
    void Close();

    // ---- notes (audio thread) ----

    // Starts a note: channel and note set, held, cut and sustained cleared;
    // wakes the voice when asleep; with a note source, start_time := time
    // and UET_NOTE_ON {parm1 channel, ptr velocity, parm2 note} is queued on
    // it (with wake).
    void NoteOn(int32_t time, int32_t channel, int32_t note, int32_t velocity);
    // Releases: sustained cleared, release_time := time, UET_NOTE_OFF on the
    // note source.
    void NoteOff(int32_t time, int32_t channel, int32_t note, int32_t velocity);
    // As NoteOff, but the note was cut (the same note started again): cut
    // set, UET_NOTE_CUT {ptr velocity} on the note source.
    void CutNote(int32_t time, int32_t channel, int32_t note, int32_t velocity);
    // Nothing while the note is held or the voice is asleep; otherwise every
    // polyphonic module but the note source (down into polyphonic
    // sub-containers) goes to sleep (ug_base::Sleep)
    // and the voice becomes the first choice for the next note.
    void Sleep();
    // Every polyphonic module but the note source is woken.
    void Wake();
    bool IsHeld() const { return held; }
    // Released (not held) and the release lies more than n samples before
    // time (wrap-safe).
    bool ReleasedMoreThan(int32_t time, int32_t n) const;

    // ---- copying (graph build) ----

    // Clones every polyphonic module of the prototype voice into this one,
    // recording the pairs in the lookup.
    void CloneModulesFrom(Voice* prototype, CUGLookupList* lookup);
    // Wires every clone like its prototype.
    void ConnectClonesLikePrototypes(Voice* prototype, CUGLookupList* lookup);
    // Both, with a fresh lookup.
    void CloneFrom(Voice* prototype);
    // Polyphony marking of voice 0 (see the .cpp).
    void PreparePolyphony();
    // Connects every polyphonic audio output that feeds a module which is
    // neither polyphonic nor accepting voices (UGF_POLY_INPUT_OK) to this
    // voice's monitor ("VoiceMonitor"), made on the first need.
    void InsertVoiceMonitors();
    // The voice's monitor; null when none was made.
    ug_base* GetVoiceMonitor() const { return monitor; }

    // Audio thread: when the voice is active, every module that follows the
    // given program container gets UET_PROG_CHANGE at the end of the current
    // sub-block.
    void SendProgramChange(ug_container* program_container, int32_t program);

    // Appends the voice's modules to the list; the modules of a sub-container
    // (all its voices) come before the sub-container itself.
    void CollectModules(std::vector<ug_base*>& list) const;

    // Reorders the modules by ascending sort order (stable: a module goes
    // before the first module whose order is equal or greater); each
    // sub-container met gets VoiceList::PrepareVoices.
    void SortByOrder();

    // The first module with module flag 0x1 (IO module), 0x40000 (patch
    // parameter setter), 0x80000 (watcher); null when none.
    ug_base* FindIoModule() const;
    ug_base* FindPatchParamSetter() const;
    ug_base* FindPatchParamWatcher() const;

    const std::vector<ug_base*>& GetModules() const { return modules; }
    int32_t GetModuleCount() const { return static_cast<int32_t>(modules.size()); }

    // The held value of release_time.
    static constexpr int32_t kHeld = std::numeric_limits<int32_t>::max();

    // The voice's note source; null when it has none.
    ug_base* note_source = nullptr;
    // kHeld while the note is held; the time of the note-off or cut after
    // release; 0 for a new or sleeping voice. Informative: whether the note
    // is held is `held`.
    int32_t release_time = 0;
    // The time of the last note-on.
    int32_t start_time = 0;
    int16_t channel = 0;
    // The note number; for fixed voices the voice number.
    int16_t note = 0;
    // The note was cut because the same note started again.
    bool cut = false;
    // The voice's position in its list.
    int32_t index;
    bool asleep = false;
    // Its modules are open.
    bool active = false;
    // Note-off deferred by the sustain pedal.
    bool sustained = false;
    // The note is held (between note-on and note-off or cut).
    bool held = false;
    // Voice 0 takes the next note (a separate mark: note 0 is a real note).
    bool free = true;
    // New or put to sleep since its last note: counts as released longest ago.
    bool retired = true;

private:
    ug_base* FindFlagged(uint32_t flag) const;
    void QueueOnNoteSource(int32_t time, int32_t type, int32_t channel, int32_t note, int32_t velocity);

    std::vector<ug_base*> modules;  // owned
    ug_base* monitor = nullptr;     // one of modules
};

class VoiceList {
public:
    // Voice 0 exists from construction on.
    VoiceList();
    // Deletes every voice and every module in them.
    virtual ~VoiceList();
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    // Voice::Add on the last voice.
    void AddToLastVoice(ug_base* module);
    // Voice::Open on every voice.
    void OpenVoices(WqAudioMaster* master);
    // Voice::Close on every voice.
    void CloseVoices();
    // Audio thread: Voice::SendProgramChange on every voice.
    void BroadcastProgramChange(ug_container* program_container, int32_t program);
    // After the processing order is known: every voice, last to first, is
    // sorted by order (Voice::SortByOrder); then, with a dynamically
    // allocating note source in voice 0, voices 1 .. max_voices - 1 are
    // appended, each a copy of voice 0's polyphonic modules.
    void PrepareVoices();
    // From DisconnectIo: polyphony marking of voice 0; for fixed voices (the
    // drum trigger) the modules of each voice number move into that voice.
    void DistributeFixedVoices();
    // Appends a voice copied from voice 0 and returns its index; it is
    // opened when the container is open. User-interface thread.
    int32_t AddVoice();

    // ---- notes (audio thread; called by the note source) ----

    // Gives the note to a voice and returns its index. voice >= 0 uses that
    // voice (an index past the last voice becomes 0); voice < 0 chooses:
    // voice 0 while it is free; otherwise the sounding voices of the same
    // channel and note (still sounding, not yet cut) are cut, and the voice released longest ago is taken
    // (a voice asleep or never played first; among equals the highest
    // index); with every voice held, the oldest note is stolen.
    int32_t NoteOn(int32_t time, int32_t channel, int32_t note, int32_t velocity, int32_t voice);
    // A note with bit 0x8000 set (-1) releases every voice and gives 0;
    // otherwise the held voice of the note is released and its index (or
    // -1) returned.
    int32_t NoteOff(int32_t time, int32_t channel, int32_t note, int32_t velocity);
    // From the last voice: the voice with that channel and note, held and
    // not sustained; -1 when none.
    int32_t FindHeldVoice(int32_t channel, int32_t note) const;
    // The held voice of the note waits for the pedal; its index or -1.
    int32_t SustainNote(int32_t time, int32_t channel, int32_t note);
    // Every sustained voice of the channel gets its note-off (velocity 64).
    void ReleaseSustainedNote(int32_t time, int32_t channel);
    // The voice of that note source becomes free; its index or -1.
    int32_t FreeVoiceOf(ug_base* note_source);

    int32_t GetVoiceCount() const { return static_cast<int32_t>(voices.size()); }
    // Null for an index outside 0..count-1.
    Voice* GetVoice(int32_t index) const;
    Voice* GetLastVoice() const { return voices.back().get(); }
    // True when voice 0's note source allocates voices dynamically.
    bool HasDynamicNoteSource() const;

    std::vector<std::unique_ptr<Voice>> voices;
    // The container's "Polyphony" parameter (an enum plug binds it); 8 until
    // the parameter is applied.
    int16_t max_voices = 8;
    int16_t reserved_word16 = 0;
};
