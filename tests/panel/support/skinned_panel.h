// A headless panel window that answers a given skin, and a backdrop that
// paints the panel's background behind the elements under test.
#pragma once

#include "panel/panel_window.h"
#include "panel/paint_object.h"
#include "platform/gfx/dc.h"

namespace skintest {

// A panel's background behind the controls.
class Backdrop : public panel::CPaintObject {
public:
    void Paint(CDC* dc) override {
        RECT c;
        GetClientArea(&c);
        dc->FillSolidRect(&c, RGB(204, 212, 216));
    }
};

class SkinnedWindow : public panel::CPanelWindow {
public:
    explicit SkinnedWindow(SkinInfo* skin) : skin_(skin) {}
    SkinInfo* GetSkin() override { return skin_; }

private:
    SkinInfo* skin_;
};

}  // namespace skintest
