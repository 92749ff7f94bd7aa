#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "support/bmp_ctrl_support.h"

using bmptest::NormalisedParameter;
using bmptest::OwnerModule;
using params_test::TestParameter;

namespace {

// The values differ from the positions in the list: A is entry 0 but has the value 10. That keeps
// a mapper that confuses index and value from passing. The value 7 is left out so that the tests
// can start from a value the list does not hold.
constexpr const char* kList = "A=10,B=0,C=1,D=2,E=3";

// A control (never opened) bound to the mapper, so that the mapper's
// positions can be read from it.
struct Bound {
    explicit Bound(panel::control_mapper_bmc* m) : control("none", m) {}
    panel::CMyBmpCtrl control;
};

}  // namespace

// The walk follows the order of the list, not the size of the values. From 10, which is entry 0,
// the next step gives 0, the value of entry 1; from 3, the last entry, it wraps to 10.
TEST(ControlMappers, StepButtonsWalkTheEnumListAndWrapAtBothEnds) {
    struct Case {
        const char* current;
        int mode;
        const char* expected;
    } cases[] = {
        {"3", panel::kEnumMapperNext, "10"},      // last: wraps to the first
        {"3", panel::kEnumMapperPrevious, "2"},
        {"10", panel::kEnumMapperPrevious, "3"},  // first: wraps to the last
        {"10", panel::kEnumMapperNext, "0"},
        {"7", panel::kEnumMapperNext, "10"},      // absent: the first
        {"7", panel::kEnumMapperPrevious, "3"},   // absent: the last
        {"1", panel::kEnumMapperNext, "2"},
    };
    for (const Case& c : cases) {
        TestParameter p(DT_ENUM, c.current, kList);
        auto* mapper = new panel::control_mapper_bmc_enum(&p, c.mode, "");
        Bound b(mapper);
        mapper->SetNormalised(1.0f);
        EXPECT_EQ(p.value, c.expected) << "from " << c.current << " mode " << c.mode;
        // The button shows itself pressed; its release steps nothing.
        EXPECT_FLOAT_EQ(b.control.GetValue(), 100.0f);
        // The parameter must keep the value of the press here. A step on the release as well would
        // move two entries for one click.
        mapper->SetNormalised(0.0f);
        EXPECT_EQ(p.value, c.expected);
        EXPECT_FLOAT_EQ(b.control.GetValue(), 0.0f);
    }
}

TEST(ControlMappers, StepOverAnEmptyListChangesNothing) {
    TestParameter p(DT_ENUM, "4", "");
    auto* mapper = new panel::control_mapper_bmc_enum(&p, panel::kEnumMapperNext, "");
    Bound b(mapper);
    mapper->SetNormalised(1.0f);
    EXPECT_EQ(p.value, "4");
    // The call count matters as well as the value: writing the same "4" back would leave the value
    // unchanged and still notify whoever listens to the parameter.
    EXPECT_EQ(p.setValueTextCalls, 0);
}

TEST(ControlMappers, ALampLightsOnlyForItsExactValueText) {
    TestParameter p(DT_ENUM, "2", kList);
    auto* lamp = new panel::control_mapper_bmc_enum(&p, panel::kEnumMapperChoice, "2");
    // "02" and "2" are equal as numbers, so this second lamp stays dark only if the comparison is
    // made on the text.
    auto* zeroTwo = new panel::control_mapper_bmc_enum(&p, panel::kEnumMapperChoice, "02");
    Bound a(lamp), b(zeroTwo);
    EXPECT_FLOAT_EQ(lamp->GetNormalised(), 1.0f);
    EXPECT_FLOAT_EQ(zeroTwo->GetNormalised(), 0.0f);

    // The text is changed on the parameter and not through a mapper, so the controls can only
    // follow if the mappers pass the parameter's change on to them.
    p.SetValueText("3");
    EXPECT_FLOAT_EQ(a.control.GetValue(), 0.0f);
    p.SetValueText("2");
    EXPECT_FLOAT_EQ(a.control.GetValue(), 100.0f);
    EXPECT_FLOAT_EQ(b.control.GetValue(), 0.0f);

    // A choice button selects its text on press; the release does nothing.
    zeroTwo->SetNormalised(1.0f);
    // "02" is not among the values of the list, yet it is written as it stands: a choice button
    // hands over its own text without looking it up. The other lamp then goes dark, because "02"
    // is not its text.
    EXPECT_EQ(p.value, "02");
    const int calls = p.setValueTextCalls;
    zeroTwo->SetNormalised(0.0f);
    EXPECT_EQ(p.setValueTextCalls, calls);
    EXPECT_FLOAT_EQ(a.control.GetValue(), 0.0f);
}

