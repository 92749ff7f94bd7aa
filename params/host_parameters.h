// Host parameters: the flat list of values 0..1 with names, labels and
// display texts that the host sees, and the adapters that bridge each entry
// to one value of the patch.
//
//     param_info_new  over a patch parameter (one value per program)
//     param_info      over a plain parameter of a module or panel control
//
// An adapter answers the host's calls for its value and reports changes of
// that value back to the host as automation (audioMasterAutomate), except
// changes the host itself made and values the engine reports back.
//
// A host set on the plug-in's creating thread is applied at once
// (vst_parameter::SetValue). From any other thread, while an engine runs, it
// only touches the cached value and either queues "ppca" (float32, the
// normalised value) on the engine's automation queue (patch parameters) or
// marks the adapter pending and asks the engine to call back
// (vst_parameter::ApplyPendingValue on the audio thread).
//
// Many hosts set parameters from their audio thread, so that path allocates
// nothing and never waits. When the automation queue is full (or another
// thread is writing it) the patch parameter's adapter keeps the value as
// unsent and asks for the call back; ApplyPendingValue, which runs right
// after the engine drained the queue, sends the latest value then. Values a
// host sets faster than the engine drains are thereby coalesced: the last one
// of each parameter always arrives.
//
// The plug-in object and the engine are reached only through
// HostParameterSite.
#pragma once

#include "params/features.h"
#include "docmodel/observers.h"
#include "platform/cstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CPatchManager;
class ProgramContainer;
class PatchParameter_base;
class generic_parameter;

// The longest name, label or display text handed to the host.
inline constexpr int kHostTextLength = 31;
// The first kHostTextLength characters of the text.
CString CutForHost(const CString& text);

// What host parameters need of the plug-in object and of the engine.
class HostParameterSite {
public:
    virtual ~HostParameterSite() = default;
    // True on the thread that created the plug-in.
    virtual bool IsCreatingThread() = 0;
    // True while an engine exists (the master's queues can be written).
    virtual bool HasEngine() = 0;
    // The host callback audioMasterAutomate (opcode 0): the host index and
    // the normalised value.
    virtual void AutomateHost(int32_t index, float value) = 0;
    // Queues one message (id, then the payload bytes) on the engine's
    // automation queue for the twin registered under the handle; false when
    // it could not be queued whole (the queue is full, another thread is
    // writing it, or there is no engine). Any thread, wait-free: allocates
    // nothing and never waits.
    virtual bool QueueAutomation(int32_t handle, uint32_t id, const void* payload, int32_t length) = 0;
    // Sets the master's application-notification and service-requested
    // flags, so that the audio thread calls ApplyPendingValue. Any thread,
    // wait-free.
    virtual void RequestPendingApply() = 0;
    // On the audio thread: hands the value of a plain parameter to its
    // engine twin (a panel control's ug_control); false when it has none.
    virtual bool ApplyToEngineTwin(generic_parameter* parameter, float value) = 0;
};

// One entry of the host's list.
class vst_parameter {
public:
    vst_parameter() = default;
    vst_parameter(const vst_parameter&) = delete;
    vst_parameter& operator=(const vst_parameter&) = delete;
    virtual ~vst_parameter() = default;

    virtual CString GetName() = 0;
    virtual CString GetDisplay() = 0;
    virtual CString GetLabel() = 0;
    // The cached normalised value, 0 to 1.
    virtual float GetValue() = 0;
    // A host set on the creating thread.
    virtual void SetValue(float value) = 0;
    // A host set from any other thread while an engine runs (the audio
    // thread included). Allocates nothing and never waits.
    virtual void SetValueQueued(float value) = 0;
    virtual bool CanBeAutomated() = 0;
    // Display-only values.
    virtual bool IsReadOnly() = 0;
    // On the audio thread, after SetValueQueued and after the engine drained
    // its automation queue.
    virtual void ApplyPendingValue() = 0;
    // Remembers the site and the host index and starts watching the value.
    virtual void AttachToHost(HostParameterSite* site, int32_t index) = 0;

    int32_t GetIndex() const { return index_; }

protected:
    int32_t index_ = -1;
    HostParameterSite* site_ = nullptr;
    std::atomic<float> cached_{0.0f};
};

// The adapter of a plain parameter. The parameter is not owned; the adapter
// forgets it when the parameter announces its destruction (every query then
// gives an empty text, false or the cached value).
class param_info : public vst_parameter, public Notifiable {
public:
    explicit param_info(generic_parameter* parameter) : parameter_(parameter) {}
    ~param_info() override;

