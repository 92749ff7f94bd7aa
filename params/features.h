// The untyped half of the binding framework: a value or an action that
// lives in one object is driven and watched by any number of other objects
// without either side knowing the other's class.
//
// - A feature (generic_feature) is the thing bound to; it keeps the list of
//   controls attached to it, in attach order. A value feature is a typed
//   variable (bindings.h); an action feature is an event (generic_event).
// - A control (generic_control) drives one feature and is told when the
//   feature's value or description changes. It is unattached or attached to
//   exactly one feature.
// - A feature owner (has_features) publishes its features by index, and is
//   called back when one of its own controls or features changes.
//
// Neither a feature nor a control owns the other; the attach list is the only
// link and each end undoes it when it is destroyed, in either order.
//
// User-interface thread only; no locks.
#pragma once

#include "platform/cstring.h"

#include <functional>
#include <list>

class generic_control;

class generic_feature {
public:
    generic_feature() = default;
    generic_feature(const generic_feature&) = delete;
    generic_feature& operator=(const generic_feature&) = delete;
    // While controls are attached: unlinks the first entry, then tells that
    // control (OnDetached), until the list is empty. The controls stay alive.
    virtual ~generic_feature();

    // Removes every entry that holds this control; the control is not told.
    virtual void DetachControl(generic_control* control);

    // Appends the control (called by generic_control::Attach).
    void AttachControl(generic_control* control);

    bool HoldsControl(const generic_control* control) const;
    int GetControlCount() const { return int(controls_.size()); }

protected:
    // Calls fn (a callable taking generic_control*) on each control attached
    // when the walk starts, in list order, skipping any that left the list
    // meanwhile. Returns false when this feature was destroyed during one of
    // the calls: the caller must then return at once without touching
    // itself.
    template <class Fn>
    bool ForEachControl(Fn&& fn);

    std::list<generic_control*> controls_;

private:
    struct Walk {
        bool destroyed = false;
        Walk* outer = nullptr;
    };
    Walk* walks_ = nullptr;
};

// An action feature.
class generic_event : public generic_feature {
public:
    virtual void Fire() {}
};

// An event whose Fire calls a member function of its owner.
class feature_event_cug : public generic_event {
public:
    template <class Owner>
    feature_event_cug(Owner* owner, void (Owner::*action)()) : call_([owner, action] { (owner->*action)(); }) {}
    void Fire() override {
        if (call_) call_();
    }

private:
    std::function<void()> call_;
};

class generic_control {
public:
    generic_control() = default;
    generic_control(const generic_control&) = delete;
    generic_control& operator=(const generic_control&) = delete;
    // Every control class calls Detach in its own destructor.
    virtual ~generic_control() = default;

    // Appends this control to the feature's list; false for a null feature.
    // A control class that records its feature leaves the one it had first
    // (Detach), so that it stands in one list only.
    virtual bool Attach(generic_feature* feature);
    // The feature is going away or dropped this control: forget it.
    virtual void OnDetached() = 0;
    virtual void OnValueChanged() {}
    virtual void OnMetaDataChanged() {}
    virtual generic_feature* GetFeature() = 0;
    virtual bool IsAttached() = 0;

    // Leaves the bound feature (its DetachControl) and forgets it
    // (OnDetached). Nothing happens when unattached.
    void Detach();
};

// A control that fires an event.
class event_trigger_control : public generic_control {
public:
    event_trigger_control() = default;
    ~event_trigger_control() override;

    // Binds to the feature when it is an event (same as AttachEvent).
    bool Attach(generic_feature* feature) override;
    // Leaves the event bound before, then binds to the feature taken as an
    // event: true when it is one; otherwise false and unattached.
    virtual bool AttachEvent(generic_feature* feature);
    // Fires the bound event; nothing when unattached.
    void Trigger();

    void OnDetached() override { event_ = nullptr; }
    generic_feature* GetFeature() override { return event_; }
    bool IsAttached() override { return event_ != nullptr; }

private:
    generic_event* event_ = nullptr;
};

class has_features;

// The description of one published feature.
struct feature_info {
    CString name;
    int datatype = 0;  // the parameter datatype codes; a command event is 4
    CString text;      // the enum list or the file type of the feature
    generic_control* control = nullptr;  // control side; null unless the owner fills it
    generic_feature* feature = nullptr;
    int value = 0;  // 0 unless the owner fills it
    int flags = 0;

    // Fills every field and clears the control-side pointer.
    void Set(const CString& name, generic_feature* feature, int datatype, const CString& text, int value, int flags);
};

class has_features {
public:
    virtual ~has_features() = default;
    // Describes feature `index`; false past the last one (the base has none).
    virtual bool GetFeatureInfo(int index, feature_info& info);
    // One of this owner's controls saw its feature's value change.
    virtual void OnControlValueChanged(generic_control* control);
    // One of this owner's controls saw its feature's description change.
    virtual void OnControlMetaDataChanged(generic_control* control);
    // One of this owner's features changed its value.
    virtual void OnFeatureChanged(generic_feature* feature);
};

// Walks an owner's features by index: 0, 1, 2, ... until GetFeatureInfo
// answers false.
struct feature_cursor {
    explicit feature_cursor(has_features* owner) : owner(owner) {}
    // Positions on feature 0; false when there is none.
    bool First();
    bool Next();
    bool IsDone() const { return index < 0; }

    int index = -1;  // -1: past the end
    has_features* owner;
    feature_info info;
};

// The feature of the first published feature whose name equals the text
// byte for byte; null when none.
generic_feature* FindFeature(has_features* owner, const CString& name);
// The control-side pointer of that feature; null when none.
generic_control* FindFeatureControl(has_features* owner, const CString& name);

template <class Fn>
bool generic_feature::ForEachControl(Fn&& fn) {
    if (controls_.empty()) return true;
    const std::list<generic_control*> snapshot = controls_;
    Walk walk;
    walk.outer = walks_;
    walks_ = &walk;
    // Unregisters the walk also when a control throws, unless the feature
    // is gone.
    struct Scope {
        generic_feature* feature;
        Walk* walk;
        ~Scope() {
            if (!walk->destroyed) feature->walks_ = walk->outer;
        }
    } scope{this, &walk};
    for (generic_control* control : snapshot) {
        if (!HoldsControl(control)) continue;
        fn(control);
        if (walk.destroyed) return false;
    }
    return true;
}
