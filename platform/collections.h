// The collection classes the document model is written against: lists walked
// by POSITION and arrays, with their archive forms. Lists keep node
// positions stable while other nodes come and go, as the document code
// relies on (a container's children, a notifier's listeners).
#pragma once

#include "platform/archive.h"
#include "platform/cstring.h"

#include <cstdint>
#include <utility>
#include <vector>

// Provides a doubly linked list and a vector-backed array as templates, plus archivable classes
// built on them. A list hands out each node's address as an opaque POSITION, which stays valid
// until that node is removed, however many neighbours come or go. Array access goes by int index
// into a std::vector, so growth can move the elements. Clearing a collection of pointers drops the
// pointers and leaves the objects they point to alone.
struct POSITION_tag;
using POSITION = POSITION_tag*;

// Every element has its own heap node. head_ and tail_ are both null exactly when count_ is 0;
// otherwise head_->prev and tail_->next are null. Each method that links or unlinks a node has to
// keep the two ends and the count in step.
template <class T>
class CList {
    struct Node {
        T data;
        Node* prev;
        Node* next;
    };
    // A POSITION is the node's address under another type, and null stays null. Nothing checks
    // that it belongs to this list or that its node still exists; the caller must ensure both.
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

public:
    // The block size is accepted but ignored, since nodes are allocated one by one.
    explicit CList(int /*blockSize*/ = 10) {}
    CList(const CList& o) { for (Node* n = o.head_; n; n = n->next) AddTail(n->data); }
    CList& operator=(const CList& o) {
        // Without this test, self-assignment would delete the very nodes it is about to copy.
        if (this != &o) {
            RemoveAll();
            for (Node* n = o.head_; n; n = n->next) AddTail(n->data);
        }
        return *this;
    }
    ~CList() { RemoveAll(); }

    int GetCount() const { return count_; }
    int GetSize() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // The list must not be empty for the head and tail accessors, which dereference the end
    // pointer unchecked.
    T& GetHead() { return head_->data; }
    const T& GetHead() const { return head_->data; }
    T& GetTail() { return tail_->data; }
    const T& GetTail() const { return tail_->data; }

    POSITION AddHead(const T& v) {
        Node* n = new Node{v, nullptr, head_};
        // In an empty list the new node becomes the tail as well as the head.
        if (head_) head_->prev = n; else tail_ = n;
        head_ = n;
        ++count_;
        return P(n);
    }
    POSITION AddTail(const T& v) {
        Node* n = new Node{v, tail_, nullptr};
        if (tail_) tail_->next = n; else head_ = n;
        tail_ = n;
        ++count_;
        return P(n);
    }
    void AddTail(const CList& other) { for (Node* n = other.head_; n; n = n->next) AddTail(n->data); }
    POSITION InsertBefore(POSITION pos, const T& v) {
        // A null position means the front here, while InsertAfter takes it to mean the end.
        if (!pos) return AddHead(v);
        Node* at = N(pos);
        Node* n = new Node{v, at->prev, at};
        if (at->prev) at->prev->next = n; else head_ = n;
        at->prev = n;
        ++count_;
        return P(n);
    }
    POSITION InsertAfter(POSITION pos, const T& v) {
        if (!pos) return AddTail(v);
        Node* at = N(pos);
        Node* n = new Node{v, at, at->next};
        if (at->next) at->next->prev = n; else tail_ = n;
        at->next = n;
        ++count_;
        return P(n);
    }
    // The value is copied out first because RemoveAt deletes the node that holds it.
    T RemoveHead() { T v = head_->data; RemoveAt(P(head_)); return v; }
    T RemoveTail() { T v = tail_->data; RemoveAt(P(tail_)); return v; }
    // Invalidates pos only. To remove while walking, keep the old position, let GetNext advance
    // the walking one, then remove the old: the successor must be read before its predecessor is
    // deleted.
    void RemoveAt(POSITION pos) {
        Node* n = N(pos);
        if (n->prev) n->prev->next = n->next; else head_ = n->next;
        if (n->next) n->next->prev = n->prev; else tail_ = n->prev;
        delete n;
        --count_;
    }
    void RemoveAll() {
        Node* n = head_;
        while (n) {
            // The link is read before the node holding it is freed.
            Node* next = n->next;
            delete n;
            n = next;
        }
        head_ = tail_ = nullptr;
        count_ = 0;
    }

