// Parameter watchers: which notifications reach them, and that watcher and
// parameter may be destroyed in either order, re-watching included (run
// under AddressSanitizer).
#include "params/param_watcher.h"

#include "params_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using params_test::TestParameter;

// Counts the calls by kind, and onValue lets a test run code of its own from inside the value
// callback.
class CountingWatcher : public ParamWatcher {
public:
    void OnValueChanged() override {
        ++values;
        if (onValue) onValue();
    }
    void OnListChanged() override { ++lists; }
    void OnEditableChanged() override { ++editables; }
    int values = 0;
    int lists = 0;
    int editables = 0;
    std::function<void()> onValue;
};

TEST(ParamWatcher, StartsInStepAndFollowsValueListAndEditability) {
    TestParameter p(DT_INT, "1");
    CountingWatcher w;
    EXPECT_EQ(w.GetWatchedParameter(), nullptr);
    w.Watch(&p);
    EXPECT_EQ(w.values, 1) << "Watch calls OnValueChanged once";
    EXPECT_EQ(w.GetWatchedParameter(), &p);
    p.NotifyValueChanged();
    p.NotifyValueChangedFromDsp();
    p.NotifyListChanged();
    p.NotifyEditableChanged();
    p.Notify(kNotifyMidiControllerChanged);
    p.Notify(kNotifyRedraw);
    // One call from Watch and one from each of the two value notifications. The controller and
    // redraw ids sent above reach none of the three counters.
    EXPECT_EQ(w.values, 3);
    EXPECT_EQ(w.lists, 1);
    EXPECT_EQ(w.editables, 1);
    // Watching null leaves the parameter without watching another, so the count stays at 3.
    w.Watch(nullptr);
    EXPECT_EQ(p.GetListenerCount(), 0);
    p.NotifyValueChanged();
    EXPECT_EQ(w.values, 3);
}

TEST(ParamWatcher, ParameterDestroyedFirstLeavesTheWatcherIdle) {
    // Both objects are on the heap so that the test, not the scope, decides which goes first.
    auto p = std::make_unique<TestParameter>(DT_INT, "1");
    auto w = std::make_unique<CountingWatcher>();
    w->Watch(p.get());
    w->values = 0;
    p.reset();
    EXPECT_EQ(w->GetWatchedParameter(), nullptr);
    EXPECT_EQ(w->values + w->lists + w->editables, 0) << "nothing is called on the watcher";
    w.reset();  // must not touch the parameter
}

TEST(ParamWatcher, WatcherDestroyedFirstLeavesTheParameter) {
    TestParameter p(DT_INT, "1");
    CountingWatcher stays;
    stays.Watch(&p);
    {
        CountingWatcher goes;
        goes.Watch(&p);
        EXPECT_EQ(p.GetListenerCount(), 2);
    }
    EXPECT_EQ(p.GetListenerCount(), 1);
    p.NotifyValueChanged();
    // One call from Watch and one from this notification; the watcher that left took only its own
    // entry off the list.
    EXPECT_EQ(stays.values, 2);
}

TEST(ParamWatcher, RewatchingLeavesTheParameterWatchedBefore) {
    TestParameter first(DT_INT, "1"), second(DT_INT, "2");
    {
        CountingWatcher w;
        w.Watch(&first);
        w.Watch(&second);
        EXPECT_EQ(first.GetListenerCount(), 0);
        EXPECT_EQ(second.GetListenerCount(), 1);
        w.values = 0;
        first.NotifyValueChanged();
        EXPECT_EQ(w.values, 0);
        // Watching the same parameter again brings the watcher up to date with another
        // OnValueChanged call, but must not register it twice, or the change below would count
        // double.
        w.Watch(&second);
        EXPECT_EQ(second.GetListenerCount(), 1) << "watching the same parameter again keeps one entry";
        EXPECT_EQ(w.values, 1);
        second.NotifyValueChanged();
        EXPECT_EQ(w.values, 2) << "one call per change";
    }
    // The watcher is gone: neither parameter may still reach it.
    first.NotifyValueChanged();
    second.NotifyValueChanged();
    EXPECT_EQ(first.GetListenerCount(), 0);
    EXPECT_EQ(second.GetListenerCount(), 0);
}

TEST(ParamWatcher, WatcherMaySwitchOrDieInsideItsCallback) {
    TestParameter p(DT_INT, "1"), q(DT_INT, "2");
    CountingWatcher switcher;
    auto dying = std::make_unique<CountingWatcher>();
    CountingWatcher last;
    switcher.Watch(&p);
    dying->Watch(&p);
    // The two watchers that leave during the walk register before this one, whose call must still
    // come.
    last.Watch(&p);
    switcher.onValue = [&] {
        switcher.onValue = nullptr;
        switcher.Watch(&q);
    };
    dying->onValue = [&] { dying.reset(); };
    last.values = 0;
    p.NotifyValueChanged();
    EXPECT_EQ(switcher.GetWatchedParameter(), &q);
    EXPECT_EQ(dying, nullptr);
    EXPECT_EQ(last.values, 1) << "the rest of the walk goes on";
    // Only the last watcher remains: one moved to q and one is gone.
    EXPECT_EQ(p.GetListenerCount(), 1);
}

}  // namespace
