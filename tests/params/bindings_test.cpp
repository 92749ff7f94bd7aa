// Typed variables and controls over the five value pairs, metadata, relays
// and converters, and the lifetimes of bound objects (run under
// AddressSanitizer, which turns a dangling attach entry into a failure).
#include "params/bindings.h"

#include "params_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A control that logs what it hears, with its variable's value at the time.
template <class T, class MD>
class LoggingControl : public control_std<T, MD> {
public:
    // The log is borrowed and may be null, in which case only the counters run. Several controls
    // can share one log under different names, so the order of calls across them can be checked.
    explicit LoggingControl(std::vector<std::string>* log = nullptr, std::string name = "c") : log_(log), name_(std::move(name)) {}
    ~LoggingControl() override = default;
    void OnValueChanged() override {
        ++values;
        if (log_) log_->push_back(name_ + ".value");
    }
    void OnMetaDataChanged() override {
        ++metadata;
        if (log_) log_->push_back(name_ + ".meta");
    }
    void OnDetached() override {
        ++detached;
        if (log_) log_->push_back(name_ + ".detached");
        control_std<T, MD>::OnDetached();
    }
    // The counts include the callbacks that Attach itself causes, so a test of later calls either
    // resets them or allows for them.
    int values = 0;
    int metadata = 0;
    int detached = 0;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// The five pairs, each with two distinct values (A not the default) and a pair of
// another type for mismatched attaches.
struct BoolPair {
    using T = bool;
    using MD = MetaData_none;
    using Other = variable<int, MetaData_none>;
    // A differs from T{} in each pair, so writing it to a fresh variable is a change. B may equal
    // the default, as it does here.
    static T A() { return true; }
    static T B() { return false; }
};
struct EnumPair {
    using T = short;
    using MD = MetaData_enum;
    using Other = variable<bool, MetaData_none>;
    static T A() { return 3; }
    static T B() { return -7; }
};
struct IntPair {
    using T = int;
    using MD = MetaData_none;
    using Other = variable<float, MetaData_float>;
    static T A() { return 123456; }
    static T B() { return -1; }
};
struct FloatPair {
    using T = float;
    using MD = MetaData_float;
    using Other = variable<int, MetaData_none>;
    static T A() { return 2.5f; }
    static T B() { return -0.125f; }
};
struct TextPair {
    using T = CString;
    using MD = MetaData_filename;
    using Other = variable<short, MetaData_enum>;
    static T A() { return "a.wav"; }
    static T B() { return "b"; }
};

// Each TYPED_TEST below runs once for each entry in Pairs, with TypeParam as the pair and
// TestFixture as this class built on it. The aliases depend on the pair, hence the typename in
// front of their uses.
template <class P>
class TypedBinding : public ::testing::Test {
protected:
    using T = typename P::T;
    using MD = typename P::MD;
    using Var = variable<T, MD>;
    using Control = LoggingControl<T, MD>;
};

using Pairs = ::testing::Types<BoolPair, EnumPair, IntPair, FloatPair, TextPair>;
TYPED_TEST_SUITE(TypedBinding, Pairs);

TYPED_TEST(TypedBinding, EqualWritesNotifyNothing) {
    typename TestFixture::Var v;
    typename TestFixture::Control c;
    ASSERT_TRUE(c.Attach(&v));
    c.values = 0;
    v.SetValue(typename TestFixture::T{});
    EXPECT_EQ(c.values, 0) << "the initial value written again";
    v.SetValue(TypeParam::A());
    EXPECT_EQ(c.values, 1);
    v.SetValue(TypeParam::A());
    EXPECT_EQ(c.values, 1) << "the same value written again";
    EXPECT_EQ(v.GetValue(), TypeParam::A());
}

TYPED_TEST(TypedBinding, QuietWritesNeverNotify) {
    typename TestFixture::Var v;
    typename TestFixture::Control c;
    ASSERT_TRUE(c.Attach(&v));
    // Starting from A matters for bool, where B is the default: without this step the quiet write
    // of B would change nothing and prove nothing.
    v.SetValue(TypeParam::A());
    c.values = 0;
    v.SetValueQuiet(TypeParam::B());
    EXPECT_EQ(c.values, 0);
    EXPECT_EQ(v.GetValue(), TypeParam::B());
    // The quiet write has already stored B, so this SetValue sees no difference, and the control
    // is never told of the new value.
    v.SetValue(TypeParam::B());
    EXPECT_EQ(c.values, 0) << "a later SetValue with the quietly stored value";
    EXPECT_EQ(c.GetVariable()->GetValue(), TypeParam::B());
}

TYPED_TEST(TypedBinding, AttachWithMismatchedTypeFailsAndReadsTheDefault) {
    typename TypeParam::Other other;
    typename TestFixture::Control c;
    // Other holds a value of another type. Attach has to refuse it at run time, before any
    // callback and without leaving an entry in the list of the variable.
    EXPECT_FALSE(c.Attach(&other));
    EXPECT_FALSE(c.IsAttached());
    EXPECT_EQ(other.GetControlCount(), 0);
    EXPECT_EQ(c.values + c.metadata, 0);
    EXPECT_EQ(c.GetVariable()->GetValue(), typename TestFixture::T{});
    EXPECT_FALSE(c.Attach(nullptr));

    // Writing through an unattached control is lost, quiet writes included,
    // so every unattached control of the pair keeps reading the default.
    c.GetVariable()->SetValue(TypeParam::A());
    c.GetVariable()->SetValueQuiet(TypeParam::A());
    typename TestFixture::Control fresh;
    EXPECT_EQ(c.GetVariable()->GetValue(), typename TestFixture::T{});
    EXPECT_EQ(fresh.GetVariable()->GetValue(), typename TestFixture::T{});
    EXPECT_FALSE(c.Attach(c.GetVariable())) << "the stand-in itself is no variable to attach to";

    // A failed attach leaves a bound control where it was.
    typename TestFixture::Var v(TypeParam::A());
    ASSERT_TRUE(c.Attach(&v));
    EXPECT_FALSE(c.Attach(&other));
    EXPECT_TRUE(c.IsAttached());
    EXPECT_EQ(c.GetVariable()->GetValue(), TypeParam::A());
}

TYPED_TEST(TypedBinding, AttachDeliversMetaDataThenValue) {
    std::vector<std::string> log;
    typename TestFixture::Var v(TypeParam::A());
    typename TestFixture::Control c(&log);
    ASSERT_TRUE(c.Attach(&v));
    // Metadata comes first, so a control already knows the range or list when the value arrives.
    EXPECT_EQ(log, (std::vector<std::string>{"c.meta", "c.value"}));
    EXPECT_TRUE(c.IsAttached());
    EXPECT_EQ(c.GetFeature(), static_cast<generic_feature*>(&v));
    EXPECT_EQ(c.GetVariable()->GetValue(), TypeParam::A());

    // Attaching again keeps one entry and delivers the state again.
    log.clear();
    ASSERT_TRUE(c.Attach(&v));
    EXPECT_EQ(v.GetControlCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"c.meta", "c.value"}));

    log.clear();
    v.NotifyMetaDataChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"c.meta", "c.value"}));
}

