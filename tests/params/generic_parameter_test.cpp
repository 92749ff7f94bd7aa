// The default text and normalised forms of parameters by datatype, their
// notifications, the lookup by name, the parameter walks and the
// genetic-programming arrays.
#include "params/generic_parameter.h"

#include "params/gp_array.h"
#include "params/parameter_iterators.h"
#include "params_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <vector>

namespace {

using params_test::TestParameter;

// One row: a parameter of `datatype` with `list` and value text `value`;
// what it answers for its normalised value and display text, what a host
// is shown for x, and the value text after SetValueNormalised(x).
struct FormCase {
    const char* name;
    int datatype;
    const char* list;
    const char* value;
    float normalised;
    const char* display;
    float x;
    const char* formatted;
    const char* afterSet;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An enum's normalised value is its index divided by count - 1: index 2 of four gives 2/3, and
// value 20 in the Off/On/Auto list is index 1 of three, so 0.5. A single entry or an unlisted
// value gives 0. Inputs outside 0 to 1 act as the nearer end, and NaN acts as 0. A double is
// divided by 10 for reading, yet setting it leaves the text alone.
const FormCase kFormCases[] = {
    // Four entries: setting rounds down (floor((4 - 0.00001) x)), showing
    // truncates 4x, so the two disagree at 0.5 as they always have.
    {"EnumFourAtOne", DT_ENUM, "A,B,C,D", "0", 0.0f, "A", 1.0f, "D", "3"},
    {"EnumFourAtHalf", DT_ENUM, "A,B,C,D", "2", 2.0f / 3.0f, "C", 0.5f, "C", "1"},
    {"EnumFourAtZero", DT_ENUM, "A,B,C,D", "3", 1.0f, "D", 0.0f, "A", "0"},
    {"EnumFourAboveOne", DT_ENUM, "A,B,C,D", "1", 1.0f / 3.0f, "B", 1.5f, "D", "3"},
    {"EnumFourBelowZero", DT_ENUM, "A,B,C,D", "1", 1.0f / 3.0f, "B", -0.5f, "A", "0"},
    {"EnumFourNotANumber", DT_ENUM, "A,B,C,D", "1", 1.0f / 3.0f, "B", kNaN, "A", "0"},
    {"EnumOneEntry", DT_ENUM, "Only=7", "7", 0.0f, "Only", 1.0f, "Only", "7"},
    {"EnumExplicitValues", DT_ENUM, "Off=10,On=20,Auto=30", "20", 0.5f, "On", 0.99f, "Auto", "30"},
    {"EnumValueNotInList", DT_ENUM, "A,B", "9", 0.0f, "", 0.25f, "A", "0"},
    {"EnumEmptyList", DT_ENUM, "", "0", 0.0f, "", 0.5f, "", "0"},
    {"RangeAtOne", DT_ENUM, "range 0,127", "64", 64.0f / 127.0f, "64", 1.0f, "127", "127"},
    {"RangeOutsideValueShowsTheNumber", DT_ENUM, "range 5,9", "300", 0.0f, "300", 0.5f, "7", "7"},
    {"BoolAtHalfIsOff", DT_BOOL, "", "1", 1.0f, "true", 0.5f, "false", "0"},
    {"BoolJustAboveHalfIsOn", DT_BOOL, "", "0", 0.0f, "false", 0.51f, "true", "1"},
    {"BoolOtherTextIsOff", DT_BOOL, "", "yes", 0.0f, "false", 1.0f, "true", "1"},
    {"DoubleTenIsFullScale", DT_DOUBLE, "", "5", 0.5f, "5", 0.3f, "5", "5"},
    {"DoubleFraction", DT_DOUBLE, "", "2.5", 0.25f, "2.5", 1.0f, "2.5", "2.5"},
    {"TextIsZero", DT_TEXT, "", "hello", 0.0f, "hello", 0.7f, "hello", "hello"},
    {"IntIsZero", DT_INT, "", "42", 0.0f, "42", 1.0f, "42", "42"},
    {"FloatIsZero", DT_FLOAT, "", "1.5", 0.0f, "1.5", 1.0f, "1.5", "1.5"},
    {"AudioIsZero", DT_AUDIO, "", "0.3", 0.0f, "0.3", 1.0f, "0.3", "0.3"},
};

class ParameterForms : public ::testing::TestWithParam<FormCase> {};

// At 0.5 with four entries the host is shown index 2, "C", while setting stores floor(3.99999 *
// 0.5) = 1. That is why formatted and afterSet are separate columns.
TEST_P(ParameterForms, NormalisedDisplayAndHostTexts) {
    const FormCase& c = GetParam();
    TestParameter p(c.datatype, c.value, c.list);
    EXPECT_FLOAT_EQ(p.GetValueNormalised(), c.normalised);
    EXPECT_EQ(p.GetDisplayText(), c.display);
    EXPECT_EQ(p.FormatNormalised(c.x), c.formatted);
    EXPECT_EQ(p.value, c.value) << "FormatNormalised must not change the value";
    // Setting comes last because the checks above need the value the row started with.
    p.SetValueNormalised(c.x);
    EXPECT_EQ(p.value, c.afterSet);
}

// The row's name becomes part of the test name, so names must be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ByDatatype, ParameterForms, ::testing::ValuesIn(kFormCases),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(ParameterDefaults, MinAndMaxComeFromTheListEnds) {
    struct Case {
        // The ends are taken by position, not by size: "A=4,B=8,C=2" answers 4 and 2, although 8
        // is the largest value. A reversed range such as "range 10,0" answers like an empty list,
        // with 0 for both.
        const char* list;
        int32_t min, max;
    } cases[] = {
        {"A=4,B=8,C=2", 4, 2},
        {"range 3,17", 3, 17},
        {"", 0, 0},
        {"range 10,0", 0, 0},
    };
    for (const Case& c : cases) {
        TestParameter p(DT_ENUM, "0", c.list);
        EXPECT_EQ(p.GetMinValue(), c.min) << c.list;
        EXPECT_EQ(p.GetMaxValue(), c.max) << c.list;
    }
    TestParameter plain(DT_FLOAT, "1");
    EXPECT_FALSE(plain.CanBeAutomated());
    EXPECT_FALSE(plain.IsReadOnly());
    // With no controller assigned the answer is -1, which cannot be mistaken for a real controller
    // number because those start at 0.
    EXPECT_EQ(plain.GetMidiControllerId(), -1);
    EXPECT_EQ(plain.GetMidiNrpn(), -1);
    EXPECT_EQ(plain.GetParameterId(), 0);
}

// Records every notification with its argument.
struct Recorder : Notifiable {
    struct Entry {
        int id;
        void* arg;
    };
    void OnNotify(Notifier* from, int id, void* arg) override {
        entries.push_back({id, arg});
        // The listener removes itself from inside the notification, so the notifier must cope with
        // its list changing while it is sending.
        if (id == kNotifySubjectDestroyed) from->Detach(this);
    }
    std::vector<Entry> entries;
};

TEST(ParameterNotifications, EachNotifierSendsItsIdAndOrigin) {
    // The recorder is declared outside the block so that it is still alive when the parameter's
    // destructor sends its last notification.
    Recorder r;
    {
        TestParameter p(DT_INT, "1");
        p.Attach(&r);
        p.NotifyValueChanged();
        p.NotifyValueChangedFromDsp();
        p.NotifyListChanged();
        p.NotifyEditableChanged();
    }
    // Four calls inside the block plus one notification from the destructor make five.
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_EQ(r.entries[0].id, 31);
    // The argument is a plain number carried in a pointer, not an address. Both value changes
    // share id 31, so this is what tells a DSP change (1) from an ordinary one (0).
    EXPECT_EQ(r.entries[0].arg, reinterpret_cast<void*>(0));
    EXPECT_EQ(r.entries[1].id, 31);
    EXPECT_EQ(r.entries[1].arg, reinterpret_cast<void*>(1));
    EXPECT_EQ(r.entries[2].id, 37);
    EXPECT_EQ(r.entries[3].id, 38);
    EXPECT_EQ(r.entries[4].id, 8) << "the destructor announces the end";
}

// This listener ignores the destroy notification and stays in the list. A destructor that looped
// until the list was empty would hang here; it has to tell each entry once and finish.
TEST(ParameterNotifications, DestructorEndsEvenWhenAListenerStaysAttached) {
    struct Stubborn : Notifiable {
        void OnNotify(Notifier*, int id, void*) override { ids.push_back(id); }
        std::vector<int> ids;
    } stubborn;
    {
        TestParameter p(DT_INT, "1");
        p.Attach(&stubborn);
        // The second Attach adds a second entry, so the same listener hears id 8 twice.
        p.Attach(&stubborn);
    }
    EXPECT_EQ(stubborn.ids, (std::vector<int>{8, 8}));
}

// An owner of parameters over a plain list.
class ParameterOwner : public HasParameters {
public:
    // Each call builds a new iterator for the caller to own. It refers to the owner's list, so the
    // owner must outlive it.
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override {
        ++iteratorsMade;
        return std::make_unique<it_parameter_list>(&list);
    }
    // The pointers are borrowed from the tests, which keep the parameters as locals.
    CList<generic_parameter*> list;
    int iteratorsMade = 0;
};

TEST(FindParameter, MatchesNameByteForByteAndThePerPatchFlag) {
    TestParameter a(DT_INT, "1"), b(DT_INT, "2"), c(DT_INT, "3");
    a.name = "Gain";
    b.name = "Gain";
    b.perPatch = true;
    c.name = "gain";
    ParameterOwner owner;
    owner.list.AddTail(&a);
    owner.list.AddTail(&b);
    owner.list.AddTail(&c);

    // Two parameters are both named "Gain" and only the flag separates them: false finds a and
    // true finds b.
    EXPECT_EQ(owner.FindParameter("Gain", false), &a);
    EXPECT_EQ(owner.FindParameter("Gain", true), &b);
    EXPECT_EQ(owner.FindParameter("gain", false), &c);
    EXPECT_EQ(owner.FindParameter("gain", true), nullptr) << "right name, other per-patch flag";
    EXPECT_EQ(owner.FindParameter("GAIN", false), nullptr);
    EXPECT_EQ(owner.FindParameter("Gain ", false), nullptr);

    ParameterOwner empty;
    EXPECT_EQ(empty.FindParameter("Gain", false), nullptr);
}

// Begins with First, so it also works on an iterator that has already been walked to its end.
std::vector<generic_parameter*> Walk(GenericIterator<generic_parameter>& it) {
    std::vector<generic_parameter*> seen;
    for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.Current());
    return seen;
}

