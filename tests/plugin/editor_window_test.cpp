// The editor in a live X window on a virtual X server of the test's own: the
// plug-in shared object opens its view as a child of the host's window and
// shows exactly what the headless render of the same patch shows; it closes
// and opens again; XTest clicks and keys reach each instance's own view
// through its own window tree while two editors are open at once.
#include "docmodel/container.h"
#include "docmodel/patch_document.h"
#include "panel/about_dialog.h"
#include "panel/screen_menu.h"
#include "panel/sys_colors.h"
#include "platform/file_system.h"
#include "platform/gfx/png_image.h"
#include "platform/surface.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "platform/x11/x11_host_window.h"
#include "plugin/wavequill_app.h"
#include "plugin/wq_vst.h"
#include "plugin/wq_vst_editor.h"
#include "tests/plugin/panel_patch_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/plugin_patches.h"
#include "tests/support/test_xvfb.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using pluginpatches::PatchOptions;

constexpr uint32_t kHostBackground = 0x102030;

using paneltest::IdleUntil;

// The first pixel of `grabbed` that differs from the editor's pixels at the
// top left (the host window's background around them); empty when none.
std::string FirstDifference(Surface& grabbed, Surface& editor) {
    const SurfaceView gv = grabbed.View(), ev = editor.View();
    for (int32_t y = 0; y < gv.height; ++y)
        for (int32_t x = 0; x < gv.width; ++x) {
            const uint32_t want = ev.Contains(x, y) ? ev.Pixel(x, y) & 0xFFFFFF : kHostBackground;
            if ((gv.Pixel(x, y) & 0xFFFFFF) != want) {
                std::ostringstream out;
                out << "pixel (" << x << ", " << y << ") is " << std::hex << gv.Pixel(x, y) << ", expected " << want;
                return out.str();
            }
        }
    return "";
}

// Idle calls, each followed by a pump of the host window, until the window
// shows the editor's pixels; `difference` then is empty, otherwise it names
// the first pixel still differing or why the grab failed.
bool IdleUntilShown(const std::function<void()>& idle, X11HostWindow& window, Surface& expected,
                    std::string& difference) {
    difference = "not grabbed";
    return IdleUntil(
        [&] {
            idle();
            window.Pump();
        },
        [&] {
            Surface grabbed;
            std::string grabError;
            difference = window.Grab(grabbed, grabError) ? FirstDifference(grabbed, expected) : grabError;
            return difference.empty();
        });
}

std::unique_ptr<X11HostWindow> HostWindow(const TestXvfb& x, int32_t left, int32_t width, int32_t height) {
    std::string error;
    auto w = X11HostWindow::Create(x.Display(), left, 0, width, height, kHostBackground, "editor test host", error);
    EXPECT_TRUE(w) << error;
    return w;
}

intptr_t InProcessHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// A plug-in instance made in this process from the plug-in's own code, as a
// host makes a second instance of a loaded plug-in: the test reaches its
// editor's view.
class InProcessEffect {
public:
    explicit InProcessEffect(const std::string& modulePath) {
        SetOwnModulePathForTesting(modulePath);
        effect_ = CreateWavequillEffect(InProcessHost);
        SetOwnModulePathForTesting("");
    }
    ~InProcessEffect() {
        if (effect_) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    }
    InProcessEffect(const InProcessEffect&) = delete;
    InProcessEffect& operator=(const InProcessEffect&) = delete;

    bool Valid() const { return effect_ != nullptr; }
    intptr_t Dispatch(int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
        return effect_->dispatcher(effect_, opcode, 0, value, ptr, 0.0f);
    }
    wq_vst_editor& Editor() { return *static_cast<WqVst*>(static_cast<AudioEffect*>(effect_->object))->GetVstEditor(); }

private:
    AEffect* effect_ = nullptr;
};

