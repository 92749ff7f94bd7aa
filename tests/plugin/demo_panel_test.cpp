// The demo plug-in played from its panel: the panel shows its controls in
// their titled group, and in a live window of a host on a virtual X server
// a drag on the "Cutoff" knob opens the filter of what the plug-in renders
// and reaches the host as automation of its "Cutoff" parameter.
#include "docmodel/control.h"
#include "docmodel/panel_objects.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "panel/controls/panel_group.h"
#include "panel/panel_view.h"
#include "panel/wavequill_view_vst.h"
#include "platform/surface.h"
#include "platform/win/headless.h"
#include "platform/x11/x11_host_window.h"
#include "plugin/wq_vst_editor.h"
#include "tests/panel/support/visual_tree.h"
#include "tests/plugin/panel_patch_util.h"
#include "tests/support/demo_patch.h"
#include "tests/support/test_xvfb.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using paneltest::IdleUntil;

// The demo's panel built in this process, open without a screen.
struct OpenDemoPanel {
    explicit OpenDemoPanel(const std::string& path) : plugin(path) {
        if (!plugin.Loaded()) return;
        SetUpEditorView(view, plugin.App().GetDocument());
        DecorateEditorView(view, plugin.App().GetDocument());
        if (view.Open() && view.GetPanelView() != nullptr) root = view.GetPanelView()->GetView();
    }
    ~OpenDemoPanel() { view.Close(); }

    // The skin-image control drawn with `image`, and its centre in the
    // panel's coordinates.
    panel::CMyBmpCtrl* Image(const char* image, POINT* centre = nullptr) {
        std::vector<panel::CMyBmpCtrl*> found;
        for (panel::CMyBmpCtrl* c : paneltest::FindAll<panel::CMyBmpCtrl>(root))
            if (c->GetImageName() == CString(image)) found.push_back(c);
        if (found.size() != 1) return nullptr;
        if (centre != nullptr) {
            RECT r{};
            found[0]->GetRect(&r);
            *centre = POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
            found[0]->MapPointTo(root, centre);
        }
        return found[0];
    }

    paneltest::LoadedPlugin plugin;
    CWavequillViewVST view;
    panel::CVisualOb* root = nullptr;
};

class DemoPanel : public ::testing::Test {
protected:
    plugintest::ScratchFolder folder;
};

TEST_F(DemoPanel, ShowsTheKnobTheListTheLedAndTheMeterInsideItsTitledGroup) {
    const pluginpatches::DemoPanelLayout layout;
    OpenDemoPanel demo(paneltest::InstallWithSkins(folder, "Demo", pluginpatches::DemoPatch()));
    ASSERT_TRUE(demo.plugin.Loaded());
    ASSERT_NE(demo.root, nullptr);
    const auto groups = paneltest::FindAll<panel::CPanelBoxWnd>(demo.root);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::string(groups[0]->GetBox()->GetTitle().GetString()), "Demo Synth");
    RECT group{};
    groups[0]->GetRect(&group);
    EXPECT_EQ(group, layout.group);

    struct Face {
        const char* image;
        const char* title;
    };
    for (const Face& f : {Face{"knob_med", "Cutoff"}, Face{"led", "Gate"}, Face{"bar_graph1", "Level"}}) {
        SCOPED_TRACE(f.image);
        POINT centre{};
        panel::CMyBmpCtrl* control = demo.Image(f.image, &centre);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(centre.x > group.left && centre.x < group.right && centre.y > group.top && centre.y < group.bottom)
            << centre.x << ", " << centre.y;
        auto* mapper = dynamic_cast<panel::control_mapper_bmc_param*>(control->GetMapper());
        ASSERT_NE(mapper, nullptr);
        auto* parameter = dynamic_cast<CControl*>(mapper->GetWatchedParameter());
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(std::string(parameter->GetTitle().GetString()), f.title);
    }
}

// One note (A3) held for half a second, from the host's position: the
// first 0.1 to 0.45 s of it.
std::vector<float> PlayNote(PluginHost& host) {
    const int64_t at = host.Position();
    host.QueueEvents({HostEvent{at, {0x90, 57, 100}}, HostEvent{at + 22050, {0x80, 57, 0}}});
    std::vector<std::vector<float>> out;
    host.Render(2 * 44100, out);  // the note and its release
    if (out.size() != 1) return {};
    return std::vector<float>(out[0].begin() + 4410, out[0].begin() + 19845);
}

