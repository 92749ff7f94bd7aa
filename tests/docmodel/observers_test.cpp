// Subjects and listeners: order, duplicates, and what listeners may do to
// the list while they are being notified.
#include "docmodel/observers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Call {
    std::string who;
    Notifier* from;
    int id;
    void* arg;
};

// A listener that records its calls in a shared log and runs an optional
// action inside OnNotify.
class Listener : public Notifiable {
public:
    Listener(std::string name, std::vector<Call>& log) : name_(std::move(name)), log_(log) {}
    void OnNotify(Notifier* from, int id, void* arg) override {
        log_.push_back({name_, from, id, arg});
        if (action) action(from);
    }
    std::function<void(Notifier*)> action;

private:
    std::string name_;
    std::vector<Call>& log_;
};

std::vector<std::string> Names(const std::vector<Call>& log) {
    std::vector<std::string> names;
    for (const Call& c : log) names.push_back(c.who);
    return names;
}

using Names_t = std::vector<std::string>;

class ObserversTest : public ::testing::Test {
protected:
    std::vector<Call> log;
    Listener a{"a", log}, b{"b", log}, c{"c", log}, d{"d", log};
};

TEST_F(ObserversTest, NotifyCallsListenersInAttachOrderWithIdAndArgument) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    int payload = 0;
    subject.Notify(kNotifyTitleChanged, &payload);
    ASSERT_EQ(Names(log), (Names_t{"a", "b", "c"}));
    for (const Call& call : log) {
        EXPECT_EQ(call.from, &subject);
        EXPECT_EQ(call.id, 10);
        EXPECT_EQ(call.arg, &payload);
    }
    log.clear();
    Notifier empty;
    empty.Notify(kNotifyRedraw);
    EXPECT_TRUE(log.empty());
}

TEST_F(ObserversTest, ListenerAttachedTwiceIsCalledTwiceAndNeedsTwoDetaches) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&a);
    subject.Notify(1);
    EXPECT_EQ(Names(log), (Names_t{"a", "b", "a"}));

    // Detach removes the first entry only.
    subject.Detach(&a);
    EXPECT_TRUE(subject.IsAttached(&a));
    log.clear();
    subject.Notify(1);
    EXPECT_EQ(Names(log), (Names_t{"b", "a"}));

    subject.Detach(&a);
    EXPECT_FALSE(subject.IsAttached(&a));
    EXPECT_EQ(subject.GetListenerCount(), 1);
}

TEST_F(ObserversTest, DetachOfAListenerThatIsNotAttachedDoesNothing) {
    Notifier subject;
    subject.Detach(&a);
    subject.Attach(&b);
    subject.Detach(&a);
    EXPECT_EQ(subject.GetListenerCount(), 1);
    EXPECT_TRUE(subject.IsAttached(&b));
    EXPECT_FALSE(subject.IsAttached(&a));
}

// Which listener detaches itself during Notify: the rest are still reached.
class ObserversSelfDetach : public ObserversTest, public ::testing::WithParamInterface<int> {};

TEST_P(ObserversSelfDetach, DoesNotDisturbDeliveryToTheOthers) {
    Notifier subject;
    Listener* all[] = {&a, &b, &c, &d};
    for (Listener* l : all) subject.Attach(l);
    Listener* leaver = all[GetParam()];
    leaver->action = [leaver](Notifier* from) { from->Detach(leaver); };
    subject.Notify(31);
    EXPECT_EQ(Names(log), (Names_t{"a", "b", "c", "d"}));
    EXPECT_FALSE(subject.IsAttached(leaver));
    EXPECT_EQ(subject.GetListenerCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(ObserversEachPosition, ObserversSelfDetach, ::testing::Values(0, 1, 2, 3));

TEST_F(ObserversTest, NotifyReachesAListenerAppendedDuringTheWalkOnlyIfTheCurrentWasNotLast) {
    {
        Notifier subject;
        subject.Attach(&a);
        subject.Attach(&b);
        a.action = [this](Notifier* from) { from->Attach(&c); };
        subject.Notify(1);
        EXPECT_EQ(Names(log), (Names_t{"a", "b", "c"}));
    }
    log.clear();
    a.action = nullptr;
    {
        Notifier subject;
        subject.Attach(&a);
        subject.Attach(&b);
        b.action = [this](Notifier* from) { from->Attach(&c); };
        subject.Notify(1);
        EXPECT_EQ(Names(log), (Names_t{"a", "b"}));
        EXPECT_TRUE(subject.IsAttached(&c));
    }
}

// Detaching the listener that comes next is not what Notify is for, but it
// must not leave the walk on a freed entry: the walk goes on after it.
TEST_F(ObserversTest, NotifySurvivesDetachOfTheNextListener) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    a.action = [this](Notifier* from) { from->Detach(&b); };
    subject.Notify(1);
    EXPECT_EQ(Names(log), (Names_t{"a", "c"}));
}

TEST_F(ObserversTest, NotifySafelySkipsAListenerDetachedByAnEarlierOne) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    a.action = [this](Notifier* from) { from->Detach(&b); };
    subject.NotifySafely(kNotifyChildTitleChanged, &a);
    EXPECT_EQ(Names(log), (Names_t{"a", "c"}));
    EXPECT_EQ(log[0].id, 7);
    EXPECT_EQ(log[0].arg, &a);
}

