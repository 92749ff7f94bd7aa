/*
 * Runs the panel view of a container against patches that are written to bytes and loaded back, on
 * a headless window system. A test builds the small patch, loads it with LoadedPatch, opens an
 * Editor on its main module and then compares element titles, pixels, menus or golden images.
 * Changes go through the document's modules, and the view is expected to follow by itself. The
 * patch is declared before the editor, so the view is gone before the container it shows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_database.h"
#include "docmodel/patch_document.h"
#include "docmodel/ug.h"
#include "panel/my_view.h"
#include "panel/panel_view.h"
#include "panel/sys_colors.h"
#include "platform/gfx/dc.h"
#include "platform/message_box.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "tests/platform/gfx/support/golden.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_core.h"

using namespace docwriter;

namespace {

// Prepares the process-wide tables that loading a patch relies on, once before the first test. The
// constant below exists so that registration happens during static initialisation; the test
// framework takes ownership of the object.
class DocumentEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
    }
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DocumentEnvironment);

DocObFields ContainerType() {
    DocObFields f;
    f.typeId = "Container";
    return f;
}

// A container that shows on its parent's panel (its "Controls on Parent"
// feature plug is on) at the rectangle given.
WContainer* PanelContainer(WriterArena& arena, const std::string& title, RECT r, bool onParent = true) {
    // The arena owns what it makes, so the returned pointer is valid only as long as the arena.
    // The switch is stored as the text "1" or "0" in the feature plug, not as a flag on the
    // container.
    WContainer* c = arena.Make<WContainer>();
    c->c.m.docOb = ContainerType();
    c->c.m.title = title;
    c->c.panelRect = r;
    WPlug* feature = arena.Make<WPlug>(PlugKind::Feature);
    feature->f.featureIndex = 0;
    feature->f.name = "Controls on Parent";
    feature->f.valueText = onParent ? "1" : "0";
    feature->f.datatype = 4;
    c->c.m.plugs.push_back(feature);
    return c;
}

// The small patch: a main module "Synth" holding "Osc", "Filter" (partly
// over "Osc") and "Hidden" (not on the panel).
std::vector<uint8_t> SmallPatch() {
    WriterArena arena;
    WContainer* osc = PanelContainer(arena, "Osc", RECT{10, 10, 90, 60});
    WContainer* filter = PanelContainer(arena, "Filter", RECT{70, 40, 150, 100});
    WContainer* hidden = PanelContainer(arena, "Hidden", RECT{0, 0, 200, 150}, false);
    WContainer* main = arena.Make<WContainer>();
    main->c.m.docOb = ContainerType();
    main->c.m.title = "Synth";
    // The container listed last comes up in front: osc ends up before filter in the view, which
    // the tests on order depend on.
    main->c.children = {hidden, filter, osc};
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb = ContainerType();
    root->c.m.title = "Root";
    root->c.children = {main};
    DocumentFields d;
    d.root = root;
    return WriteDocument(d);
}

struct LoadedPatch {
    LoadedPatchDocument doc;
    CContainer* main = nullptr;
    // A failed load is reported here but cannot stop the calling test, so main stays null and each
    // test asserts on it before going on. GetNextUG() advances pos, and children that are not
    // containers are skipped by the cast.
    explicit LoadedPatch(const std::vector<uint8_t>& bytes) {
        PatchLoadResult r = LoadPatchDocument(bytes.data(), bytes.size(), doc);
        EXPECT_TRUE(r.ok()) << r.failureText.GetString();
        if (!doc.root) return;
        POSITION pos = doc.root->GetFirstUGPosition();
        while (pos) {
            if (auto* c = dynamic_cast<CContainer*>(doc.root->GetNextUG(pos)); c && c->GetTitle() == "Synth") main = c;
        }
    }
};

// One editor showing a container's panel view.
struct Editor {
    // The driver is built on the system and must be declared after it. The view hangs on the
    // system's desktop and is declared last, so it is destroyed first.
    WindowSystem system{200, 120};
    HeadlessDriver driver{system};
    std::unique_ptr<panel::CPanelViewWindow> view;

    explicit Editor(CContainer* main, panel::PanelViewOptions options = {}) {
        view = panel::CreatePanelView(&system.Desktop(), main, options);
        // Composes once so that the surface already shows the view when a test reads pixels.
        system.Compose();
    }
    ~Editor() {
        if (view) view->Close();
    }
    // Lists the elements from front to back. One without a module appears as "?", so it shows up
    // in a comparison instead of being passed over.
    std::vector<std::string> Titles() {
        std::vector<std::string> t;
        for (panel::CVisualOb* c : view->GetView()->Children())
            t.push_back(c->GetModule() ? c->GetModule()->GetTitle().GetString() : "?");
        return t;
    }
};

// A background whose pixels encode their own coordinates.
std::shared_ptr<const panel::BackgroundImage> g_background;
// Returns whatever g_background holds at the moment, so a test changes the image by assigning it
// and calling LoadBackground() again.
std::shared_ptr<const panel::BackgroundImage> TestBackground(SkinInfo*) { return g_background; }
std::shared_ptr<panel::BackgroundImage> CoordinateImage(int w, int h, int mode) {
    auto b = std::make_shared<panel::BackgroundImage>();
    b->bitmap.CreateDIBSection(w, h, 32);
    b->mode = mode;
    const SurfaceView v = b->bitmap.View();
    // Red holds x and green holds y, one byte each, so width and height must not exceed 256 or the
    // values run into each other.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.SetPixel(x, y, uint32_t(x << 16 | y << 8 | 0x80));
    return b;
}

}  // namespace

TEST(PanelView, TheSmallPatchShowsItsModulesOnThePanelAsTheDocumentPlacesThem) {
    LoadedPatch patch(SmallPatch());
    ASSERT_NE(patch.main, nullptr);
    Editor ed(patch.main);
    ASSERT_NE(ed.view, nullptr);
    EXPECT_EQ(ed.Titles(), (std::vector<std::string>{"Osc", "Filter"})) << "the container's head in front";
    const SurfaceView s = ed.system.Surface();
    // This point lies outside Osc and Filter but inside the {0, 0, 200, 150} of Hidden, so the
    // window colour also shows that Hidden is not drawn.
    EXPECT_EQ(s.Pixel(180, 110), PixelFromColorref(panel::GetSysColor(panel::COLOR_WINDOW)));
    // Where the two overlap, the front one's face covers the other's edge.
    EXPECT_EQ(s.Pixel(80, 40), PixelFromColorref(panel::GetSysColor(panel::COLOR_BTNFACE)));
    // Row 40 is Filter's top edge. At x = 80 it lies under Osc, which reaches to 90; at x = 120
    // nothing covers it and the highlight shows.
    EXPECT_EQ(s.Pixel(120, 40), PixelFromColorref(panel::GetSysColor(panel::COLOR_BTNHIGHLIGHT)));
    EXPECT_TRUE(MatchesGolden(s, "panel_view_small_patch"));
}

TEST(PanelView, AModuleAddedWhileOpenAppearsAtItsPlacePulledInsideTheView) {
    LoadedPatch patch(SmallPatch());
    ASSERT_NE(patch.main, nullptr);
    Editor ed(patch.main);
    auto* added = new CContainer(GetModuleDatabase().FindModule("Container"));
    added->SetTitle("Late");
    // The rectangle is 40 wide and wholly left of the view. It is shifted right by 68 until its
    // right edge is at 8, keeping its size, and the result is written back to the module.
    added->SetRect(128, RECT{-100, 20, -60, 50});
    added->SetControlsOnParent(true);
    patch.main->InsertChild(added);
    ASSERT_EQ(ed.Titles().size(), 3u);
    EXPECT_EQ(ed.Titles().back(), "Late") << "added at the back";
    EXPECT_EQ(added->GetRect(128), (RECT{-32, 20, 8, 50})) << "eight pixels kept inside";
    // Removed again: its element goes with it.
    patch.main->RemoveChild(added);
    // Removal gives the module back to the caller, who deletes it. The titles are read afterwards,
    // so an element left behind would reach into a deleted module.
    delete added;
    EXPECT_EQ(ed.Titles(), (std::vector<std::string>{"Osc", "Filter"}));
}

TEST(PanelView, ModulesReplacedOrRebuiltAreShownAfresh) {
    LoadedPatch patch(SmallPatch());
    ASSERT_NE(patch.main, nullptr);
    Editor ed(patch.main);
    CContainer* osc = nullptr;
    CContainer* hidden = nullptr;
    POSITION pos = patch.main->GetFirstUGPosition();
    while (pos) {
        auto* c = dynamic_cast<CContainer*>(patch.main->GetNextUG(pos));
        if (c && c->GetTitle() == "Osc") osc = c;
        if (c && c->GetTitle() == "Hidden") hidden = c;
    }
    ASSERT_TRUE(osc && hidden);
    // Switching "Controls on Parent" replaces the module's element.
    hidden->SetControlsOnParent(true);
    // A module switched on joins at the back, unlike the rebuild further down, which puts it in
    // front.
    EXPECT_EQ(ed.Titles(), (std::vector<std::string>{"Osc", "Filter", "Hidden"}));
    osc->SetControlsOnParent(false);
    EXPECT_EQ(ed.Titles(), (std::vector<std::string>{"Filter", "Hidden"}));
    // A rebuild brings the element to the front.
    patch.main->Notify(kNotifyModuleChanged, static_cast<CDocOb*>(hidden));
    EXPECT_EQ(ed.Titles(), (std::vector<std::string>{"Hidden", "Filter"}));
    // A new skin reopens every element and repaints the whole view.
    patch.main->SetSkin(nullptr);
    // Reopening must keep the order that the rebuild left.
    EXPECT_EQ(ed.Titles(), (std::vector<std::string>{"Hidden", "Filter"}));
    for (panel::CVisualOb* c : ed.view->GetView()->Children()) EXPECT_TRUE(c->IsOpen());
}

TEST(PanelView, TheAboutItemIsOfferedOnlyWithAnAboutText) {
    LoadedPatch patch(SmallPatch());
    ASSERT_NE(patch.main, nullptr);
    {
        Editor ed(patch.main);
        // The point is bare background, so the menu is the view's own. It is still logged when it
        // has no items.
        ed.driver.RightClick(180, 110);
        ASSERT_EQ(ed.driver.Menus().size(), 1u);
        EXPECT_TRUE(ed.driver.Menus()[0].items.empty());
    }
    panel::PanelViewOptions options;
    options.aboutText = "Synth 1.0";
    Editor ed(patch.main, options);
    ed.driver.RightClickChoose(180, 110, "About...");
    ASSERT_EQ(ed.driver.Menus().size(), 1u);
    EXPECT_EQ(ed.driver.Menus()[0].items.size(), 1u);
    EXPECT_EQ(ed.driver.AboutTexts(), (std::vector<CString>{"Synth 1.0"}));
}

TEST(PanelViewBackground, ImagesAreTiledFromTheClipOrDrawnOnceWithTheWindowColourBeside) {
    panel::CMyView view(nullptr);
    panel::SetBackgroundLoader(TestBackground);
    Surface s(220, 100, false, 0x00ABCDEF);
    CDC dc;
    dc.SelectSurface(s.View());
    // The clip starts at neither a multiple of 64 nor the origin, so tiles are cut on all sides.
    dc.IntersectClipRect(100, 30, 200, 90);

    g_background = CoordinateImage(64, 64, 0);
    view.LoadBackground();
    view.Paint(&dc);
    const SurfaceView v = s.View();
    // Copies are aligned to the view's origin, not to the clip: 100 - 64 = 36 across, while row 30
    // is still in the first row of copies. Likewise (130, 70) gives 130 - 128 = 2 and 70 - 64 = 6.
    EXPECT_EQ(v.Pixel(100, 30), uint32_t(36 << 16 | 30 << 8 | 0x80)) << "the copy at (64, 0)";
    EXPECT_EQ(v.Pixel(130, 70), uint32_t(2 << 16 | 6 << 8 | 0x80)) << "the copy at (128, 64)";
    EXPECT_EQ(v.Pixel(199, 89), uint32_t(7 << 16 | 25 << 8 | 0x80)) << "the copy at (192, 64)";
    EXPECT_EQ(v.Pixel(99, 30), 0x00ABCDEFu) << "nothing outside the clip";

    g_background = CoordinateImage(64, 64, 1);
    view.LoadBackground();
    view.Paint(&dc);
    const uint32_t window = PixelFromColorref(panel::GetSysColor(panel::COLOR_WINDOW));
    // The surface was not refilled, so both points still held tile pixels from the first Paint().
    // The window colour proves that the area beside a single image is painted over and not left
    // alone.
    EXPECT_EQ(v.Pixel(150, 40), window) << "right of the image";
    EXPECT_EQ(v.Pixel(150, 80), window) << "below the image";

    g_background = nullptr;
    view.LoadBackground();
    EXPECT_EQ(view.GetBackground(), nullptr);
    // The loader is shared by the whole process, so it is taken out again before other tests
    // create views.
    panel::SetBackgroundLoader(nullptr);
}
