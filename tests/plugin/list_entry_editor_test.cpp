// "List Entry" through the plug-in with its editor open on the headless
// presenter: a choice made on the panel (from the drop-down list, or with
// the arrows) is stored as the entry's value, reaches the host as the
// normalised position, and the engine plays it from the next block on. The
// control's list follows what "Choice" is wired to, and modules downstream
// reach the control through their plug queries.
#include "docmodel/container.h"
#include "docmodel/ctl_combo.h"
#include "docmodel/module_database.h"
#include "docmodel/plug2.h"
#include "modules/dsp/ug_panel_controls.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/window_controls.h"
#include "panel/skins/skin_manager.h"
#include "platform/file_system.h"
#include "platform/vst2.h"
#include "platform/win/headless.h"
#include "plugin/wq_vst.h"
#include "plugin/wq_vst_editor.h"
#include "tests/panel/support/visual_tree.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/plugin/started_effect.h"
#include "tests/support/plugin_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;

// The host's automation calls, in order.
std::vector<std::pair<int32_t, float>> g_automated;

intptr_t RecordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == audioMasterAutomate) g_automated.emplace_back(index, opt);
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The centre of an element on the editor's screen.
POINT CentreOf(panel::CVisualOb* e) {
    const RECT r = e->Rect();
    POINT p{};
    e->MapToScreen(&p, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
    return p;
}

// Magnitude of the harmonic `m` of 440 Hz in the samples (Hann window).
double Harmonic(const std::vector<float>& s, int m) {
    double re = 0.0, im = 0.0;
    const double w = 2.0 * std::numbers::pi * 440.0 * m / kRate;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        re += s[i] * hann * std::cos(w * double(i));
        im -= s[i] * hann * std::sin(w * double(i));
    }
    return std::hypot(re, im);
}

// The steepest step between neighbouring samples against the peak: a saw
// falls back at once, a triangle or sine never steps by much.
double SteepestStep(const std::vector<float>& s) {
    double step = 0.0, peak = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        peak = std::max(peak, double(std::fabs(s[i])));
        if (i > 0) step = std::max(step, double(std::fabs(s[i] - s[i - 1])));
    }
    return peak > 0.0 ? step / peak : 0.0;
}

class ListEntryEditor : public ::testing::Test {
protected:
    // The shipped skin, from beside the plug-in.
    void SetUp() override {
        savedSkins_ = GetSkinManager().GetSkinsFolder();
        GetSkinManager().Reset();
        const std::string plugin = WAVEQUILL_VST_PATH;
        GetSkinManager().SetSkinsFolder(CString((plugin.substr(0, plugin.find_last_of('/')) + "/skins/").c_str()));
    }
    void Start(const std::string& appearance, int32_t waveform) {
        ASSERT_NO_FATAL_FAILURE(
            instance.Start(pluginpatches::ListEntryPatch({}, appearance, waveform), "List", &RecordingHost));
        effect = instance.effect.get();
        main = dynamic_cast<CContainer*>(effect->GetMainModule());
        ASSERT_NE(main, nullptr);
        for (POSITION p = main->GetFirstUGPosition(); p;) {
            CUG* m = main->GetNextUG(p);
            if (auto* c = dynamic_cast<Ctl_Combo*>(m)) list = c;
            if (m->GetTitle() == "Oscillator") osc = m;
        }
        ASSERT_NE(list, nullptr);
        ASSERT_NE(osc, nullptr);
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        Play(4);
        g_automated.clear();
    }
    void TearDown() override {
        instance.Stop();
        effect = nullptr;
        g_automated.clear();
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(savedSkins_);
    }
    CString savedSkins_;
    CWavequillViewVST& View() { return effect->GetVstEditor()->GetView(); }
    template <class T>
    std::vector<T*> Elements() {
        return paneltest::FindAll<T>(View().GetPanelView());
    }
    panel::CMyBmpCtrl* Button(const char* image) {
        for (panel::CMyBmpCtrl* b : Elements<panel::CMyBmpCtrl>())
            if (b->GetImageName() == image) return b;
        return nullptr;
    }
    // `blocks` blocks of the left output; the idle calls run after each, as
    // a host's would.
    std::vector<float> Play(int blocks) { return instance.Render(blocks); }