// What one view's hook saw.
struct SeenInput {
    std::vector<ViewInputRecord> records;
    void Watch(CWavequillViewVST& view) {
        view.SetInputHook([this](const ViewInputRecord& r) { records.push_back(r); });
    }
    const ViewInputRecord* Find(ViewInputRecord::Kind kind, size_t from = 0) const {
        for (size_t i = from; i < records.size(); ++i)
            if (records[i].kind == kind) return &records[i];
        return nullptr;
    }
    size_t Count(ViewInputRecord::Kind kind) const {
        size_t n = 0;
        for (const ViewInputRecord& r : records) n += r.kind == kind;
        return n;
    }
};

class EditorWindow : public ::testing::Test {
protected:
    // A copy of the plug-in named name.so with the patch beside it.
    std::string Install(const std::string& name, const std::vector<uint8_t>& patch) {
        return plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, name, patch);
    }

    // The editor of the patch installed at `path`, rendered headless from a
    // document read in this process.
    static bool RenderHeadless(const std::string& path, Surface& pixels, CString& error) {
        SetOwnModulePathForTesting(path);
        CWavequillAppVST app;
        const bool loaded = app.InitInstance(CString(path.c_str()));
        SetOwnModulePathForTesting("");
        if (!loaded) {
            error = "the patch does not load";
            return false;
        }
        return RenderEditorHeadless(app.GetDocument(), pixels, error);
    }

    static std::vector<uint8_t> Patch(int32_t width, int32_t height) {
        PatchOptions options;
        options.panelWidth = width;
        options.panelHeight = height;
        return pluginpatches::OscillatorPatch(options);
    }

    plugintest::ScratchFolder folder;
};

TEST_F(EditorWindow, TheHeadlessRenderIsThePanelsSizeAndItsPngReadsBackTheSame) {
    const std::string path = Install("Headless", Patch(160, 90));
    Surface pixels;
    CString error;
    ASSERT_TRUE(RenderHeadless(path, pixels, error)) << error.GetString();
    ASSERT_EQ(pixels.Width(), 160);
    ASSERT_EQ(pixels.Height(), 90);
    // The main module's panel view, with no module faces on it.
    const uint32_t window = PixelFromColorref(panel::GetSysColor(panel::COLOR_WINDOW));
    for (uint32_t p : pixels.Pixels()) ASSERT_EQ(p, window);

    SetOwnModulePathForTesting(path);
    CWavequillAppVST app;
    ASSERT_TRUE(app.InitInstance(CString(path.c_str())));
    SetOwnModulePathForTesting("");
    const CString png(folder.File("panel.png").c_str());
    ASSERT_TRUE(WriteEditorPng(app.GetDocument(), png, error)) << error.GetString();
    int width = 0, height = 0;
    void* read = nullptr;
    ReadPngFromFile(png, &width, &height, &read, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 90);
    const auto* words = static_cast<const uint32_t*>(read);
    EXPECT_EQ(std::vector<uint32_t>(words, words + size_t(width) * size_t(height)), pixels.Pixels());
    FreePngPixels(read);

    EXPECT_FALSE(WriteEditorPng(app.GetDocument(), CString(folder.File("no/such/folder/panel.png").c_str()), error));
}

// A handler of the view's own tree closes the view (as a panel element
// may): the tree ends after its dispatch, and the view opens again once
// that dispatch is over.
TEST(EditorView, ClosedFromInsideItsOwnDispatchItEndsItsTreeAfterwards) {
    CWavequillViewVST view;
    view.SetRect(RECT{0, 0, 64, 48});
    int clicks = 0;
    view.SetInputHook([&](const ViewInputRecord& r) {
        if (r.kind != ViewInputRecord::Kind::LButtonDown) return;
        ++clicks;
        view.Close();
        EXPECT_FALSE(view.Open());  // not while the old tree's dispatch runs
    });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(view.Open());
        ASSERT_NE(view.GetWindowSystem(), nullptr);
        {
            HeadlessDriver driver(*view.GetWindowSystem());
            driver.Pump();
            EXPECT_EQ(driver.PixelAt(63, 47), CWavequillViewVST::kPanelBackground);
            driver.Click(10, 10);
        }
        EXPECT_FALSE(view.IsOpen());
        EXPECT_EQ(view.GetWindowSystem(), nullptr);
        view.Idle();
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(view.GetOpenCount(), 2);
}

