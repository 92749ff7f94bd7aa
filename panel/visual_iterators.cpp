/*
 * Steps through, searches and edits child storage held elsewhere: a list, or a single pointer
 * slot. The iterators work on the container's own storage through a reference, so an edit takes
 * effect there at once. Nothing here deletes an element or gives it a new parent; that is left to
 * callers.
 */
#include "panel/visual_iterators.h"

#include "panel/visual_ob.h"

namespace panel {

CVisualOb* it_visual_ob_list::RemoveCurrent() {
    if (IsDone()) return nullptr;
    CVisualOb* removed = *pos_;
    // erase answers the following position, so a loop that removes must not call Next as well.
    pos_ = list_.erase(pos_);
    return removed;
}

bool it_visual_ob_list::Find(CVisualOb* element) {
    for (pos_ = list_.begin(); pos_ != list_.end(); ++pos_) {
        if (*pos_ == element) return true;
    }
    return false;
}

void it_visual_ob_list::InsertBefore(CVisualOb* element) {
    if (IsDone()) {
        list_.push_front(element);
    } else {
        list_.insert(pos_, element);
    }
}

void it_visual_ob_list::InsertAfter(CVisualOb* element) {
    if (IsDone()) {
        list_.push_back(element);
    } else {
        list_.insert(std::next(pos_), element);
    }
}

void it_visual_ob_list::Prev() {
    if (pos_ == list_.end()) return;
    // The end position doubles as the done state.
    pos_ = pos_ == list_.begin() ? list_.end() : std::prev(pos_);
}

CVisualOb* it_visual_ob_single::RemoveCurrent() {
    if (IsDone()) return nullptr;
    CVisualOb* removed = slot_;
    slot_ = nullptr;
    visited_ = false;
    return removed;
}

bool it_visual_ob_single::Find(CVisualOb* element) {
    if (slot_ && slot_ == element) {
        visited_ = true;
        return true;
    }
    return false;
}

void it_visual_ob_single::Put(CVisualOb* element) {
    // The element that held the slot no longer belongs to the owner: it
    // must not keep a parent that has forgotten it.
    if (slot_ && slot_ != element && owner_ && slot_->GetParent() == owner_) slot_->SetParent(nullptr);
    slot_ = element;
}

}  // namespace panel
