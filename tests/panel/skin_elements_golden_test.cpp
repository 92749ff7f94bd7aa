#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/panel_objects.h"
#include "panel/controls/panel_group.h"
#include "panel/controls/text_label.h"
#include "panel/my_view.h"
#include "panel/skins/skin_manager.h"
#include "panel/skins/skin_messages.h"
#include "panel_fixtures.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "support/shipped_skin_fixture.h"
#include "support/skin_test_support.h"
#include "tests/platform/gfx/support/golden.h"

using namespace panel_test;

namespace {

// A root that answers a skin, as a panel view does.
class SkinnedRoot : public TestRoot {
public:
    SkinnedRoot(RECT r, SkinInfo* skin) : TestRoot(r), skin_(skin) {}
    SkinInfo* GetSkin() override { return skin_; }

private:
    SkinInfo* skin_;
};

// Draws one frame of an animated strip, at its frame origin, or a level
// image tinted: what the bitmap controls do with skin images.
class ImageElement : public panel::CPaintObject {
public:
    ImageElement(RECT r, SkinImageRef image, int frame, COLORREF tint = 0xFFFFFFFF)
        : image_(std::move(image)), frame_(frame), tint_(tint) {
        SetRect(&r);
    }
    void Paint(CDC* dc) override {
        const POINT o = image_->GetFrameOrigin();
        const SIZE f = image_->frameSize;
        if (tint_ != 0xFFFFFFFF)
            image_->BlitTinted(dc, o.x, o.y, f.cx, f.cy, 0, frame_ * f.cy, tint_);
        else
            image_->BlitGamma(dc, o.x, o.y, f.cx, f.cy, 0, frame_ * f.cy);
    }

private:
    SkinImageRef image_;
    int frame_;
    COLORREF tint_;
};

// A line of text in a numbered text style: its category's font, colour,
// alignment and background.
class StyledText : public panel::CPaintObject {
public:
    StyledText(RECT r, int style, const char* text) : style_(style), text_(text) { SetRect(&r); }
    void Paint(CDC* dc) override {
        SkinTextScope scope(GetSkin(), dc, style_, -1);
        RECT c;
        GetClientArea(&c);
        const int32_t x = (scope.Info()->flags & kFontCentred) ? c.right / 2 : (scope.Info()->flags & kFontRight) ? c.right : 0;
        dc->TextOut(x, 0, text_);
        scope.Restore(dc);
    }

private:
    int style_;
    CString text_;
};

using SkinGolden = skintest::ShippedSkinTest;

// A strip of three 12 x 12 frames with a 2-pixel padding, the frames a
// red, a half-transparent green and a blue disc; and a level image.
SkinImageRef ThreeFrameStrip() {
    auto im = std::make_shared<CAnimBitmap>("strip", 0);
    std::vector<uint32_t> px(12 * 36, 0xFF000000u);
    const uint32_t colours[3] = {0x00E02020, 0x8020C020, 0x002040E0};
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if ((x - 5.5) * (x - 5.5) + (y - 5.5) * (y - 5.5) <= 30) px[size_t((f * 12 + y) * 12 + x)] = colours[f];
    im->SetColourPixels(12, 36, px);
    im->frameSize = SIZE{12, 12};
    im->lastFrame = 2;
    im->paddingLeft = im->paddingTop = 2;
    return im;
}

SkinImageRef Ramp() {
    auto im = std::make_shared<CAnimBitmap>("ramp", kSkinImageLevels);
    std::vector<uint8_t> levels(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) levels[size_t(y * 32 + x)] = uint8_t(x * 255 / 31);
    im->SetLevelPixels(32, 8, levels);
    im->frameSize = SIZE{32, 8};
    return im;
}

}  // namespace