TEST_F(EditorWindow, OpensInsideTheHostsWindowAsTheHeadlessRenderShowsItAndOpensAgain) {
    WQ_START_XVFB(x);
    SetProcessDisplay(x.Display());
    const std::string path = Install("Live", Patch(320, 200));
    Surface expected;
    CString error;
    ASSERT_TRUE(RenderHeadless(path, expected, error)) << error.GetString();

    HostSettings settings;
    settings.editIdle = false;
    std::string loadError;
    auto host = PluginHost::Load(path, settings, loadError);
    ASSERT_NE(host, nullptr) << loadError;
    auto window = HostWindow(x, 0, 400, 260);
    ASSERT_TRUE(window);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "opened again");
        ASSERT_EQ(host->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window->Id())), 1);
        window->Sync();
        ASSERT_EQ(window->Children().size(), 1u);
        std::string difference;
        const bool shown = IdleUntilShown([&] { host->Dispatch(effEditIdle); }, *window, expected, difference);
        EXPECT_TRUE(shown) << difference;
        host->Dispatch(effEditClose);
        window->Sync();
        EXPECT_TRUE(window->Children().empty());
        EXPECT_EQ(window->ErrorCount(), 0u);
    }
    // Idle calls after the close reach no window.
    host->Dispatch(effEditIdle);
    host->Dispatch(effIdle);
}

// Without a reachable display the plug-in loads, plays and opens its editor
// without a screen (no host window); a host window it cannot reach is
// refused.
TEST_F(EditorWindow, WithoutADisplayThePluginPlaysAndOpensOnlyWithoutAScreen) {
    const char* before = std::getenv("DISPLAY");
    const std::string previous = before ? before : "";
    SetProcessDisplay(":65000");
    const std::string path = Install("Quiet", Patch(100, 80));
    std::string loadError;
    auto host = PluginHost::Load(path, HostSettings{}, loadError);
    ASSERT_NE(host, nullptr) << loadError;
    host->Resume();
    std::vector<std::vector<float>> out;
    host->Render(1024, out);
    EXPECT_EQ(out.at(0).size(), 1024u);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(host->Dispatch(effEditOpen, 0, 0, nullptr), 1);
        host->Dispatch(effEditIdle);
        host->Dispatch(effEditClose);
    }
    EXPECT_EQ(host->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x400001))), 0);
    host->Dispatch(effEditIdle);
    host->Dispatch(effEditClose);
    host->Render(512, out);
    SetProcessDisplay(previous);
}

TEST_F(EditorWindow, AHostWindowThatDoesNotExistIsRefused) {
    WQ_START_XVFB(x);
    SetProcessDisplay(x.Display());
    const std::string path = Install("Orphan", Patch(100, 80));
    std::string loadError;
    auto host = PluginHost::Load(path, HostSettings{}, loadError);
    ASSERT_NE(host, nullptr) << loadError;
    EXPECT_EQ(host->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x7FFFFF0))), 0);
    host->Dispatch(effEditIdle);
    host->Dispatch(effEditClose);
}

