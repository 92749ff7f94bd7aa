/*
 * Watches a module's control inputs and passes their values to the user interface side. Audio
 * inputs are averaged run by run, and a report that schedules itself marks the averages that have
 * moved enough; the service functions then read and clear those marks through atomics. Text
 * changes skip the averages and go out at once as messages. Once no audio input is running, the
 * reports carry on just long enough for the averages to settle, then the module sleeps until the
 * next plug change starts them again.
 */
#include "modules/dsp/ug_control_plugs.h"

#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/small_modules.h"
#include "docmodel/ug.h"
#include "engine/message_streams.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"

#include <cmath>
#include <cstring>
#include <string>

void LookUpControlPlugsFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id != nullptr && dsp != nullptr && *dsp == nullptr && std::strcmp(id, "Control Plugs") == 0)
        *dsp = &ug_control_plugs::CreateObject;
}

namespace {

// Gives null for a null pointer or a module of another class, which the service functions answer
// with 0, false or no action.
ug_control_plugs* AsControlPlugs(ug_base* twin) { return dynamic_cast<ug_control_plugs*>(twin); }

int32_t ReportCount(ug_base* twin) {
    ug_control_plugs* m = AsControlPlugs(twin);
    return m != nullptr ? static_cast<int32_t>(m->entries.size()) : 0;
}

bool ReportEntry(ug_base* twin, int32_t i, bool* changed, int32_t* plug_index, float* average) {
    ug_control_plugs* m = AsControlPlugs(twin);
    if (m == nullptr || i < 0 || i >= static_cast<int32_t>(m->entries.size())) return false;
    const ug_control_plugs::entry& e = *m->entries[static_cast<size_t>(i)];
    // Read before the average, with acquire to match the release in Report: whoever sees the mark
    // also sees an average at least as new as the one that set it.
    if (changed != nullptr) *changed = e.changed.load(std::memory_order_acquire);
    if (plug_index != nullptr) *plug_index = e.document_plug_index;
    if (average != nullptr) *average = e.average.load(std::memory_order_relaxed);
    return true;
}

void ClearChanged(ug_base* twin, int32_t i) {
    ug_control_plugs* m = AsControlPlugs(twin);
    if (m == nullptr || i < 0 || i >= static_cast<int32_t>(m->entries.size())) return;
    m->entries[static_cast<size_t>(i)]->changed.store(false, std::memory_order_release);
}

// Reads what SendText writes: the document's plug index, then the text. The results are stored
// only after both reads have succeeded, so a failed read leaves the caller's values alone.
bool ReadUpdate(my_input_stream* stream, int32_t* plug_index, CString* text) {
    if (stream == nullptr) return false;
    if (stream->Available() < 8) return false;
    const int32_t index = stream->ReadInt();
    std::string s;
    if (!stream->ReadString(s)) return false;
    if (plug_index != nullptr) *plug_index = index;
    if (text != nullptr) *text = CString(s);
    return true;
}

}  // namespace

void InstallControlPlugsTwinServices() {
    ControlPlugsTwinServices s;
    s.reportCount = &ReportCount;
    s.report = &ReportEntry;
    s.clearChanged = &ClearChanged;
    s.readUpdate = &ReadUpdate;
    SetControlPlugsTwinServices(s);
}

ug_control_plugs::ug_control_plugs() { SetRoutine(&ug_control_plugs::AverageRoutine); }

ug_control_plugs::~ug_control_plugs() = default;

ug_base* ug_control_plugs::CreateObject() { return new ug_control_plugs; }

ug_base* ug_control_plugs::Create() { return new ug_control_plugs; }

void ug_control_plugs::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::None, "", DR_OUT, DT_AUDIO, "", "", 0x144, "", nullptr));
}

void ug_control_plugs::PrepareAudioPlugs() {
    ug_base::PrepareAudioPlugs();
    AllocatePlugStorage();
}

int32_t ug_control_plugs::DocumentPlugIndex(int32_t dsp_index) const {
    if (document_object == nullptr) return dsp_index;
    // Counts places in the document's plug list, which need not match the DSP numbering. If the
    // listed plugs had DSP indexes -1, 0 and 1, then DSP index 1 would give position 2. Without a
    // document object or a match, the index is returned unchanged.
    int32_t position = 0;
    for (POSITION pos = document_object->GetPlugList().GetHeadPosition(); pos; ++position) {
        CPlug2* plug = document_object->GetPlugList().GetNext(pos);
        if (document_object->GetDspPlugIndex(plug) == dsp_index) return position;
    }
    return dsp_index;
}

