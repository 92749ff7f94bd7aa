// The iterator protocol used to walk collections without exposing them, the
// walks over a container's children and over a whole embedded document
// tree, and the visitor of whole-tree document operations.
//
// The walk is always:
//     for (it.First(); !it.IsDone(); it.Next()) use(it.Current());
// Iterators live on the stack or on the heap; a heap iterator is deleted
// through its virtual destructor by whoever created it. No iterator
// tolerates changes to its collection while it walks.
#pragma once

#include <memory>
#include <vector>

class CDocOb;

class Iterator {
public:
    // Positions on the first element, or makes the iterator done.
    virtual void First() = 0;
    virtual void Next() = 0;
    // True past the last element.
    virtual bool IsDone() = 0;
    virtual ~Iterator() = default;
};

template <class T>
class GenericIterator : public Iterator {
public:
    // The current element; only meaningful while not done.
    virtual T* Current() = 0;
};

// The children of one container, in the order of its list of children.
//
// Tree describes the document tree the walk runs over; the walking logic
// needs nothing else:
//     using Node = ...;        // a document object
//     using Container = ...;   // a container of document objects
//     using Position = ...;    // a place in a container's list of children;
//                              // a value-initialised Position means "none"
//     static Position First(Container* c);              // head of the children
//     static Position Next(Container* c, Position p);   // successor of p
//     static Node* At(Container* c, Position p);        // the child at p
//     static Container* AsEmbeddedContainer(Node* n);   // n as a container
//         that the recursive walk enters, else null
// The document's it_doc_ob is basic_it_doc_ob over the document's traits.
template <class Tree>
class basic_it_doc_ob : public GenericIterator<typename Tree::Node> {
public:
    using Node = typename Tree::Node;
    using Container = typename Tree::Container;
    using Position = typename Tree::Position;

    // The container is not owned; the iterator is done until First.
    explicit basic_it_doc_ob(Container* container) : container_(container) {}

    void First() override { pos_ = container_ ? Tree::First(container_) : Position(); }
    void Next() override {
        if (!IsDone()) pos_ = Tree::Next(container_, pos_);
    }
    bool IsDone() override { return pos_ == Position(); }
    Node* Current() override { return IsDone() ? nullptr : Tree::At(container_, pos_); }

private:
    Container* container_;
    Position pos_ = Position();
};

// Every document object under a root container, depth first and pre-order:
// a container comes before its children. Only containers that the tree
// counts as embedded are entered; any other container is returned but not
// entered, and an embedded container without children is returned and
// skipped over.
template <class Tree>
class basic_it_imbedded_doc_ob_recursive : public GenericIterator<typename Tree::Node> {
public:
    using Node = typename Tree::Node;
    using Container = typename Tree::Container;
    using ChildIterator = basic_it_doc_ob<Tree>;

    // The root is not owned; the walk is done until First.
    explicit basic_it_imbedded_doc_ob_recursive(Container* root) : root_(root) {}
    basic_it_imbedded_doc_ob_recursive(const basic_it_imbedded_doc_ob_recursive&) = delete;
    basic_it_imbedded_doc_ob_recursive& operator=(const basic_it_imbedded_doc_ob_recursive&) = delete;

    // Drops any walk in progress and starts again at the root's first child.
    void First() override {
        stack_.clear();
        if (!root_) return;
        Push(root_);
        if (stack_.back()->IsDone()) stack_.pop_back();
    }

    void Next() override {
        if (stack_.empty()) return;
        Node* current = stack_.back()->Current();
        Container* sub = current ? Tree::AsEmbeddedContainer(current) : nullptr;
        if (sub)
            Push(sub);
        else
            stack_.back()->Next();
        while (!stack_.empty() && stack_.back()->IsDone()) {
            stack_.pop_back();
            if (!stack_.empty()) stack_.back()->Next();
        }
    }

    bool IsDone() override { return stack_.empty(); }
    Node* Current() override { return stack_.empty() ? nullptr : stack_.back()->Current(); }

    // Number of containers whose children are being walked (the root
    // included); 0 when done.
    int Depth() const { return int(stack_.size()); }

private:
    void Push(Container* c) {
        stack_.push_back(std::make_unique<ChildIterator>(c));
        stack_.back()->First();
    }

    Container* root_;
    std::vector<std::unique_ptr<ChildIterator>> stack_;
};

// A whole-tree document operation. A container accepting a visitor calls
// Visit on itself and then on each direct child in list order.
class NodeVisitor {
public:
    virtual ~NodeVisitor() = default;
    // Hooks kept for the visitor's interface; nothing calls them.
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Visit(CDocOb* object) { (void)object; }
};