TYPED_TEST(TypedBinding, ReattachingLeavesTheOldVariable) {
    auto first = std::make_unique<typename TestFixture::Var>();
    typename TestFixture::Var second;
    auto c = std::make_unique<typename TestFixture::Control>();
    ASSERT_TRUE(c->Attach(first.get()));
    ASSERT_TRUE(c->Attach(&second));
    EXPECT_EQ(first->GetControlCount(), 0);
    EXPECT_EQ(second.GetControlCount(), 1);
    c->values = 0;
    // The old variable still works, but its entry for the control is gone, so the write reaches
    // nobody.
    first->SetValue(TypeParam::A());
    EXPECT_EQ(c->values, 0);
    // The control goes first; the old variable must hold nothing of it.
    c.reset();
    first.reset();
    EXPECT_EQ(second.GetControlCount(), 0);
}

TYPED_TEST(TypedBinding, VariableDestroyedBeforeOrAfterItsControls) {
    std::vector<std::string> log;
    // Starting from A makes the fall back to T{} visible at the end, because A is not the default
    // in any pair.
    auto v = std::make_unique<typename TestFixture::Var>(TypeParam::A());
    typename TestFixture::Control a(&log, "a");
    auto b = std::make_unique<typename TestFixture::Control>(&log, "b");
    ASSERT_TRUE(a.Attach(v.get()));
    ASSERT_TRUE(b->Attach(v.get()));
    // A control destroyed first leaves the list.
    b.reset();
    EXPECT_EQ(v->GetControlCount(), 1);
    log.clear();
    // The variable destroyed first tells the rest, which fall back to the
    // stand-in.
    v.reset();
    // Only the detach notice arrives. What the control reads has gone from A to the default, but
    // no value callback tells it so.
    EXPECT_EQ(log, (std::vector<std::string>{"a.detached"}));
    EXPECT_FALSE(a.IsAttached());
    EXPECT_EQ(a.GetVariable()->GetValue(), typename TestFixture::T{});
}

