// The container's lists of MIDI-controllable controls: filing, refiling,
// controller dispatch and sending control values out as MIDI.
#include "engine/midi_controller_sender.h"
#include "engine/ug_container.h"
#include "engine/ug_control.h"

#include <cstring>

namespace {

// Keeps controls in 128 doubly linked lists, one per controller number, and passes values both
// ways: incoming ones become events for the filed controls, outgoing ones go to the MIDI automator
// output. The links and list number sit in the control itself, so removal needs no search. A
// control is in at most one list, and filed_with names the container holding it.
constexpr int32_t kDataEntry = 6;
constexpr int32_t kNrpnId = 99;
constexpr int32_t kRpnId = 101;

// The list a controller id is filed under; -1 for an id that files nothing
// (none, or outside the 128 lists other than NRPN and RPN).
int32_t ListForControllerId(int32_t id) {
    // NRPN and RPN controls share list 6 with plain controller 6; DispatchController tells them
    // apart by id and number.
    if (id == kNrpnId || id == kRpnId) return kDataEntry;
    if (id < 0 || id >= ug_container::kControllerLists) return -1;
    return id;
}

}  // namespace

void ug_container::AddControl(ug_control* control) {
    if (control == nullptr) return;
    // The holder may be another container, so removal goes through filed_with. It comes before the
    // id check, so a control whose id became -1 ends up in no list.
    if (control->filed_with != nullptr) control->filed_with->RemoveControl(control);
    const int32_t n = ListForControllerId(control->GetControllerId());
    if (n < 0) return;
    control_list& list = control_lists[n];
    control->filed_with = this;
    control->filed_under = static_cast<int16_t>(n);
    control->filed_prev = list.tail;
    control->filed_next = nullptr;
    if (list.tail != nullptr)
        list.tail->filed_next = control;
    else
        list.head = control;
    list.tail = control;
}

void ug_container::RefileControl(ug_control* control) {
    if (control == nullptr) return;
    RemoveControl(control);
    AddControl(control);
}

void ug_container::RemoveControl(ug_control* control) {
    if (control == nullptr || control->filed_with != this) return;
    // The stored list number is used because the id may have changed already: a control filed
    // under 7 and now set to 10 must still leave list 7.
    const int32_t n = control->filed_under;
    if (n >= 0 && n < kControllerLists) {
        control_list& list = control_lists[n];
        if (control->filed_prev != nullptr)
            control->filed_prev->filed_next = control->filed_next;
        else
            list.head = control->filed_next;
        if (control->filed_next != nullptr)
            control->filed_next->filed_prev = control->filed_prev;
        else
            list.tail = control->filed_prev;
    }
    control->filed_with = nullptr;
    control->filed_under = -1;
    control->filed_prev = nullptr;
    control->filed_next = nullptr;
}

ug_control* ug_container::GetFirstFiledControl(int32_t controller) const {
    if (controller < 0 || controller >= kControllerLists) return nullptr;
    return control_lists[controller].head;
}

void ug_container::DispatchController(int32_t time, int32_t controller, int32_t current_rpn, int32_t current_nrpn,
                                      float value) {
    if (controller < 0 || controller >= kControllerLists) return;
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (ug_control* c = control_lists[controller].head; c != nullptr; c = c->filed_next) {
        const int32_t id = c->GetControllerId();
        // With controller 6 and current NRPN 300, a control with id 6 gets the event, one with id
        // 99 only if its number is 300.
        if (id == kNrpnId && c->GetNrpn() != current_nrpn) continue;
        if (id == kRpnId && c->GetNrpn() != current_rpn) continue;
        // A full event pool drops the event (see ug_event.h).
        c->PostEvent(time, UET_CONTROLLER, controller, bits, nullptr, true);
    }
}

void ug_container::SendAllControlValues(int32_t time) {
    // The cast yields null both for a null output and for a module that is not a sender.
    auto* sender = dynamic_cast<midi_controller_sender*>(midi_automator_out);
    if (sender == nullptr) return;
    for (const control_list& list : control_lists)
        for (ug_control* c = list.head; c != nullptr; c = c->filed_next)
            sender->SendController(time, c->GetControllerId(), c->GetNrpn(), c->GetValue());
}

void ug_container::SendControlValue(int32_t time, int32_t controller_id, int32_t number, float value) {
    if (auto* sender = dynamic_cast<midi_controller_sender*>(midi_automator_out))
        sender->SendController(time, controller_id, number, value);
}
