// Voices of a container: VoiceList (the base of every ug_container) keeps
// the container's voices; each Voice holds the modules of one voice. Voice 0
// exists from construction on and holds every module the graph build adopts.
//
// Ownership: the VoiceList owns its voices and every module in them;
// deleting a container deletes its whole DSP subtree.
//
// What is here: membership (Add, AddToLastVoice), collection for the
// processing order, per-voice sorting, opening and closing, program changes.
// Copying voice 0 into further voices for a container with a note source,
// note allocation and stealing, voice sleep and the fixed voices of the drum
// trigger come with polyphony; the places where they join are marked
// "Polyphony:" below and in the .cpp.
//
// User-interface thread (graph build, engine stopped) unless noted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ug_base;
class ug_container;
class WqAudioMaster;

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

    // Every module gets the master and the voice's index as its voice id and
    // is opened; the voice becomes active and awake.
    void Open(WqAudioMaster* master);
    // When active, every module is closed.
    void Close();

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

    // The voice's note source; null when it has none.
    ug_base* note_source = nullptr;
    // The voice's position in its list.
    int32_t index;
    bool asleep = false;
    // Its modules are open.
    bool active = false;

private:
    ug_base* FindFlagged(uint32_t flag) const;

    std::vector<ug_base*> modules;  // owned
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
    // sorted by order (Voice::SortByOrder).
    // Polyphony: with a dynamically allocating note source in voice 0, voices
    // 1 .. max_voices - 1 are copied from voice 0 here.
    void PrepareVoices();

    int32_t GetVoiceCount() const { return static_cast<int32_t>(voices.size()); }
    // Null for an index outside 0..count-1.
    Voice* GetVoice(int32_t index) const;
    Voice* GetLastVoice() const { return voices.back().get(); }

    std::vector<std::unique_ptr<Voice>> voices;
    // The container's "Polyphony" parameter (an enum plug binds it); 8 until
    // the parameter is applied.
    int16_t max_voices = 8;
    int16_t reserved_word16 = 0;
};
