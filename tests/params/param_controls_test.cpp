// Which panel elements each datatype asks for, with their flags, layout and
// bindings, through a recording factory; and the lifetimes of the elements
// against their parameter.
#include "params/param_controls.h"

#include "params_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using params_test::Describe;
using params_test::FactoryScope;
using params_test::RecordingFactory;
using params_test::TestParameter;

// Checks which panel elements a parameter or bound variable builds, and that either side may be
// destroyed first. A recording factory stands in for the panel: it must be installed before
// elements are asked for, and without it nothing is built. The table of cases is run once with the
// factory, comparing a text description of the element tree, and once without it, expecting null
// and no listeners. The remaining tests follow changes between values and elements, then repeat
// these checks for the compact edit controls, where a converter may sit between variable and
// display.
struct ControlCase {
    const char* name;
    int datatype;
    const char* list;
    bool editable;
    // Only counts for editable text; the read-only text row sets it and still gets a plain label.
    bool filename;
    // Children stand in round brackets with their cell after '@', helpers that are not in a cell
    // in braces after '+'. "self" is the parameter under test.
    const char* expected;
};

// Row counts worked out: "Off,Sine,Square Wave" gives 4 from "Sine", since the last entry has no
// comma after it. "A,B" gives 1, raised to 2; a first entry of 22 characters is lowered to 12. In
// "None=10,0=0,1" the piece "None=10" counts whole, so 7.
const ControlCase kControlCases[] = {
    // Drop-down rows: the longest text before a comma, 2 to 12.
    {"EnumList", DT_ENUM, "Off,Sine,Square Wave", true, false, "Combobox[0x900 rows=4 watches=self]"},
    {"EnumTwoShortEntries", DT_ENUM, "A,B", true, false, "Combobox[0x900 rows=2 watches=self]"},
    {"EnumLongEntries", DT_ENUM, "A very long entry name,B", true, false, "Combobox[0x900 rows=12 watches=self]"},
    {"EnumLastEntryDoesNotCount", DT_ENUM, "Ab,Abc,A very long last entry", true, false,
     "Combobox[0x900 rows=3 watches=self]"},
    {"EnumPiecesCountWithTheirValue", DT_ENUM, "None=10,0=0,1", true, false, "Combobox[0x900 rows=7 watches=self]"},
    {"EnumEmptyList", DT_ENUM, "", true, false, "Combobox[0x900 rows=2 watches=self]"},
    {"EnumRange", DT_ENUM, "range 0,127", true, false,
     "Group[0x900](Edit[0x900 tab=1 dt=0 watches=self]@0,0 Spin[0x100 buddy=Edit watches=self]@0,1)"},
    {"EnumRangeInCapitals", DT_ENUM, "RANGE 1,4", false, false,
     "Group[0x900](Edit[0x900 tab=1 dt=0 watches=self]@0,0 Spin[0x100 buddy=Edit watches=self]@0,1)"},
    {"Midi", DT_MIDI, "", true, false, "null"},
    {"Bool", DT_BOOL, "", true, false, "BmpCtrl[0x100 image=button_sm maps=self]"},
    {"HostedPluginParameter", DT_VST_PARAMETER, "", true, false,
     "Group[0x900](BmpCtrl[0x100 tab=1 image=knob_sm maps=self]@0,0 Label[0x900 text='shown' watches=row]@0,1)"
     "+{ParamMsgMap[0x100 kind=31]}"},
    {"TextEditable", DT_TEXT, "", true, false, "Edit[0x900 dt=1 watches=self]"},
    {"FileName", DT_TEXT, "", true, true,
     "Group[0x900](Edit[0x900 tab=1 dt=1 watches=self]@0,0 Browse[0x100 tab=2 watches=self]@0,1)"},
    {"TextReadOnly", DT_TEXT, "", false, true, "Label[0x900 text='shown' watches=self]"},
    {"Double", DT_DOUBLE, "", true, false, "Edit[0x900 dt=3 watches=self]"},
    {"DoubleReadOnly", DT_DOUBLE, "", false, false, "Label[0x900 text='shown' watches=self]"},
    {"Audio", DT_AUDIO, "", true, false, "Edit[0x900 dt=5 watches=self]"},
    {"Float", DT_FLOAT, "", true, false, "Edit[0x900 dt=6 watches=self]"},
    {"FloatReadOnly", DT_FLOAT, "", false, false, "Label[0x900 text='shown' watches=self]"},
    {"Int", DT_INT, "", true, false, "Edit[0x900 dt=8 watches=self]"},
    {"CodeAboveEight", 9, "", true, false, "null"},
    {"NegativeCode", -1, "", true, false, "null"},
};

class DefaultControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(DefaultControls, ElementsFlagsAndLayoutByDatatype) {
    const ControlCase& c = GetParam();
    // Declared first so that it is destroyed last: the factory stays installed until the control
    // and the parameter have gone.
    FactoryScope scope;
    TestParameter p(c.datatype, "shown", c.list);
    // Set before the control is created, because these answers decide which elements are chosen.
    p.editable = c.editable;
    p.filename = c.filename;
    std::unique_ptr<CVisualOb> control(p.CreateDefaultControl());
    EXPECT_EQ(Describe(control.get(), &p), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ByDatatype, DefaultControls, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST(DefaultControls, WithoutAPanelNothingIsBuilt) {
    for (const ControlCase& c : kControlCases) {
        TestParameter p(c.datatype, "shown", c.list);
        p.editable = c.editable;
        p.filename = c.filename;
        // No FactoryScope is opened in this test, so every datatype has to give null, not just
        // those that never have a control.
        EXPECT_EQ(p.CreateDefaultControl(), nullptr) << c.name;
        // Nothing may stay attached to the parameter when no element came of the attempt.
        EXPECT_EQ(p.GetListenerCount(), 0) << c.name;
    }
}

TEST(DefaultControls, AFactoryWithoutGroupsLosesNothing) {
    // A panel that makes controls but no groups: the parts made for a group
    // are deleted again (the leak check would report them).
    struct NoGroups : RecordingFactory {
        CVisualOb* CreateGroup() override { return nullptr; }
    } factory;
    // The factory is a local object, so the previous one is kept and put back at the end;
    // otherwise later tests would reach a destroyed factory.
    ParamControlFactory* previous = SetParamControlFactory(&factory);
    // One of each kind that needs a group: edit with spin, edit with browse button, and knob with
    // label and value row.
    TestParameter range(DT_ENUM, "1", "range 0,3"), file(DT_TEXT, "a.wav"), knob(DT_VST_PARAMETER, "0");
    file.filename = true;
    EXPECT_EQ(range.CreateDefaultControl(), nullptr);
    EXPECT_EQ(file.CreateDefaultControl(), nullptr);
    EXPECT_EQ(knob.CreateDefaultControl(), nullptr);
    // The deleted parts must also have detached, or the parameters would go on notifying elements
    // that no longer exist.
    EXPECT_EQ(range.GetListenerCount() + file.GetListenerCount() + knob.GetListenerCount(), 0);
    SetParamControlFactory(previous);
}

TEST(DefaultControls, ElementsFollowTheirParameter) {
    FactoryScope scope;
    TestParameter p(DT_TEXT, "a.wav");
    p.filename = true;
    std::unique_ptr<CVisualOb> group(p.CreateDefaultControl());
    auto* g = RecordingFactory::As(group.get());
    // Stops the test here if a part is missing, since the next lines index both cells.
    ASSERT_EQ(g->cells.size(), 2u);
    auto* edit = RecordingFactory::As(g->cells[0].child);
    auto* browse = RecordingFactory::As(g->cells[1].child);
    EXPECT_EQ(edit->valueChanges, 1) << "in step from the start";
    p.SetValueText("b.wav");
    EXPECT_EQ(edit->valueChanges, 2);
    // Two as well: one change on attaching and one from the new text.
    EXPECT_EQ(browse->valueChanges, 2);
    p.NotifyListChanged();
    // List changes arrive through their own notification and do not raise the value count.
    EXPECT_EQ(edit->listChanges, 1);
}

TEST(DefaultControls, ParameterAndElementsMayGoInEitherOrder) {
    FactoryScope scope;
    for (bool parameterFirst : {true, false}) {
        // The label watches the row, and both belong to the group, so each of the two may be
        // destroyed while the other is still there.
        for (bool backwards : {false, true}) {
            SCOPED_TRACE(std::string(parameterFirst ? "parameter first" : "elements first") +
                         (backwards ? ", children last first" : ""));
            auto p = std::make_unique<TestParameter>(DT_VST_PARAMETER, "0.5");
            std::unique_ptr<CVisualOb> group(p->CreateDefaultControl());
            ASSERT_NE(group, nullptr);
            auto* g = RecordingFactory::As(group.get());
            g->destroyChildrenBackwards = backwards;
            auto* label = RecordingFactory::As(g->cells[1].child);
            auto* row = dynamic_cast<ParamMsgMap*>(g->extras[0]);
            ASSERT_NE(row, nullptr);
            // The label hangs on the row, not on the parameter, which is why the parameter has two
            // listeners and not three.
            EXPECT_EQ(label->GetWatchedParameter(), row);
            EXPECT_EQ(p->GetListenerCount(), 2) << "the knob's mapper and the value row";
            // Clears what was counted while the label was being attached, so the next check sees
            // one change alone.
            label->valueChanges = 0;
            p->NotifyValueChanged();
            EXPECT_EQ(label->valueChanges, 1) << "the row passes the change on to its label";
            if (parameterFirst) {
                p.reset();
                // A destroyed parameter must clear the pointers held by the row and by the knob,
                // as the group is torn down only afterwards.
                EXPECT_EQ(row->GetTarget(), nullptr);
                EXPECT_EQ(RecordingFactory::As(g->cells[0].child)->GetWatchedParameter(), nullptr);
                group.reset();
            } else {
                group.reset();
                // The elements took themselves off the parameter's list, so destroying it next
                // notifies nobody.
                EXPECT_EQ(p->GetListenerCount(), 0);
                p.reset();
            }
        }
    }
}

// -------------------------------------------------------------------------
// Compact edit controls of bound values

TEST(EditControls, EachValuePairGetsItsDisplay) {
    FactoryScope scope;
    variable<float, MetaData_float> number(2.5f);
    variable<int, MetaData_none> count(42);
    variable<CString, MetaData_filename> text("hello");
    variable<short, MetaData_enum> choice(2);
    variable<bool, MetaData_none> flag(true);
    generic_event event;

    struct Case {
        const char* name;
        generic_feature* feature;
        const char* kind;
        // True where the driver is bound to a converter's own variable and not to the feature
        // itself.
        bool viaConverter;
    } cases[] = {
        {"float", &number, "TextLabel2", true}, {"int", &count, "TextLabel2", true},
        {"text", &text, "TextLabel2", false},   {"enum", &choice, "ListEntry", false},
        {"bool", &flag, "ListEntry", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CVisualOb> display(CreateEditControlForFeature(c.feature));
        auto* e = RecordingFactory::As(display.get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->flags & kVisualNotInEditControl, 0u) << "the frame flag is cleared";
        // An element carries either a text or a list driver; the casts give both branches one
        // common type.
        generic_control* driver = e->textDriver ? static_cast<generic_control*>(e->textDriver.get())
                                                : static_cast<generic_control*>(e->listDriver.get());
        ASSERT_TRUE(driver->IsAttached());
        EXPECT_EQ(driver->GetFeature() == c.feature, !c.viaConverter);
        // One entry whether the driver or a converter sits on the feature; a converter's driver is
        // not counted here.
        EXPECT_EQ(c.feature->GetControlCount(), 1);
    }
    // Every display has gone: so have the converters, and no variable
    // keeps an entry.
    for (const Case& c : cases) EXPECT_EQ(c.feature->GetControlCount(), 0) << c.name;
    // An event holds no value to show, so it gets no display; a null feature is accepted and
    // treated alike.
    EXPECT_EQ(CreateEditControlForFeature(&event), nullptr);
    EXPECT_EQ(CreateEditControlForFeature(nullptr), nullptr);
}

TEST(EditControls, DisplaysShowAndSetTheValue) {
    FactoryScope scope;
    variable<float, MetaData_float> number(2.5f);
    std::unique_ptr<CVisualOb> label(CreateEditControlForFeature(&number));
    auto* e = RecordingFactory::As(label.get());
    // Three digits are shown in both texts: 2.5 gives "2.50" and 12 gives "12.0".
    EXPECT_EQ(e->textDriver->GetVariable()->GetValue(), "2.50");
    e->driverValueChanges = 0;
    number.SetValue(12.0f);
    // Exactly one: the change passes through the converter without coming back as a second one.
    EXPECT_EQ(e->driverValueChanges, 1);
    EXPECT_EQ(e->textDriver->GetVariable()->GetValue(), "12.0");
    e->textDriver->GetVariable()->SetValue("0.5");
    // Exact comparison is fine because 0.5 has an exact float form.
    EXPECT_EQ(number.GetValue(), 0.5f);

    variable<bool, MetaData_none> flag(false);
    std::unique_ptr<CVisualOb> list(CreateEditControlForFeature(&flag));
    auto* l = RecordingFactory::As(list.get());
    EXPECT_EQ(l->listDriver->GetVariable()->GetMetaData()->GetList(), "false,true");
    // The position in "false,true" is the value, so 1 means true and is carried back to the bool.
    l->listDriver->GetVariable()->SetValue(1);
    EXPECT_TRUE(flag.GetValue());
}

TEST(EditControls, WithoutAPanelNoConverterIsLeft) {
    variable<float, MetaData_float> number(2.5f);
    variable<bool, MetaData_none> flag(true);
    EXPECT_EQ(CreateEditControlForFeature(&number), nullptr);
    EXPECT_EQ(CreateEditControlForFeature(&flag), nullptr);
    // No factory is installed, so a converter made for the attempt must have been removed from the
    // variable again.
    EXPECT_EQ(number.GetControlCount(), 0);
    EXPECT_EQ(flag.GetControlCount(), 0);
}

TEST(EditControls, VariableDestroyedBeforeItsDisplay) {
    FactoryScope scope;
    auto number = std::make_unique<variable<int, MetaData_none>>(4);
    std::unique_ptr<CVisualOb> label(CreateEditControlForFeature(number.get()));
    auto* e = RecordingFactory::As(label.get());
    // The display is still alive here, so its converter has to survive the loss of the variable it
    // reads.
    number.reset();
    // Without its variable the converter shows "0", no longer the 4 it held before.
    EXPECT_EQ(e->textDriver->GetVariable()->GetValue(), "0");
    label.reset();  // releases the converter
}

}  // namespace
