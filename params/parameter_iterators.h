// Walks over parameters, all with the iterator protocol of
// docmodel/iterators.h (First; while !IsDone: Current, Next):
//     EmptyIterator                 nothing
//     DualIterator                  a first and then a second walk, both owned
//     it_parameter_list             a module's parameter list
//     basic_it_parameter_cug_plugs  a module's plugs that are parameters
//     basic_it_parameter_container  every parameter below a container
//     it_parameter_vst              a hosted plug-in's parameter array
// The module and container walks are templates over the document's own
// tree, like the document walks they build on.
//
// No walk tolerates changes to its collection while it runs.
#pragma once

#include "docmodel/interface_object.h"
#include "docmodel/iterators.h"
#include "params/generic_parameter.h"
#include "platform/collections.h"

#include <cstdint>
#include <memory>

// First and Next do nothing, IsDone is always true, Current is null.
template <class T, class Base = GenericIterator<T>>
class EmptyIterator : public Base {
public:
    void First() override {}
    void Next() override {}
    bool IsDone() override { return true; }
    T* Current() override { return nullptr; }
};

// The elements of a first and then of a second walk; owns both (a null half
// counts as empty).
template <class T>
class DualIterator : public GenericIterator<T> {
public:
    DualIterator(std::unique_ptr<GenericIterator<T>> first, std::unique_ptr<GenericIterator<T>> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    void First() override {
        in_first_ = true;
        if (first_) first_->First();
        if (!first_ || first_->IsDone()) SwitchToSecond();
    }
    void Next() override {
        if (in_first_) {
            first_->Next();
            if (first_->IsDone()) SwitchToSecond();
        } else if (second_) {
            second_->Next();
        }
    }
    bool IsDone() override { return !in_first_ && (!second_ || second_->IsDone()); }
    T* Current() override {
        if (IsDone()) return nullptr;
        return in_first_ ? first_->Current() : second_->Current();
    }

private:
    void SwitchToSecond() {
        in_first_ = false;
        if (second_) second_->First();
    }

    std::unique_ptr<GenericIterator<T>> first_;
    std::unique_ptr<GenericIterator<T>> second_;
    bool in_first_ = false;
};

// Every entry of a module's parameter list (not owned).
class it_parameter_list : public GenericIterator<generic_parameter> {
public:
    explicit it_parameter_list(const CList<generic_parameter*>* list) : list_(list) {}

    void First() override { pos_ = list_ ? list_->GetHeadPosition() : nullptr; }
    void Next() override {
        if (pos_) list_->GetNext(pos_);
    }
    bool IsDone() override { return pos_ == nullptr; }
    generic_parameter* Current() override { return pos_ ? list_->GetAt(pos_) : nullptr; }

private:
    const CList<generic_parameter*>* list_;
    POSITION pos_ = nullptr;
};

// The plugs of a module that count as parameters: inputs (direction 0),
// parameter plugs (3) and outputs (1) whose plug flags hold 0x4; in plug
// order. Current is null once done.
//
// Traits describe the module's plug list:
//     using Module = ...; using Plug = ...;
//     using Position = ...;  // a value-initialised Position means "none"
//     static Position First(Module* m);
//     static Position Next(Module* m, Position p);
//     static Plug* At(Module* m, Position p);
//     static int32_t Direction(Plug* p);
//     static int32_t Flags(Plug* p);
//     static generic_parameter* AsParameter(Plug* p);
template <class Traits>
class basic_it_parameter_cug_plugs : public GenericIterator<generic_parameter> {
public:
    using Module = typename Traits::Module;
    using Plug = typename Traits::Plug;
    using Position = typename Traits::Position;

    explicit basic_it_parameter_cug_plugs(Module* module) : module_(module) {}

    void First() override {
        pos_ = module_ ? Traits::First(module_) : Position();
        SkipToKept();
    }
    void Next() override {
        if (IsDone()) return;
        pos_ = Traits::Next(module_, pos_);
        SkipToKept();
    }
    bool IsDone() override { return pos_ == Position(); }
    generic_parameter* Current() override { return IsDone() ? nullptr : Traits::AsParameter(Traits::At(module_, pos_)); }

    static bool Keeps(Plug* plug) {
        const int32_t direction = Traits::Direction(plug);
        if (direction == DR_IN || direction == DR_PARAMETER) return true;
        return direction == DR_OUT && (Traits::Flags(plug) & PF_NAMEABLE) != 0;
    }

private:
    void SkipToKept() {
        while (pos_ != Position() && !Keeps(Traits::At(module_, pos_))) pos_ = Traits::Next(module_, pos_);
    }

    Module* module_;
    Position pos_ = Position();
};

// Every document object below a container, depth first (the embedded-tree
// walk of docmodel/iterators.h), keeping those that are parameters.
template <class Tree>
class basic_it_parameter_container : public GenericIterator<generic_parameter> {
public:
    using Container = typename Tree::Container;

    explicit basic_it_parameter_container(Container* root) : walk_(root) {}

    void First() override {
        walk_.First();
        SkipToParameter();
    }
    void Next() override {
        if (walk_.IsDone()) return;
        walk_.Next();
        SkipToParameter();
    }
    bool IsDone() override { return walk_.IsDone(); }
    generic_parameter* Current() override { return walk_.IsDone() ? nullptr : dynamic_cast<generic_parameter*>(walk_.Current()); }

private:
    void SkipToParameter() {
        while (!walk_.IsDone() && !dynamic_cast<generic_parameter*>(walk_.Current())) walk_.Next();
    }

    basic_it_imbedded_doc_ob_recursive<Tree> walk_;
};

// The non-null entries of a hosted plug-in's parameter array (not owned).
template <class P = generic_parameter>
class it_parameter_vst : public GenericIterator<generic_parameter> {
public:
    it_parameter_vst(P* const* entries, int32_t count)
        : entries_(entries), count_(entries && count > 0 ? count : 0), index_(count_) {}

    void First() override {
        index_ = 0;
        SkipEmpty();
    }
    void Next() override {
        if (IsDone()) return;
        ++index_;
        SkipEmpty();
    }
    bool IsDone() override { return index_ >= count_; }
    generic_parameter* Current() override { return IsDone() ? nullptr : entries_[index_]; }

private:
    void SkipEmpty() {
        while (index_ < count_ && !entries_[index_]) ++index_;
    }

    P* const* entries_;
    int32_t count_;
    int32_t index_;  // done until First
};
