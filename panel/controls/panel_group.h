// The panel's structure elements: CPanelBoxWnd, the frame of a panel group
// drawn from the skin image "lines" with the group's title set into its top
// edge, lying behind the controls and hit only on its frame band; and
// CPortalWnd, a window onto the panel of a sibling container named by the
// portal, inset 4 pixels, following the portal's rectangle.
//
// User-interface thread only.
#pragma once

#include "panel/paint_object.h"
#include "panel/skins/anim_bitmap.h"

class CPanelBox2;
class CPortal;
class CContainer;

namespace panel {

// The frame image's geometry, read from its description.
struct GroupFrameGeometry {
    int32_t W = 0, H = 0;   // the corner block
    int32_t T = 0;          // line thickness: image width - W
    int32_t o = 0;          // line-end length
    int32_t hw = 0, hh = 0;  // one corner
    static GroupFrameGeometry Of(const CAnimBitmap& image);
};

class CPanelBoxWnd : public CPaintObject {
public:
    explicit CPanelBoxWnd(CPanelBox2* box);
    ~CPanelBoxWnd() override;

    CPanelBox2* GetBox() const { return box_; }
    const SkinImageRef& GetFrameImage() const { return image_; }

    void OnNotify(Notifier* subject, int id, void* arg) override;
    // Takes the skin's "lines"; without it the group stays closed.
    void Open() override;
    void Close() override;
    int GetLayer() override { return kLayerGroupFrame; }
    // Only the band between the edge and the inner area.
    bool ContainsPoint(POINT p) override;
    void Paint(CDC* dc) override;
    // The group's panel rectangle.
    void SetRect(const RECT* r) override;

private:
    int32_t TitleCellHeight();
    void Detach();

    CPanelBox2* box_;
    SkinImageRef image_;
};

class CPortalWnd : public CPaintObject {
public:
    explicit CPortalWnd(CPortal* portal);
    ~CPortalWnd() override;

    int GetScrollBarsMode();
    CVisualOb* GetChild() const { return child_; }
    CUG* GetTarget() const { return target_; }

    void OnNotify(Notifier* subject, int id, void* arg) override;
    SkinInfo* GetSkin() override;
    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_single>(child_, this);
    }
    void Close() override;
    void Open() override;
    void SetRect(const RECT* r) override;
    void Paint(CDC* dc) override { (void)dc; }
    // The hosted panel is seen through the portal only: its drawing is
    // clipped to the child's rectangle.
    void Draw(CDC* dc) override;

private:
    void PlaceChild();
    void DetachTarget();

    CVisualOb* child_ = nullptr;  // owned
    CPortal* portal_;
    CUG* target_ = nullptr;
    Notifier* targetParent_ = nullptr;  // the target, as the subject that reports its removal
};

// Installs the makers of these elements into the document model.
void InstallPanelStructureElements();

}  // namespace panel