using Params = std::vector<generic_parameter*>;

TEST(ParameterIterators, EmptyAndDualWalks) {
    TestParameter a(DT_INT), b(DT_INT), c(DT_INT);
    CList<generic_parameter*> first, second;
    first.AddTail(&a);
    second.AddTail(&b);
    second.AddTail(&c);

    EmptyIterator<generic_parameter> empty;
    EXPECT_TRUE(Walk(empty).empty());
    EXPECT_EQ(empty.Current(), nullptr);

    struct Case {
        const char* name;
        CList<generic_parameter*>* first;
        CList<generic_parameter*>* second;
        Params expected;
    };
    CList<generic_parameter*> none;
    const Case cases[] = {
        {"both", &first, &second, {&a, &b, &c}},
        {"first empty starts on the second", &none, &second, {&b, &c}},
        {"second empty", &first, &none, {&a}},
        {"both empty is done at once", &none, &none, {}},
    };
    for (const Case& k : cases) {
        // The dual iterator takes over both halves, so every case makes new ones. The lists
        // beneath them are borrowed and used again by later cases.
        DualIterator<generic_parameter> dual(std::make_unique<it_parameter_list>(k.first),
                                             std::make_unique<it_parameter_list>(k.second));
        EXPECT_EQ(Walk(dual), k.expected) << k.name;
        // The first walk ended in the second half, so First has to rewind both halves and return
        // to the first.
        EXPECT_EQ(Walk(dual), k.expected) << k.name << " (walked again)";
        EXPECT_EQ(dual.Current(), nullptr);
    }
    // A null half counts as an empty one, in the same way as an EmptyIterator.
    DualIterator<generic_parameter> halves(nullptr, std::make_unique<EmptyIterator<generic_parameter>>());
    EXPECT_TRUE(Walk(halves).empty());
}

