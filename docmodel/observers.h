// The observer pair through which document objects, parameters, plugs and
// wires tell interested parties (other document objects, panel visuals,
// parameter watchers) that something about them changed.
//
// A subject (Notifier) keeps an ordered list of listeners (Notifiable) and
// calls each with an integer notification id and an untyped argument whose
// meaning depends on the id. User-interface thread only; no locking.
#pragma once

#include "platform/collections.h"

class Notifier;

// Notification ids agreed between senders and listeners, with the argument
// each one carries.
enum NotificationId : int {
    // A module's title changed; sent to its parent container's listeners
    // with NotifySafely (a listener may remove others). Argument: the module.
    kNotifyChildTitleChanged = 7,
    // The subject is being destroyed; every listener must detach itself and
    // drop its pointer. Argument: null.
    kNotifySubjectDestroyed = 8,
    // Selection state changed. Argument: the new flag (1 selected, 0 not).
    kNotifySelectionChanged = 9,
    // The displayed title changed. Argument: the new title or null.
    kNotifyTitleChanged = 10,
    // A module's plug list, plug features, appearance or size changed; sent
    // to its parent container's listeners. Argument: the module.
    kNotifyModuleChanged = 14,
    // The object is removed from its container or destroyed; sent with
    // NotifyUntilDetached. Argument: null.
    kNotifyRemoved = 16,
    // A child object or wire was added to a container. Argument: the child.
    kNotifyChildAdded = 17,
    // A module's on/off display flag toggled. Argument: pointer to the flag.
    kNotifyOnOffToggled = 19,
    // A container's skin changed. Argument: null.
    kNotifySkinChanged = 20,
    // A panel control or patch-memory module needs its visuals redrawn.
    // Argument: null or the control's datum.
    kNotifyRedraw = 28,
    // A parameter's value changed. Argument: 0 from the user-interface
    // side, 1 from the DSP side.
    kNotifyValueChanged = 31,
    // A control's MIDI controller id changed. Argument: null.
    kNotifyMidiControllerChanged = 32,
    // A control's MIDI NRPN changed. Argument: null.
    kNotifyMidiNrpnChanged = 33,
    // An object's rectangle changed. Argument: the view kind (0x80 panel,
    // 0x100 structure), null from wires.
    kNotifyRectChanged = 35,
    // A wire was marked as part of a feedback path (after 35). Argument: null.
    kNotifyFeedbackMarked = 36,
    // A parameter's enum list changed. Argument: null.
    kNotifyListChanged = 37,
    // A parameter's editability changed. Argument: null.
    kNotifyEditableChanged = 38,
    // A container's spare-plugs-hidden flag toggled, or its panel visual was
    // populated. Argument: pointer to that flag.
    kNotifySparePlugsHidden = 44,
    // A sub-panel portal changed (followed by 14 to its container).
    // Argument: the portal.
    kNotifyPortalChanged = 48,
    // A tab box of the panel. Argument: null.
    kNotifyTabBox = 52,
};

// A listener. Its destructor does not detach it from its subjects: a
// listener detaches itself before it is destroyed.
class Notifiable {
public:
    virtual ~Notifiable() = default;
    virtual void OnNotify(Notifier* from, int id, void* arg) = 0;
};

// A subject. Listeners are kept in order of attachment; the same listener
// may stand in the list more than once.
//
// What a listener may do inside OnNotify:
// - under Notify: detach itself, and attach new listeners (a listener
//   appended during the walk is reached only when the entry being notified
//   was not the last). Detaching another listener does not break the walk
//   either, but senders that expect it use NotifySafely.
// - under NotifySafely: detach any listener (one that has not had its call
//   yet is skipped) and attach new ones (this call does not reach them).
// - under NotifyUntilDetached: detach itself. An entry that is still first
//   after its call is removed by the subject, so the loop always ends.
class Notifier {
public:
    Notifier() = default;
    // Frees the list without notifying anybody.
    virtual ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Appends at the tail; no duplicate test.
    void Attach(Notifiable* listener);
    // Removes the first entry that holds the listener; nothing when absent.
    void Detach(Notifiable* listener);
    bool IsAttached(Notifiable* listener) const;
    int GetListenerCount() const { return listeners_.GetCount(); }

    // Calls every listener from head to tail; the successor of each entry is
    // taken before its call.
    void Notify(int id, void* arg = nullptr);
    // Walks a copy of the list, calling only listeners still attached at the
    // moment of their turn.
    void NotifySafely(int id, void* arg = nullptr);
    // While the list is not empty, calls the first listener with a null
    // argument.
    void NotifyUntilDetached(int id);

private:
    // A walk in progress over the list (walks may nest). Removing an entry
    // moves `next` past it and clears `current`, so no walk keeps a removed
    // node.
    struct Walk {
        POSITION next = nullptr;
        POSITION current = nullptr;
        Walk* outer = nullptr;
    };
    class WalkScope;

    void RemoveEntry(POSITION pos);

    CList<Notifiable*> listeners_{10};
    Walk* walks_ = nullptr;
};

// A subject that announces its end: its destructor sends 8 until no
// listener is left.
class Notifier2 : public Notifier {
public:
    Notifier2() = default;
    ~Notifier2() override;
};