// An owner that logs its callbacks.
struct LoggingOwner : has_features {
    explicit LoggingOwner(std::vector<std::string>* l) : log(l) {}
    void OnControlValueChanged(generic_control*) override { log->push_back("owner.control.value"); }
    void OnControlMetaDataChanged(generic_control*) override { log->push_back("owner.control.meta"); }
    void OnFeatureChanged(generic_feature*) override { log->push_back("owner.feature"); }
    std::vector<std::string>* log;
};

TYPED_TEST(TypedBinding, AddinsCallTheirOwnerBack) {
    using T = typename TestFixture::T;
    using MD = typename TestFixture::MD;
    std::vector<std::string> log;
    LoggingOwner owner(&log);
    variable_addin<T, MD> v(&owner);
    typename TestFixture::Control c(&log);
    ASSERT_TRUE(c.Attach(&v));
    log.clear();
    v.SetValue(TypeParam::A());
    EXPECT_EQ(log, (std::vector<std::string>{"c.value", "owner.feature"})) << "controls first, then the owner";
    log.clear();
    // The quiet write bypasses the owner as well as the controls, and the write after it finds B
    // already stored.
    v.SetValueQuiet(TypeParam::B());
    v.SetValue(TypeParam::B());
    EXPECT_TRUE(log.empty());

    variable<T, MD> plain(TypeParam::A());
    control_addin<T, MD> driver(&owner);
    log.clear();
    ASSERT_TRUE(driver.Attach(&plain));
    EXPECT_EQ(log, (std::vector<std::string>{"owner.control.meta", "owner.control.value"}));
}

TYPED_TEST(TypedBinding, RelayShowsItsVariableUnderItsOwnControls) {
    using T = typename TestFixture::T;
    using MD = typename TestFixture::MD;
    typename TestFixture::Var v(TypeParam::A());
    // A relay is a control towards the variable and a variable towards its own controls. Reads and
    // writes on it are forwarded to whatever it is attached to.
    control_relay<T, MD> relay;
    typename TestFixture::Control c;
    ASSERT_TRUE(c.Attach(&relay));
    EXPECT_EQ(c.GetVariable()->GetValue(), T{}) << "an unattached relay forwards to the stand-in";
    ASSERT_TRUE(relay.Attach(&v));
    EXPECT_EQ(c.GetVariable()->GetValue(), TypeParam::A());
    EXPECT_EQ(relay.GetMetaData(), v.GetMetaData());

    c.values = 0;
    v.SetValue(TypeParam::B());
    EXPECT_EQ(c.values, 1);
    // The write goes down to the variable, whose notice comes back up through the relay. The count
    // must rise by just one, from 1 to 2, so the relay may not add a notice of its own.
    relay.SetValue(TypeParam::A());
    EXPECT_EQ(v.GetValue(), TypeParam::A());
    EXPECT_EQ(c.values, 2);
    relay.SetValueQuiet(TypeParam::B());
    EXPECT_EQ(v.GetValue(), TypeParam::B());
    EXPECT_EQ(c.values, 2);

    // A relay cannot be attached to itself or through a loop of relays.
    control_relay<T, MD> second;
    EXPECT_FALSE(relay.Attach(&relay));
    ASSERT_TRUE(second.Attach(&relay));
    // The second relay already leads to the first, so this would close a ring in which a read or a
    // notice could go round without end. The refusal leaves the first relay on its variable.
    EXPECT_FALSE(relay.Attach(&second));
    using Base = variable_base<T, MD>;
    EXPECT_EQ(relay.GetVariable(), static_cast<Base*>(&v));
}

