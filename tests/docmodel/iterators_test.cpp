// The child walk and the recursive embedded-tree walk over a small fake
// document tree, with the iterator protocol as the document code uses it.
#include "docmodel/iterators.h"

#include <gtest/gtest.h>

#include <cctype>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fake document tree: every node has a name; a container node holds an
// ordered list of children and may or may not count as embedded.
struct FakeNode {
    explicit FakeNode(std::string n) : name(std::move(n)) {}
    // Makes the type polymorphic, which the dynamic_cast in AsEmbeddedContainer needs, and lets
    // containers be deleted through the node pointers that own them.
    virtual ~FakeNode() = default;
    std::string name;
};

// Keeps order and ownership apart: the list of raw pointers is what the iterators walk, the vector
// keeps the nodes alive until the container goes. Nested containers are owned by their parent, so
// destroying the root frees the whole tree.
struct FakeContainer : FakeNode {
    FakeContainer(std::string n, bool embedded) : FakeNode(std::move(n)), embedded(embedded) {}
    FakeNode* Add(std::unique_ptr<FakeNode> child) {
        owned.push_back(std::move(child));
        // The raw pointer stays valid when the vector grows, because only the owning pointers move
        // and not the nodes.
        children.push_back(owned.back().get());
        return children.back();
    }
    FakeNode* Leaf(const std::string& n) { return Add(std::make_unique<FakeNode>(n)); }
    FakeContainer* Sub(const std::string& n, bool isEmbedded) {
        return static_cast<FakeContainer*>(Add(std::make_unique<FakeContainer>(n, isEmbedded)));
    }
    bool embedded;
    // A position is the address of an entry in this list. A std::list keeps that address stable
    // while further children are added, which a vector would not.
    std::list<FakeNode*> children;
    std::vector<std::unique_ptr<FakeNode>> owned;
};

struct FakeTree {
    using Node = FakeNode;
    using Container = FakeContainer;
    // A pointer to the list entry; null is "none".
    using Position = FakeNode* const*;

    // Turns the end of the list into the null position, which is how the tree reports that no
    // child is left. An empty container therefore gives null from First.
    static Position Locate(Container* c, std::list<FakeNode*>::iterator it) {
        return it == c->children.end() ? nullptr : &*it;
    }
    // Recovers the list iterator by comparing entry addresses, not node pointers. A position that
    // does not belong to this container gives end().
    static std::list<FakeNode*>::iterator Find(Container* c, Position p) {
        for (auto it = c->children.begin(); it != c->children.end(); ++it)
            if (&*it == p) return it;
        return c->children.end();
    }
    static Position First(Container* c) { return Locate(c, c->children.begin()); }
    // The position must belong to this container. Find would return end() for a foreign or null
    // one, and end() cannot be advanced.
    static Position Next(Container* c, Position p) { return Locate(c, std::next(Find(c, p))); }
    static Node* At(Container*, Position p) { return *p; }
    // Decides where the recursive walk descends. Leaves and containers with the embedded mark off
    // both give null, so they are returned as nodes but not entered.
    static Container* AsEmbeddedContainer(Node* n) {
        auto* c = dynamic_cast<FakeContainer*>(n);
        return c && c->embedded ? c : nullptr;
    }
};

using ChildIt = basic_it_doc_ob<FakeTree>;
using TreeIt = basic_it_imbedded_doc_ob_recursive<FakeTree>;

// Uses the iterator through its base class, in the order First, IsDone, Current, Next. Since it
// calls First itself, it can be run again on a used iterator.
std::vector<std::string> Walk(GenericIterator<FakeNode>& it) {
    std::vector<std::string> names;
    for (it.First(); !it.IsDone(); it.Next()) names.push_back(it.Current()->name);
    return names;
}

using Names = std::vector<std::string>;

// C is marked embedded and holds B, yet B must not appear: the child walk stays on one level
// whatever the mark says.
TEST(IteratorsChildren, WalkInListOrderWithoutEntering) {
    FakeContainer root("R", false);
    root.Leaf("A");
    root.Sub("C", true)->Leaf("B");
    root.Leaf("D");
    ChildIt it(&root);
    EXPECT_TRUE(it.IsDone()) << "done before First";
    EXPECT_EQ(Walk(it), (Names{"A", "C", "D"}));
    EXPECT_EQ(Walk(it), (Names{"A", "C", "D"})) << "First restarts";
}

TEST(IteratorsChildren, EmptyContainerIsDoneRightAfterFirst) {
    FakeContainer root("R", false);
    ChildIt it(&root);
    it.First();
    EXPECT_TRUE(it.IsDone());
    EXPECT_EQ(it.Current(), nullptr);
    it.Next();  // harmless when done
    EXPECT_TRUE(it.IsDone());
}

