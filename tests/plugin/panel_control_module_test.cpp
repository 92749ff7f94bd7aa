// Panel control modules (CControl): one value per program, read from the
// document as each version stored it, offered to the host as a parameter,
// and exchanged with the engine twin only through the queues: the twin
// plays the value the panel set and the program selected, and a value the
// twin takes by itself comes back to the control, addressed to it.
#include "docmodel/container.h"
#include "docmodel/control.h"
#include "docmodel/doc_context.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "engine/graph_build.h"
#include "engine/ug_base.h"
#include "modules/dsp/dsp_modules.h"
#include "modules/dsp/ug_panel_controls.h"
#include "params/host_parameters.h"
#include "platform/archive.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "plugin/wq_vst.h"
#include "tests/plugin/started_effect.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_controls.h"
#include "tests/support/plugin_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace docwriter;

// ---------------------------------------------------------------- values

// Counts the value notifications of a control's parameter side, by origin.
class ValueLog : public Notifiable {
public:
    // The parameter holds a pointer to this log from here on, so the log detaches in its
    // destructor unless the parameter has gone first.
    explicit ValueLog(generic_parameter* p) : p_(p) { p_->Attach(this); }
    ~ValueLog() override {
        if (p_) p_->Detach(this);
    }
    void OnNotify(Notifier*, int id, void* arg) override {
        // A parameter may be destroyed before its log. Clearing the pointer here keeps the
        // destructor from detaching from a dead object.
        if (id == kNotifySubjectDestroyed) {
            p_->Detach(this);
            p_ = nullptr;
        }
        // An argument of 1 marks a change that came from the engine; any other value is counted as
        // the user's.
        if (id != kNotifyValueChanged) return;
        (reinterpret_cast<intptr_t>(arg) == 1 ? fromEngine : fromUser)++;
    }
    int fromUser = 0;
    int fromEngine = 0;

private:
    generic_parameter* p_;
};

class PanelControlModule : public plugintest::ControlModuleTest {};

TEST_F(PanelControlModule, ValueTextsKeepThreeSignificantPlacesAfterSinglePrecision) {
    // The decimals shrink as the value grows: three for 0.5, two for 12.345, one for 150. The
    // negative -20 keeps three, so the signed value decides and not its size. 0.9999 also has
    // three and rounds up to 1.000.
    const std::vector<std::pair<double, std::string>> table = {
        {0.5, "0.500"}, {12.345, "12.35"}, {150.0, "150.0"}, {-20.0, "-20.000"}, {0.9999, "1.000"}, {99.5, "99.50"}};
    for (const auto& [value, text] : table) {
        SCOPED_TRACE(value);
        CControl control;
        control.SetPatchFloatValue(0, value);
        EXPECT_EQ(std::string(control.GetPatchValueText(0).GetString()), text);
        EXPECT_EQ(std::string(control.GetValueText().GetString()), text);
    }
    CControl list;
    list.SetDatatype(CControl::DT_CONTROL_INT);
    list.SetValueText("42");
    // Program -1 stands for the current program, the one SetValueText has just written.
    EXPECT_EQ(list.GetPatchIntValue(-1), 42);
    EXPECT_EQ(std::string(list.GetValueText().GetString()), "42");
    CControl text;
    text.SetDatatype(CControl::DT_CONTROL_TEXT);
    text.SetValueText("abc");
    EXPECT_EQ(std::string(text.GetValueText().GetString()), "abc");
}

TEST_F(PanelControlModule, AnEqualValueChangesNothingAndANewOneIsAnnouncedOnce) {
    CControl control;
    ValueLog log(&control);
    // A new control already holds 0, so both the number 0.0 and the text "0" equal the stored
    // value and must not notify.
    control.SetPatchFloatValue(0, 0.0);
    control.SetValueText("0");
    EXPECT_EQ(log.fromUser, 0);
    control.SetValueText("2.5");
    EXPECT_EQ(log.fromUser, 1);
    EXPECT_EQ(control.GetPatchFloatValue(-1), 2.5);
    // Programs the control does not keep read program 0 and take nothing.
    EXPECT_EQ(control.GetPatchFloatValue(500), 2.5);
    // Programs run from 0 to 127, so 128 is the first number out of range. Both writes must be
    // dropped without a notification and without spilling into program 0.
    control.SetPatchFloatValue(1000, 3.0);
    control.SetPatchValueText(128, "4");
    EXPECT_EQ(control.GetPatchFloatValue(0), 2.5);
    EXPECT_EQ(log.fromUser, 1);
    // A control without "Ignore Program Change" keeps one value.
    EXPECT_EQ(control.GetPatchCount(), 1);
    EXPECT_FALSE(control.IsPerPatch());
}

