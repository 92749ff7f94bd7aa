/*
 * Keeps a cached 0..1 value per host entry and carries changes both ways between the host and the
 * patch. A host set goes through HostParameterList to an adapter, which either writes the
 * parameter directly or leaves the value for the engine; a patch change arrives as a notification,
 * refreshes the cache and may go out through AutomateHost. The atomic cache and marks are what the
 * threads share, while the setting_ flags serve the direct path only. Build must attach the
 * adapters before changes can be reported, because attaching supplies the site, the index and the
 * first cached value.
 */
#include "params/host_parameters.h"

#include "params/generic_parameter.h"
#include "params/patch_manager.h"
#include "params/patch_messages.h"
#include "params/patch_parameter.h"
#include "params/program_container.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CString CutForHost(const CString& text) {
    return text.GetLength() > kHostTextLength ? text.Left(kHostTextLength) : text;
}

// ---------------------------------------------------------------------------
// param_info

param_info::~param_info() {
    if (parameter_ && attached_) parameter_->Detach(this);
}

CString param_info::GetName() { return parameter_ ? parameter_->GetName() : CString(); }

CString param_info::GetDisplay() {
    return parameter_ ? parameter_->FormatNormalised(cached_.load()) : CString();
}

CString param_info::GetLabel() { return parameter_ ? parameter_->GetUnitLabel() : CString(); }

void param_info::SetValue(float value) {
    // The cache is filled before the parameter is written, so a notification sent from inside that
    // write compares against the host's value. An enum may snap: with 3 entries, 0.6 selects the
    // middle one, which reads back as 0.5, and OnNotify caches that without echoing it while
    // setting_ is true.
    cached_.store(value);
    pending_.store(true);
    if (!parameter_) return;
    setting_ = true;
    parameter_->SetValueNormalised(value);
    setting_ = false;
    // A display-only value the host cannot move reads what the patch shows.
    if (parameter_ && parameter_->IsReadOnly()) cached_.store(parameter_->GetValueNormalised());
}

void param_info::SetValueQueued(float value) {
    // The value is stored before the mark, so whoever takes the mark reads this value or a newer
    // one.
    cached_.store(value);
    pending_.store(true);
    if (site_) site_->RequestPendingApply();
}

bool param_info::CanBeAutomated() { return parameter_ && parameter_->CanBeAutomated(); }

bool param_info::IsReadOnly() { return parameter_ && parameter_->IsReadOnly(); }

void param_info::ApplyPendingValue() {
    // Taking the mark before reading the cache means that a value set during the hand-over leaves
    // a fresh mark for the next call.
    if (!pending_.exchange(false)) return;
    if (!parameter_ || !site_ || !site_->ApplyToEngineTwin(parameter_, cached_.load())) deferred_.store(true);
}

void param_info::ApplyDeferredValue() {
    if (!deferred_.exchange(false) || !parameter_) return;
    SetValue(cached_.load());
    // SetValue has just set the mark again. Left standing, it would make the next
    // ApplyPendingValue defer the same value once more when there is no twin.
    pending_.store(false);
}

void param_info::AttachToHost(HostParameterSite* site, int32_t index) {
    site_ = site;
    index_ = index;
    if (!parameter_) return;
    // Attaching again with a new site or index must not register a second listener entry.
    if (!attached_) {
        parameter_->Attach(this);
        attached_ = true;
    }
    cached_.store(parameter_->GetValueNormalised());
}