// With five entries the divisor is 4, so the value "1" of kList, entry 2, sits at 2 / 4 = 0.5. A
// list of one entry would make the divisor zero; its position is 0 instead.
TEST(ControlMappers, ContinuousEnumPositionsAreIndexOverCountLessOne) {
    struct Case {
        const char* list;
        const char* value;
        float expected;
    } cases[] = {
        {"W,X,Y,Z", "2", 2.0f / 3.0f},
        {"W,X,Y,Z", "0", 0.0f},
        {"W,X,Y,Z", "3", 1.0f},
        {kList, "10", 0.0f},
        {kList, "1", 0.5f},
        {"Only", "0", 0.0f},  // fewer than two entries
    };
    for (const Case& c : cases) {
        TestParameter p(DT_ENUM, c.value, c.list);
        auto* mapper = new panel::control_mapper_bmc_enum(&p, panel::kEnumMapperContinuous, "");
        Bound b(mapper);
        EXPECT_FLOAT_EQ(mapper->GetNormalised(), c.expected) << c.list << " at " << c.value;
    }
    // Setting goes through the parameter's normalised form, and the value
    // change moves the control.
    TestParameter p(DT_ENUM, "0", "W,X,Y,Z");
    auto* mapper = new panel::control_mapper_bmc_enum(&p, panel::kEnumMapperContinuous, "");
    Bound b(mapper);
    // 0.6 lies between two of the four positions and lands on entry 2. The control then shows that
    // entry's own position, 66.67, and not the 60 that was asked for.
    mapper->SetNormalised(0.6f);
    EXPECT_EQ(p.value, "2");
    EXPECT_FLOAT_EQ(b.control.GetValue(), 100.0f * 2.0f / 3.0f);
}

TEST(ControlMappers, AParameterMapperSetsReadsHintsAndFollowsItsParameter) {
    // Held by a pointer so that the test can destroy the parameter while the mapper and its
    // control live on.
    auto p = std::make_unique<NormalisedParameter>(0.25f);
    p->title = "Cutoff frequency";
    auto* mapper = new panel::control_mapper_bmc_param(p.get());
    Bound b(mapper);
    EXPECT_FLOAT_EQ(mapper->GetNormalised(), 0.25f);
    EXPECT_EQ(mapper->GetHint(), "Cutoff frequency");
    mapper->SetNormalised(0.75f);
    EXPECT_FLOAT_EQ(p->norm, 0.75f);
    EXPECT_FLOAT_EQ(b.control.GetValue(), 75.0f);

    // A parameter that goes leaves the control at its last position.
    p.reset();
    // Once the parameter is gone the mapper holds null, not a dangling pointer: setting is ignored
    // and reading gives 0. The control is not told of that 0, which is why it still stands at 75.
    EXPECT_EQ(mapper->GetWatchedParameter(), nullptr);
    mapper->SetNormalised(0.1f);
    EXPECT_FLOAT_EQ(mapper->GetNormalised(), 0.0f);
    EXPECT_FLOAT_EQ(b.control.GetValue(), 75.0f);
}

// Unlike the enum step buttons, the arrows do not wrap: from 0 the previous program is still 0,
// and from 127 the next is still 127.
TEST(ControlMappers, ProgramArrowsStopAtTheFirstAndTheLastProgram) {
    struct Case {
        int kind;
        const char* current;
        const char* expected;
    } cases[] = {
        {panel::kMenuMapperPreviousProgram, "0", "0"},
        {panel::kMenuMapperPreviousProgram, "5", "4"},
        {panel::kMenuMapperNextProgram, "5", "6"},
        {panel::kMenuMapperNextProgram, "127", "127"},
    };
    for (const Case& c : cases) {
        TestParameter program(DT_ENUM, c.current, "range 0,127");
        // The arrows find their parameter among the owner's by this name.
        program.name = "Program";
        OwnerModule owner;
        owner.parameters = {&program};
        panel::control_mapper_bmc_menu mapper(c.kind, &owner);
        mapper.SetNormalised(1.0f);  // the press does nothing
        EXPECT_EQ(program.value, c.current);
        mapper.SetNormalised(0.0f);
        EXPECT_EQ(program.value, c.expected) << "kind " << c.kind << " from " << c.current;
    }
    // Without a "Program" parameter the arrows do nothing.
    OwnerModule bare;
    panel::control_mapper_bmc_menu next(panel::kMenuMapperNextProgram, &bare);
    next.SetNormalised(0.0f);
    EXPECT_TRUE(bare.commands.empty());
}

