#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "docmodel/container.h"
#include "docmodel/line.h"
#include "docmodel/module_database.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "panel/controls/module_title.h"
#include "panel/controls/panel_group.h"
#include "panel/layout_groups.h"
#include "panel/module_box.h"
#include "panel/my_view.h"
#include "panel/skins/skin_manager.h"
#include "panel_fixtures.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "support/skin_test_support.h"
#include "tests/platform/gfx/support/golden.h"

using namespace panel_test;

namespace {

// A polyline element placed at the origin of a root, from points in the
// root's coordinates.
struct Wire {
    panel::MultiLine line;
    explicit Wire(const std::vector<POINT>& points) {
        line.SetFirstPoint(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) line.AddPoint(points[i].x, points[i].y);
        line.FitToPoints();
    }
};

CPlug2* FirstPlug(CUG* m, int direction) {
    for (int i = 0; i < m->GetPlugCount(); ++i)
        if (m->GetPlug(i) && m->GetPlug(i)->GetDirection() == direction && m->GetPlug(i)->IsShownOnModule())
            return m->GetPlug(i);
    return nullptr;
}

}  // namespace

TEST(ModuleBoxes, ThickSegmentsAreHitNearTheLineOnly) {
    struct Case {
        double x1, y1, x2, y2, px, py;
        int width;
        bool hit;
    };
    const Case cases[] = {
        {0, 10, 100, 10, 50, 12, 4, true},    // 2 beside a width-2 wire (width + 2 = 4, h = 2)
        {0, 10, 100, 10, 50, 13, 4, false},   // 3 beside
        {0, 10, 100, 10, -2, 10, 4, true},    // inside the box around the end
        {0, 10, 100, 10, -3, 10, 4, false},
        {0, 0, 100, 100, 50, 51, 2, true},    // diagonal, h = 1
        {0, 0, 100, 100, 50, 53, 2, false},
        {5, 5, 5, 5, 5, 5, 4, false},         // zero length: never
        {0, 10, 100, 10, 50, 10, 0, true},    // h at least 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel::HitTestThickSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py, c.width), c.hit)
            << c.px << "," << c.py << " width " << c.width;

    Wire w({{10, 20}, {110, 20}});
    EXPECT_EQ(w.line.Rect(), (RECT{7, 13, 113, 27}));
    EXPECT_EQ(w.line.Points(), (std::vector<POINT>{{3, 7}, {103, 7}}));
    EXPECT_TRUE(w.line.ContainsPoint(POINT{50, 8}));
    EXPECT_FALSE(w.line.ContainsPoint(POINT{50, 10}));  // width 1: h = 1
}

TEST(ModuleBoxes, PlugLabelsShowDirectionAndTheirFirstHelpSentence) {
    EXPECT_EQ(panel::FirstSentence("Sets gain. Range 0-10."), "Sets gain");
    EXPECT_EQ(panel::FirstSentence(".x"), ".x");
    EXPECT_EQ(panel::FirstSentence("No stop"), "No stop");

    CUG module(GetModuleDatabase().FindModule("VoltsToFloat"));
    CPlug2* in = FirstPlug(&module, 0);
    CPlug2* out = FirstPlug(&module, 1);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    panel::CPlugWnd inLabel(in), outLabel(out);
    EXPECT_EQ(inLabel.GetText(), "-" + in->GetName());
    EXPECT_EQ(outLabel.GetText(), out->GetName() + "-");
    EXPECT_TRUE(outLabel.GetLabelFlags() & panel::kLabelRight);
    EXPECT_FALSE(inLabel.GetLabelFlags() & panel::kLabelRight);
    const RECT r{0, 0, 40, 14};
    inLabel.SetRect(&r);
    outLabel.SetRect(&r);
    EXPECT_EQ(inLabel.GetConnectionPoint(), (POINT{-1, 7}));
    EXPECT_EQ(outLabel.GetConnectionPoint(), (POINT{41, 7}));
    EXPECT_EQ(inLabel.GetToolTipText(), panel::FirstSentence(in->GetHelpText()));

    // A label outliving its plug forgets it and touches it no more.
    auto doomed = std::make_unique<CUG>(GetModuleDatabase().FindModule("VoltsToFloat"));
    auto orphan = std::make_unique<panel::CPlugWnd>(FirstPlug(doomed.get(), 0));
    doomed.reset();
    EXPECT_EQ(orphan->GetPlug(), nullptr);
    orphan->OnNotify(nullptr, 45, nullptr);
    orphan->OnNotify(nullptr, 46, nullptr);
    EXPECT_EQ(orphan->GetToolTipText(), "");
    orphan.reset();
}

// The structure view: two module boxes with their titles and plug labels
// and the wires between them, straight and with stubs.
TEST(ModuleBoxes, StructureViewDrawsBoxesPlugLabelsAndWires) {
    InstallSkinServices();
    panel::InstallStructureElements();
    const CString saved = GetSkinManager().GetSkinsFolder();
    GetSkinManager().Reset();
    GetSkinManager().SetSkinsFolder(skintest::RepositorySkinsFolder());
    {
        CContainer container;
        container.SetSkin(GetSkinManager().FindSkin("default"));
        Module_Info* type = GetModuleDatabase().FindModule("VoltsToFloat");
        auto* a = new CUG(type);
        auto* b = new CUG(type);
        auto* c = new CUG(type);
        a->SetTitle("A");
        b->SetTitle("B");
        c->SetTitle("C");
        a->SetRect(VIEW_STRUCTURE, RECT{8, 8, 10, 10});
        b->SetRect(VIEW_STRUCTURE, RECT{150, 20, 152, 22});
        c->SetRect(VIEW_STRUCTURE, RECT{40, 84, 42, 86});
        for (CUG* m : {a, b, c}) container.InsertChild(m);
        c->SetDisabledFlag(true);  // its title shows the disabled mark
        CPlug2* aOut = FirstPlug(a, 1);
        CPlug2* bIn = FirstPlug(b, 0);
        CPlug2* cOut = FirstPlug(c, 1);
        ASSERT_TRUE(aOut && bIn && cOut);
        CLine2* straight = container.CreateLine(aOut, bIn);
        b->SetSelected(true, false);

        TestRoot root(RECT{0, 0, 240, 160});
        root.viewType = VIEW_STRUCTURE;
        auto* view = new panel::CMyView(&container, VIEW_STRUCTURE);
        const RECT all{0, 0, 240, 160};
        view->SetRect(&all);
        root.AddOwnedChild(view, false);
        root.Open();

        // The wire from A's output attaches one pixel right of its label and
        // ends one pixel left of B's input label, at half height.
        panel::CLineWnd* wire = nullptr;
        for (panel::CVisualOb* e : view->Children())
            if (auto* w = dynamic_cast<panel::CLineWnd*>(e)) wire = w;
        ASSERT_NE(wire, nullptr);
        ASSERT_EQ(wire->GetWire(), straight);
        EXPECT_EQ(wire->Points().size(), 2u);  // more than 20 to the right, one connection
        const RECT wr = wire->Rect();
        EXPECT_EQ(wr.left + wire->Points()[0].x, aOut->GetPosition().x);
        EXPECT_EQ(wr.top + wire->Points()[0].y, aOut->GetPosition().y);
        EXPECT_EQ(wr.left + wire->Points()[1].x, bIn->GetPosition().x);

        // A second wire into the same input: both enter through a stub;
        // this one also runs backwards from C, so it leaves through one.
        CLine2* back = container.CreateLine(cOut, bIn);
        (void)back;
        panel::CLineWnd* second = nullptr;
        for (panel::CVisualOb* e : view->Children())
            if (auto* w = dynamic_cast<panel::CLineWnd*>(e); w && w->GetWire() == back) second = w;
        ASSERT_NE(second, nullptr);
        wire->RoutePoints();
        EXPECT_EQ(wire->Points().size(), 3u);
        EXPECT_EQ(wire->Points()[1].x, wire->Points()[2].x - 10);
        Surface s(240, 160, false, 0);
        CDC dc;
        dc.SelectSurface(s.View());
        panel::DrawChildren(&root, &dc);
        EXPECT_TRUE(MatchesGolden(s.View(), "structure_boxes_wires"));
        root.Close();
    }
    GetSkinManager().Reset();
    GetSkinManager().SetSkinsFolder(saved);
}