void param_info::OnNotify(Notifier* from, int id, void* arg) {
    if (!parameter_ || from != static_cast<Notifier*>(parameter_)) return;
    if (id == kNotifySubjectDestroyed) {
        // The announcement repeats until no listener is left, so the adapter has to detach itself
        // before it forgets the pointer.
        parameter_->Detach(this);
        parameter_ = nullptr;
        attached_ = false;
        return;
    }
    if (id != kNotifyValueChanged) return;
    const float current = parameter_->GetValueNormalised();
    const bool readOnly = parameter_->IsReadOnly();
    // A display-only value reports every change, the host's own included
    // (whose value is already cached).
    if (current == cached_.load() && !(readOnly && setting_)) return;
    // The cache is updated even when the change is not reported, so that GetValue stays current
    // for the host.
    cached_.store(current);
    if (!readOnly) {
        const bool fromEngine = reinterpret_cast<intptr_t>(arg) == 1;
        // Writable values skip the host for engine reports, the host's own sets and parameters
        // that cannot be automated; read-only values bypass this test.
        if (fromEngine || setting_ || !parameter_->CanBeAutomated()) return;
    }
    if (site_) site_->AutomateHost(index_, current);
}

// ---------------------------------------------------------------------------
// param_info_new

param_info_new::~param_info_new() { Detach(); }

CString param_info_new::GetName() { return feature_ ? parameter_->GetName() : CString(); }

CString param_info_new::GetDisplay() { return feature_ ? parameter_->GetValueText() : CString(); }

void param_info_new::SetValue(float value) {
    cached_.store(value);
    // The attachment guards every use of parameter_: once the variable is destroyed, OnDetached
    // clears feature_ and the patch parameter is no longer touched.
    if (!feature_) return;
    setting_ = true;
    parameter_->SetNormalised(value);
    setting_ = false;
}

void param_info_new::SetValueQueued(float value) {
    cached_.store(value);
    SendCachedValue();
}

void param_info_new::ApplyPendingValue() {
    // The mark is cleared before sending, because SendCachedValue sets it again and asks for
    // another call if the message still cannot go.
    if (unsent_.exchange(false, std::memory_order_acq_rel)) SendCachedValue();
}

void param_info_new::SendCachedValue() {
    if (!site_ || !feature_) return;
    // The payload is the float as it lies in memory (message form).
    const float value = cached_.load();
    unsigned char payload[sizeof value];
    std::memcpy(payload, &value, sizeof value);
    const bool sent = site_->QueueAutomation(parameter_->GetMessageHandle(), kPatchMsgHostValue, payload,
                                             int32_t(sizeof payload));
    // A newer value stored while this one was going out may have been sent
    // before it (by the host's thread or the call back): the latest is sent
    // again, so that the engine ends with it whichever order they went in.
    const float now = cached_.load();
    // If one thread reads 0.2, another stores and sends 0.7, and the first then sends 0.2, the
    // comparison finds 0.7 and marks it for resending. Bytes are compared because a not-a-number
    // value never equals itself and would be resent without end.
    if (sent && std::memcmp(&now, &value, sizeof value) == 0) return;
    unsent_.store(true, std::memory_order_release);
    site_->RequestPendingApply();
}

void param_info_new::AttachToHost(HostParameterSite* site, int32_t index) {
    site_ = site;
    index_ = index;
    if (!parameter_) return;
    // Cached before the control is attached, so that the first change is compared with the real
    // value and not with the initial 0.
    cached_.store(parameter_->GetNormalised());
    Attach(parameter_->GetVariable());
}

bool param_info_new::Attach(generic_feature* feature) {
    if (!feature) return false;
    // Attaching to the same feature again must not add a second list entry, which would report
    // each change twice.
    if (feature_ == feature) return true;
    Detach();
    if (!generic_control::Attach(feature)) return false;
    feature_ = feature;
    return true;
}

void param_info_new::OnValueChanged() {
    if (!feature_) return;
    const float current = parameter_->GetNormalised();
    if (current == cached_.load()) return;
    cached_.store(current);
    if (parameter_->IsUpdating()) return;
    // A parameter that echoes host changes skips both tests. Otherwise the host's own set stays
    // silent, as does a parameter that is not automatable; this asks the parameter, since the
    // adapter's own CanBeAutomated is always true.
    if (!parameter_->EchoesHostChanges() && (setting_ || !parameter_->CanBeAutomated())) return;
    if (site_) site_->AutomateHost(index_, current);
}

// ---------------------------------------------------------------------------
// HostParameterList

HostParameterList::~HostParameterList() { Clear(); }