// A panel group with a title around labels in the skin's categories, a
// tinted image and an animated image at its three frames, and below it
// text in four numbered styles, over white.
TEST_F(SkinGolden, PanelGroupWithTitleLabelsTintAndAnimationFrames) {
    SkinnedRoot root(RECT{0, 0, 180, 150}, skin);
    CPanelBox2 box;
    box.SetTitle("Filter");
    box.SetRect(VIEW_PANEL, RECT{4, 2, 176, 106});
    auto* framePtr = new panel::CPanelBoxWnd(&box);  // owned: the root deletes it
    panel::CPanelBoxWnd& frame = *framePtr;
    panel::CMyTextLabel plain("Cutoff", RECT{14, 24, 84, 40}, false);
    panel::CMyTextLabel clear("Resonance", RECT{90, 24, 166, 40}, true);
    panel::CMyTextLabel centred("centred", RECT{14, 44, 84, 60}, false);
    centred.SetCentred(true);
    centred.SetBackgroundColour(RGB(255, 255, 200));
    panel::CMyTextLabel right("right", RECT{90, 44, 166, 60}, true);
    right.SetRightAligned(true);
    right.SetFontClass("panel_group");
    ImageElement f0(RECT{14, 66, 30, 82}, ThreeFrameStrip(), 0);
    ImageElement f1(RECT{34, 66, 50, 82}, ThreeFrameStrip(), 1);
    ImageElement f2(RECT{54, 66, 70, 82}, ThreeFrameStrip(), 2);
    ImageElement tint(RECT{90, 70, 122, 78}, Ramp(), 0, RGB(200, 40, 40));
    StyledText heading(RECT{4, 110, 90, 132}, 1, "Heading 1");
    StyledText user1(RECT{90, 112, 176, 128}, 4, "User 1");
    StyledText user3(RECT{4, 132, 90, 148}, 6, "User 3");
    StyledText normal(RECT{90, 132, 176, 148}, 0, "Normal");
    for (panel::CVisualOb* e : std::vector<panel::CVisualOb*>{&frame, &plain, &clear, &centred, &right, &f0, &f1,
                                                              &f2, &tint, &heading, &user1, &user3, &normal})
        root.AddChild(e, false);
    root.Open();
    ASSERT_TRUE(frame.IsOpen());
    // The skin's colour replaced the label's white.
    EXPECT_EQ(plain.GetTextColour(), skin->GetFontInfo("control_label")->colour);

    Surface s(180, 150, false, 0x00FFFFFF);
    CDC dc;
    dc.SelectSurface(s.View());
    panel::DrawChildren(&root, &dc);
    EXPECT_TRUE(MatchesGolden(s.View(), "skin_group_labels_images"));
    for (panel::CVisualOb* e : std::vector<panel::CVisualOb*>{&plain, &clear, &centred, &right, &f0, &f1, &f2, &tint,
                                                              &heading, &user1, &user3, &normal})
        root.RemoveChild(e);
    root.Close();
}

// A sub-panel showing its container's panel: the container's background
// and its panel group, inset 4 pixels inside the portal and cut to it.
TEST_F(SkinGolden, PortalShowsItsContainersPanel) {
    panel::InstallPanelStructureElements();
    CContainer parent;
    parent.SetSkin(skin);
    auto* sub = new CContainer(GetModuleDatabase().FindModule("Container"));
    sub->SetTitle("Sub");
    sub->SetSkin(skin);
    parent.InsertChild(sub);
    auto* inner = new CPanelBox2(GetModuleDatabase().FindModule("Panel Group"));
    inner->SetTitle("Inner");
    inner->SetRect(VIEW_PANEL, RECT{4, 2, 66, 50});
    sub->InsertChild(inner);
    auto* portal = new CPortal(GetModuleDatabase().FindModule("Sub Panel"));
    parent.InsertChild(portal);
    portal->SetTargetName("Sub");
    portal->SetRect(VIEW_PANEL, RECT{10, 10, 90, 70});

    SkinnedRoot root(RECT{0, 0, 100, 80}, skin);
    auto* element = dynamic_cast<panel::CPortalWnd*>(portal->CreateVisual(VIEW_PANEL));
    ASSERT_NE(element, nullptr);
    root.AddOwnedChild(element, false);
    root.Open();
    ASSERT_NE(element->GetChild(), nullptr);
    EXPECT_EQ(element->GetSkin(), skin);
    EXPECT_EQ(element->GetChild()->Rect(), (RECT{4, 4, 76, 56}));

    Surface s(100, 80, false, 0x00FFFFFF);
    CDC dc;
    dc.SelectSurface(s.View());
    panel::DrawChildren(&root, &dc);
    EXPECT_TRUE(MatchesGolden(s.View(), "skin_portal"));

    // Removing the container empties the portal; nothing is deleted twice.
    parent.RemoveChild(sub);
    EXPECT_EQ(element->GetChild(), nullptr);
    EXPECT_EQ(element->GetTarget(), nullptr);
    delete sub;
    root.Close();
}