// A module whose plugs have a direction and flags; each plug is a parameter.
struct FakePlug : TestParameter {
    FakePlug(int32_t d, int32_t f) : TestParameter(DT_FLOAT), direction(d), flags(f) {}
    int32_t direction;
    int32_t flags;
};

struct FakeModule {
    std::list<FakePlug*> plugs;
};

struct FakePlugTraits {
    using Module = FakeModule;
    using Plug = FakePlug;
    using Position = FakePlug* const*;
    // A position is the address of the list's slot, not of the plug it points to. Nodes of a
    // std::list do not move, so the address stays good while the element is in the list. Null
    // stands for the end, which must be tested first because the end iterator cannot be
    // dereferenced.
    static Position Locate(Module* m, std::list<FakePlug*>::iterator it) { return it == m->plugs.end() ? nullptr : &*it; }
    // Turns a slot address back into an iterator by a linear search, giving end() when the slot is
    // not in this list.
    static std::list<FakePlug*>::iterator Find(Module* m, Position p) {
        for (auto it = m->plugs.begin(); it != m->plugs.end(); ++it)
            if (&*it == p) return it;
        return m->plugs.end();
    }
    static Position First(Module* m) { return Locate(m, m->plugs.begin()); }
    // The position must belong to a plug in the list: for null or a foreign one Find gives end(),
    // and stepping past that is undefined.
    static Position Next(Module* m, Position p) { return Locate(m, std::next(Find(m, p))); }
    static Plug* At(Module*, Position p) { return *p; }
    static int32_t Direction(Plug* p) { return p->direction; }
    static int32_t Flags(Plug* p) { return p->flags; }
    static generic_parameter* AsParameter(Plug* p) { return p; }
};

