/*
 * Sums the entries of one by-reference input into a single output block. Wiring appends or removes
 * entries. A state change then updates the matching entries and the count of running ones,
 * announces the output's state and installs PendingChoiceRoutine. On the next run that routine
 * rebuilds the constant and the table of running buffers from the entries, selects one of three
 * summing routines and runs it for the same stretch. The routines trust that table, so anything
 * that alters entries has to lead to a rebuild before the new values count.
 */
#include "engine/ug_adder.h"

#include <algorithm>

// ---- BaseInputArray ----

void BaseInputArray::SetState(const connector* c, state_type state) {
    // Only the stored state changes here; the captured static value and the adder's running count
    // stay as they are, which OnPlugStateChange updates itself.
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (GetInputPointer(i) == c->from) states[static_cast<size_t>(i)] = state;
}

state_type BaseInputArray::GetState(int32_t index) const {
    if (index < 0 || index >= GetCount()) return ST_STOP;
    return states[static_cast<size_t>(index)];
}

// ---- InputArray_Float ----

const UPlug* InputArray_Float::GetInputPointer(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(info.size())) return nullptr;
    return info[static_cast<size_t>(index)].source;
}

// The index gives the last entry of the source directly; without it the search runs from the end.
// With sources A, B, A, removing A erases entry 2 and leaves A, B. Erasing shifts later entries
// down, so the indexed positions would be stale and the index is dropped.
void InputArray_Float::RemoveInput(const UPlug* source) {
    int32_t last = -1;
    if (indexed_) {
        auto it = source_entries_.find(source);
        if (it == source_entries_.end()) return;
        last = it->second.second;
    }
    for (auto i = last >= 0 ? last : static_cast<int32_t>(info.size()) - 1; i >= 0; --i) {
        if (info[static_cast<size_t>(i)].source != source) continue;
        info.erase(info.begin() + i);
        states.erase(states.begin() + i);
        indexed_ = false;
        source_entries_.clear();
        next_of_source_.clear();
        return;
    }
}

void InputArray_Float::AddInput(UPlug* source) {
    // Value 0 and ST_STOP let a new entry add nothing to the sum until its first state change.
    info.push_back(adder_input_info{source, 0.0f});
    states.push_back(ST_STOP);
    const auto count = static_cast<int32_t>(info.size());
    if (indexed_) {
        IndexEntry(count - 1);
    } else if (count >= kIndexFrom) {
        // Reaching kIndexFrom indexes the whole array once; later additions index only themselves.
        indexed_ = true;
        next_of_source_.reserve(info.capacity());
        for (int32_t i = 0; i < count; ++i) IndexEntry(i);
    }
}

void InputArray_Float::IndexEntry(int32_t index) {
    next_of_source_.resize(static_cast<size_t>(index) + 1, -1);
    next_of_source_[static_cast<size_t>(index)] = -1;
    // A new source starts as its own first and last entry; a known one has its old last entry
    // linked to this one. A source at entries 0, 3 and 5 ends as the pair (0, 5) with links 0 to
    // 3, 3 to 5 and 5 to -1. This needs entries indexed in rising order.
    auto [it, made] = source_entries_.try_emplace(info[static_cast<size_t>(index)].source, index, index);
    if (!made) {
        next_of_source_[static_cast<size_t>(it->second.second)] = index;
        it->second.second = index;
    }
}

int32_t InputArray_Float::FirstOfSource(const UPlug* source) const {
    if (!indexed_) {
        for (size_t i = 0; i < info.size(); ++i)
            if (info[i].source == source) return static_cast<int32_t>(i);
        return -1;
    }
    auto it = source_entries_.find(source);
    return it != source_entries_.end() ? it->second.first : -1;
}

// The index must be that of an existing entry; it is not range-checked.
int32_t InputArray_Float::NextOfSource(int32_t index) const {
    if (!indexed_) {
        const UPlug* source = info[static_cast<size_t>(index)].source;
        for (size_t i = static_cast<size_t>(index) + 1; i < info.size(); ++i)
            if (info[i].source == source) return static_cast<int32_t>(i);
        return -1;
    }
    return next_of_source_[static_cast<size_t>(index)];
}

