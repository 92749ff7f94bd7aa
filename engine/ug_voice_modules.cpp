#include "engine/ug_voice_modules.h"

#include "engine/ug_container.h"
#include "engine/voice.h"

// ---- input array ----

void ug_voice_adder::input_array::OnSourceConnected(UPlug* source) {
    sources.push_back(source);
    states.push_back(ST_STOP);
    static_values.push_back(0.0f);
}

void ug_voice_adder::input_array::OnSourceDisconnected(UPlug* source) {
    for (auto i = static_cast<int32_t>(sources.size()) - 1; i >= 0; --i) {
        if (sources[static_cast<size_t>(i)] != source) continue;
        sources.erase(sources.begin() + i);
        states.erase(states.begin() + i);
        static_values.erase(static_values.begin() + i);
        return;
    }
}

void ug_voice_adder::input_array::SetState(const connector* c, state_type state) {
    for (auto i = GetCount() - 1; i >= 0; --i)
        if (sources[static_cast<size_t>(i)] == c->from) states[static_cast<size_t>(i)] = state;
}

state_type ug_voice_adder::input_array::GetState(int32_t index) const {
    if (index < 0 || index >= GetCount()) return ST_STOP;
    return states[static_cast<size_t>(index)];
}

// ---- ug_voice_adder ----

ug_voice_adder::ug_voice_adder() { SetRoutine(&ug_voice_adder::AllStaticRoutine); }

ug_voice_adder::~ug_voice_adder() {
    // The plugs go first: their connectors tell the input array as they
    // detach, and the array dies before the base part.
    DeletePlugs();
}

void ug_voice_adder::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(
        InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &output_buffer));
    plugs.Add(InterfaceObject(static_cast<by_ref_storage*>(&inputs), PlugMemberType::FloatInputArray, "In", DR_IN,
                              DT_AUDIO, "0", "", PF_BY_REFERENCE | PF_SIGNAL_PATH, "", nullptr));
}

void ug_voice_adder::PrepareAudioPlugs() {
    if (UPlug* out = GetPlug(0)) {
        out->AllocateStorage();
        sum_block = out->GetBlock();
        output_buffer = sum_block ? sum_block->data : nullptr;
    }
    if (UPlug* in = GetPlug(1)) in->data = static_cast<by_ref_storage*>(&inputs);
}

int32_t ug_voice_adder::Open() {
    running_table.assign(inputs.sources.size(), nullptr);
    const int32_t status = ug_base::Open();
    if (UPlug* out = GetPlug(0)) {
        sum_block = out->GetBlock();
        output_buffer = sum_block ? sum_block->data : nullptr;
    }
    return status;
}

void ug_voice_adder::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    inputs.SetState(c, state);
    if (state < ST_RUN) {
        const USampBlock* block = c->from->GetBlock();
        const float value = block ? block->GetSample(GetBlockPosition()) : 0.0f;
        for (auto i = inputs.GetCount() - 1; i >= 0; --i)
            if (inputs.sources[static_cast<size_t>(i)] == c->from) inputs.static_values[static_cast<size_t>(i)] = value;
    }
    ChooseRoutine(time);
}

void ug_voice_adder::ChooseRoutine(int32_t time) {
    last_running = -1;
    constant = 0.0f;
    const auto capacity = static_cast<int32_t>(running_table.size());
    for (auto i = inputs.GetCount() - 1; i >= 0; --i) {
        const auto k = static_cast<size_t>(i);
        if (inputs.states[k] == ST_RUN && last_running + 1 < capacity) {
            if (float* samples = inputs.sources[k]->GetSamplePointer()) {
                running_table[static_cast<size_t>(++last_running)] = samples;
                continue;
            }
        }
        constant += inputs.static_values[k];
    }
    state_type out_state;
    if (last_running < 0) {
        ResetStaticCountdown();
        SetRoutine(&ug_voice_adder::AllStaticRoutine);
        out_state = ST_STATIC;
    } else {
        if (constant == 0.0f)
            SetRoutine(&ug_voice_adder::CopyThenAddRoutine);
        else
            SetRoutine(&ug_voice_adder::ConstPlusRunningRoutine);
        out_state = ST_RUN;
    }
    if (UPlug* out = GetPlug(0)) out->SetState(time, out_state);
}

