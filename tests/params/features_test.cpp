// Features, controls, events and feature owners: attach lists, the order in
// which a dying feature lets its controls go, and lookups by name.
#include "params/features.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A control over any feature; logs OnDetached.
class PlainControl : public generic_control {
public:
    PlainControl(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    // Leaving the feature's list here keeps the feature from holding a pointer to a destroyed
    // control.
    ~PlainControl() override { Detach(); }
    // Detaching first means a control that is attached again gives up its old feature before it
    // asks for the new one. The pointer is stored after the base class accepts, so a refused first
    // attach leaves IsAttached false.
    bool Attach(generic_feature* feature) override {
        Detach();
        if (!generic_control::Attach(feature)) return false;
        feature_ = feature;
        return true;
    }
    void OnDetached() override {
        // The suffix records whether the feature still held an entry for this control at the
        // moment of the call. It has to be worked out before feature_ is cleared on the next line.
        log_->push_back(name_ + ".detached" + (feature_ && feature_->HoldsControl(this) ? " (still listed)" : ""));
        feature_ = nullptr;
    }
    generic_feature* GetFeature() override { return feature_; }
    bool IsAttached() override { return feature_ != nullptr; }

private:
    std::vector<std::string>* log_;
    std::string name_;
    generic_feature* feature_ = nullptr;
};

using Log = std::vector<std::string>;

TEST(Features, DestroyedFeatureLetsItsControlsGoFirstAttachedFirst) {
    Log log;
    // Both controls are declared outside the inner block and so outlive the feature, which makes
    // the feature's destructor the one that ends the attachments.
    PlainControl a(&log, "a"), b(&log, "b");
    {
        generic_feature f;
        ASSERT_TRUE(a.Attach(&f));
        ASSERT_TRUE(b.Attach(&f));
        EXPECT_EQ(f.GetControlCount(), 2);
    }
    EXPECT_EQ(log, (Log{"a.detached", "b.detached"})) << "each entry is gone before its control hears";
    EXPECT_FALSE(a.IsAttached());
    EXPECT_FALSE(b.IsAttached());
}

TEST(Features, ControlDestroyedFirstLeavesTheList) {
    Log log;
    generic_feature f;
    auto a = std::make_unique<PlainControl>(&log, "a");
    PlainControl b(&log, "b");
    ASSERT_TRUE(a->Attach(&f));
    ASSERT_TRUE(b.Attach(&f));
    // The control's own destructor detaches it, so the two entries become one and b's stays.
    a.reset();
    EXPECT_EQ(f.GetControlCount(), 1);
    EXPECT_TRUE(f.HoldsControl(&b));
    log.clear();
    // Detaching from a feature removes every entry of the control; the
    // control is not told.
    f.AttachControl(&b);
    // By now b has been handed to f twice, through Attach and through AttachControl, and one call
    // must clear it. Because b is not told, it still points to f; it is declared after f, so it is
    // destroyed first and its last Detach meets a live feature.
    f.DetachControl(&b);
    EXPECT_EQ(f.GetControlCount(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(generic_feature().HoldsControl(&b));
}

struct Counter {
    void Reload() { ++reloads; }
    int reloads = 0;
};

TEST(Events, TriggerFiresTheBoundEvent) {
    Counter owner;
    feature_event_cug reload(&owner, &Counter::Reload);
    event_trigger_control trigger;
    trigger.Trigger();
    EXPECT_EQ(owner.reloads, 0) << "nothing bound";
    ASSERT_TRUE(trigger.AttachEvent(&reload));
    EXPECT_TRUE(trigger.IsAttached());
    EXPECT_EQ(trigger.GetFeature(), &reload);
    trigger.Trigger();
    trigger.Trigger();
    EXPECT_EQ(owner.reloads, 2);
    EXPECT_TRUE(trigger.AttachEvent(&reload));
    EXPECT_EQ(reload.GetControlCount(), 1) << "attaching again keeps one entry";
    // An event with no object or method bound must accept Fire and simply return.
    generic_event quiet;
    quiet.Fire();
}

TEST(Events, AttachingAValueFeatureFailsAndLeavesTheOldEvent) {
    Counter owner;
    auto event = std::make_unique<feature_event_cug>(&owner, &Counter::Reload);
    generic_feature value;
    {
        event_trigger_control trigger;
        EXPECT_FALSE(trigger.AttachEvent(&value));
        EXPECT_FALSE(trigger.IsAttached());
        EXPECT_EQ(value.GetControlCount(), 0);

        ASSERT_TRUE(trigger.Attach(event.get())) << "Attach binds an event as AttachEvent does";
        // A failed attach is not a no-op: the trigger was bound to the event, and asking for a
        // value feature both returns false and drops that binding.
        EXPECT_FALSE(trigger.AttachEvent(&value));
        EXPECT_FALSE(trigger.IsAttached());
        EXPECT_EQ(event->GetControlCount(), 0) << "no entry may stay behind in the old event";
        ASSERT_TRUE(trigger.AttachEvent(event.get()));
    }
    // The trigger went out of scope while bound, and its destruction must have removed its entry.
    EXPECT_EQ(event->GetControlCount(), 0);
    // An event destroyed first leaves its trigger unattached.
    event_trigger_control trigger;
    ASSERT_TRUE(trigger.AttachEvent(event.get()));
    event.reset();
    EXPECT_FALSE(trigger.IsAttached());
    // The event's memory is gone, so the trigger must have forgotten its pointer for this call to
    // do nothing.
    trigger.Trigger();
}

TEST(Features, WalkStopsWhenAControlDestroysTheFeature) {
    // A variable-like feature whose controls are told in a walk.
    struct Walked : generic_feature {
        // Passes on the result of ForEachControl, which is false when the feature died during the
        // walk.
        bool Tell() {
            return ForEachControl([](generic_control* c) { c->OnValueChanged(); });
        }
    };
    struct Killer : PlainControl {
        using PlainControl::PlainControl;
        ~Killer() override = default;
        void OnValueChanged() override {
            ++calls;
            // This destroys the feature while its own Tell is still running, so the walk may not
            // touch the feature or its list after this callback returns.
            victim.reset();
        }
        std::unique_ptr<Walked> victim;
        int calls = 0;
    };
    Log log;
    auto feature = std::make_unique<Walked>();
    Walked* f = feature.get();
    Killer first(&log, "first"), second(&log, "second");
    ASSERT_TRUE(first.Attach(f));
    ASSERT_TRUE(second.Attach(f));
    // Ownership moves into the first control. The raw pointer f stays usable for the call below
    // but dangles once Tell returns.
    first.victim = std::move(feature);
    EXPECT_FALSE(f->Tell());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_FALSE(first.IsAttached());
    EXPECT_FALSE(second.IsAttached());
}

// An owner publishing two features, the second with a control-side pointer.
class Owner : public has_features {
public:
    // Fills info for indices 0 and 1. The false answer for any other index is what ends a lookup
    // or a cursor walk.
    bool GetFeatureInfo(int index, feature_info& info) override {
        ++asked;
        if (index == 0) {
            info.Set("Title", &title, 1, "", 0, 0);
            return true;
        }
        if (index == 1) {
            info.Set("Mode", &mode, 0, "A,B", 5, 2);
            // The control pointer is assigned after Set, because Set clears it.
            info.control = &driver;
            return true;
        }
        return false;
    }
    generic_feature title, mode;
    Log log;
    PlainControl driver{&log, "driver"};
    int asked = 0;
};

TEST(Features, FindFeatureByExactName) {
    Owner owner;
    EXPECT_EQ(FindFeature(&owner, "Mode"), &owner.mode);
    EXPECT_EQ(FindFeature(&owner, "Title"), &owner.title);
    // Neither letter case nor a trailing space is forgiven: "mode" and "Mode " both miss the
    // feature named "Mode".
    EXPECT_EQ(FindFeature(&owner, "mode"), nullptr);
    EXPECT_EQ(FindFeature(&owner, "Mode "), nullptr);
    EXPECT_EQ(FindFeatureControl(&owner, "Mode"), &owner.driver);
    // Title exists but has no control, so a null answer here does not by itself mean that the name
    // is unknown.
    EXPECT_EQ(FindFeatureControl(&owner, "Title"), nullptr);

    has_features none;
    EXPECT_EQ(FindFeature(&none, "Mode"), nullptr);
    EXPECT_EQ(FindFeatureControl(&none, "Mode"), nullptr);
    EXPECT_EQ(FindFeature(nullptr, "Mode"), nullptr);

    feature_cursor cursor(&owner);
    std::vector<std::string> names;
    for (cursor.First(); !cursor.IsDone(); cursor.Next()) names.push_back(cursor.info.name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "Mode"}));
    EXPECT_FALSE(cursor.Next());

    feature_info info;
    // Starts from a non-null pointer so that the null check after Set proves it was reset.
    info.control = &owner.driver;
    info.Set("X", &owner.title, 4, "wav", 7, 3);
    EXPECT_EQ(info.control, nullptr) << "Set clears the control side";
    EXPECT_EQ(info.datatype, 4);
    EXPECT_EQ(info.text, "wav");
    EXPECT_EQ(info.value, 7);
    EXPECT_EQ(info.flags, 3);
}

}  // namespace
