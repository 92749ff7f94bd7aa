// "Float Adder" (ug_adder): sums any number of audio connections into one
// output. Its single input "In" is by reference: each wire becomes one entry
// of the adder's input array, which keeps per entry the connection's state
// and, for a connection that is not running, the value it holds. Static
// connections are folded into one constant once per state change; only
// running connections are added sample by sample.
//
// The engine inserts one wherever a second wire reaches an audio input
// (ug_container::CreateAutoAdder); it is also the base of the voice combiner
// and the voice monitor.
//
// Audio thread, except the connection hooks and PrepareAudioPlugs (graph
// build, user-interface thread, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The connections of one multi-connection input, in the order they were
// made, each with its state (ST_STOP, ST_STATIC, ST_RUN).
class BaseInputArray : public by_ref_storage {
public:
    ~BaseInputArray() override = default;

    // The source plug of entry index (it identifies the connection); null
    // for an index outside the array.
    virtual const UPlug* GetInputPointer(int32_t index) const = 0;
    // Removes the last entry made for that source, and its state; the other
    // entries keep their order. Nothing when no entry matches.
    virtual void RemoveInput(const UPlug* source) = 0;
    // Appends an entry for the source, state ST_STOP.
    virtual void AddInput(UPlug* source) = 0;

    // Stores the state in every entry of the connector's source.
    void SetState(const connector* c, state_type state);
    int32_t GetCount() const { return static_cast<int32_t>(states.size()); }
    // ST_STOP for an index outside the array.
    state_type GetState(int32_t index) const;

    // Connections made to and removed from the input (UPlug's hooks).
    void OnSourceConnected(UPlug* source) override { AddInput(source); }
    void OnSourceDisconnected(UPlug* source) override {
        if (!abandoned_) RemoveInput(source);
    }
    // The owner is going away: the connections that come off from now on
    // leave the entries as they are (nothing reads them again), so that
    // deleting a module with many inputs costs no search per input.
    void Abandon() { abandoned_ = true; }

    std::vector<state_type> states;

private:
    bool abandoned_ = false;
};

struct adder_input_info {
    UPlug* source;       // the source output; its block carries the samples
    float static_value;  // the value captured at its last change below ST_RUN
};

// The connections of a float (audio) input. Entry i of info and entry i of
// states describe the same connection.
class InputArray_Float : public BaseInputArray {
public:
    const UPlug* GetInputPointer(int32_t index) const override;
    void RemoveInput(const UPlug* source) override;
    void AddInput(UPlug* source) override;
    // The first entry of the source (-1: none), then NextOfSource gives the
    // next one of the same source (-1 after the last). Audio thread: looks
    // up without allocating.
    int32_t FirstOfSource(const UPlug* source) const;
    int32_t NextOfSource(int32_t index) const;

    std::vector<adder_input_info> info;

    // Arrays shorter than this are searched: most inputs have one or two
    // connections, and an index would cost allocations per input.
    static constexpr int32_t kIndexFrom = 8;

private:
    // Made as connections are added once there are kIndexFrom entries; a
    // removal drops it (entries move) and the next addition makes it again.
    // Without it the entries are searched.
    void IndexEntry(int32_t index);
    std::unordered_map<const UPlug*, std::pair<int32_t, int32_t>> source_entries_;  // first, last
    std::vector<int32_t> next_of_source_;
    bool indexed_ = false;
};

class ug_adder : public ug_base {
public:
    ug_adder();
    ~ug_adder() override;

    // The factory registered for "Float Adder".
    static ug_base* CreateObject();
    ug_base* Create() override;

    // Records the connection's state (and, below ST_RUN, the value its
    // source holds from now on), then chooses the routine.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Plug 0 "Out", plug 1 "In" (by reference, collects every connection).
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Gives "Out" its sum block and binds "In" to the input array; allocates
    // no other plug storage.
    void PrepareAudioPlugs() override;
    // ug_base::Open; the sum block is looked up again, as opening remakes
    // an output block made before the engine's sub-block size was known.
    int32_t Open() override;

    // Rebuilds the constant and the running table from the entries, picks
    // the routine and announces the output's new state at time.
    void ChooseRoutine(int32_t time);
    // Rebuilds the constant and the running table and picks the routine;
    // the output state it implies.
    state_type RebuildRoutine();
    // The routine after input changes whose routine is still to be chosen:
    // chooses once, however many inputs changed at this time, then runs it.
    void PendingChoiceRoutine(int start, int count);

    // out = constant, for one static countdown, then SleepRoutine.
    void AllStaticRoutine(int start, int count);
    // out = constant + r0, then r(last) ... r1 added in that order.
    void ConstPlusRunningRoutine(int start, int count);
    // out = r0, then r(last) ... r1 added in that order.
    void CopyThenAddRoutine(int start, int count);

    // The sum of the values of the connections that are not running.
    float constant = 0.0f;
    // The sample buffers of the running connections, most recently made
    // connection first; sized while connections are made (graph build), so
    // that choosing a routine allocates nothing.
    std::unique_ptr<float*[]> running_table;
    int32_t running_capacity = 0;
    // The sum block's samples.
    float* output_buffer = nullptr;
    // Index of the last filled slot of the running table; -1 when none runs.
    int32_t last_running = -1;
    // Entries that run with a sample buffer, kept up by input changes; the
    // output state announced with the last one.
    int32_t running_inputs = 0;
    state_type announced_state = ST_STATIC;

    // The input array; it also sizes the running table as connections are
    // made.
    class adder_inputs : public InputArray_Float {
    public:
        explicit adder_inputs(ug_adder* owner) : owner_(owner) {}
        void AddInput(UPlug* source) override;

    private:
        ug_adder* owner_;
    };
    adder_inputs inputs{this};
    // The storage of "Out" (the plug owns it).
    USampBlock* sum_block = nullptr;

protected:
    // Grows the running table to at least one slot per entry (doubling, so
    // that making n connections costs time linear in n); it never shrinks.
    void ReserveRunningTable();
};