struct TreeCase {
    const char* title;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*build)(FakeContainer& root);
    Names expected;
};

// In the deep nesting row, x is the last node on four levels at once. After it the walk has to
// close C3, C2 and C1 before it finds "after" in the root.
const TreeCase kTreeCases[] = {
    {"embedded container between leaves",
     [](FakeContainer& r) {
         r.Leaf("A");
         r.Sub("C", true)->Leaf("B");
         r.Leaf("D");
     },
     {"A", "C", "B", "D"}},
    {"empty embedded container is returned and skipped",
     [](FakeContainer& r) {
         r.Leaf("A");
         r.Sub("E", true);
         r.Leaf("D");
     },
     {"A", "E", "D"}},
    {"container that is not embedded is not entered",
     [](FakeContainer& r) {
         r.Leaf("A");
         r.Sub("N", false)->Leaf("hidden");
         r.Leaf("D");
     },
     {"A", "N", "D"}},
    {"deep nesting closing several levels at once",
     [](FakeContainer& r) {
         FakeContainer* c1 = r.Sub("C1", true);
         FakeContainer* c2 = c1->Sub("C2", true);
         c2->Sub("C3", true)->Leaf("x");
         r.Leaf("after");
     },
     {"C1", "C2", "C3", "x", "after"}},
    {"trailing embedded containers, the last one empty",
     [](FakeContainer& r) {
         r.Sub("C", true)->Leaf("B");
         r.Sub("E", true);
     },
     {"C", "B", "E"}},
    {"a non-embedded container inside an embedded one",
     [](FakeContainer& r) {
         FakeContainer* c = r.Sub("C", true);
         c->Sub("N", false)->Leaf("hidden");
         c->Leaf("B");
     },
     {"C", "N", "B"}},
    {"only an empty embedded container", [](FakeContainer& r) { r.Sub("E", true); }, {"E"}},
};

class IteratorsRecursive : public ::testing::TestWithParam<TreeCase> {};

TEST_P(IteratorsRecursive, WalksPreOrderEnteringOnlyEmbeddedContainers) {
    // The root is not marked embedded, and still its children are walked. The mark matters for
    // containers met during the walk, not for the starting one.
    FakeContainer root("R", false);
    GetParam().build(root);
    TreeIt it(&root);
    EXPECT_TRUE(it.IsDone()) << "done until First";
    EXPECT_EQ(Walk(it), GetParam().expected);
    // A finished walk must have closed its levels, the root's included.
    EXPECT_EQ(it.Depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(IteratorsTrees, IteratorsRecursive, ::testing::ValuesIn(kTreeCases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so blanks
                             // and commas in the titles become '_'. The cast is needed because
                             // isalnum is undefined for negative char values. Titles must stay
                             // distinct after this replacement.
                             for (const char* p = info.param.title; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(IteratorsRecursiveWalk, EmptyRootIsDoneAtOnce) {
    FakeContainer root("R", true);
    TreeIt it(&root);
    it.First();
    EXPECT_TRUE(it.IsDone());
    EXPECT_EQ(it.Depth(), 0);
    EXPECT_EQ(it.Current(), nullptr);
    it.Next();
    EXPECT_TRUE(it.IsDone());
}

// Depth counts the open levels, starting with 1 for the root's children: C1 is at 1, C2 at 2 and x
// at 3. Calling First in the middle of the walk has to drop the inner two and return to 1.
TEST(IteratorsRecursiveWalk, FirstRestartsAndDropsThePreviousWalk) {
    FakeContainer root("R", false);
    FakeContainer* c1 = root.Sub("C1", true);
    c1->Sub("C2", true)->Leaf("x");
    root.Leaf("y");
    TreeIt it(&root);
    it.First();
    it.Next();
    it.Next();
    ASSERT_EQ(it.Current()->name, "x");
    EXPECT_EQ(it.Depth(), 3);
    it.First();
    EXPECT_EQ(it.Depth(), 1);
    EXPECT_EQ(it.Current()->name, "C1");
    EXPECT_EQ(Walk(it), (Names{"C1", "C2", "x", "y"}));
}

TEST(IteratorsRecursiveWalk, AbandonedWalkOnTheHeapFreesItsIterators) {
    FakeContainer root("R", false);
    root.Sub("C1", true)->Sub("C2", true)->Leaf("x");
    GenericIterator<FakeNode>* it = new TreeIt(&root);
    it->First();
    // Two steps lead to x inside C1 and C2, so the iterator is deleted while nested levels are
    // still open.
    it->Next();
    it->Next();
    EXPECT_EQ(it->Current()->name, "x");
    delete it;  // through the base: the sanitizer reports any leak
}

}  // namespace