// One control record read alone, as the document loader reads it.
struct LoadedControl {
    std::unique_ptr<CObject> object;
    // Set as the last step of a load, so true means that the record was read, committed and
    // initialised. It stays false when the archive throws.
    bool ok = false;
    CControl* control() const { return dynamic_cast<CControl*>(object.get()); }
};

LoadedControl LoadControl(const WControl& record, int32_t version) {
    LoadedControl result;
    ArchiveReader reader(Write(record, version));
    DocumentLoadContext context(version);
    // The context has to be attached before the object is read, and Commit follows once the whole
    // object is there. If either call throws a CArchiveException, the result keeps no object.
    context.AttachTo(reader.ar());
    try {
        CObject* root = reader.ar().ReadObject(nullptr);
        context.Commit(reader.ar(), dynamic_cast<DocLoadTracked*>(root));
        result.object.reset(root);
        // Init gets true for a control read from a document; the wiring test below passes false
        // for modules it creates itself.
        if (auto* control = dynamic_cast<CControl*>(root)) control->Init(true);
        result.ok = true;
    } catch (const CArchiveException&) {
    }
    return result;
}

WControl SliderRecord(int32_t version) {
    WControl record;
    record.m.docOb.typeId = "Slider";
    const Module_Info* type = GetModuleDatabase().FindModule("Slider");
    record.m.docOb.legacyNumber = type != nullptr ? type->GetLegacyNumber() : -1;
    record.m.title = "Level";
    record.c.parameterId = 7;
    // Programs 0 and 1 get different values, so a test that reads program 1 can tell a stored list
    // from one value spread over the programs.
    record.c.floats = {1.5, 2.5};
    record.c.panelRect = RECT{4, 5, 64, 85};
    record.c.hint = "Tip";
    (void)version;
    return record;
}

TEST_F(PanelControlModule, EachDocumentVersionReadsTheFieldsItStored) {
    struct Case {
        int32_t version;
        bool values, hint, id;
    };
    // The versions stand in pairs on both sides of a change: the parameter id is read from 84 on
    // but not at 83, and the hint from 61 on but not at 60. The values are expected in each
    // version listed.
    const Case cases[] = {{kCurrentVersion, true, true, true},
                          {84, true, true, true},
                          {83, true, true, false},
                          {61, true, true, false},
                          {60, true, false, false},
                          {40, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const LoadedControl loaded = LoadControl(SliderRecord(c.version), c.version);
        ASSERT_TRUE(loaded.ok);
        CControl* control = loaded.control();
        ASSERT_NE(control, nullptr);
        const RECT r = control->GetRect(VIEW_PANEL);
        EXPECT_EQ(r.left, 4);
        EXPECT_EQ(r.bottom, 85);
        // A field the version did not store keeps its default, 0 for the id and an empty text for
        // the hint.
        EXPECT_EQ(control->GetParameterId(), c.id ? 7 : 0);
        EXPECT_EQ(std::string(control->GetHintText().GetString()), c.hint ? "Tip" : "");
        EXPECT_EQ(control->GetPatchFloatValue(1), c.values ? 2.5 : 0.0);
        EXPECT_EQ(std::string(control->GetName().GetString()), "Level");
    }
}

TEST_F(PanelControlModule, OneStoredValueGoesToEveryProgramAndADamagedCountIsRefused) {
    WControl single = SliderRecord(kCurrentVersion);
    // The list has one entry, so the control must raise its single value flag and answer 3.0 for
    // the first, the last and the programs between that are sampled here.
    single.c.floats = {3.0};
    const LoadedControl loaded = LoadControl(single, kCurrentVersion);
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.control()->GetSingleValueFlag());
    for (int p : {0, 1, 64, 127}) EXPECT_EQ(loaded.control()->GetPatchFloatValue(p), 3.0) << p;

    // More values than programs: the rest are read and dropped.
    WControl many = SliderRecord(kCurrentVersion);
    many.c.floats.assign(130, 1.0);
    // Program 127 is the last one kept. Its 9.0 differs from the 1.0 of the surplus entries 128
    // and 129, so a surplus value stored over it would show.
    many.c.floats[127] = 9.0;
    const LoadedControl more = LoadControl(many, kCurrentVersion);
    ASSERT_TRUE(more.ok);
    EXPECT_EQ(more.control()->GetPatchFloatValue(127), 9.0);

    for (int32_t count : {-1, 1000000}) {
        SCOPED_TRACE(count);
        WControl damaged = SliderRecord(kCurrentVersion);
        // The written count no longer matches the two values in the record. The load must end in a
        // CArchiveException, the one exception LoadControl catches; another kind would escape and
        // fail the test.
        damaged.c.countField = count;
        EXPECT_FALSE(LoadControl(damaged, kCurrentVersion).ok);
    }
}