// -------------------------------------------------------------------------
// Metadata

TEST(MetaData, FloatNormaliseAndDenormalise) {
    // The result is (v - lower) / (upper - lower), held within 0 and 1: for -5 to 5 at 0 that is 5
    // / 10 = 0.5, and 12 in 0 to 10 gives 1. Equal bounds would mean dividing by 0, so there a
    // value above the bound gives 1 and one at or below it gives 0. NaN gives 0.
    struct Case {
        float lower, upper, v, normalised;
    } cases[] = {
        {0, 10, 5, 0.5f},  {0, 10, 12, 1.0f}, {0, 10, -3, 0.0f}, {-5, 5, 0, 0.5f},
        {2, 2, 3, 1.0f},   {2, 2, 2, 0.0f},   {2, 2, 1, 0.0f},   {0, 10, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        MetaData_float md;
        md.SetRange(c.lower, c.upper);
        EXPECT_FLOAT_EQ(md.Normalise(c.v), c.normalised) << c.lower << ".." << c.upper << " at " << c.v;
    }
    MetaData_float md;
    EXPECT_EQ(md.GetLower(), 0.0f);
    EXPECT_EQ(md.GetUpper(), 0.0f);
    EXPECT_EQ(md.Normalise(1.0f), 1.0f) << "unset bounds are 0 and 0";
    md.SetRange(0, 10);
    EXPECT_FLOAT_EQ(md.Denormalise(0.25f), 2.5f);
    EXPECT_FLOAT_EQ(md.Denormalise(1.0f), 10.0f);
}

TEST(MetaData, ChangesReachTheControlsOfTheirVariable) {
    std::vector<std::string> log;
    variable<short, MetaData_enum> e;
    LoggingControl<short, MetaData_enum> ce(&log, "e");
    ASSERT_TRUE(ce.Attach(&e));
    log.clear();
    // SetList returns 1 and announces when the text differs, and returns 0 in silence when it does
    // not.
    EXPECT_EQ(e.GetMetaData()->SetList("A,B,C"), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"e.meta", "e.value"}));
    log.clear();
    EXPECT_EQ(e.GetMetaData()->SetList("A,B,C"), 0);
    EXPECT_TRUE(log.empty()) << "the current text changes nothing";
    EXPECT_EQ(e.GetMetaData()->GetList(), "A,B,C");
    // Three entries have the indexes 0 to 2, so a normalised value is scaled by 2: 1.0 gives 2 and
    // 0.5 gives 1. The way back divides, so index 1 gives 1 / 2.
    EXPECT_EQ(e.GetMetaData()->FromNormalised(1.0f), 2);
    EXPECT_EQ(e.GetMetaData()->FromNormalised(0.5f), 1);
    EXPECT_FLOAT_EQ(e.GetMetaData()->ToNormalised(1), 0.5f);

    variable<CString, MetaData_filename> f;
    LoggingControl<CString, MetaData_filename> cf(&log, "f");
    ASSERT_TRUE(cf.Attach(&f));
    log.clear();
    // Unlike SetList, this setter announces even when the text is the current one, so two equal
    // calls give two pairs of notices.
    f.GetMetaData()->SetFileExtension("wav");
    f.GetMetaData()->SetFileExtension("wav");
    EXPECT_EQ(log, (std::vector<std::string>{"f.meta", "f.value", "f.meta", "f.value"})) << "always announced";
    EXPECT_EQ(f.GetMetaData()->GetFileExtension(), "wav");

    variable<float, MetaData_float> x;
    LoggingControl<float, MetaData_float> cx(&log, "x");
    ASSERT_TRUE(cx.Attach(&x));
    log.clear();
    x.GetMetaData()->SetRange(0, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"x.meta", "x.value"}));

    // The relay does not pass its variable's metadata changes on.
    control_relay<short, MetaData_enum> relay;
    LoggingControl<short, MetaData_enum> behind(&log, "r");
    ASSERT_TRUE(relay.Attach(&e));
    ASSERT_TRUE(behind.Attach(&relay));
    log.clear();
    // The relay drops the metadata notice but passes on the value notice, so the control behind it
    // logs a value only. Asked for its metadata, the relay still gives the new list, because it
    // fetches it from the variable.
    e.GetMetaData()->SetList("X,Y");
    EXPECT_EQ(log, (std::vector<std::string>{"e.meta", "e.value", "r.value"}));
    EXPECT_EQ(relay.GetMetaData()->GetList(), "X,Y");
}

