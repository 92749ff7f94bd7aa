// ParamWatcher: the standard way for an object to follow one parameter. It
// turns the parameter's notifications into calls of its own virtual
// operations: 31 (value) -> OnValueChanged, 37 (list) -> OnListChanged,
// 38 (editability) -> OnEditableChanged. When the watched parameter is
// destroyed the watcher goes idle without being called; a watcher destroyed
// first leaves its parameter. Either may go first.
//
// User-interface thread only.
#pragma once

#include "docmodel/observers.h"

class generic_parameter;

class ParamWatcher {
public:
    ParamWatcher();
    ParamWatcher(const ParamWatcher&) = delete;
    ParamWatcher& operator=(const ParamWatcher&) = delete;

    virtual void OnValueChanged() = 0;
    virtual void OnListChanged() {}
    virtual void OnEditableChanged() {}
    // Leaves the watched parameter, if any.
    virtual ~ParamWatcher();
    // Leaves the parameter watched before, then follows this one and calls
    // OnValueChanged once so that the watcher starts in step. Watching null
    // makes the watcher idle. Watching the parameter already watched keeps
    // one listener entry and calls OnValueChanged again.
    virtual void Watch(generic_parameter* parameter);

    generic_parameter* GetWatchedParameter() const { return watched_; }

private:
    // The listener that stands in the parameter's list for the watcher.
    class ParamWatcherHelper : public Notifiable {
    public:
        explicit ParamWatcherHelper(ParamWatcher* watcher) : watcher_(watcher) {}
        void OnNotify(Notifier* from, int id, void* arg) override;

    private:
        ParamWatcher* watcher_;
    };

    void Leave();

    generic_parameter* watched_ = nullptr;
    ParamWatcherHelper helper_;
};