// A control that the host may automate, as the slider is.
class AutomatableControl : public CControl {
public:
    bool CanBeAutomated() override { return true; }
    // Normalised: volts / 10.
    void SetValueNormalised(float x) override { SetPatchFloatValue(-1, double(x) * 10.0); }
};

// Plays the plug-in's part for the parameter list without an engine: the calls to queue or to
// reach a twin answer false, and only what would go to the host is kept.
class RecordingSite : public HostParameterSite {
public:
    bool IsCreatingThread() override { return true; }
    bool HasEngine() override { return false; }
    void AutomateHost(int32_t index, float value) override { automated.emplace_back(index, value); }
    bool QueueAutomation(int32_t, uint32_t, const void*, int32_t) override { return false; }
    void RequestPendingApply() override {}
    bool ApplyToEngineTwin(generic_parameter*, float) override { return false; }
    std::vector<std::pair<int32_t, float>> automated;
};

TEST_F(PanelControlModule, PanelChangesAutomateTheHostButItsOwnAndTheEnginesDoNot) {
    // The control and the site are declared before the list, which is given pointers to both, so
    // they outlive it.
    AutomatableControl control;
    RecordingSite site;
    HostParameterList list;
    list.Build(nullptr, {&control}, &site);
    ASSERT_EQ(list.GetCount(), 1);
    control.SetValueText("4");  // a widget on the panel
    ASSERT_EQ(site.automated.size(), 1u);
    EXPECT_FLOAT_EQ(site.automated[0].second, 0.4f);
    list.At(0)->SetValue(0.7f);  // the host
    // The expected value widens 0.7f before multiplying, just as SetValueNormalised does. A plain
    // 7.0 would not compare equal, since 0.7f is slightly below 0.7.
    EXPECT_EQ(control.GetPatchFloatValue(-1), double(0.7f) * 10.0);
    control.StorePatchValueText(-1, "1");  // the engine, then its redraw
    control.Refresh();
    // The count is still the one from the panel's change, so neither the host's value nor the
    // engine's was sent back to the host. The parameter does follow the engine: 1 volt reads as
    // 0.1.
    EXPECT_EQ(site.automated.size(), 1u);
    EXPECT_FLOAT_EQ(list.At(0)->GetValue(), 0.1f);
}

// ---------------------------------------------------------------- plug-in

class PanelControlPlugin : public ::testing::Test {
protected:
    // Has to run before anything else in a test, as the pointers are null until then. The effect
    // belongs to run, and control stays null when the patch has none, which the tests check
    // themselves.
    void Start(const std::vector<uint8_t>& document) {
        ASSERT_NO_FATAL_FAILURE(run.Start(document, "Ctl"));
        effect = run.effect.get();
        control = FindControl();
    }
    CControl* FindControl() {
        auto* main = dynamic_cast<CContainer*>(effect->GetMainModule());
        if (main == nullptr) return nullptr;
        // GetNextUG moves p on and leaves it null after the last module, which ends the loop. The
        // search stops at the first control and does not enter nested containers.
        for (POSITION p = main->GetFirstUGPosition(); p;) {
            if (auto* c = dynamic_cast<CControl*>(main->GetNextUG(p))) return c;
        }
        return nullptr;
    }
    float Play(int blocks) { return run.Play(blocks); }
    plugintest::StartedEffect run;
    WqVst* effect = nullptr;
    CControl* control = nullptr;
};

// A 32nd of a second of glide is over after 20 blocks of 256 samples.
constexpr int kSettle = 20;