TEST(Bindings, NotANumberSettlesInsteadOfBouncing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    variable<float, MetaData_float> v;
    // The chain runs from the control through outer and inner to the variable. NaN compares
    // unequal to itself, so with a plain comparison each rewrite would count as a change; two NaNs
    // have to be treated as equal.
    control_relay<float, MetaData_float> inner, outer;
    LoggingControl<float, MetaData_float> c;
    ASSERT_TRUE(inner.Attach(&v));
    ASSERT_TRUE(outer.Attach(&inner));
    ASSERT_TRUE(c.Attach(&outer));
    c.values = 0;
    v.SetValue(nan);
    EXPECT_EQ(c.values, 1);
    EXPECT_TRUE(std::isnan(c.GetVariable()->GetValue()));
    v.SetValue(nan);
    EXPECT_EQ(c.values, 1) << "a NaN written again is no change";
    outer.SetValue(1.0f);
    EXPECT_EQ(v.GetValue(), 1.0f);
    EXPECT_EQ(c.values, 2);
}

// -------------------------------------------------------------------------
// Converters and the plug's normalised variable

// A display control of a converter's variable face; counts refreshes.
template <class U, class UMD>
using Display = LoggingControl<U, UMD>;

TEST(Converters, TextFloatReadsAndWritesDecimalText) {
    variable<float, MetaData_float> real(2.5f);
    // Created with new and not deleted here: the converter owns itself and goes when its last
    // display leaves.
    auto* converter = new control_converter_text_float;
    ASSERT_TRUE(converter->Attach(&real));
    {
        Display<CString, MetaData_filename> display;
        ASSERT_TRUE(display.Attach(converter));
        EXPECT_EQ(display.GetVariable()->GetValue(), "2.50");
        EXPECT_EQ(display.GetVariable()->GetMetaData()->GetFileExtension(), "");
        display.values = 0;
        real.SetValue(0.05f);
        EXPECT_EQ(display.values, 1) << "the real variable's change refreshes the display";
        // The number of decimals depends on the size of the value: 2.5 gets two, 0.05 gets four.
        EXPECT_EQ(display.GetVariable()->GetValue(), "0.0500");

        // Text without a number, such as abc, writes 0 instead of being ignored. No range is set
        // on the variable, and 150 goes in unclamped.
        struct Case {
            const char* text;
            float expected;
        } cases[] = {{"2.5", 2.5f}, {"-12.75", -12.75f}, {"abc", 0.0f}, {"150", 150.0f}, {"", 0.0f}};
        for (const Case& c : cases) {
            display.GetVariable()->SetValue(c.text);
            EXPECT_EQ(real.GetValue(), c.expected) << c.text;
        }
        // The variable holds 0 after the last case, so a 9 that got through would show.
        display.GetVariable()->SetValueQuiet("9");
        EXPECT_EQ(real.GetValue(), 0.0f) << "quiet writes on the converter do nothing";
    }
    // The display was the last: the converter is gone and has left the
    // real variable.
    EXPECT_EQ(real.GetControlCount(), 0);
}