TEST_F(ObserversTest, NotifySafelyDoesNotReachListenersAttachedDuringTheCall) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    a.action = [this](Notifier* from) { from->Attach(&c); };
    subject.NotifySafely(1);
    EXPECT_EQ(Names(log), (Names_t{"a", "b"}));
    EXPECT_TRUE(subject.IsAttached(&c));
}

TEST_F(ObserversTest, NotifySafelyLetsAListenerDetachEveryoneIncludingItself) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    b.action = [this](Notifier* from) {
        from->Detach(&a);
        from->Detach(&b);
        from->Detach(&c);
    };
    subject.NotifySafely(1);
    EXPECT_EQ(Names(log), (Names_t{"a", "b"}));
    EXPECT_EQ(subject.GetListenerCount(), 0);
}

TEST_F(ObserversTest, NotifyUntilDetachedCallsTheHeadUntilTheListIsEmpty) {
    Notifier subject;
    for (Listener* l : {&a, &b, &c}) {
        l->action = [l](Notifier* from) { from->Detach(l); };
        subject.Attach(l);
    }
    subject.NotifyUntilDetached(kNotifyRemoved);
    EXPECT_EQ(Names(log), (Names_t{"a", "b", "c"}));
    for (const Call& call : log) {
        EXPECT_EQ(call.id, 16);
        EXPECT_EQ(call.arg, nullptr);
    }
    EXPECT_EQ(subject.GetListenerCount(), 0);
}

// A listener that stays attached would be called forever; its entry is
// dropped after its call and the others are still reached.
TEST_F(ObserversTest, NotifyUntilDetachedEndsWhenAListenerStaysAttached) {
    Notifier subject;
    subject.Attach(&a);  // does not detach
    subject.Attach(&b);
    b.action = [this](Notifier* from) { from->Detach(&b); };
    subject.Attach(&a);  // a second entry of the same listener
    subject.NotifyUntilDetached(16);
    EXPECT_EQ(Names(log), (Names_t{"a", "b", "a"}));
    EXPECT_EQ(subject.GetListenerCount(), 0);
}

// The head detaches itself and attaches a new listener: the new one gets
// its own call, and no entry is dropped that should have stayed.
TEST_F(ObserversTest, NotifyUntilDetachedReachesListenersAttachedOnTheWay) {
    Notifier subject;
    subject.Attach(&a);
    a.action = [this](Notifier* from) {
        from->Detach(&a);
        from->Attach(&c);
    };
    c.action = [this](Notifier* from) { from->Detach(&c); };
    subject.NotifyUntilDetached(16);
    EXPECT_EQ(Names(log), (Names_t{"a", "c"}));
    EXPECT_EQ(subject.GetListenerCount(), 0);
}

TEST_F(ObserversTest, DestroyingANotifier2SendsEightOnceToEachListener) {
    {
        Notifier2 subject;
        for (Listener* l : {&a, &b}) {
            l->action = [l](Notifier* from) { from->Detach(l); };
            subject.Attach(l);
        }
    }
    ASSERT_EQ(Names(log), (Names_t{"a", "b"}));
    for (const Call& call : log) {
        EXPECT_EQ(call.id, kNotifySubjectDestroyed);
        EXPECT_EQ(call.id, 8);
        EXPECT_EQ(call.arg, nullptr);
    }
}

TEST_F(ObserversTest, DestroyingANotifier2EndsEvenIfAListenerStaysAttached) {
    { Notifier2 subject; subject.Attach(&a); subject.Attach(&b); }
    EXPECT_EQ(Names(log), (Names_t{"a", "b"}));
}

TEST_F(ObserversTest, DestroyingAPlainNotifierCallsNobody) {
    {
        Notifier subject;
        subject.Attach(&a);
        subject.Attach(&b);
    }
    EXPECT_TRUE(log.empty());
}

// Listeners that notify the same subject again from inside a walk.
TEST_F(ObserversTest, NestedWalksEachKeepTheirPlace) {
    Notifier subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    bool nested = false;
    a.action = [&](Notifier* from) {
        if (nested) return;
        nested = true;
        from->Notify(2);    // a, b, c inside
        from->Detach(&b);   // the outer walk's next entry
    };
    subject.Notify(1);
    EXPECT_EQ(Names(log), (Names_t{"a", "a", "b", "c", "c"}));
}

}  // namespace