    plugintest::StartedEffect instance;
    WqVst* effect = nullptr;
    CContainer* main = nullptr;
    Ctl_Combo* list = nullptr;
    CUG* osc = nullptr;
};

// What the oscillator plays, told apart on one block and on sixteen.
void ExpectSaw(const std::vector<float>& firstBlock, const std::vector<float>& longer) {
    EXPECT_GT(SteepestStep(firstBlock), 0.3) << "no saw in the block after the choice";
    EXPECT_NEAR(Harmonic(longer, 2) / Harmonic(longer, 1), 0.5, 0.06);
}
void ExpectSmooth(const std::vector<float>& firstBlock, const std::vector<float>& longer, double third) {
    EXPECT_LT(SteepestStep(firstBlock), 0.15) << "a step in the block after the choice";
    EXPECT_LT(Harmonic(longer, 2) / Harmonic(longer, 1), 0.02);
    EXPECT_NEAR(Harmonic(longer, 3) / Harmonic(longer, 1), third, 0.02);
}

TEST_F(ListEntryEditor, ARowPickedFromTheDropDownIsStoredPlayedAtTheNextBlockAndAutomated) {
    ASSERT_NO_FATAL_FAILURE(Start("0", 0));  // a sine
    EXPECT_EQ(std::string(list->GetEnumList().GetString()), "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise");
    ExpectSmooth(Play(1), Play(16), 0.0);
    ASSERT_EQ(effect->getAeffect()->numParams, 1);
    EXPECT_FLOAT_EQ(effect->getParameter(0), 0.0f);

    const std::vector<panel::CMyCombobox*> combos = Elements<panel::CMyCombobox>();
    ASSERT_EQ(combos.size(), 1u);
    panel::CMyCombobox& combo = *combos[0];
    ASSERT_TRUE(combo.IsWindow());
    ASSERT_EQ(combo.GetCount(), 7);
    EXPECT_EQ(std::string(combo.GetLBText(1).GetString()), " Saw");  // as the list spells it
    {
        HeadlessDriver driver(*View().GetWindowSystem());
        driver.Pump();
        RECT box;
        combo.GetWindowRect(&box);
        driver.Click((box.left + box.right) / 2, box.top + 8);
        ASSERT_TRUE(combo.GetDroppedState());
        RECT rows;
        combo.DropList()->GetWindowRect(&rows);
        const int saw = rows.top + 1 + combo.ItemHeight() + combo.ItemHeight() / 2;
        driver.MouseMove(rows.left + 10, saw);
        driver.Click(rows.left + 10, saw);
    }
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(list->GetPatchIntValue(-1), 1);
    ASSERT_EQ(g_automated.size(), 1u);
    EXPECT_EQ(g_automated[0].first, 0);
    EXPECT_FLOAT_EQ(g_automated[0].second, 1.0f / 6.0f);
    ExpectSaw(Play(1), Play(16));
}

TEST_F(ListEntryEditor, TheArrowsStepToTheNeighbouringEntriesAndTheEngineFollows) {
    ASSERT_NO_FATAL_FAILURE(Start("7", 3));  // a triangle, up/down select
    ExpectSmooth(Play(1), Play(16), 1.0 / 9.0);
    panel::CMyBmpCtrl* down = Button("arrow_left");
    panel::CMyBmpCtrl* up = Button("arrow_right");
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    {
        HeadlessDriver driver(*View().GetWindowSystem());
        driver.Pump();
        const POINT p = CentreOf(down);
        driver.Click(p.x, p.y);
    }
    EXPECT_EQ(list->GetPatchIntValue(-1), 2);  // the ramp
    ASSERT_EQ(g_automated.size(), 1u);
    EXPECT_FLOAT_EQ(g_automated[0].second, 2.0f / 6.0f);
    ExpectSaw(Play(1), Play(16));
    {
        HeadlessDriver driver(*View().GetWindowSystem());
        driver.Pump();
        const POINT p = CentreOf(up);
        driver.Click(p.x, p.y);
    }
    EXPECT_EQ(list->GetPatchIntValue(-1), 3);
    ASSERT_EQ(g_automated.size(), 2u);
    EXPECT_FLOAT_EQ(g_automated[1].second, 3.0f / 6.0f);
    ExpectSmooth(Play(1), Play(16), 1.0 / 9.0);
}