TEST(ParameterIterators, ModulePlugsKeepInputsParametersAndNameableOutputs) {
    // Inputs and parameters are kept whatever their flags, while an output needs PF_NAMEABLE. So
    // out and lastOut are dropped, the latter having just PF_FILE_NAME, and io is dropped for its
    // direction although it is nameable.
    FakePlug in(DR_IN, 0), out(DR_OUT, 0), namedOut(DR_OUT, PF_NAMEABLE | PF_GUI), io(DR_CONTAINER_IO, PF_NAMEABLE),
        param(DR_PARAMETER, 0), lastOut(DR_OUT, PF_FILE_NAME);
    FakeModule module;
    // Unwanted plugs stand at both ends, so First has to skip ahead to reach a match and the last
    // Next has to run off the end without one.
    module.plugs = {&out, &in, &namedOut, &io, &param, &lastOut};
    basic_it_parameter_cug_plugs<FakePlugTraits> it(&module);
    EXPECT_TRUE(it.IsDone()) << "done until First";
    EXPECT_EQ(Walk(it), (Params{&in, &namedOut, &param}));
    EXPECT_EQ(it.Current(), nullptr) << "asking past the end answers null";

    FakeModule onlyOutputs;
    onlyOutputs.plugs = {&out, &lastOut};
    basic_it_parameter_cug_plugs<FakePlugTraits> none(&onlyOutputs);
    EXPECT_TRUE(Walk(none).empty());
}

// A document tree in which some nodes are parameters.
struct Node {
    // The virtual destructor makes Node polymorphic, which the dynamic_cast in AsEmbeddedContainer
    // requires.
    virtual ~Node() = default;
};
// The node and the parameter are separate bases at different addresses in one object, so going
// from one to the other takes a real conversion.
struct ParamNode : Node, TestParameter {
    ParamNode() : TestParameter(DT_INT) {}
};
struct Box : Node {
    explicit Box(bool e) : embedded(e) {}
    bool embedded;
    std::list<Node*> children;
};
struct FakeTree {
    using Node = ::Node;
    using Container = Box;
    using Position = Node* const*;
    // Same scheme as the plug traits: a slot address for an element and null for the end.
    static Position Locate(Box* c, std::list<Node*>::iterator it) { return it == c->children.end() ? nullptr : &*it; }
    static std::list<Node*>::iterator Find(Box* c, Position p) {
        for (auto it = c->children.begin(); it != c->children.end(); ++it)
            if (&*it == p) return it;
        return c->children.end();
    }
    static Position First(Box* c) { return Locate(c, c->children.begin()); }
    static Position Next(Box* c, Position p) { return Locate(c, std::next(Find(c, p))); }
    static Node* At(Box*, Position p) { return *p; }
    // A box that is not embedded gives null just as a plain node does, so the walk does not go
    // down into it.
    static Box* AsEmbeddedContainer(Node* n) {
        auto* b = dynamic_cast<Box*>(n);
        return b && b->embedded ? b : nullptr;
    }
};