TEST_F(EditorWindow, TwoEditorsOpenAtOnceEachGetTheirOwnClicksAndKeys) {
    WQ_START_XVFB(x);
    SetProcessDisplay(x.Display());
    InProcessEffect a(Install("A", Patch(200, 120)));
    InProcessEffect b(Install("B", Patch(240, 150)));
    ASSERT_TRUE(a.Valid() && b.Valid());
    auto windowA = HostWindow(x, 0, 300, 200);
    auto windowB = HostWindow(x, 400, 300, 200);
    ASSERT_TRUE(windowA && windowB);
    ASSERT_TRUE(windowA->HasXTest());
    SeenInput seenA, seenB;
    seenA.Watch(a.Editor().GetView());
    seenB.Watch(b.Editor().GetView());
    auto idleBoth = [&] {
        a.Dispatch(effEditIdle);
        b.Dispatch(effEditIdle);
        windowA->Pump();
        windowB->Pump();
    };
    using Kind = ViewInputRecord::Kind;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "opened again");
        seenA.records.clear();
        seenB.records.clear();
        ASSERT_EQ(a.Dispatch(effEditOpen, 0, reinterpret_cast<void*>(windowA->Id())), 1);
        ASSERT_EQ(b.Dispatch(effEditOpen, 0, reinterpret_cast<void*>(windowB->Id())), 1);
        WindowSystem* systemA = a.Editor().GetView().GetWindowSystem();
        WindowSystem* systemB = b.Editor().GetView().GetWindowSystem();
        ASSERT_TRUE(systemA && systemB);
        EXPECT_NE(systemA, systemB);
        EXPECT_EQ(systemA->Width(), 200);
        EXPECT_EQ(systemB->Height(), 150);
        idleBoth();

        // A click in A's editor, then one in B's: each view sees its own at
        // its own point, the other none.
        windowA->MovePointer(30, 40);
        windowA->Button(1, true);
        windowA->Button(1, false);
        ASSERT_TRUE(IdleUntil(idleBoth, [&] { return seenA.Find(Kind::LButtonUp) != nullptr; }));
        const ViewInputRecord* downA = seenA.Find(Kind::LButtonDown);
        ASSERT_NE(downA, nullptr);
        EXPECT_EQ(downA->point, (POINT{30, 40}));
        EXPECT_EQ(seenA.Find(Kind::LButtonUp)->point, (POINT{30, 40}));

        windowB->MovePointer(70, 15);
        windowB->Button(3, true);
        windowB->Button(3, false);
        ASSERT_TRUE(IdleUntil(idleBoth, [&] { return seenB.Find(Kind::RButtonUp) != nullptr; }));
        ASSERT_NE(seenB.Find(Kind::RButtonDown), nullptr);
        EXPECT_EQ(seenB.Find(Kind::RButtonDown)->point, (POINT{70, 15}));
        EXPECT_EQ(seenB.Count(Kind::LButtonDown), 0u);
        EXPECT_EQ(seenA.Count(Kind::RButtonDown), 0u);
        EXPECT_EQ(seenA.Count(Kind::LButtonDown), 1u);

        // The click gave B's editor the keyboard: a key reaches B's view
        // (its key and its character), never A's.
        const size_t keysBefore = seenA.Count(Kind::KeyDown);
        ASSERT_TRUE(windowB->Key("a", true));
        ASSERT_TRUE(windowB->Key("a", false));
        ASSERT_TRUE(IdleUntil(idleBoth, [&] { return seenB.Find(Kind::KeyUp) != nullptr; }));
        ASSERT_NE(seenB.Find(Kind::KeyDown), nullptr);
        EXPECT_EQ(seenB.Find(Kind::KeyDown)->key, UINT('A'));
        ASSERT_NE(seenB.Find(Kind::Char), nullptr);
        EXPECT_EQ(seenB.Find(Kind::Char)->key, UINT('a'));
        EXPECT_EQ(seenA.Count(Kind::KeyDown), keysBefore);
        EXPECT_EQ(seenA.Count(Kind::Char), 0u);
        // A's key state knows nothing of B's key.
        EXPECT_EQ(systemA->GetKeyState('A') & 0x8000, 0);

        a.Dispatch(effEditClose);
        b.Dispatch(effEditClose);
        windowA->Sync();
        windowB->Sync();
        EXPECT_TRUE(windowA->Children().empty());
        EXPECT_TRUE(windowB->Children().empty());
        EXPECT_EQ(a.Editor().GetView().GetWindowSystem(), nullptr);
    }
}

}  // namespace

