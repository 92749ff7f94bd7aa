#include "params/features.h"

#include <algorithm>

generic_feature::~generic_feature() {
    // Walks in progress over this feature must stop without touching it.
    for (Walk* w = walks_; w; w = w->outer) w->destroyed = true;
    // Each entry is gone before its control hears of it, so a control that
    // reacts by detaching finds nothing left to remove.
    while (!controls_.empty()) {
        generic_control* control = controls_.front();
        controls_.pop_front();
        control->OnDetached();
    }
}

void generic_feature::DetachControl(generic_control* control) { controls_.remove(control); }

void generic_feature::AttachControl(generic_control* control) {
    if (control) controls_.push_back(control);
}

bool generic_feature::HoldsControl(const generic_control* control) const {
    return std::find(controls_.begin(), controls_.end(), control) != controls_.end();
}

bool generic_control::Attach(generic_feature* feature) {
    if (!feature) return false;
    feature->AttachControl(this);
    return true;
}

void generic_control::Detach() {
    if (!IsAttached()) return;
    // The feature may delete itself when its last control leaves (the
    // converters do), so it is not touched afterwards.
    if (generic_feature* feature = GetFeature()) feature->DetachControl(this);
    OnDetached();
}

event_trigger_control::~event_trigger_control() { Detach(); }

bool event_trigger_control::Attach(generic_feature* feature) { return AttachEvent(feature); }

bool event_trigger_control::AttachEvent(generic_feature* feature) {
    generic_event* event = dynamic_cast<generic_event*>(feature);
    if (event && event == event_) return true;  // already bound: keep one entry
    // Leaving the old event first keeps its list free of this control, which
    // may be destroyed long before that event.
    Detach();
    event_ = event;
    if (!event_) return false;
    return generic_control::Attach(event_);
}

void event_trigger_control::Trigger() {
    if (event_) event_->Fire();
}

void feature_info::Set(const CString& n, generic_feature* f, int type, const CString& t, int v, int fl) {
    name = n;
    feature = f;
    datatype = type;
    text = t;
    value = v;
    flags = fl;
    control = nullptr;
}

bool has_features::GetFeatureInfo(int, feature_info&) { return false; }
void has_features::OnControlValueChanged(generic_control*) {}
void has_features::OnControlMetaDataChanged(generic_control*) {}
void has_features::OnFeatureChanged(generic_feature*) {}

bool feature_cursor::First() {
    index = 0;
    if (!owner || !owner->GetFeatureInfo(index, info)) index = -1;
    return !IsDone();
}

bool feature_cursor::Next() {
    if (IsDone()) return false;
    ++index;
    if (!owner->GetFeatureInfo(index, info)) index = -1;
    return !IsDone();
}

namespace {

const feature_info* FindNamed(feature_cursor& cursor, const CString& name) {
    for (cursor.First(); !cursor.IsDone(); cursor.Next())
        if (cursor.info.name == name) return &cursor.info;
    return nullptr;
}

}  // namespace

generic_feature* FindFeature(has_features* owner, const CString& name) {
    feature_cursor cursor(owner);
    const feature_info* info = FindNamed(cursor, name);
    return info ? info->feature : nullptr;
}

generic_control* FindFeatureControl(has_features* owner, const CString& name) {
    feature_cursor cursor(owner);
    const feature_info* info = FindNamed(cursor, name);
    return info ? info->control : nullptr;
}