// Counts one notification id from one subject, with the argument it names.
class NotifyCount : public Notifiable {
public:
    NotifyCount(Notifier* subject, int id, void* arg) : subject_(subject), id_(id), arg_(arg) { subject_->Attach(this); }
    ~NotifyCount() override { subject_->Detach(this); }
    void OnNotify(Notifier*, int id, void* arg) override { count += id == id_ && (arg_ == nullptr || arg == arg_); }
    int count = 0;

private:
    Notifier* subject_;
    int id_;
    void* arg_;
};

TEST_F(ListEntryEditor, ListQueriesRebuildOrRefillTheFaceAndADownstreamModuleSetsTheChoice) {
    ASSERT_NO_FATAL_FAILURE(Start("0", 0));
    CPlug2* waveform = osc->FindPlugByName("Waveform");
    CPlug2* appearance = list->FindPlugByName("Appearance");
    ASSERT_NE(waveform, nullptr);
    ASSERT_NE(appearance, nullptr);

    // 47: the input hands its value to the control that drives it.
    waveform->SetDefaultValueText("1");
    waveform->QueryProperty(waveform, Ctl_Combo::kQueryTakeValue);
    EXPECT_EQ(list->GetPatchIntValue(-1), 1);
    ASSERT_EQ(Elements<panel::CMyCombobox>().size(), 1u);
    EXPECT_EQ(Elements<panel::CMyCombobox>()[0]->GetCurSel(), 1);
    ExpectSaw(Play(1), Play(16));

    // 27 with the drop-down: its list is told to refill, the face stays.
    NotifyCount refills(static_cast<generic_parameter*>(list), kNotifyListChanged, nullptr);
    NotifyCount rebuilds(main, kNotifyModuleChanged, static_cast<CDocOb*>(list));
    waveform->QueryProperty(waveform, PQ_REFRESH_ENUM_LIST);
    EXPECT_EQ(refills.count, 1);
    EXPECT_EQ(rebuilds.count, 0);
    EXPECT_EQ(Elements<panel::CMyCombobox>()[0]->GetCount(), 7);

    // A face with a widget per entry is rebuilt instead.
    appearance->SetDefaultValueText("4");
    EXPECT_EQ(rebuilds.count, 1);
    EXPECT_TRUE(Elements<panel::CMyCombobox>().empty());
    EXPECT_EQ(Elements<panel::CMyBmpCtrl>().size(), 7u);
    waveform->QueryProperty(waveform, PQ_REFRESH_ENUM_LIST);
    EXPECT_EQ(refills.count, 1);
    EXPECT_EQ(rebuilds.count, 2);
    EXPECT_EQ(Elements<panel::CMyBmpCtrl>().size(), 7u);
    // Other codes pass through untouched.
    EXPECT_EQ(list->QueryPlugProperty(list->FindPlugByName("Choice"), waveform, 12), 12);

    // The twin took the wired list when the graph was built: a MIDI
    // controller selects among its entries, and the panel hears of it.
    auto* twin = dynamic_cast<ug_combobox*>(list->GetUg());
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->OnMidiController(0.5f));  // the fourth of seven entries
    Play(1);
    EXPECT_EQ(list->GetPatchIntValue(-1), 3);

    // Unwired, the list is "<none>".
    list->FindPlugByName("Choice")->DisconnectAll();
    EXPECT_EQ(std::string(list->GetEnumList().GetString()), "<none>");
}

}  // namespace