namespace {

using namespace docwriter;

// A container on its parent's panel ("Controls on Parent" on) at r.
WContainer* PanelContainer(WriterArena& arena, const std::string& title, RECT r) {
    WContainer* c = arena.Make<WContainer>();
    c->c.m.docOb.typeId = "Container";
    c->c.m.title = title;
    c->c.panelRect = r;
    WPlug* feature = arena.Make<WPlug>(PlugKind::Feature);
    feature->f.featureIndex = 0;
    feature->f.name = "Controls on Parent";
    feature->f.valueText = "1";
    feature->f.datatype = 4;
    c->c.m.plugs.push_back(feature);
    return c;
}

// The main module "Synth" with "Osc" and "Filter" on its panel, apart.
struct TwoFacePanel {
    LoadedPatchDocument doc;
    CContainer* main = nullptr;
    TwoFacePanel() {
        WriterArena arena;
        WContainer* synth = arena.Make<WContainer>();
        synth->c.m.docOb.typeId = "Container";
        synth->c.m.title = "Synth";
        synth->c.children = {PanelContainer(arena, "Filter", RECT{120, 40, 180, 100}),
                             PanelContainer(arena, "Osc", RECT{10, 10, 90, 60})};
        WContainer* root = arena.Make<WContainer>();
        root->c.m.docOb.typeId = "Container";
        root->c.m.title = "Root";
        root->c.children = {synth};
        DocumentFields d;
        d.root = root;
        const std::vector<uint8_t> bytes = WriteDocument(d);
        const PatchLoadResult r = LoadPatchDocument(bytes.data(), bytes.size(), doc);
        EXPECT_TRUE(r.ok()) << r.failureText.GetString();
        if (!doc.root) return;
        POSITION pos = doc.root->GetFirstUGPosition();
        if (pos) main = dynamic_cast<CContainer*>(doc.root->GetNextUG(pos));
    }
};

uint32_t SysPixel(int index) { return PixelFromColorref(panel::GetSysColor(index)) & 0xFFFFFF; }

}  // namespace

TEST(EditorView, ShowsTheMainModulesFacesAtTheirRectanglesHeadlessAndOnTheScreen) {
    TwoFacePanel patch;
    ASSERT_NE(patch.main, nullptr);
    CWavequillViewVST view;
    view.SetModule(patch.main);
    view.SetRect(RECT{0, 0, 200, 120});
    ASSERT_TRUE(view.Open());
    ASSERT_NE(view.GetPanelView(), nullptr);
    Surface expected;
    {
        HeadlessDriver driver(*view.GetWindowSystem());
        driver.Pump();
        struct Probe {
            int32_t x, y;
            int colour;
            const char* what;
        };
        for (const Probe& p : {Probe{20, 52, panel::COLOR_BTNFACE, "inside Osc"},
                               Probe{125, 92, panel::COLOR_BTNFACE, "inside Filter"},
                               Probe{50, 10, panel::COLOR_BTNHIGHLIGHT, "Osc's top edge"},
                               Probe{150, 40, panel::COLOR_BTNHIGHLIGHT, "Filter's top edge"},
                               Probe{89, 35, panel::COLOR_BTNSHADOW, "Osc's right edge"},
                               Probe{150, 99, panel::COLOR_BTNSHADOW, "Filter's bottom edge"},
                               Probe{100, 30, panel::COLOR_WINDOW, "between the faces"},
                               Probe{195, 115, panel::COLOR_WINDOW, "the panel's corner"}})
            EXPECT_EQ(driver.PixelAt(p.x, p.y) & 0xFFFFFF, SysPixel(p.colour)) << p.what;
        const SurfaceView s = driver.Surface();
        expected.Resize(s.width, s.height);
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) expected.View().SetPixel(x, y, s.Pixel(x, y));
    }
    view.Close();
    EXPECT_EQ(view.GetPanelView(), nullptr);

    WQ_START_XVFB(x);
    SetProcessDisplay(x.Display());
    auto window = HostWindow(x, 0, 260, 160);
    ASSERT_TRUE(window);
    view.SetParentWindow(reinterpret_cast<void*>(window->Id()));
    CString error;
    ASSERT_TRUE(view.Open(&error)) << error.GetString();
    std::string difference;
    const bool shown = IdleUntilShown([&] { view.Idle(); }, *window, expected, difference);
    EXPECT_TRUE(shown) << difference;
    view.Close();
    window->Sync();
    EXPECT_TRUE(window->Children().empty());
}