void HostParameterList::Clear() {
    while (!parameters_.empty()) {
        // The adapter's destructor detaches it from what it watches, so a parameter must still
        // exist here or have announced its end earlier.
        delete parameters_.back();
        parameters_.pop_back();
    }
}

void HostParameterList::Build(CPatchManager* manager, const std::vector<generic_parameter*>& parameters,
                              HostParameterSite* site) {
    Clear();
    site_ = site;
    if (manager) {
        for (PatchParameter_base* p : manager->GetHostParameters()) parameters_.push_back(new param_info_new(p));
    }
    for (generic_parameter* p : parameters) {
        if (p) parameters_.push_back(new param_info(p));
    }
    // The key is taken once per entry: the names of patch parameters are only
    // readable once their adapter is attached, and queries may be costly.
    struct Keyed {
        bool readOnly;
        CString name;
        vst_parameter* parameter;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(parameters_.size());
    for (vst_parameter* p : parameters_) {
        if (auto* patch = dynamic_cast<param_info_new*>(p))
            keyed.push_back({false, patch->GetParameter()->GetName(), p});
        else
            keyed.push_back({p->IsReadOnly(), p->GetName(), p});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Writable "Volume" and "Cutoff" with read-only "Attack" become Cutoff 0, Volume 1, Attack
        // 2: the group decides before the name does.
        if (a.readOnly != b.readOnly) return !a.readOnly;
        return a.name < b.name;
    });
    for (size_t i = 0; i < keyed.size(); ++i) {
        // Overwriting the slots loses no adapter, because keyed holds every pointer exactly once.
        parameters_[i] = keyed[i].parameter;
        parameters_[i]->AttachToHost(site, int32_t(i));
    }
}

void HostParameterList::Build(ProgramContainer* mainModule, HostParameterSite* site) {
    std::vector<generic_parameter*> parameters;
    CPatchManager* manager = nullptr;
    // A null module still runs Build, which deletes the earlier table and leaves an empty one.
    if (mainModule) {
        mainModule->CollectParameters(parameters);
        manager = mainModule->GetPatchManager();
    }
    Build(manager, parameters, site);
}

vst_parameter* HostParameterList::At(int32_t index) const {
    return index >= 0 && index < GetCount() ? parameters_[size_t(index)] : nullptr;
}

CString HostParameterList::GetName(int32_t index) const {
    vst_parameter* p = At(index);
    return p ? CutForHost(p->GetName()) : CString();
}

CString HostParameterList::GetLabel(int32_t index) const {
    vst_parameter* p = At(index);
    return p ? CutForHost(p->GetLabel()) : CString();
}

CString HostParameterList::GetDisplay(int32_t index) const {
    vst_parameter* p = At(index);
    return p ? CutForHost(p->GetDisplay()) : CString();
}

float HostParameterList::GetParameter(int32_t index) const {
    vst_parameter* p = At(index);
    return p ? p->GetValue() : 0.0f;
}

void HostParameterList::SetParameter(int32_t index, float value) {
    vst_parameter* p = At(index);
    if (!p) return;
    // Without an engine nothing would collect a queued value, so it is applied directly whatever
    // the thread.
    if (!site_ || site_->IsCreatingThread() || !site_->HasEngine())
        p->SetValue(value);
    else
        p->SetValueQueued(value);
}

void HostParameterList::ApplyPendingValues() {
    // The test comes before the decrement, so two entries visit 1 and then 0, and the unsigned
    // index is never used after wrapping. No lock is held, so the table must not be rebuilt during
    // the walk.
    for (size_t i = parameters_.size(); i-- > 0;) parameters_[i]->ApplyPendingValue();
}

void HostParameterList::ApplyDeferredValues() {
    for (vst_parameter* p : parameters_) {
        // Only plain adapters defer values; patch adapters keep theirs as unsent and retry from
        // ApplyPendingValue.
        if (auto* plain = dynamic_cast<param_info*>(p)) plain->ApplyDeferredValue();
    }
}