TEST(ControlMappers, MenuButtonsActOnceOnTheReleaseAndPassCommandsToTheirOwner) {
    struct Case {
        int kind;
        std::pair<int, int> command;
    } cases[] = {
        {panel::kMenuMapperHelp, {512, 34921}},
        {panel::kMenuMapperCopyPatches, {128, 32788}},
    };
    for (const Case& c : cases) {
        OwnerModule owner;
        panel::control_mapper_bmc_menu mapper(c.kind, &owner);
        mapper.SetNormalised(1.0f);
        EXPECT_TRUE(owner.commands.empty());
        mapper.SetNormalised(0.0f);
        // Comparing the whole list also catches a command sent twice, or one sent on the press.
        EXPECT_EQ(owner.commands, (std::vector<std::pair<int, int>>{c.command}));
        // A menu command is handed to the owner with both numbers unchanged, whatever kind of
        // button the mapper is.
        mapper.OnMenuCommand(128, 34911);
        EXPECT_EQ(owner.commands.back(), (std::pair<int, int>{128, 34911}));
    }
    // Without an owner presses and commands are ignored.
    panel::control_mapper_bmc_menu orphan(panel::kMenuMapperHelp, nullptr);
    orphan.SetNormalised(0.0f);
    orphan.OnMenuCommand(128, 34911);
    EXPECT_FLOAT_EQ(orphan.GetNormalised(), 0.0f);
    EXPECT_EQ(orphan.GetHint(), "");
}

TEST(ControlMappers, PatternButtonsReachTheirTarget) {
    struct Target : panel::PatternCommandTarget {
        void ClearPattern(int what) override { log.push_back(what); }
        // The -6 is a marker of this test; it tells the dialog call apart from an argument of
        // ClearPattern in the shared log.
        void ShowPatternCopyDialog() override { log.push_back(-6); }
        std::vector<int> log;
    } target;
    OwnerModule owner;
    panel::control_mapper_bmc_menu clear(panel::kMenuMapperClearPattern, &owner, 0, &target);
    panel::control_mapper_bmc_menu copy(panel::kMenuMapperCopyPattern, &owner, 0, &target);
    clear.SetNormalised(1.0f);
    clear.SetNormalised(0.0f);
    // The release comes without a press before it and still opens the dialog, so the mapper acts
    // on the release alone.
    copy.SetNormalised(0.0f);
    EXPECT_EQ(target.log, (std::vector<int>{1, -6}));
}

// A fire needs a value above 0.5 followed by one at or below it. In 0.2, 0.7, 0.6 the value rises
// and stays high, so nothing fires; in 0.7, 0.1, 0.9, 0.0 it falls twice. 0.5 itself already
// counts as low.
TEST(ControlMappers, TheFallingEdgeEventFiresWhenTheValueFallsToHalfOrBelow) {
    struct Case {
        std::vector<float> values;
        int fires;
    } cases[] = {
        {{0.7f, 0.2f}, 1},
        {{0.2f, 0.7f, 0.6f}, 0},
        {{0.7f, 0.5f}, 1},
        {{0.7f, 0.1f, 0.9f, 0.0f}, 2},
    };
    for (const Case& c : cases) {
        int fires = 0;
        struct Counter {
            int* n;
            void Fire() { ++*n; }
        } counter{&fires};
        feature_event_cug event(&counter, &Counter::Fire);
        panel::control_mapper_event_trig trig;
        ASSERT_TRUE(trig.AttachEvent(&event));
        for (float v : c.values) trig.SetValue(v);
        EXPECT_EQ(fires, c.fires);
        // The trigger reports 0 even when the last value set was 0.6, so its position cannot be
        // used to read back what was set.
        EXPECT_FLOAT_EQ(trig.GetValue(), 0.0f);
        trig.Detach();
    }
}