TEST_F(PanelControlPlugin, EachProgramPlaysItsValueAndThePanelsChangeReachesTheEngine) {
    pluginpatches::PatchOptions options;
    options.programCount = 4;
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::ControlPatch(options, "Level", {2.5, 7.5})));
    ASSERT_NE(control, nullptr);
    // The control keeps 128 values although the patch has only four programs.
    EXPECT_EQ(control->GetPatchCount(), 128);
    ASSERT_EQ(effect->getAeffect()->numParams, 1);
    char name[64] = {};
    effect->dispatcher(effGetParamName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Level");

    // A control value of 2.5 volts is 0.25 both at the output and as the host's normalised
    // parameter, volts / 10.
    EXPECT_NEAR(Play(kSettle), 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(effect->getParameter(0), 0.25f);

    ValueLog log(control);
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(log.fromEngine, 1);  // the display follows, the host is not told
    EXPECT_NEAR(Play(kSettle), 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(effect->getParameter(0), 0.75f);

    // The change belongs to program 1 alone. Going to program 0 and back shows that 2.5 is still
    // there and that 5 was kept.
    control->SetValueText("5");  // a widget on the panel, program 1
    EXPECT_NEAR(Play(kSettle), 0.5f, 1e-6f);
    effect->dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_NEAR(Play(kSettle), 0.25f, 1e-6f);
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_NEAR(Play(kSettle), 0.5f, 1e-6f);
    EXPECT_EQ(control->GetPatchFloatValue(0), 2.5);
}

TEST_F(PanelControlPlugin, IgnoringProgramChangesKeepsOneValueForEveryProgram) {
    pluginpatches::PatchOptions options;
    options.programCount = 4;
    // With "1" as the last argument the control holds a single value, so the 7.5 given for program
    // 1 is not heard after the switch.
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::ControlPatch(options, "Level", {2.5, 7.5}, "1")));
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->IsPerPatch());
    EXPECT_NEAR(Play(kSettle), 0.25f, 1e-6f);
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_NEAR(Play(kSettle), 0.25f, 1e-6f);
    // Set while program 1 is selected and then heard in program 2, which shows that the programs
    // share the value.
    control->SetValueText("6");
    effect->dispatcher(effSetProgram, 0, 2, nullptr, 0.0f);
    EXPECT_NEAR(Play(kSettle), 0.6f, 1e-6f);
}

TEST_F(PanelControlPlugin, TheTwinsMessagesReachTheirControlAndTheQueueGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::ControlPatch({}, "Level", {2.5})));
    ASSERT_NE(control, nullptr);
    Play(kSettle);
    auto* twin = dynamic_cast<ug_slider*>(control->GetUg());
    ASSERT_NE(twin, nullptr);
    ValueLog log(control);
    // Between blocks, as the audio thread would: a value from MIDI, a
    // redraw request, then another value. All three arrive, in order.
    twin->OnMidiController(0.3f);
    twin->RequestGuiRefresh();
    twin->OnMidiController(0.4f);
    // The messages wait in the queue until the idle call delivers them. Each of the three counts
    // as coming from the engine, the redraw request included, and the final 4.0 shows that 0.4
    // arrived after 0.3.
    effect->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(log.fromUser, 0);
    EXPECT_EQ(log.fromEngine, 3);
    EXPECT_NEAR(control->GetPatchFloatValue(-1), 4.0, 1e-6);
    EXPECT_NEAR(Play(kSettle), 0.4f, 1e-6f);
}

}  // namespace

namespace {

TEST_F(PanelControlPlugin, WiringAControlToAnInputAdoptsItsNameAndValueForEveryProgram) {
    pluginpatches::PatchOptions options;
    options.programCount = 4;
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::ControlPatch(options, "Level", {2.5, 7.5})));
    auto* main = dynamic_cast<CContainer*>(effect->GetMainModule());
    ASSERT_NE(main, nullptr);
    Module_Info* sliderType = GetModuleDatabase().FindModule("Slider");
    Module_Info* oscType = GetModuleDatabase().FindModule("Oscillator");
    ASSERT_NE(sliderType, nullptr);
    ASSERT_NE(oscType, nullptr);
    auto* slider = new CControl(sliderType);
    main->InsertChild(slider);
    slider->Init(false);
    // Gives the slider a hint to lose, so that the check after the wiring can see it cleared.
    slider->SetHintText("old hint");
    auto* osc = dynamic_cast<CUG*>(CUG::Create(oscType));
    ASSERT_NE(osc, nullptr);
    main->InsertChild(osc);
    osc->Init(false);
    CPlug2* out = slider->FindPlugByName("Signal Out");
    CPlug2* pitch = osc->FindPlugByName("Pitch");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(pitch, nullptr);
    // The input's value has to be set before the wire is made, because the control takes it over
    // at the moment of connecting.
    pitch->SetDefaultValueText("3.25");
    ASSERT_NE(out->ConnectTo(pitch), nullptr);
    EXPECT_EQ(std::string(slider->GetName().GetString()), "Pitch");
    EXPECT_TRUE(slider->GetHintText().IsEmpty());
    // The slider keeps a value per program, so the adopted 3.25 must reach the first and last
    // programs and not just the current one.
    for (int p : {0, 1, 127}) EXPECT_EQ(slider->GetPatchFloatValue(p), 3.25) << p;
    // A second wire from the same plug changes nothing.
    CPlug2* pwm = osc->FindPlugByName("Pulse Width");
    ASSERT_NE(pwm, nullptr);
    ASSERT_NE(out->ConnectTo(pwm), nullptr);
    EXPECT_EQ(std::string(slider->GetName().GetString()), "Pitch");
}

}  // namespace