TEST(Converters, TextIntAndEnumBool) {
    variable<int, MetaData_none> number(42);
    auto* toText = new control_converter_text_int;
    ASSERT_TRUE(toText->Attach(&number));
    Display<CString, MetaData_filename> text;
    ASSERT_TRUE(text.Attach(toText));
    EXPECT_EQ(text.GetVariable()->GetValue(), "42");
    text.GetVariable()->SetValue("-17");
    EXPECT_EQ(number.GetValue(), -17);
    text.GetVariable()->SetValue("0x10");
    // Parsing stops at the x and keeps the leading 0. The number was -17 before, so this also
    // shows that the write took place.
    EXPECT_EQ(number.GetValue(), 0) << "base 10 only";

    variable<bool, MetaData_none> flag(true);
    auto* toEnum = new control_converter_enum_bool;
    ASSERT_TRUE(toEnum->Attach(&flag));
    Display<short, MetaData_enum> list;
    ASSERT_TRUE(list.Attach(toEnum));
    // The flag maps to an index in the list, 0 for false and 1 for true. In the other direction 5,
    // which is past the end of the list, still gives true below.
    EXPECT_EQ(list.GetVariable()->GetValue(), 1);
    EXPECT_EQ(list.GetVariable()->GetMetaData()->GetList(), "false,true");
    list.GetVariable()->SetValue(0);
    EXPECT_FALSE(flag.GetValue());
    list.GetVariable()->SetValue(5);
    EXPECT_TRUE(flag.GetValue());
    list.values = 0;
    flag.SetValue(false);
    EXPECT_EQ(list.values, 1);
    EXPECT_EQ(list.GetVariable()->GetValue(), 0);
}

TEST(Converters, DeleteThemselvesWithTheirLastDisplay) {
    variable<float, MetaData_float> real(1.0f);
    auto* converter = new control_converter_text_float;
    ASSERT_TRUE(converter->Attach(&real));
    auto one = std::make_unique<Display<CString, MetaData_filename>>();
    auto two = std::make_unique<Display<CString, MetaData_filename>>();
    ASSERT_TRUE(one->Attach(converter));
    ASSERT_TRUE(two->Attach(converter));
    ASSERT_TRUE(one->Attach(converter)) << "attaching again to the same converter keeps it";
    one.reset();
    // The variable sees the converter as a single control however many displays hang on it, so 1
    // means that the converter is still alive.
    EXPECT_EQ(real.GetControlCount(), 1) << "removing one of two keeps the converter";
    two->values = 0;
    real.SetValue(3.0f);
    EXPECT_EQ(two->values, 1);
    // Moving the last display elsewhere deletes the converter too.
    variable<CString, MetaData_filename> elsewhere("x");
    // Attaching elsewhere makes this display leave the converter. It was the last one, so the
    // converter deletes itself and takes its entry out of the variable.
    ASSERT_TRUE(two->Attach(&elsewhere));
    EXPECT_EQ(real.GetControlCount(), 0);
    EXPECT_EQ(two->GetVariable()->GetValue(), "x");

    // A converter that no display ever took can be released.
    auto* unused = new control_converter_enum_bool;
    variable<bool, MetaData_none> flag;
    ASSERT_TRUE(unused->Attach(&flag));
    // Deletion normally follows the last display leaving, which cannot happen if none ever came,
    // so it has to be asked for. The pointer is dangling after this call.
    EXPECT_TRUE(unused->ReleaseIfUnused());
    EXPECT_EQ(flag.GetControlCount(), 0);
}