// ---- ug_adder ----

void ug_adder::adder_inputs::AddInput(UPlug* source) {
    InputArray_Float::AddInput(source);
    owner_->ReserveRunningTable();
}

// Until an input changes, the adder writes its constant of 0 for one countdown and then goes to
// SleepRoutine.
ug_adder::ug_adder() { SetRoutine(&ug_adder::AllStaticRoutine); }

ug_adder::~ug_adder() {
    // The plugs go first, while the input array (a member that dies before
    // the base part) is still there; it no longer keeps its entries up.
    inputs.Abandon();
    DeletePlugs();
}

ug_base* ug_adder::CreateObject() { return new ug_adder(); }

ug_base* ug_adder::Create() { return new ug_adder(); }

void ug_adder::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(
        InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &output_buffer));
    plugs.Add(InterfaceObject(static_cast<by_ref_storage*>(&inputs), PlugMemberType::FloatInputArray, "In", DR_IN,
                              DT_AUDIO, "0", "", PF_BY_REFERENCE | PF_SIGNAL_PATH, "", nullptr));
}

void ug_adder::PrepareAudioPlugs() {
    if (UPlug* out = GetPlug(0)) {
        out->AllocateStorage();
        sum_block = out->GetBlock();
        output_buffer = sum_block ? sum_block->data : nullptr;
    }
    // The plug keeps an untyped pointer, so the cast fixes the address to the by_ref_storage part.
    // It must be set before wiring, because ConnectPlugs skips the connection hook while data is
    // null.
    if (UPlug* in = GetPlug(1)) in->data = static_cast<by_ref_storage*>(&inputs);
}

int32_t ug_adder::Open() {
    const int32_t status = ug_base::Open();
    if (UPlug* out = GetPlug(0)) {
        sum_block = out->GetBlock();
        output_buffer = sum_block ? sum_block->data : nullptr;
    }
    return status;
}

void ug_adder::ReserveRunningTable() {
    const int32_t needed = inputs.GetCount();
    // Capacity goes 4, 8, 16: a fifth entry with capacity 4 gives 8.
    if (running_capacity >= needed) return;
    // The table's contents are rebuilt whenever the routine is chosen.
    const int32_t capacity = std::max(needed, std::max(running_capacity * 2, int32_t{4}));
    running_table = std::make_unique_for_overwrite<float*[]>(static_cast<size_t>(capacity));
    running_capacity = capacity;
}

void ug_adder::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    // The value the source holds from now on.
    float value = 0.0f;
    if (state < ST_RUN) {
        const USampBlock* block = c->from->GetBlock();
        value = block ? block->GetSample(GetBlockPosition()) : 0.0f;
    }
    const bool has_samples = c->from->GetSamplePointer() != nullptr;
    for (int32_t i = inputs.FirstOfSource(c->from); i >= 0; i = inputs.NextOfSource(i)) {
        state_type& entry_state = inputs.states[static_cast<size_t>(i)];
        // Counts the difference between new and old state, so this must come before the entry's
        // state is overwritten. A source wired twice that starts running adds 2, and a repeated
        // ST_RUN adds 0. Sources without samples are left out, as in RebuildRoutine.
        if (has_samples) running_inputs += (state == ST_RUN ? 1 : 0) - (entry_state == ST_RUN ? 1 : 0);
        entry_state = state;
        if (state < ST_RUN) inputs.info[static_cast<size_t>(i)].static_value = value;
    }
    // Many inputs may change at one time (every source of a sum starting
    // at once): the routine is chosen once, when it next runs, and only the
    // output's state goes out with each change.
    const state_type out_state = running_inputs > 0 ? ST_RUN : ST_STATIC;
    if (out_state == ST_STATIC) ResetStaticCountdown();
    // This also replaces SleepRoutine, so a sum that had settled writes again.
    SetRoutine(&ug_adder::PendingChoiceRoutine);
    announced_state = out_state;
    if (UPlug* out = GetPlug(0)) out->SetState(time, out_state);
}

