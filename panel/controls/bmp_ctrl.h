// CMyBmpCtrl: the windowless control behind the skin's knobs, sliders,
// switches, buttons, LEDs, arrows and bar graphs. It shows one animated
// skin image and keeps a position value 0..100; its mapper
// (control_mapper_bmc) turns the position into a meaning and moves it back
// when the value changes elsewhere. The image's description decides the
// kind of control (its type) and how the mouse moves it (its mode):
//     type 0 slider   a background frame and a handle that travels
//     type 1 knob     one frame of a strip chosen by the value
//     type 2 button   draws nothing itself
//     type 3 bar      a lit frame over an unlit one, cut at the value
//     mode 0 vertical drag, 1 horizontal drag, 2 click, 3 rotary, 4 step,
//     -1 no mouse response
//
// User-interface thread only.
#pragma once

#include <memory>

#include "panel/paint_object.h"
#include "panel/skins/anim_bitmap.h"
#include "platform/cstring.h"

class generic_parameter;

namespace panel {

class control_mapper_bmc;
class CMyBmpCtrl;

// A parameter's default skin-image control: the image driven by a
// control_mapper_bmc_param on the parameter; an on/off (bool) parameter's
// control latches. What the panel's ParamControlFactory::CreateBmpCtrl
// answers.
CMyBmpCtrl* CreateParamBmpCtrl(const CString& image, generic_parameter* parameter);

// Mouse response modes.
enum : int {
    kBmpModeNone = -1,
    kBmpModeVertical = 0,
    kBmpModeHorizontal = 1,
    kBmpModeClick = 2,
    kBmpModeRotary = 3,
    kBmpModeStep = 4,
};

// The offset never goes further than this either way.
constexpr int kMaxBmpOffset = 1 << 20;

// Visual flags the control sets on itself.
constexpr uint32_t kBmpCtrlFlags = 0x8E004;

class CMyBmpCtrl : public CPaintObject {
public:
    // The mapper is required; the control owns it and binds itself to it.
    CMyBmpCtrl(const char* imageName, control_mapper_bmc* mapper);
    ~CMyBmpCtrl() override;

    // The controlled value changed: value = normalised x 100 (not clamped);
    // when open the display follows.
    void SetPosition(float normalised);
    // The control's own input: stores the value and hands value x 0.01 to
    // the mapper, whose echo moves the display.
    void SetValue(float value);

    void SetLatching(bool latching) { latching_ = latching; }
    // Fractions of one full cycle of frames (rotary switches).
    void SetFrameOffset(float offset) { frameOffset_ = offset; }
    void SetFrameScale(float scale) { frameScale_ = scale; }

    float GetValue() const { return value_; }
    int GetOffset() const { return offset_; }
    bool IsLatching() const { return latching_; }
    control_mapper_bmc* GetMapper() const { return mapper_.get(); }
    CAnimBitmap* GetImage() const { return image_.get(); }
    const CString& GetImageName() const { return imageName_; }

    // Overrides of the element base.
    CString GetToolTipText() override;
    bool IsFocusable() override { return true; }
    bool AcceptsMouse() override;
    void HandleMenuCommand(int id, int x, int y) override;
    // Without an image from the skin the control stays closed.
    void Open() override;
    SIZE GetPreferredSize() override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;
    void HandleKeyUp(UINT key, UINT repeat, UINT flags) override;
    void Paint(CDC* dc) override;
    void HandleLButtonDown(UINT flags, int x, int y) override;
    void HandleLButtonUp(UINT flags, int x, int y) override;
    void HandleMouseMove(UINT flags, int x, int y) override;
    // One notch (120) moves the value as one arrow key does.
    bool OnVisualMouseWheel(UINT flags, int delta, int x, int y) override;

    // The offset the value gives with the image (exposed for the tables of
    // the tests): a source row, a handle coordinate or a bar length.
    int ComputeOffset();

private:
    bool LoadImage();
    int Mode() const { return image_ ? image_->mode : kBmpModeNone; }
    bool ReactsToMouse();
    bool CtrlDown();
    void Press();
    void UpdateOffset();

    SkinImageRef image_;
    int offset_ = 0;
    float vote_ = 0.0f;
    bool latching_ = false;
    CString imageName_;
    float value_ = 0.0f;
    std::unique_ptr<control_mapper_bmc> mapper_;
    float frameOffset_ = 0.0f;
    float frameScale_ = 0.0f;
    // The pointer position of the last press or move; only the control
    // holding the capture uses it.
    POINT last_{0, 0};
    // Wheel movement short of a notch.
    int wheelRest_ = 0;
};

}  // namespace panel
