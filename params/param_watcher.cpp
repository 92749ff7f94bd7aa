#include "params/param_watcher.h"

#include "params/generic_parameter.h"

ParamWatcher::ParamWatcher() : helper_(this) {}

ParamWatcher::~ParamWatcher() { Leave(); }

void ParamWatcher::Leave() {
    if (watched_) watched_->Detach(&helper_);
    watched_ = nullptr;
}

void ParamWatcher::Watch(generic_parameter* parameter) {
    // A watcher stands in one parameter's list, once: an entry left behind
    // in an earlier parameter would outlive the watcher.
    Leave();
    watched_ = parameter;
    if (!watched_) return;
    watched_->Attach(&helper_);
    OnValueChanged();
}

void ParamWatcher::ParamWatcherHelper::OnNotify(Notifier* from, int id, void*) {
    switch (id) {
    case kNotifyValueChanged: watcher_->OnValueChanged(); break;
    case kNotifyListChanged: watcher_->OnListChanged(); break;
    case kNotifyEditableChanged: watcher_->OnEditableChanged(); break;
    case kNotifySubjectDestroyed:
        // The parameter is being destroyed: leave it without calling back.
        if (from == static_cast<Notifier*>(watcher_->watched_)) watcher_->Watch(nullptr);
        break;
    default: break;
    }
}