TEST_F(DemoPanel, ADragOnTheCutoffKnobInTheHostsWindowOpensTheFilterAndAutomatesTheHost) {
    WQ_START_XVFB(x);
    SetProcessDisplay(x.Display());
    const std::string path = paneltest::InstallWithSkins(folder, "Demo", pluginpatches::DemoPatch());
    POINT knob{};
    {
        OpenDemoPanel demo(path);
        ASSERT_NE(demo.Image("knob_med", &knob), nullptr);
    }

    HostSettings settings;
    settings.editIdle = false;
    std::string error;
    auto host = PluginHost::Load(path, settings, error);
    ASSERT_NE(host, nullptr) << error;
    ASSERT_GE(host->Effect()->numParams, 1);
    ASSERT_EQ(host->Text(effGetParamName, 0), "Cutoff");
    EXPECT_NEAR(host->GetParameter(0), 0.4f, 1e-6f);  // 4 V of 0..10
    host->Resume();
    const std::vector<float> before = PlayNote(*host);
    ASSERT_FALSE(before.empty());

    auto window = X11HostWindow::Create(x.Display(), 0, 0, 400, 200, 0x102030, "demo host", error);
    ASSERT_TRUE(window) << error;
    ASSERT_TRUE(window->HasXTest());
    ASSERT_EQ(host->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window->Id())), 1);
    auto idle = [&] {
        host->Dispatch(effEditIdle);
        window->Pump();
    };
    window->Sync();
    ASSERT_EQ(window->Children().size(), 1u);  // the editor's window
    for (int i = 0; i < 10; ++i) idle();  // painted and shown

    // Up by 60 pixels in steps, the button held.
    window->MovePointer(knob.x, knob.y);
    window->Button(1, true);
    for (int dy = 10; dy <= 60; dy += 10) {
        idle();
        window->MovePointer(knob.x, knob.y - dy);
    }
    window->Button(1, false);
    // The meters report their readings too; the cutoff's reports are the
    // knob's values.
    auto cutoffReports = [&] {
        std::vector<float> values;
        for (const auto& [index, value] : host->Requests().automation)
            if (index == 0) values.push_back(value);
        return values;
    };
    ASSERT_TRUE(IdleUntil(idle, [&] { return !cutoffReports().empty() && host->GetParameter(0) > 0.6f; }))
        << "parameter " << host->GetParameter(0);
    const std::vector<float> reports = cutoffReports();
    EXPECT_FLOAT_EQ(reports.back(), host->GetParameter(0));
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]) << "the knob only rose";

    // The same note again: the open filter lets more of the saw's upper
    // partials through.
    const std::vector<float> after = PlayNote(*host);
    ASSERT_FALSE(after.empty());
    const double brightBefore = paneltest::Brightness(before);
    const double brightAfter = paneltest::Brightness(after);
    EXPECT_GT(brightAfter, 1.5 * brightBefore) << brightBefore << " -> " << brightAfter;

    host->Dispatch(effEditClose);
    window->Sync();
    EXPECT_EQ(window->ErrorCount(), 0u);
}

TEST_F(DemoPanel, TheCutoffKnobFollowsControllerSeventyFour) {
    HostSettings settings;
    std::string error;
    auto host = PluginHost::Load(paneltest::InstallWithSkins(folder, "Demo", pluginpatches::DemoPatch()), settings, error);
    ASSERT_NE(host, nullptr) << error;
    host->Resume();
    const std::vector<float> before = PlayNote(*host);
    host->QueueEvents({HostEvent{host->Position(), {0xB0, 74, 127}}});
    const std::vector<float> after = PlayNote(*host);
    ASSERT_FALSE(before.empty() || after.empty());
    EXPECT_GT(paneltest::Brightness(after), 1.5 * paneltest::Brightness(before));
    // The knob takes the controller's value (the engine's change is not
    // sent back to the host as automation).
    host->Dispatch(effEditIdle);
    host->Dispatch(effIdle);
    EXPECT_NEAR(host->GetParameter(0), 1.0f, 1e-6f);
    for (const auto& [index, value] : host->Requests().automation) EXPECT_NE(index, 0);
}

TEST_F(DemoPanel, TheKnobsSettingTravelsInTheHostsChunk) {
    const std::string path = paneltest::InstallWithSkins(folder, "Demo", pluginpatches::DemoPatch());
    HostSettings settings;
    std::string error;
    auto first = PluginHost::Load(path, settings, error);
    ASSERT_NE(first, nullptr) << error;
    first->SetParameter(0, 0.8f);
    const std::vector<uint8_t> chunk = first->GetChunk();
    ASSERT_FALSE(chunk.empty());
    auto second = PluginHost::Load(path, settings, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_NEAR(second->GetParameter(0), 0.4f, 1e-6f);
    second->SetChunk(chunk);
    EXPECT_NEAR(second->GetParameter(0), 0.8f, 1e-6f);
}

}  // namespace