    CString GetName() override;
    CString GetDisplay() override;
    CString GetLabel() override;
    float GetValue() override { return cached_.load(); }
    void SetValue(float value) override;
    void SetValueQueued(float value) override;
    bool CanBeAutomated() override;
    bool IsReadOnly() override;
    void ApplyPendingValue() override;
    void AttachToHost(HostParameterSite* site, int32_t index) override;

    void OnNotify(Notifier* from, int id, void* arg) override;

    generic_parameter* GetParameter() const { return parameter_; }
    bool IsPending() const { return pending_.load(); }
    // On the creating thread: a value set from another thread whose
    // parameter has no engine twin to take it is applied here (SetValue with
    // the cached value), so that the patch ends up with what the host reads.
    void ApplyDeferredValue();
    bool IsDeferred() const { return deferred_.load(); }

private:
    generic_parameter* parameter_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> deferred_{false};
    bool setting_ = false;
    bool attached_ = false;
};

// The adapter of a patch parameter: a control of the parameter's value
// variable, told of every change of it. The patch parameter is not owned and
// must outlive the adapter or drop it first (the variable's destruction
// detaches the control; queries then give empty texts).
class param_info_new : public vst_parameter, public generic_control {
public:
    explicit param_info_new(PatchParameter_base* parameter) : parameter_(parameter) {}
    ~param_info_new() override;

    CString GetName() override;
    CString GetDisplay() override;
    CString GetLabel() override { return CString(); }
    float GetValue() override { return cached_.load(); }
    void SetValue(float value) override;
    void SetValueQueued(float value) override;
    bool CanBeAutomated() override { return true; }
    bool IsReadOnly() override { return false; }
    // Sends the latest value when an earlier send could not go.
    void ApplyPendingValue() override;
    void AttachToHost(HostParameterSite* site, int32_t index) override;

    // generic_control
    bool Attach(generic_feature* feature) override;
    void OnDetached() override { feature_ = nullptr; }
    void OnValueChanged() override;
    generic_feature* GetFeature() override { return feature_; }
    bool IsAttached() override { return feature_ != nullptr; }

    PatchParameter_base* GetParameter() const { return parameter_; }
    // True while a host value waits to be sent to the engine. Any thread.
    bool HasUnsentValue() const { return unsent_.load(std::memory_order_acquire); }

private:
    // Queues "ppca" with the cached value; when it cannot go, or the cached
    // value moved on meanwhile, marks it unsent and asks for the call back.
    // Any thread, wait-free.
    void SendCachedValue();

    PatchParameter_base* parameter_;
    generic_feature* feature_ = nullptr;
    bool setting_ = false;
    std::atomic<bool> unsent_{false};
};

// The host parameter table of a plug-in: owns the adapters, in host index
// order, and deletes them last first.
class HostParameterList {
public:
    HostParameterList() = default;
    HostParameterList(const HostParameterList&) = delete;
    HostParameterList& operator=(const HostParameterList&) = delete;
    ~HostParameterList();

    // One param_info_new per non-private patch parameter of the manager (in
    // handle order), then one param_info per plain parameter (in the order
    // given); then ordered writable before read-only and within each group
    // by name (byte order; equal keys keep their order), and attached to the
    // site with indices 0, 1, 2 ... Any earlier table is deleted first.
    void Build(CPatchManager* manager, const std::vector<generic_parameter*>& parameters,
               HostParameterSite* site);
    // The same for the main module: its patch manager and every parameter
    // its parameter walk yields.
    void Build(ProgramContainer* mainModule, HostParameterSite* site);
    void Clear();

    int32_t GetCount() const { return int32_t(parameters_.size()); }
    // Null out of range.
    vst_parameter* At(int32_t index) const;

    // The host's calls by index; out of range: empty texts, 0, nothing.
    CString GetName(int32_t index) const;
    CString GetLabel(int32_t index) const;
    CString GetDisplay(int32_t index) const;
    float GetParameter(int32_t index) const;
    // At once on the creating thread or without an engine; else queued.
    void SetParameter(int32_t index, float value);
    // The audio thread's call back: every adapter, last first.
    void ApplyPendingValues();
    // On the creating thread (the editor's idle): the values set from other
    // threads that no engine twin took (param_info::ApplyDeferredValue).
    void ApplyDeferredValues();

private:
    HostParameterSite* site_ = nullptr;
    std::vector<vst_parameter*> parameters_;
};