TEST(Converters, RealVariableDestroyedBeforeTheDisplay) {
    auto real = std::make_unique<variable<int, MetaData_none>>(8);
    auto* converter = new control_converter_text_int;
    ASSERT_TRUE(converter->Attach(real.get()));
    Display<CString, MetaData_filename> display;
    ASSERT_TRUE(display.Attach(converter));
    real.reset();
    EXPECT_EQ(display.GetVariable()->GetValue(), "0") << "the converter now reads the stand-in";
    display.GetVariable()->SetValue("5");
    EXPECT_EQ(display.GetVariable()->GetValue(), "0");
    // The display's destructor releases the converter (a leak check would
    // report it otherwise).
}

TEST(Converters, DisplayLeavingWhileBeingRefreshed) {
    // A display that leaves the converter from its refresh deletes the
    // converter in the middle of the converter's own walk.
    struct Leaving : control_std<CString, MetaData_filename> {
        ~Leaving() override = default;
        void OnValueChanged() override {
            if (armed) Detach();
        }
        // Attach calls OnValueChanged too, so without this flag a display would leave while it is
        // still being attached.
        bool armed = false;
    };
    variable<float, MetaData_float> real;
    auto* converter = new control_converter_text_float;
    ASSERT_TRUE(converter->Attach(&real));
    Leaving first, second;
    ASSERT_TRUE(first.Attach(converter));
    ASSERT_TRUE(second.Attach(converter));
    first.armed = second.armed = true;
    // One refresh makes both displays leave. The second departure is the last, so the converter is
    // deleted while its own walk is still on the stack, and that walk must not touch its members
    // afterwards.
    real.SetValue(1.0f);
    EXPECT_FALSE(first.IsAttached());
    EXPECT_FALSE(second.IsAttached());
    EXPECT_EQ(real.GetControlCount(), 0);
}

TEST(Bindings, PlugVariableWritesATenthIntoThePlug) {
    params_test::TestParameter plug(DT_BOOL, "0");
    // The variable passes a tenth of its value to the plug: 6 becomes 0.6 and sets it, while 5
    // becomes 0.5 and clears it. The null plug further down shows that the value is stored even
    // with nothing to pass it to.
    variable_float_normalised_plug v(&plug);
    LoggingControl<float, MetaData_float> c;
    ASSERT_TRUE(c.Attach(&v));
    v.SetValue(6.0f);
    EXPECT_EQ(plug.value, "1") << "0.6 sets a bool plug";
    EXPECT_EQ(c.values, 2);
    v.SetValue(5.0f);
    EXPECT_EQ(plug.value, "0");
    variable_float_normalised_plug orphan(nullptr);
    orphan.SetValue(1.0f);
    EXPECT_EQ(orphan.GetValue(), 1.0f);
}

TEST(Bindings, TextFormsIgnoreADecimalCommaLocale) {
    // Copied into a string, because the text behind the pointer from setlocale may be overwritten
    // by the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not available";

    variable<float, MetaData_float> real(2.5f);
    auto* converter = new control_converter_text_float;
    converter->Attach(&real);
    Display<CString, MetaData_filename> display;
    display.Attach(converter);
    // Results are gathered here and checked once the old locale is back. An early return in
    // between, as from a failed ASSERT, would leave the comma locale set for later tests.
    const CString shown = display.GetVariable()->GetValue();
    // A parser that followed the locale would stop at the point and store 0.
    display.GetVariable()->SetValue("0.75");
    const float read = real.GetValue();

    // The normalised value is a tenth of the plug's, so 2.5 has to give 0.25; reading only up to
    // the point would give 0.2.
    params_test::TestParameter d(DT_DOUBLE, "2.5");
    const float normalised = d.GetValueNormalised();
    std::unique_ptr<gp_array> array = d.CreateGpArray(1);
    array->SetDoubleElement(0, 1.5);
    array->ApplyElement(0);
    const CString applied = d.value;

    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(shown, "2.50");
    EXPECT_EQ(read, 0.75f);
    EXPECT_FLOAT_EQ(normalised, 0.25f);
    EXPECT_EQ(applied, "1.500000");
}

}  // namespace
