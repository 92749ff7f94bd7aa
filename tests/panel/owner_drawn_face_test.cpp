// Modules that paint their own face: the face (a child window or a
// windowless element) paints through its module, hands it the mouse and each
// key once, repaints when the module asks, and takes the module's default
// size; the self-drawing bases size newly placed modules to their face and
// repaint on the engine's refresh without touching their value.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "docmodel/doc_context.h"
#include "docmodel/document_classes.h"
#include "docmodel/self_drawing.h"
#include "docmodel/utilities.h"
#include "panel/controls/owner_drawn_face.h"
#include "panel/panel_window.h"
#include "panel_fixtures.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_controls.h"

using namespace panel_test;

namespace {

// Fills its face with `colour` (0x00RRGGBB) and records what reaches it.
template <class Base>
class FaceRecorder : public Base {
public:
    using Base::Base;
    void Paint(::CVisualOb*, CDC* dc) override {
        CBrush brush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        RECT r{0, 0, 1000, 1000};
        dc->FillRect(&r, &brush);
        ++paints;
    }
    void OnLButtonDown(::CVisualOb*, UINT, int x, int y) override { presses.push_back(POINT{x, y}); }
    void OnKeyDown(::CVisualOb*, UINT ch, UINT, UINT) override { keys.push_back(ch); }
    void OnFaceOpened(::CVisualOb*) override { ++opened; }
    void OnFaceClosed(::CVisualOb*) override { ++closed; }
    SIZE GetDefaultSize() override { return size; }
    uint32_t colour = 0x3366CC;
    SIZE size{100, 100};
    int paints = 0, opened = 0, closed = 0;
    std::vector<POINT> presses;
    std::vector<UINT> keys;
};
using SelfDrawnModule = FaceRecorder<Ctl_SelfDrawing2>;
using SelfDrawnControl = FaceRecorder<Ctl_SelfDrawing>;

// A module whose face is windowless.
class WindowlessModule : public CUG, public hasOwnerDrawn {
public:
    WindowlessModule() : hasOwnerDrawn(this, 0) {}
    void OnKeyDown(::CVisualOb*, UINT ch, UINT, UINT) override { keys.push_back(ch); }
    SIZE GetDefaultSize() override { return SIZE{40, 30}; }
    std::vector<UINT> keys;
};

class OwnerDrawnFace : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDocumentClasses();
        panel::InstallOwnerDrawnFaces();
    }
};

uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

TEST_F(OwnerDrawnFace, TheDefaultSizeKeepsTheCornerAndAddsTheTitleHeight) {
    SelfDrawnModule module;
    module.size = SIZE{120, 19};
    for (int kind : {int(VIEW_PANEL), int(VIEW_STRUCTURE)}) {
        SCOPED_TRACE(kind);
        module.SetRect(kind, RECT{10, 20, 30, 40});
        module.ApplyDefaultSize(&module);
        EXPECT_EQ(module.GetRect(kind), (RECT{10, 20, 130, 55}));
    }
    // Newly placed, a self-drawn control takes its face's size; a loaded
    // module keeps the rectangle it stored.
    SelfDrawnControl placed;
    placed.Init(false);
    const RECT r = placed.GetRect(VIEW_PANEL);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 116);

    docwriter::WSelfDrawing2 record;
    record.m.docOb.typeId = "Slider";
    record.panelRect = RECT{5, 6, 205, 86};
    ArchiveReader reader(docwriter::Write(record, docwriter::kCurrentVersion));
    DocumentLoadContext context(docwriter::kCurrentVersion);
    context.AttachTo(reader.ar());
    CObject* root = reader.ar().ReadObject(nullptr);
    context.Commit(reader.ar(), dynamic_cast<DocLoadTracked*>(root));
    std::unique_ptr<CObject> owned(root);
    auto* loaded = dynamic_cast<Ctl_SelfDrawing2*>(root);
    ASSERT_NE(loaded, nullptr);
    loaded->Init(true);
    EXPECT_EQ(loaded->GetRect(VIEW_PANEL), (RECT{5, 6, 205, 86}));
}

TEST_F(OwnerDrawnFace, ACompactParentMakesTheFaceOneByOne) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        SelfDrawnModule module;
        module.size = SIZE{64, 48};
        TestRoot parent;
        parent.SetFlags(panel::kVisUserSized, compact);
        auto* face = dynamic_cast<panel::CVisualOb*>(module.hasOwnerDrawn::CreateVisual(&parent));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->GetPreferredSize(), compact ? (SIZE{1, 1}) : (SIZE{64, 48}));
        EXPECT_EQ(face->Rect(), (RECT{0, 0, 64, 48}));
        // No window yet: a repaint request does nothing.
        module.Refresh();
        EXPECT_EQ(module.paints, 0);
        parent.DeleteOwnedChildren();
    }
}

// One editor with a root panel window.
struct Editor {
    WindowSystem system{320, 240};
    HeadlessDriver driver{system};
    panel::CPanelWindow root;
    Editor() {
        RECT r{0, 0, 320, 240};
        root.SetRect(&r);
    }
};

TEST_F(OwnerDrawnFace, AWindowFacePaintsThroughItsModuleAndTheEnginesRefreshRepaintsIt) {
    Editor e;
    SelfDrawnControl module;
    module.SetPatchFloatValue(0, 3.0);
    auto* face = dynamic_cast<panel::CVisualOb*>(module.hasOwnerDrawn::CreateVisual(&e.root));
    ASSERT_NE(face, nullptr);
    RECT at{20, 30, 120, 130};
    face->SetRect(&at);
    ASSERT_TRUE(e.root.CreateIn(&e.system.Desktop(), 1));
    e.root.Open();
    e.system.Compose();
    EXPECT_EQ(module.opened, 1);
    EXPECT_EQ(Rgb(e.driver.PixelAt(70, 80)), 0x3366CCu);
    EXPECT_EQ(Rgb(e.driver.PixelAt(10, 10)) == 0x3366CCu, false);

    // "refr" from the engine: a repaint, the value stays.
    module.colour = 0xCC3300;
    module.OnUiMessage(MakeFourCC("refr"), nullptr);
    e.system.Compose();
    EXPECT_EQ(Rgb(e.driver.PixelAt(70, 80)), 0xCC3300u);
    EXPECT_EQ(module.GetPatchFloatValue(0), 3.0);

    e.driver.Click(25, 40);
    ASSERT_EQ(module.presses.size(), 1u);
    EXPECT_EQ(module.presses[0], (POINT{5, 10})) << "the face's own coordinates";

    e.root.Close();
    EXPECT_EQ(module.closed, 1);
}

TEST_F(OwnerDrawnFace, AWindowlessFaceHandsEachKeyToItsModuleOnce) {
    WindowlessModule module;
    TestRoot parent;
    auto* face = dynamic_cast<panel::CMyOwnerDrawn2*>(module.hasOwnerDrawn::CreateVisual(&parent));
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->AcceptsMouse());
    EXPECT_EQ(face->GetPreferredSize(), (SIZE{40, 30}));
    face->OnVisualKeyDown('A', 1, 0);  // the visual road
    face->HandleKeyDown('B', 1, 0);    // the element's own road
    EXPECT_EQ(module.keys, (std::vector<UINT>{UINT('A'), UINT('B')}));
    parent.DeleteOwnedChildren();
}

}  // namespace