TEST(ParameterIterators, ContainerWalkFindsParametersAtEveryEmbeddedLevel) {
    ParamNode p1, p2, p3, hidden;
    Node plain;
    Box root(false), inner(true), closed(false), emptyBox(true);
    inner.children = {&plain, &p2};
    closed.children = {&hidden};
    // The walk yields p1, enters emptyBox and comes back with nothing, skips plain inside inner
    // and yields p2, passes closed without seeing hidden, then yields p3. Returning from a box
    // must resume at the sibling after it. The root is walked although it is not marked embedded,
    // since it is the starting point.
    root.children = {&p1, &emptyBox, &inner, &closed, &p3};
    basic_it_parameter_container<FakeTree> it(&root);
    EXPECT_EQ(Walk(it), (Params{&p1, &p2, &p3}));

    Box nothing(false);
    // The sole child is neither a parameter nor a box, so First must reach the end by itself.
    nothing.children = {&plain};
    basic_it_parameter_container<FakeTree> none(&nothing);
    EXPECT_TRUE(Walk(none).empty());
}

TEST(ParameterIterators, HostedPluginArraySkipsEmptyEntries) {
    TestParameter a(DT_VST_PARAMETER), b(DT_VST_PARAMETER);
    // Nulls stand at the front, in a run in the middle and at the end, so both First and Next have
    // to skip them.
    TestParameter* entries[] = {nullptr, &a, nullptr, nullptr, &b, nullptr};
    it_parameter_vst<TestParameter> it(entries, 6);
    EXPECT_TRUE(it.IsDone()) << "done until First";
    EXPECT_EQ(Walk(it), (Params{&a, &b}));
    // A null array is treated as empty even though the count says 4, and a negative count below is
    // treated as empty although the array is real.
    it_parameter_vst<TestParameter> none(nullptr, 4);
    EXPECT_TRUE(Walk(none).empty());
    it_parameter_vst<TestParameter> negative(entries, -3);
    EXPECT_TRUE(Walk(negative).empty());
}

// -------------------------------------------------------------------------
// Genetic programming