void ug_voice_adder::AllStaticRoutine(int start, int count) {
    if (sum_block) sum_block->FillRange(start, count, constant);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_voice_adder::ConstPlusRunningRoutine(int start, int count) {
    float* out = output_buffer + start;
    const float c = constant;
    const float* r0 = running_table[0] + start;
    for (int i = 0; i < count; ++i) out[i] = c + r0[i];
    for (int32_t j = last_running; j >= 1; --j) {
        const float* r = running_table[static_cast<size_t>(j)] + start;
        for (int i = 0; i < count; ++i) out[i] += r[i];
    }
}

void ug_voice_adder::CopyThenAddRoutine(int start, int count) {
    float* out = output_buffer + start;
    const float* r0 = running_table[0] + start;
    for (int i = 0; i < count; ++i) out[i] = r0[i];
    for (int32_t j = last_running; j >= 1; --j) {
        const float* r = running_table[static_cast<size_t>(j)] + start;
        for (int i = 0; i < count; ++i) out[i] += r[i];
    }
}

// ---- ug_voice_combiner ----

ug_voice_combiner::ug_voice_combiner() { flags |= UGF_NO_POLY_MARKING; }

ug_base* ug_voice_combiner::CreateObject() { return new ug_voice_combiner(); }

ug_base* ug_voice_combiner::Create() { return new ug_voice_combiner(); }

// ---- ug_voice_monitor ----

namespace {

// The voice may sleep only once its release lies more than this many
// samples back.
constexpr int32_t kReleaseGuardSamples = 30;
// UpdateRunning after opening, in samples.
constexpr int32_t kFirstUpdateDelay = 4;

}  // namespace

ug_voice_monitor::ug_voice_monitor() { sort_order = 0; }

ug_base* ug_voice_monitor::CreateObject() { return new ug_voice_monitor(); }

ug_base* ug_voice_monitor::Create() { return new ug_voice_monitor(); }

int32_t ug_voice_monitor::Open() {
    const int32_t status = ug_voice_adder::Open();
    SetRoutine(&ug_base::DoNothing);
    running = 2;
    ScheduleCall(static_cast<int32_t>(static_cast<uint32_t>(clock) + kFirstUpdateDelay), &ug_voice_monitor::UpdateRunning);
    return status;
}

void ug_voice_monitor::UpdateRunning() {
    countdown = GetBlockSize();
    running = 0;
    for (int32_t i = 0; i < inputs.GetCount(); ++i)
        if (inputs.GetState(i) == ST_RUN) running = 2;
}

void ug_voice_monitor::HandleEvent(ug_event* e) {
    if (e->type == UET_STAT_CHANGE) {
        if (auto* c = static_cast<connector*>(e->ptr)) inputs.SetState(c, static_cast<state_type>(e->parm1));
        UpdateRunning();
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_voice_monitor::Process(int sample_count) {
    ug_base::Process(sample_count);
    if (running != 0) return;
    // Once below 0 it stays there (no overflow however long a note is held).
    if (countdown >= 0) countdown -= sample_count;
    if (voice == nullptr || voice->note_source == nullptr) return;
    if (countdown < 0 && voice->ReleasedMoreThan(clock, kReleaseGuardSamples))
        voice->note_source->PostEvent(clock, UET_SUSPEND, 0, 0, voice, true);
}

ug_base* ug_voice_monitor::Clone(ug_clone_lookup* lookup) {
    ug_base* clone = ug_base::Clone(lookup);
    if (auto* m = dynamic_cast<ug_voice_monitor*>(clone); m != nullptr && container != nullptr)
        m->voice = container->GetLastVoice();
    return clone;
}