    POSITION GetHeadPosition() const { return P(head_); }
    POSITION GetTailPosition() const { return P(tail_); }
    // Returns the element at pos and moves pos to its successor (null at the end).
    T& GetNext(POSITION& pos) { Node* n = N(pos); pos = P(n->next); return n->data; }
    const T& GetNext(POSITION& pos) const { Node* n = N(pos); pos = P(n->next); return n->data; }
    T& GetPrev(POSITION& pos) { Node* n = N(pos); pos = P(n->prev); return n->data; }
    const T& GetPrev(POSITION& pos) const { Node* n = N(pos); pos = P(n->prev); return n->data; }
    T& GetAt(POSITION pos) { return N(pos)->data; }
    const T& GetAt(POSITION pos) const { return N(pos)->data; }
    void SetAt(POSITION pos, const T& v) { N(pos)->data = v; }
    // The search begins after startAfter, so passing back each result finds successive matches: in
    // 5, 7, 5, Find(5) gives the first node and Find(5, first) the third.
    POSITION Find(const T& v, POSITION startAfter = nullptr) const {
        Node* n = startAfter ? N(startAfter)->next : head_;
        for (; n; n = n->next)
            if (n->data == v) return P(n);
        return nullptr;
    }
    POSITION FindIndex(int index) const {
        // With this range check the walk below cannot run off the end; the cost grows with index.
        if (index < 0 || index >= count_) return nullptr;
        Node* n = head_;
        while (index-- > 0) n = n->next;
        return P(n);
    }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};

class CPtrList : public CList<void*> {
public:
    using CList<void*>::CList;
};

// A list of object pointers; its archive form is a count, then each element
// from head to tail as an object. The list does not own its elements.
class CObList : public CObject, public CList<CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(int blockSize = 10) : CList<CObject*>(blockSize) {}
    void Serialize(CArchive& ar) override;
};

// Checked access converts the int index to size_t, so -1 becomes a huge value and at() throws
// std::out_of_range, just as an index past the end does.
template <class T>
class CArray {
public:
    int GetSize() const { return int(v_.size()); }
    int GetCount() const { return int(v_.size()); }
    // Gives -1 for an empty array, so a loop up to and including it does not run.
    int GetUpperBound() const { return int(v_.size()) - 1; }
    bool IsEmpty() const { return v_.empty(); }
    // New elements are value-initialised (zero or null for numbers and pointers); a negative size
    // empties the array.
    void SetSize(int n, int /*growBy*/ = -1) { v_.resize(n > 0 ? size_t(n) : 0); }
    void RemoveAll() { v_.clear(); }
    T& ElementAt(int i) { return v_.at(size_t(i)); }
    const T& GetAt(int i) const { return v_.at(size_t(i)); }
    void SetAt(int i, const T& v) { v_.at(size_t(i)) = v; }
    void SetAtGrow(int i, const T& v) {
        // With 2 elements and i = 5 the size becomes 6, leaving elements 2 to 4 value-initialised.
        if (i >= GetSize()) SetSize(i + 1);
        v_.at(size_t(i)) = v;
    }
    T& operator[](int i) { return v_.at(size_t(i)); }
    const T& operator[](int i) const { return v_.at(size_t(i)); }
    int Add(const T& v) { v_.push_back(v); return int(v_.size()) - 1; }
    void InsertAt(int i, const T& v, int count = 1) {
        // Inserting past the end fills the gap first: one element at 4 in an array of 2 gives a
        // size of 5.
        if (i > GetSize()) SetSize(i);
        v_.insert(v_.begin() + i, size_t(count), v);
    }
    // The range i to i + count must lie inside the array, as erase does no checking of its own.
    void RemoveAt(int i, int count = 1) { v_.erase(v_.begin() + i, v_.begin() + i + count); }
    // The pointer holds only until an operation reallocates the vector, such as Add or a growing
    // SetSize.
    T* GetData() { return v_.data(); }
    const T* GetData() const { return v_.data(); }
    std::vector<T>& vec() { return v_; }
    const std::vector<T>& vec() const { return v_; }

protected:
    std::vector<T> v_;
};

class CObArray : public CObject, public CArray<CObject*> {
    DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;
};

class CStringArray : public CObject, public CArray<CString> {
    DECLARE_SERIAL(CStringArray)
public:
    void Serialize(CArchive& ar) override;
};

class CByteArray : public CObject, public CArray<uint8_t> {
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};

class CWordArray : public CObject, public CArray<uint16_t> {
    DECLARE_SERIAL(CWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CObject, public CArray<uint32_t> {
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

// Registers the collection classes above by name.
void RegisterCollectionClasses();