TEST(Random15, GivesTheClassicSequenceWithinFifteenBits) {
    Random15 r;
    // These four values fix the sequence of a newly built generator, before any call to Seed.
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    EXPECT_EQ(r.Next(), 26500);
    r.Seed(12345);
    // The two extremes start at the opposite ends of the range so that the draws pull them apart.
    // With 100000 draws over 32768 possible values there are about three per value, and the fixed
    // seed makes the outcome the same on every run.
    int32_t lowest = Random15::kMax, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t v = r.Next();
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(GpArray, RandomiseFillsDoublesWithinZeroToTen) {
    TestParameter p(DT_DOUBLE, "1");
    // A fixed seed keeps the result independent of how many numbers earlier tests drew.
    GpRandom().Seed(7);
    std::unique_ptr<gp_array> a = p.CreateGpArray(200);
    ASSERT_EQ(a->GetCount(), 200);
    EXPECT_EQ(a->GetDatatype(), DT_DOUBLE);
    EXPECT_EQ(a->GetOwner(), &p);
    a->Randomise();
    // Starting the extremes the wrong way round lets the elements set both. An array of equal
    // values would give a spread of 0 and fail the last check.
    double lowest = 10, highest = 0;
    for (int i = 0; i < a->GetCount(); ++i) {
        lowest = std::min(lowest, a->GetDoubleElement(i));
        highest = std::max(highest, a->GetDoubleElement(i));
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(highest, 10.0);
    EXPECT_GT(highest - lowest, 5.0) << "values spread over the range";

    // Other datatypes are left as they are.
    TestParameter audio(DT_AUDIO, "1");
    std::unique_ptr<gp_array> b = audio.CreateGpArray(3);
    // One element is given a value and the others keep their initial 0, so both kinds show that
    // Randomise left the audio array alone.
    b->SetFloatElement(1, 0.25f);
    b->Randomise();
    EXPECT_EQ(b->GetFloatElement(1), 0.25f);
    EXPECT_EQ(b->GetFloatElement(0), 0.0f);
}

TEST(GpArray, CrossoverTakesEitherParentWithASmallMutation) {
    TestParameter d(DT_DOUBLE, "1");
    std::unique_ptr<gp_array> a = d.CreateGpArray(3);
    a->SetDoubleElement(0, 1.0);
    a->SetDoubleElement(1, 2.0);
    GpRandom().Seed(99);
    int fromA = 0, fromB = 0;
    for (int i = 0; i < 1000; ++i) {
        // The first index is the element written and the other two are the parents, so elements 0
        // and 1 keep their values through all the rounds.
        a->Crossover(2, 0, 1);
        const double v = a->GetDoubleElement(2);
        // The parents are 1.0 apart and the tolerance is 0.0025, so a child can match one of them
        // at most.
        if (std::fabs(v - 1.0) <= 0.0025)
            ++fromA;
        else if (std::fabs(v - 2.0) <= 0.0025)
            ++fromB;
        else
            FAIL() << "mutation too large: " << v;
    }
    // An even choice gives about 500 of each in 1000 rounds. The limit of 350 leaves wide room for
    // chance but still catches a strong bias.
    EXPECT_GT(fromA, 350);
    EXPECT_GT(fromB, 350);

    TestParameter e(DT_ENUM, "0", "A,B,C");
    std::unique_ptr<gp_array> choices = e.CreateGpArray(3);
    // The values 5 and 9 lie outside the three-entry list on purpose: the child must be an exact
    // copy of a parent, neither mutated nor forced into the list.
    choices->SetShortElement(0, 5);
    choices->SetShortElement(1, 9);
    std::vector<int> seen;
    for (int i = 0; i < 200; ++i) {
        choices->Crossover(2, 0, 1);
        seen.push_back(choices->GetShortElement(2));
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), 5), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 9), seen.end());
    for (int v : seen) EXPECT_TRUE(v == 5 || v == 9);

    // Indices outside the array are ignored.
    a->Crossover(7, 0, 1);
    // A bad parent index is refused as well as a bad target, so element 0 keeps its 1.0 although
    // it is a valid target.
    a->Crossover(0, -1, 1);
    EXPECT_EQ(a->GetDoubleElement(0), 1.0);
}

TEST(GpArray, ApplyElementWritesTheValueText) {
    TestParameter d(DT_DOUBLE, "0");
    std::unique_ptr<gp_array> a = d.CreateGpArray(2);
    a->SetDoubleElement(1, 1.5);
    a->ApplyElement(1);
    // A double is written with six decimals, so 1.5 becomes "1.500000".
    EXPECT_EQ(d.value, "1.500000");

    TestParameter e(DT_ENUM, "0", "A,B,C");
    std::unique_ptr<gp_array> b = e.CreateGpArray(2);
    // An enum element is written as its plain number, sign included, even when no list entry has
    // that value.
    b->SetShortElement(0, -2);
    b->ApplyElement(0);
    EXPECT_EQ(e.value, "-2");

    TestParameter t(DT_TEXT, "keep");
    std::unique_ptr<gp_array> c = t.CreateGpArray(2);
    // A text parameter is not written at all, neither for the valid index 0 nor for index 5, which
    // is past the two elements.
    c->ApplyElement(0);
    c->ApplyElement(5);
    EXPECT_EQ(t.setValueTextCalls, 0);

    // A negative size gives an empty array, not a failure.
    std::unique_ptr<gp_array> negative = d.CreateGpArray(-4);
    EXPECT_EQ(negative->GetCount(), 0);
}

}  // namespace