TEST_F(SkinGolden, PanelGroupsAreHitOnlyOnTheirBandAndNeedTheFrameImage) {
    SkinnedRoot root(RECT{0, 0, 200, 200}, skin);
    CPanelBox2 box;
    box.SetRect(VIEW_PANEL, RECT{0, 0, 100, 100});
    auto* frame = new panel::CPanelBoxWnd(&box);
    root.AddOwnedChild(frame, false);
    root.Open();
    ASSERT_TRUE(frame->IsOpen());
    const int32_t T = panel::GroupFrameGeometry::Of(*frame->GetFrameImage()).T;
    ASSERT_EQ(T, 2);
    EXPECT_TRUE(frame->ContainsPoint(POINT{1, 50}));    // on the band
    EXPECT_FALSE(frame->ContainsPoint(POINT{10, 50}));  // 10 inside: passes through
    EXPECT_FALSE(frame->ContainsPoint(POINT{150, 50}));
    root.Close();

    // A skin without "lines": the group stays closed, and says so once the
    // panel has opened.
    skintest::ScratchFolder empty;
    std::filesystem::create_directories(empty.Path() / "default");
    SkinManager local;
    local.SetSkinsFolder(empty.Prefix());
    SkinInfo bare(&local, "bare", 1);
    SkinnedRoot other(RECT{0, 0, 200, 200}, &bare);
    auto* hidden = new panel::CPanelBoxWnd(&box);
    other.AddOwnedChild(hidden, false);
    other.Open();
    EXPECT_FALSE(hidden->IsOpen());
    EXPECT_EQ(PendingSkinMessageCount(), 1u);
    ShowPendingSkinMessages();
    other.Close();

    // A "lines" image no wider than its two default line ends (10 pixels,
    // no description): corners only, and painting ends.
    skintest::ScratchFolder narrow;
    narrow.Write("default/lines.png", skintest::SolidPng(10, 10, 0x00000000));
    SkinManager narrowManager;
    narrowManager.SetSkinsFolder(narrow.Prefix());
    SkinInfo thin(&narrowManager, "thin", 1);
    SkinnedRoot third(RECT{0, 0, 200, 200}, &thin);
    auto* small = new panel::CPanelBoxWnd(&box);
    third.AddOwnedChild(small, false);
    third.Open();
    ASSERT_TRUE(small->IsOpen());
    EXPECT_EQ(panel::GroupFrameGeometry::Of(*small->GetFrameImage()).T, 0);
    Surface s(200, 200, false, 0x00FFFFFF);
    CDC dc;
    dc.SelectSurface(s.View());
    panel::DrawChildren(&third, &dc);
    int cornerPixels = 0, middlePixels = 0;
    for (int y = 0; y < 100; ++y) {
        cornerPixels += s.View().Pixel(2, y) == 0;
        middlePixels += s.View().Pixel(50, y) == 0;
    }
    // Two corners of 5 rows; the bottom one's source starts a row below the
    // middle, so with an even block its last row lies outside the image and
    // is left out.
    EXPECT_EQ(cornerPixels, 9);
    EXPECT_EQ(middlePixels, 0);   // no straight part
    third.Close();
}
