/*
 * Shows two document objects on a panel: a titled group frame, pieced together from the skin's
 * "lines" image, and a portal, which displays another container's panel view inside itself. Both
 * take their first rectangle from the document object and write later changes back through
 * SetRect. They attach in Open and detach in Close. The portal also listens to its target and
 * deletes the child view when the target goes away.
 */
#include "panel/controls/panel_group.h"

#include <algorithm>

#include "docmodel/container.h"
#include "docmodel/panel_objects.h"
#include "docmodel/ug.h"
#include "panel/my_view.h"
#include "panel/skins/skin_manager.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"

namespace panel {

namespace {
constexpr const char* kGroupCategory = "panel_group";
constexpr int32_t kPortalInset = 4;
}  // namespace

// Splits the image into a W x H frame block at the top left, a strip below it for horizontal lines
// and one to its right for vertical lines. An image 71 wide with a 65 x 49 block gives T = 6, hw =
// 32 and hh = 24. Negative sizes become 0.
GroupFrameGeometry GroupFrameGeometry::Of(const CAnimBitmap& image) {
    GroupFrameGeometry g;
    g.W = std::max<int32_t>(0, image.frameSize.cx);
    g.H = std::max<int32_t>(0, image.frameSize.cy);
    g.T = std::max<int32_t>(0, image.GetWidth() - g.W);
    g.o = std::max<int32_t>(0, image.segmentCount);
    g.hw = g.W / 2;
    g.hh = g.H / 2;
    return g;
}

// ------------------------------------------------------------ panel group

CPanelBoxWnd::CPanelBoxWnd(CPanelBox2* box) : CPaintObject(nullptr), box_(box) {
    SetFlags(kVisSelectionHighlight | kVisMovable | kVisOwned | kVisUserSized, true);
    if (box_) {
        const RECT r = box_->GetRect(VIEW_PANEL);
        // The base class's SetRect, as this class's own would write the rectangle straight back to
        // the box.
        CPaintObject::SetRect(&r);
    }
}

CPanelBoxWnd::~CPanelBoxWnd() {
    Close();
    Detach();
}

void CPanelBoxWnd::Detach() {
    if (box_ && static_cast<Notifier*>(box_)->IsAttached(this)) box_->Detach(this);
}

void CPanelBoxWnd::OnNotify(Notifier* subject, int id, void* arg) {
    if (box_ && subject == static_cast<Notifier*>(box_) && id == kNotifySubjectDestroyed) {
        box_ = nullptr;
        return;
    }
    if (box_ && subject == static_cast<Notifier*>(box_) && id == kNotifyRectChanged) {
        const RECT r = box_->GetRect(VIEW_PANEL);
        // Again the base class's version, so a change coming from the box is not stored in it a
        // second time.
        CPaintObject::SetRect(&r);
        return;
    }
    CPaintObject::OnNotify(subject, id, arg);
    if (id == kNotifyTitleChanged) InvalidateSelf();
}

void CPanelBoxWnd::Open() {
    if (box_ && !static_cast<Notifier*>(box_)->IsAttached(this)) box_->Attach(this);
    SkinInfo* skin = GetSkin();
    image_ = skin ? skin->GetImage("lines", kSkinImageColour) : nullptr;
    // Without a skin image the element stays unopened, though attached, and Paint draws nothing.
    if (image_) CPaintObject::Open();
}

void CPanelBoxWnd::Close() {
    CPaintObject::Close();
    Detach();
}

void CPanelBoxWnd::SetRect(const RECT* r) {
    if (!r) return;
    CPaintObject::SetRect(r);
    if (box_) box_->SetRect(VIEW_PANEL, *r);
}

int32_t CPanelBoxWnd::TitleCellHeight() {
    SkinInfo* skin = GetSkin();
    return FontInfoOf(skin, kGroupCategory)->GetCellSize().cy;
}

// Only the frame band counts, so points inside the group are left to what lies there. With a 200 x
// 100 client area, T = 6 and a title cell 16 high, inner is (10, 18, 190, 90): the band is 10 wide
// at the sides and bottom, 18 at the top because of the title.
bool CPanelBoxWnd::ContainsPoint(POINT p) {
    RECT c;
    GetClientArea(&c);
    if (!PtInRect(&c, p)) return false;
    const int32_t T = image_ ? GroupFrameGeometry::Of(*image_).T : 0;
    const int32_t e4 = TitleCellHeight() / 4;
    RECT inner{c.left + T + 4, c.top + T + 4 + e4, c.right - T - 4, c.bottom - T - 4 - e4};
    inner.top += e4;
    inner.bottom += e4;
    return !PtInRect(&inner, p);
}

void CPanelBoxWnd::Paint(CDC* dc) {
    if (!dc || !image_) return;
    CAnimBitmap& im = *image_;
    const GroupFrameGeometry g = GroupFrameGeometry::Of(im);
    const CString title = box_ ? box_->GetTitle() : CString();
    SkinInfo* skin = GetSkin();
    SkinFontInfo* info = FontInfoOf(skin, kGroupCategory);
    const int32_t e = info->GetCellSize().cy;

    RECT r;
    GetClientArea(&r);
    // The frame keeps half a line's thickness from the edges and moves down by half the title's
    // height. With the same numbers it becomes (3, 11, 197, 97), while the title starts at y = 0.
    r.left += g.T / 2;
    r.right -= g.T / 2;
    r.top += g.T / 2 + e / 4;
    r.bottom -= g.T / 2 + e / 4;
    r.top += e / 4;
    r.bottom += e / 4;

    const COLORREF oldColour = dc->SetTextColor(0);
    const int oldMode = dc->SetBkMode(OPAQUE);

    // The corners are the block's four quarters. For W = 65 the left half is columns 0 to 31 and
    // the right half 33 to 64; the middle column is skipped.
    im.Blit(dc, r.left, r.top, g.hw, g.hh, 0, 0);
    im.Blit(dc, r.right - g.hw, r.top, g.hw, g.hh, g.hw + 1, 0);
    im.Blit(dc, r.left, r.bottom - g.hh, g.hw, g.hh, 0, g.hh + 1);
    im.Blit(dc, r.right - g.hw, r.bottom - g.hh, g.hw, g.hh, g.hw + 1, g.hh + 1);

    const int32_t x0 = r.left + g.hw, x1 = r.right - g.hw;
    int32_t topStart = x0;
    if (!title.IsEmpty()) {
        // The top line breaks for the title: an end piece, a gap of o, the text, another gap and
        // the opposite end piece. With r.left = 3, hw = 32, o = 5 and a text 60 wide, the text
        // starts at 45, the second piece at 110 and the line resumes at 115.
        im.Blit(dc, x0, r.top, g.o, g.T, g.W - g.o, g.H);
        CDC measure;
        CFont* font = info->GetFont();
        // Without a usable font the current one is selected again, so the restore below works
        // either way.
        CFont* oldFont = dc->SelectObject(font && !font->IsNull() ? font : dc->GetCurrentFont());
        if (font && !font->IsNull()) measure.SelectObject(font);
        const SIZE extent = measure.GetTextExtent(title);
        const COLORREF before = dc->SetTextColor(info->colour);
        const int mode = dc->SetBkMode(TRANSPARENT);
        const UINT align = dc->SetTextAlign(TA_LEFT);
        dc->TextOut(r.left + g.hw + 2 * g.o, 0, title);
        dc->SetTextAlign(align);
        dc->SetBkMode(mode);
        dc->SetTextColor(before);
        dc->SelectObject(oldFont);
        const int32_t a = r.left + g.hw + 2 * g.o + extent.cx + g.o;
        // A long title would push this piece into the right corner, so it stops at x1 - o;
        // topStart then lies at or past x1 and no top line follows.
        im.Blit(dc, std::min(x1 - g.o, a), r.top, g.o, g.T, 0, g.H);
        topStart = a + g.o;
    }
    // A frame block no wider than its two line ends has no repeating piece:
    // the straight parts are left out (a step of 0 would never end).
    const int32_t stepX = g.W - 2 * g.o;
    if (stepX > 0) {
        // The last piece is cut to fit: with a step of 55, a run of 130 is drawn as 55, 55 and 20.
        for (int32_t x = topStart; x < x1; x += stepX)
            im.Blit(dc, x, r.top, std::min(stepX, x1 - x), g.T, g.o, g.H);
        for (int32_t x = x0; x < x1; x += stepX)
            im.Blit(dc, x, r.bottom - g.T, std::min(stepX, x1 - x), g.T, g.o, g.H);
    }
    const int32_t stepY = g.H - 2 * g.o;
    if (stepY > 0) {
        const int32_t yEnd = r.bottom - g.hh;
        for (int32_t y = r.top + g.hh; y < yEnd; y += stepY) {
            const int32_t h = std::min(stepY, yEnd - y);
            // Both sides use the same strip, to the right of the frame block.
            im.Blit(dc, r.right - g.T, y, g.T, h, g.W, g.o);
            im.Blit(dc, r.left, y, g.T, h, g.W, g.o);
        }
    }
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
}

// ------------------------------------------------------------ portal

CPortalWnd::CPortalWnd(CPortal* portal) : CPaintObject(nullptr), portal_(portal) {
    SetFlags(kVisSelectionHighlight | kVisMovable | kVisOwned | kVisUserSized, true);
    if (portal_) {
        const RECT r = portal_->GetRect(VIEW_PANEL);
        CPaintObject::SetRect(&r);
    }
}

CPortalWnd::~CPortalWnd() { Close(); }

int CPortalWnd::GetScrollBarsMode() { return portal_ ? portal_->GetScrollBarsMode() : PORTAL_SCROLL_AUTO; }

SkinInfo* CPortalWnd::GetSkin() {
    // The target's skin wins over that of the panel around the portal; without a target container
    // the usual lookup applies.
    if (auto* c = dynamic_cast<CContainer*>(target_)) return c->GetSkin();
    return CPaintObject::GetSkin();
}

void CPortalWnd::PlaceChild() {
    if (!child_) return;
    RECT c;
    GetClientArea(&c);
    // A 100 x 60 client area leaves the child (4, 4, 96, 56).
    const RECT inner{c.left + kPortalInset, c.top + kPortalInset, c.right - kPortalInset, c.bottom - kPortalInset};
    child_->SetRect(&inner);
}

void CPortalWnd::Open() {
    if (portal_ && !static_cast<Notifier*>(portal_)->IsAttached(this)) portal_->Attach(this);
    if (portal_) SetSelected(portal_->IsSelected());
    target_ = portal_ ? portal_->FindTargetContainer() : nullptr;
    if (target_) {
        // A removed or destroyed module tells its own listeners.
        targetParent_ = target_;
        if (!targetParent_->IsAttached(this)) targetParent_->Attach(this);
        // The target's panel view, owned by this element.
        if (!child_) {
            if (auto* c = dynamic_cast<CContainer*>(target_)) AddOwnedChild(new CMyView(c, VIEW_PANEL), true);
        }
        // Comes after AddOwnedChild, since PlaceChild does nothing while child_ is null.
        PlaceChild();
    }
    CPaintObject::Open();
}

// Listening stops first, so closing the view cannot bring a target notification back here. The
// view is closed, taken out of the child list and only then deleted. Each step tests its pointer,
// so repeated calls do nothing more.
void CPortalWnd::DetachTarget() {
    if (targetParent_ && targetParent_->IsAttached(this)) targetParent_->Detach(this);
    targetParent_ = nullptr;
    if (child_) {
        CVisualOb* child = child_;
        child->Close();
        RemoveChild(child);
        child_ = nullptr;
        delete child;
    }
    target_ = nullptr;
}

void CPortalWnd::Close() {
    if (portal_ && static_cast<Notifier*>(portal_)->IsAttached(this)) portal_->Detach(this);
    DetachTarget();
    CPaintObject::Close();
}

void CPortalWnd::Draw(CDC* dc) {
    if (!dc) return;
    Paint(dc);
    if (!child_) return;
    // The clip keeps the target's elements inside the child's rectangle; restoring the dc lifts it
    // for whatever is drawn next.
    const int saved = dc->SaveDC();
    RECT r = child_->Rect();
    dc->IntersectClipRect(&r);
    DrawChildren(this, dc);
    dc->RestoreDC(saved);
}

void CPortalWnd::SetRect(const RECT* r) {
    if (!r) return;
    CPaintObject::SetRect(r);
    if (portal_) portal_->SetRect(VIEW_PANEL, *r);
    PlaceChild();
}

void CPortalWnd::OnNotify(Notifier* subject, int id, void* arg) {
    if (portal_ && subject == static_cast<Notifier*>(portal_) && id == kNotifySubjectDestroyed) {
        portal_->Detach(this);
        portal_ = nullptr;
        DetachTarget();
        return;
    }
    if (targetParent_ && subject == targetParent_ && (id == kNotifyRemoved || id == kNotifySubjectDestroyed)) {
        // The portal itself stays, without a view, until a later Open finds a target.
        DetachTarget();
        InvalidateSelf();
        return;
    }
    if (id == kNotifyPortalChanged) {
        if (targetParent_ && targetParent_->IsAttached(this)) targetParent_->Detach(this);
        targetParent_ = nullptr;
        return;
    }
    CPaintObject::OnNotify(subject, id, arg);
}

// ------------------------------------------------------------ installation

namespace {
::CVisualOb* MakePanelGroup(CPanelBox2* box) { return new CPanelBoxWnd(box); }
::CVisualOb* MakePortal(CPortal* portal) { return new CPortalWnd(portal); }
}  // namespace

void InstallPanelStructureElements() {
    // Starts from the services already set and fills only empty slots, so makers installed earlier
    // are kept and a second call changes nothing.
    ModuleVisualServices services = GetModuleVisualServices();
    if (!services.createPanelGroup) services.createPanelGroup = MakePanelGroup;
    if (!services.createPortal) services.createPortal = MakePortal;
    SetModuleVisualServices(services);
}

}  // namespace panel