TEST(EditorView, TheAboutItemOfThePanelGoesToTheDialogSinkWithTheAboutText) {
    TwoFacePanel patch;
    ASSERT_NE(patch.main, nullptr);
    CWavequillViewVST view;
    view.SetModule(patch.main);
    view.SetRect(RECT{0, 0, 200, 120});
    panel::PanelViewOptions options;
    options.aboutText = "Synth 1.0\r\nby the test";
    view.SetPanelOptions(options);
    SeenInput seen;
    seen.Watch(view);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first open" : "opened again");
        ASSERT_TRUE(view.Open());
        {
            HeadlessDriver driver(*view.GetWindowSystem());
            driver.Pump();
            driver.RightClickChoose(100, 30, "About...");
            ASSERT_EQ(driver.Menus().size(), 1u);
            EXPECT_EQ(driver.AboutTexts(), (std::vector<CString>{"Synth 1.0\r\nby the test"}));
            // The panel view covers the view's window; the hook sees its clicks.
            ASSERT_NE(seen.Find(ViewInputRecord::Kind::RButtonDown), nullptr);
            EXPECT_EQ(seen.Find(ViewInputRecord::Kind::RButtonDown)->point, (POINT{100, 30}));
            EXPECT_TRUE(view.IsOpen()) << "the dialog does not block or close the editor";
        }
        view.Close();
        seen.records.clear();
    }
}

// A click on the panel view's window whose handler closes the editor's
// view (as an element may): the panel view's window outlives that handler,
// and the view opens again with a new panel view.
TEST(EditorView, ClosedFromAClickOnItsPanelViewItOpensAgainAfterwards) {
    TwoFacePanel patch;
    ASSERT_NE(patch.main, nullptr);
    CWavequillViewVST view;
    view.SetModule(patch.main);
    view.SetRect(RECT{0, 0, 200, 120});
    int clicks = 0;
    view.SetInputHook([&](const ViewInputRecord& r) {
        if (r.kind != ViewInputRecord::Kind::LButtonDown) return;
        ++clicks;
        view.Close();
    });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(view.Open());
        ASSERT_NE(view.GetPanelView(), nullptr);
        {
            HeadlessDriver driver(*view.GetWindowSystem());
            driver.Pump();
            driver.Click(20, 52);  // on the face of "Osc"
        }
        EXPECT_FALSE(view.IsOpen());
        EXPECT_EQ(view.GetPanelView(), nullptr);
        view.Idle();
    }
    EXPECT_EQ(clicks, 2);
}

namespace {

// Copies a composed surface.
void CopyInto(const SurfaceView& s, Surface& out) {
    out.Resize(s.width, s.height);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) out.View().SetPixel(x, y, s.Pixel(x, y) & 0xFFFFFF);
}

bool SameScreenArea(X11HostWindow& probe, int32_t x, int32_t y, const Surface& expected) {
    Surface grabbed;
    std::string error;
    if (!probe.GrabScreen(x, y, expected.Width(), expected.Height(), grabbed, error)) return false;
    const SurfaceView g = grabbed.View();
    const SurfaceView e = const_cast<Surface&>(expected).View();
    for (int32_t py = 0; py < e.height; ++py)
        for (int32_t px = 0; px < e.width; ++px)
            if ((g.Pixel(px, py) & 0xFFFFFF) != (e.Pixel(px, py) & 0xFFFFFF)) return false;
    return true;
}

}  // namespace

