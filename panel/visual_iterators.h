// The child iterators: the only way any code walks an element's children.
// The head of a child list is the frontmost child, the tail the backmost.
// Every iterator is made on the heap by the element that holds the children
// and belongs to whoever asked for it.
//
// User-interface thread only.
#pragma once

#include <list>

#include "docmodel/iterators.h"

namespace panel {

class CVisualOb;

class it_visual_ob : public GenericIterator<CVisualOb> {
public:
    // First: head (front); Next: toward the tail; IsDone: past the end.
    // RemoveCurrent removes the element at the position, moves to the one
    // after it and answers the removed element (null when done).
    virtual CVisualOb* RemoveCurrent() = 0;
    // Positions on the element; false when it is absent.
    virtual bool Find(CVisualOb* element) = 0;
    virtual void InsertFront(CVisualOb* element) = 0;
    virtual void InsertBack(CVisualOb* element) = 0;
    // Next to the position, on the head side or the tail side; at an invalid
    // position, at the head or the tail.
    virtual void InsertBefore(CVisualOb* element) = 0;
    virtual void InsertAfter(CVisualOb* element) = 0;
    // Last: tail (back); Prev: toward the head (done past the head).
    virtual void Last() = 0;
    virtual void Prev() = 0;
};

// Over a list of element pointers that the container element owns.
class it_visual_ob_list : public it_visual_ob {
public:
    using Storage = std::list<CVisualOb*>;
    explicit it_visual_ob_list(Storage& list) : list_(list), pos_(list.end()) {}

    void First() override { pos_ = list_.begin(); }
    void Next() override {
        if (pos_ != list_.end()) ++pos_;
    }
    bool IsDone() override { return pos_ == list_.end(); }
    CVisualOb* Current() override { return IsDone() ? nullptr : *pos_; }
    CVisualOb* RemoveCurrent() override;
    bool Find(CVisualOb* element) override;
    void InsertFront(CVisualOb* element) override { list_.push_front(element); }
    void InsertBack(CVisualOb* element) override { list_.push_back(element); }
    void InsertBefore(CVisualOb* element) override;
    void InsertAfter(CVisualOb* element) override;
    void Last() override { pos_ = list_.empty() ? list_.end() : std::prev(list_.end()); }
    void Prev() override;

private:
    Storage& list_;
    Storage::iterator pos_;
};

// Over one pointer slot of the container element. Insertion overwrites the
// slot; the element there before is detached (its parent cleared), never
// deleted.
class it_visual_ob_single : public it_visual_ob {
public:
    it_visual_ob_single(CVisualOb*& slot, CVisualOb* owner) : slot_(slot), owner_(owner) {}

    void First() override { visited_ = true; }
    void Next() override { visited_ = false; }
    bool IsDone() override { return slot_ == nullptr || !visited_; }
    CVisualOb* Current() override { return IsDone() ? nullptr : slot_; }
    CVisualOb* RemoveCurrent() override;
    bool Find(CVisualOb* element) override;
    void InsertFront(CVisualOb* element) override { Put(element); }
    void InsertBack(CVisualOb* element) override { Put(element); }
    void InsertBefore(CVisualOb*) override {}
    void InsertAfter(CVisualOb*) override {}
    void Last() override { visited_ = true; }
    void Prev() override { visited_ = false; }

private:
    void Put(CVisualOb* element);

    CVisualOb*& slot_;
    CVisualOb* owner_;
    bool visited_ = false;
};

// No children: every loop ends at once.
class it_visual_ob_list_empty : public it_visual_ob {
public:
    void First() override {}
    void Next() override {}
    bool IsDone() override { return true; }
    CVisualOb* Current() override { return nullptr; }
    CVisualOb* RemoveCurrent() override { return nullptr; }
    bool Find(CVisualOb*) override { return false; }
    void InsertFront(CVisualOb*) override {}
    void InsertBack(CVisualOb*) override {}
    void InsertBefore(CVisualOb*) override {}
    void InsertAfter(CVisualOb*) override {}
    void Last() override {}
    void Prev() override {}
};

}  // namespace panel
