/*
 * Sends notifications to listeners that may detach themselves or others during their call. Notify
 * and NotifyUntilDetached register a Walk on their subject's stack, and RemoveEntry, through which
 * entries leave the list, corrects those walks before the node goes. NotifySafely needs no Walk
 * because it works from a copy of the list.
 */
#include "docmodel/observers.h"

#include <vector>

// Registers a walk with its subject for the walk's lifetime, also when a
// listener throws.
class Notifier::WalkScope {
public:
    WalkScope(Notifier& subject, Walk& walk) : subject_(subject), walk_(walk) {
        walk_.outer = subject_.walks_;
        subject_.walks_ = &walk_;
    }
    ~WalkScope() { subject_.walks_ = walk_.outer; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    Notifier& subject_;
    Walk& walk_;
};

Notifier::~Notifier() = default;

void Notifier::Attach(Notifiable* listener) { listeners_.AddTail(listener); }

void Notifier::Detach(Notifiable* listener) {
    POSITION pos = listeners_.Find(listener);
    if (pos) RemoveEntry(pos);
}

bool Notifier::IsAttached(Notifiable* listener) const { return listeners_.Find(listener) != nullptr; }

void Notifier::RemoveEntry(POSITION pos) {
    for (Walk* w = walks_; w; w = w->outer) {
        // With entries A, B, C and B being called, next is C; removing C moves next to null, and
        // the walk ends after B. The step past pos has to come before RemoveAt, while the node
        // still exists.
        if (w->next == pos) {
            POSITION after = pos;
            listeners_.GetNext(after);
            w->next = after;
        }
        if (w->current == pos) w->current = nullptr;
    }
    listeners_.RemoveAt(pos);
}

void Notifier::Notify(int id, void* arg) {
    Walk walk;
    WalkScope scope(*this, walk);
    walk.next = listeners_.GetHeadPosition();
    while (walk.next) {
        Notifiable* listener = listeners_.GetNext(walk.next);
        listener->OnNotify(this, id, arg);
    }
}

void Notifier::NotifySafely(int id, void* arg) {
    std::vector<Notifiable*> copy;
    copy.reserve(size_t(listeners_.GetCount()));
    for (POSITION pos = listeners_.GetHeadPosition(); pos;) copy.push_back(listeners_.GetNext(pos));
    // The test compares pointers only, so a listener destroyed after detaching is not touched.
    for (Notifiable* listener : copy)
        if (IsAttached(listener)) listener->OnNotify(this, id, arg);
}

void Notifier::NotifyUntilDetached(int id) {
    while (!listeners_.IsEmpty()) {
        Walk walk;
        WalkScope scope(*this, walk);
        walk.current = listeners_.GetHeadPosition();
        listeners_.GetHead()->OnNotify(this, id, nullptr);
        // A listener that did not detach itself would be called forever;
        // its entry is dropped so that the subject can go on (and, in a
        // destructor, finish).
        if (walk.current) RemoveEntry(walk.current);
    }
}

// Runs before the base destructor frees the list, so listeners can still detach.
Notifier2::~Notifier2() { NotifyUntilDetached(kNotifySubjectDestroyed); }
