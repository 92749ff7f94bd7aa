// dsp_patch_manager: the engine side of one patch memory. It is made when the
// engine graph is built, owns the engine twins of the memory's patch
// parameters (made from the "init" messages that follow it), and maps MIDI
// automation ids to the twins: a controller, RPN or NRPN that reaches the
// manager moves every twin filed under its id, and a twin waiting in learn
// mode takes the id of the next controller that moves.
//
// Automation ids: -1 none; -2 learn; 0x2000000 | controller (0x2000006 data
// entry without a selected RPN or NRPN); 0x3000000 | RPN; 0x4000000 | NRPN.
//
// The filing by id is a list threaded through the twins in filing order, so
// that filing, unfiling and dispatch never allocate: a controller walks the
// filed twins and moves those with its id, in the order they were filed.
//
// Confirmations: the manager keeps every twin whose latest "ppc" to the user
// interface may not arrive (see dsp_patch_parameter_base::confirmation) in a
// list that has room for all its twins from the moment they are made. Once
// per block the engine master calls RetryConfirmations: when the
// engine-to-panel queue has overflowed since the last call, every "ppc" that
// lay in it is taken as lost; while the queue is not discarding, each twin
// whose "ppc" was lost sends its current value again (the latest value,
// once), as long as the queue has room for it and still keeps
// kConfirmationQueueReserve of itself free for the engine's other messages
// (so that sending again never overflows the queue itself). A twin leaves
// the list when the user interface has read everything queued. Nothing
// there allocates or waits.
//
// Threads: made and deleted on the user-interface thread with the engine
// stopped ("init" arrives there too, while the graph is built); the rest
// runs where the engine master drains its queues (audio thread, or the
// sending thread while no block can run).
#pragma once

#include "engine/msg_targets.h"

#include <cstdint>
#include <memory>
#include <vector>

class UPlug;
class WqAudioMaster;
class dsp_patch_parameter_base;
class dsp_to_ui_que;
class my_input_stream;
class ug_container;

// Automation id kinds.
enum : int32_t {
    kAutomationController = 0x2000000,
    kAutomationDataEntry = 0x2000006,
    kAutomationRpn = 0x3000000,
    kAutomationNrpn = 0x4000000,
};

// The part of the engine-to-panel queue (one in this many of its bytes)
// that confirmations sent again leave free.
inline constexpr int32_t kConfirmationQueueReserve = 4;

class dsp_patch_manager : public dsp_msg_target {
public:
    // Registers itself with the container's engine master under the handle
    // (the handle of the user-interface patch memory).
    dsp_patch_manager(int32_t handle, ug_container* container);
    // Deletes every twin in creation order and unregisters itself.
    ~dsp_patch_manager() override;
    dsp_patch_manager(const dsp_patch_manager&) = delete;
    dsp_patch_manager& operator=(const dsp_patch_manager&) = delete;

    // "init": int32 engine type id, then the twin's init payload. An id the
    // registry does not know drops the rest of the queued data (the payload
    // cannot be read past). Other ids are ignored.
    void OnMessage(uint32_t id, my_input_stream* stream) override;

    // Unfiles the parameter (and clears the learn slot when it waits there);
    // then id >= 0 files it under id at the end of the filing order, and
    // id = -2 makes it the learn target. Any other negative id leaves it
    // unfiled.
    void SetMidiController(dsp_patch_parameter_base* parameter, int32_t id);
    // A controller moved: a waiting learn target is filed under id first
    // ("lern" with the id goes to the user interface); then every twin
    // filed under id follows, in filing order.
    void OnMidiController(int32_t time, int32_t id, float value);

    dsp_patch_parameter_base* GetLearnTarget() const { return learn_target_; }
    // The twins filed under id, in filing order.
    std::vector<dsp_patch_parameter_base*> GetFiled(int32_t id) const;
    const std::vector<std::unique_ptr<dsp_patch_parameter_base>>& GetParameters() const { return parameters_; }
    // The twin registered under the handle; null when none.
    dsp_patch_parameter_base* FindParameter(int32_t handle) const;
    // Takes a twin as "init" does (tests and tools): manager set, appended.
    dsp_patch_parameter_base* Adopt(std::unique_ptr<dsp_patch_parameter_base> parameter);

    // A twin sent its value, or the value of the watched output plug, to the
    // user interface (sent: the queue took the "ppc"). Where the master
    // drains its queues.
    void NoteConfirmation(dsp_patch_parameter_base* parameter, bool sent, bool no_host_report,
                          const UPlug* plug = nullptr);
    // The per-block pass described above. Audio thread (or the sending
    // thread while no block can run).
    void RetryConfirmations();
    // Twins whose "ppc" is in the queue or waits to be sent again.
    int32_t UnconfirmedCount() const { return int32_t(confirming_.size()); }
    // The next manager in the master's list (WqAudioMaster::patch_managers).
    dsp_patch_manager* NextInMaster() const { return next_in_master_; }

    ug_container* GetContainer() const { return container_; }
    WqAudioMaster* GetMaster() const { return master_; }
    // The engine-to-user-interface queue of the master's host; null when none.
    dsp_to_ui_que* GetUiQueue() const;

private:
    void Unfile(dsp_patch_parameter_base* parameter);

    std::vector<std::unique_ptr<dsp_patch_parameter_base>> parameters_;
    // The twins with a confirmation in the queue or unsent; capacity for
    // every twin (reserved as each is adopted).
    std::vector<dsp_patch_parameter_base*> confirming_;
    uint32_t seen_overflows_ = 0;
    dsp_patch_manager* next_in_master_ = nullptr;
    dsp_patch_parameter_base* learn_target_ = nullptr;
    dsp_patch_parameter_base* filed_head_ = nullptr;
    dsp_patch_parameter_base* filed_tail_ = nullptr;
    ug_container* container_;
    WqAudioMaster* master_;
    bool registered_ = false;
};