void ug_adder::PendingChoiceRoutine(int start, int count) {
    const state_type out_state = RebuildRoutine();
    // The rebuild recounts from the entries, and its result overrides the announced state if they
    // differ. The clock still stands at the first sample of this stretch, since Process advances
    // it after the routine returns.
    if (out_state != announced_state) {
        announced_state = out_state;
        if (UPlug* out = GetPlug(0)) out->SetState(clock, out_state);
    }
    // The routine just chosen.
    if (last_running < 0)
        AllStaticRoutine(start, count);
    else if (constant == 0.0f)
        CopyThenAddRoutine(start, count);
    else
        ConstPlusRunningRoutine(start, count);
}

void ug_adder::ChooseRoutine(int32_t time) {
    const state_type out_state = RebuildRoutine();
    announced_state = out_state;
    if (UPlug* out = GetPlug(0)) out->SetState(time, out_state);
}

state_type ug_adder::RebuildRoutine() {
    // Connections are made during the graph build, which sizes the table;
    // this only grows it for a connection that bypassed the array's hook.
    ReserveRunningTable();

    last_running = -1;
    constant = 0.0f;
    // Walking backwards puts the newest connection in slot 0. With entry 0 static at 0.5 and
    // entries 1 and 2 running, the table holds the buffers of 2 and 1, last_running is 1 and the
    // constant is 0.5.
    for (auto i = inputs.GetCount() - 1; i >= 0; --i) {
        const adder_input_info& entry = inputs.info[static_cast<size_t>(i)];
        if (inputs.states[static_cast<size_t>(i)] == ST_RUN) {
            float* samples = entry.source->GetSamplePointer();
            if (samples) {
                running_table[static_cast<size_t>(++last_running)] = samples;
                continue;
            }
        }
        // A running entry without a sample buffer also lands here and counts with its last
        // captured value.
        constant += entry.static_value;
    }

    running_inputs = last_running + 1;
    if (last_running < 0) {
        ResetStaticCountdown();
        SetRoutine(&ug_adder::AllStaticRoutine);
        return ST_STATIC;
    }
    if (constant == 0.0f)
        SetRoutine(&ug_adder::CopyThenAddRoutine);
    else
        SetRoutine(&ug_adder::ConstPlusRunningRoutine);
    return ST_RUN;
}

// The routines add whole buffers one after another. Each output sample still
// receives its terms in the same order (first term, then r(last) down to
// r1), so the sums equal the sample-by-sample float sums exactly; the plain
// loops let the compiler use the processor's vector instructions (SSE is
// always present on x86-64).

void ug_adder::AllStaticRoutine(int start, int count) {
    sum_block->FillRange(start, count, constant);
    // With a sub-block of 64, stretches of 40 and 24 samples bring the countdown to 24 and then 0;
    // the next run is SleepRoutine's.
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_adder::ConstPlusRunningRoutine(int start, int count) {
    float* out = output_buffer + start;
    const float c = constant;
    const float* r0 = running_table[0] + start;
    for (int i = 0; i < count; ++i) out[i] = c + r0[i];
    for (int32_t j = last_running; j >= 1; --j) {
        const float* r = running_table[static_cast<size_t>(j)] + start;
        for (int i = 0; i < count; ++i) out[i] += r[i];
    }
}

void ug_adder::CopyThenAddRoutine(int start, int count) {
    float* out = output_buffer + start;
    const float* r0 = running_table[0] + start;
    // The first pass assigns rather than adds, because the reused block still holds earlier sums.
    for (int i = 0; i < count; ++i) out[i] = r0[i];
    for (int32_t j = last_running; j >= 1; --j) {
        const float* r = running_table[static_cast<size_t>(j)] + start;
        for (int i = 0; i < count; ++i) out[i] += r[i];
    }
}