int32_t ug_control_plugs::Open() {
    update_rate = kUpdateRate;
    const auto rate = static_cast<int32_t>(SampleRate() > 0.0f ? SampleRate() : 44100.0f);
    report_interval = rate / update_rate;
    // An interval of 0 would schedule the next report for the very same sample, again and again.
    if (report_interval < 1) report_interval = 1;

    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    SetRoutine(&ug_control_plugs::AverageRoutine);
    // Emptied first so that opening again does not list an input twice.
    entries.clear();
    document_indexes.assign(static_cast<size_t>(GetPlugCount()), 0);
    // Worked out once here, so that sending a text needs no walk through the document's list.
    for (int32_t i = 0; i < GetPlugCount(); ++i) document_indexes[static_cast<size_t>(i)] = DocumentPlugIndex(i);
    // Starts at 1 to pass over the output described in DescribePlugs.
    for (int32_t i = 1; i < GetPlugCount(); ++i) {
        const UPlug* p = GetPlug(i);
        if (p->direction != DR_IN || p->datatype != DT_AUDIO) continue;
        // Held by pointer because the atomics inside an entry cannot be moved when the vector
        // grows.
        auto e = std::make_unique<entry>();
        // An input without a buffer reads zeros, so AverageRoutine needs no null test. The zeros
        // are available because Prepare has run above.
        e->samples = p->GetSamplePointer() != nullptr ? p->GetSamplePointer() : silence_.Zeros();
        e->plug_index = i;
        e->document_plug_index = document_indexes[static_cast<size_t>(i)];
        entries.push_back(std::move(e));
    }
    ScheduleCall(0, &ug_control_plugs::Report);
    // Stands for a report being scheduled; OnPlugStateChange relies on it to avoid starting a
    // second chain.
    reporting = true;
    return status;
}

void ug_control_plugs::AverageRoutine(int start, int count) {
    for (auto& e : entries) {
        const float* s = e->samples + start;
        float avg = e->average.load(std::memory_order_relaxed);
        // The whole-run form of the average holds for runs of up to 1000
        // samples; longer runs take it in steps.
        for (int done = 0; done < count;) {
            const int n = std::min(count - done, kAverageStep);
            float sum = 0.0f;
            for (int k = 0; k < n; ++k) sum += s[done + k];
            // The n new samples replace n thousandths of the old average. Runs of 100 samples at
            // 0.5, starting from 0, give 0.05 and then 0.095; a full step of 1000 gives the plain
            // mean.
            avg = (sum + static_cast<float>(kAverageStep - n) * avg) * 0.001f;
            done += n;
        }
        // A value that is not finite would stay in the average for good.
        if (!std::isfinite(avg)) avg = 0.0f;
        e->average.store(avg, std::memory_order_relaxed);
    }
}

void ug_control_plugs::Report() {
    bool any = false;
    for (auto& e : entries) {
        const float avg = e->average.load(std::memory_order_relaxed);
        // Compared with the value last reported, not the last average, so a slow drift adds up
        // until it is shown. The negated test also counts a difference that is not a number as a
        // change.
        if (!(std::fabs(e->reported - avg) < kReportThreshold)) {
            e->reported = avg;
            e->changed.store(true, std::memory_order_release);
            any = true;
        }
    }
    if (any) RequestGuiRefresh();
    if (finishing) {
        SetRoutine(&ug_base::SleepRoutine);
        reporting = false;
    } else {
        SetRoutine(&ug_control_plugs::AverageRoutine);
        ScheduleCall(AddSampleTime(clock, report_interval), &ug_control_plugs::Report);
    }
    // Set at the end, so it takes effect one report later: the first report after the inputs go
    // still schedules another, and that one sends the settled averages and puts the module to
    // sleep.
    if (all_static) finishing = true;
}

void ug_control_plugs::SendText(int32_t plug_index) {
    if (master == nullptr || master->GetHost() == nullptr) return;
    dsp_to_ui_que* q = master->GetHost()->GetUiQueue();
    const UPlug* p = GetPlug(plug_index);
    if (q == nullptr || p == nullptr || p->data == nullptr) return;
    my_msg_que_output_stream s(q, handle, kMsgUpdate);
    const auto k = static_cast<size_t>(plug_index);
    // The order of the two writes must match ReadUpdate.
    s.WriteInt(k < document_indexes.size() ? document_indexes[k] : plug_index);
    s.WriteString(std::string_view(p->GetText().GetString()));
    s.Send();
}

void ug_control_plugs::OnPlugStateChange(int32_t, connector* c, state_type) {
    UPlug* to = c != nullptr ? c->to : nullptr;
    // Audio inputs need nothing here, since Report shows their changes; text is sent with its
    // content, and other types just ask for a refresh.
    if (to != nullptr && to->GetIndex() > 0) {
        if (to->datatype == DT_TEXT) {
            SendText(to->GetIndex());
            RequestGuiRefresh();
        } else if (to->datatype != DT_AUDIO) {
            RequestGuiRefresh();
        }
    }
    // Worked out afresh from all audio inputs, as the plug that changed says nothing about the
    // others.
    all_static = true;
    for (int32_t i = 1; i < GetPlugCount(); ++i) {
        const UPlug* p = GetPlug(i);
        if (p->direction == DR_IN && p->datatype == DT_AUDIO && p->GetState() == ST_RUN) all_static = false;
    }
    SetRoutine(&ug_control_plugs::AverageRoutine);
    // Only when the chain of reports has stopped, since a second chain would go on beside the
    // first.
    if (!reporting) {
        reporting = true;
        ScheduleCall(AddSampleTime(clock, report_interval), &ug_control_plugs::Report);
    }
    // Calls off a sleep already due at the next report, giving the new values time to settle.
    finishing = false;
}