TEST(EditorView, OnTheScreenTheContextMenuAndTheAboutBoxAreWindowsOfTheirOwnDrivenByTheMouse) {
    TwoFacePanel patch;
    ASSERT_NE(patch.main, nullptr);
    CWavequillViewVST view;
    view.SetModule(patch.main);
    view.SetRect(RECT{0, 0, 200, 120});
    panel::PanelViewOptions options;
    options.aboutText = "Synth 1.0\r\nby the test";
    view.SetPanelOptions(options);

    // Headless first: the menu the panel tracks at the point, and the
    // editor's pixels.
    ASSERT_TRUE(view.Open());
    Surface editorPixels;
    TrackedMenu tracked;
    {
        HeadlessDriver driver(*view.GetWindowSystem());
        driver.Pump();
        CopyInto(driver.Surface(), editorPixels);
        driver.RightClickChoose(100, 30, "About...");
        ASSERT_EQ(driver.Menus().size(), 1u);
        tracked = driver.Menus()[0];
    }
    view.Close();
    Menu menu;
    menu.CreatePopupMenu();
    for (const MenuItem& item : tracked.items) menu.AppendMenu(item.flags, item.id, item.text.GetString());
    const int aboutRow = menu.FindByText("About...");
    ASSERT_GE(aboutRow, 0);
    panel::MenuPopup popup(menu, panel::ScreenMenuSink::kAvailableHeight);
    Surface menuPixels(popup.Width(), popup.Height());
    popup.Paint(menuPixels.View());

    WQ_START_XVFB(x);
    SetProcessDisplay(x.Display());
    auto window = HostWindow(x, 0, 260, 160);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->HasXTest());
    view.SetParentWindow(reinterpret_cast<void*>(window->Id()));
    CString error;
    ASSERT_TRUE(view.Open(&error)) << error.GetString();
    std::string difference;
    ASSERT_TRUE(IdleUntilShown([&] { view.Idle(); }, *window, editorPixels, difference)) << difference;

    // The menu is tracked modally inside the editor's idle call, as
    // TrackPopupMenu is: a second connection waits for it on the screen
    // and clicks its item (or, when it never shows, presses Escape so that
    // the tracking ends).
    bool menuShown = false;
    std::thread user([&] {
        std::string e;
        auto probe = X11HostWindow::Create(x.Display(), 600, 500, 4, 4, 0, "probe", e);
        if (!probe) return;
        const POINT at = tracked.point;  // the host window lies at the screen's origin
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline && !menuShown) {
            menuShown = SameScreenArea(*probe, at.x, at.y, menuPixels);
            if (!menuShown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (menuShown) {
            probe->MovePointer(at.x + popup.Width() / 2 - 600,
                               at.y + panel::MenuPopup::kFrame + aboutRow * MenuScroller::kRowHeight + 9 - 500);
            probe->Button(1, true);
            probe->Button(1, false);
        } else {
            probe->Key("Escape", true);
            probe->Key("Escape", false);
        }
    });
    window->MovePointer(100, 30);
    window->Button(3, true);
    window->Button(3, false);
    const bool opened = IdleUntil([&] { view.Idle(); },
                                  [&] { return view.GetAboutDialogs() && view.GetAboutDialogs()->Dialog(); });
    user.join();
    EXPECT_TRUE(menuShown) << "the context menu never showed at the click";
    ASSERT_TRUE(opened) << "choosing About... opened no About box";
    EXPECT_EQ(view.GetAboutDialogs()->Dialog()->GetText().str(), "Synth 1.0\r\nby the test");

    // The box shows, over the editor and not cut by it, what its tree
    // composes headless.
    panel::PopupTree& tree = *view.GetAboutDialogs()->Tree();
    EXPECT_NE(tree.PopupId(), 0u);
    Surface dialogPixels;
    view.Idle();
    CopyInto(tree.System().Surface(), dialogPixels);
    EXPECT_GT(dialogPixels.Width(), 200) << "wider than the editor's window";
    const int32_t dx = std::max(0, (200 - dialogPixels.Width()) / 2), dy = std::max(0, (120 - dialogPixels.Height()) / 2);
    EXPECT_TRUE(IdleUntil([&] { view.Idle(); }, [&] { return SameScreenArea(*window, dx, dy, dialogPixels); }));

    // Its OK button ends it, and the editor shows again where it lay.
    RECT ok = panel::dlg_vst_about::MapDialogRect(panel::dlg_vst_about::kOkUnits);
    window->MovePointer(dx + 1 + (ok.left + ok.right) / 2, dy + 1 + (ok.top + ok.bottom) / 2);
    window->Button(1, true);
    window->Button(1, false);
    EXPECT_TRUE(IdleUntil([&] { view.Idle(); }, [&] { return view.GetAboutDialogs()->Dialog() == nullptr; }));
    EXPECT_TRUE(IdleUntilShown([&] { view.Idle(); }, *window, editorPixels, difference)) << difference;
    view.Close();
}
