/*
 * Shows a value from 0 to 100 as a skin image, a slider, knob or bar graph, and changes it by
 * mouse, wheel and keys. Input ends in SetValue, which hands the value to the mapper as 0 to 1;
 * SetPosition is the way back in and moves the picture. Without a mapper SetValue moves it
 * directly. ComputeOffset turns value and image type into one pixel offset, and Paint uses that
 * offset alone, so a repaint is requested just when it changes. Open must load the image first.
 */
#include "panel/controls/bmp_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "panel/controls/control_mappers.h"
#include "panel/skins/skin_manager.h"
#include "params/generic_parameter.h"
#include "platform/gfx/dc.h"
#include "platform/win/wnd.h"

namespace panel {

namespace {

// Per-pixel value steps of a linear drag.
constexpr float kDragStep = 0.5f;
// Used while Ctrl is held: the full range then takes 1000 pixels of dragging instead of 200.
constexpr float kFineDragStep = 0.1f;
// Value units per radian of a rotary drag at the rim.
constexpr double kRotaryTurn = 20.0;

}  // namespace

CMyBmpCtrl* CreateParamBmpCtrl(const CString& image, generic_parameter* parameter) {
    if (!parameter) return nullptr;
    auto* control = new CMyBmpCtrl(image.GetString(), new control_mapper_bmc_param(parameter));
    // A boolean parameter makes each press toggle the value; others spring back to 0 on release.
    control->SetLatching(parameter->GetDatatype() == DT_BOOL);
    return control;
}

CMyBmpCtrl::CMyBmpCtrl(const char* imageName, control_mapper_bmc* mapper)
    : imageName_(imageName ? imageName : ""), mapper_(mapper) {
    // Control and mapper point at each other from here on; the destructor cuts the mapper's
    // pointer before freeing it.
    SetFlags(kBmpCtrlFlags, true);
    if (mapper_) mapper_->SetControl(this);
}

CMyBmpCtrl::~CMyBmpCtrl() {
    // The mapper may still report to the control while it goes.
    if (mapper_) mapper_->SetControl(nullptr);
    mapper_.reset();
}

bool CMyBmpCtrl::LoadImage() {
    if (image_) return true;
    SkinInfo* skin = GetSkin();
    if (!skin) return false;
    image_ = skin->GetImage(imageName_, kSkinImageColour);
    // An image without pixels counts as missing, and the next call tries again.
    if (image_ && !image_->HasPixels()) image_.reset();
    return image_ != nullptr;
}

// Does not call the mapper, so a report from it cannot loop back. While closed only the value is
// kept; Open computes the offset.
void CMyBmpCtrl::SetPosition(float normalised) {
    value_ = normalised * 100.0f;
    if (IsOpen()) UpdateOffset();
}

void CMyBmpCtrl::SetValue(float value) {
    if (value == value_) return;
    value_ = value;
    // While closed the value is stored but not passed on. With a mapper the offset stays as it is
    // until SetPosition is called.
    if (!IsOpen()) return;
    if (mapper_) {
        mapper_->SetNormalised(value * 0.01f);
    } else {
        UpdateOffset();
    }
}

void CMyBmpCtrl::UpdateOffset() {
    const int before = offset_;
    offset_ = ComputeOffset();
    if (offset_ != before) InvalidateSelf();
}

int CMyBmpCtrl::ComputeOffset() {
    if (!image_) return 0;
    const CAnimBitmap& im = *image_;
    // A value that is not a number counts as 0.
    const float v = std::isnan(value_) ? 0.0f : value_;
    // The whole percentage, rounded: 49.6 gives 50. Clamping before the cast matters, as
    // converting a float beyond the range of int is undefined.
    const int c = std::clamp(int(std::clamp(v + 0.5f, -1.0f, 101.0f)), 0, 100);
    const float f = std::clamp(v * 0.01f, 0.0f, 1.0f);
    // Ranges come from skin files: far beyond any image they only draw
    // nothing, so the arithmetic is kept wide and the result bounded.
    auto bounded = [](double v) { return int(std::clamp(v, -double(kMaxBmpOffset), double(kMaxBmpOffset))); };
    switch (im.type) {
    case kAnimSlider: {
        int lo = 0, hi = 0;
        im.GetHandleRange(&lo, &hi);
        const double travel = double(hi) - double(lo);
        // A vertical handle starts at the bottom. For a range of 10 to 90 and a value of 25 it
        // sits at 90 - 20 = 70, a horizontal one at 10 + 20 = 30.
        if (im.mode == kBmpModeVertical) return bounded(std::trunc(double(hi) - travel * c * 0.01));
        return bounded(std::trunc(double(lo) + travel * c * 0.01));
    }
    case kAnimKnob: {
        const int last = std::max(im.lastFrame, 0);
        const int h = im.frameSize.cy;
        // Picks the nearest frame, then its top row in the image: with lastFrame 10 and height 32,
        // 34 percent gives 390 / 100 = 3 and row 96.
        if (frameScale_ == 0.0f) return bounded(double((c * last + 50) / 100) * h);
        // Uses the mapper's own value, not the rounded percentage, and wraps the scaled result
        // once into 0 to 1.
        float m = (mapper_ ? mapper_->GetNormalised() : f) * frameScale_ + frameOffset_;
        if (m < 0.0f) m += 1.0f;
        if (m > 1.0f) m -= 1.0f;
        // A value that is not a number shows the first frame.
        m = std::isnan(m) ? 0.0f : std::clamp(m, 0.0f, 1.0f);
        // The frames divide a full circle, so the top end meets the first frame. With last = 9,
        // 0.5 gives frame 5, while 0.97 gives 10 and wraps to 0.
        int i = int(float(last + 1) * m + 0.5f);
        if (i > last) i = 0;
        return bounded(double(i) * h);
    }
    case kAnimBarGraph: {
        int first = 0, second = 0;
        im.GetHandleRange(&first, &second);
        // With 10 segments, half the range gives trunc(5.5) = 5; a range pair of 2 and 4 then
        // lights 5 * 4 + 2 - 1 = 21 rows.
        const double lit = std::trunc(double(im.segmentCount + 1) * f);
        return bounded(lit * second + first - 1);
    }
    default: return 0;
    }
}

CString CMyBmpCtrl::GetToolTipText() { return mapper_ ? mapper_->GetHint() : CString(); }

bool CMyBmpCtrl::AcceptsMouse() {
    if (!image_) return true;
    return image_->type != kAnimBarGraph && image_->mode != kBmpModeNone;
}

void CMyBmpCtrl::HandleMenuCommand(int id, int x, int y) {
    (void)x, (void)y;
    if (mapper_) mapper_->OnMenuCommand(GetViewType(), id);
}

void CMyBmpCtrl::Open() {
    if (!LoadImage()) return;
    // Assigned directly, since SetValue would write the value back to the mapper.
    value_ = (mapper_ ? mapper_->GetNormalised() : 0.0f) * 100.0f;
    CPaintObject::Open();
    offset_ = ComputeOffset();
}

SIZE CMyBmpCtrl::GetPreferredSize() {
    if (!LoadImage()) return SIZE{20, 20};
    return image_->GetPaddedFrameSize();
}

void CMyBmpCtrl::Paint(CDC* dc) {
    if (!IsOpen() || !image_) return;
    CAnimBitmap& im = *image_;
    const POINT o = im.GetFrameOrigin();
    const SIZE fs = im.frameSize;
    switch (im.type) {
    case kAnimSlider: {
        im.Blit(dc, o.x, o.y, fs.cx, fs.cy, 0, 0);
        const RECT& h = im.handleRect;
        const int w = h.right - h.left, hh = h.bottom - h.top;
        if (im.mode == kBmpModeVertical) {
            // A handle 20 rows high at offset -5 draws its lower 15 rows at the frame's top edge.
            if (offset_ < 0) {
                // The rows above the frame are cut off the handle's top.
                if (hh + offset_ > 0) im.Blit(dc, o.x + h.left, o.y, w, hh + offset_, h.left, h.top - offset_);
            } else {
                im.Blit(dc, o.x + h.left, o.y + offset_, w, hh, h.left, h.top);
            }
        } else {
            im.Blit(dc, o.x + offset_, o.y + h.top, w, hh, h.left, h.top);
        }
        break;
    }
    case kAnimKnob: im.Blit(dc, o.x, o.y, fs.cx, fs.cy, 0, offset_); break;
    case kAnimBarGraph: {
        // A lit frame above an unlit one; the bar never leaves the frame.
        const int lit = std::clamp(offset_, 0, int(fs.cy));
        // The bar fills from the bottom. In a frame of 50 rows with 20 lit, the lower 20 come from
        // row 30 of the first frame and the upper 30 from row 50, the start of the second.
        if (lit > 0) im.Blit(dc, o.x, o.y + fs.cy - lit, fs.cx, lit, 0, fs.cy - lit);
        if (fs.cy - lit > 0) im.Blit(dc, o.x, o.y, fs.cx, fs.cy - lit, 0, fs.cy);
        break;
    }
    default: break;
    }
}

bool CMyBmpCtrl::ReactsToMouse() { return image_ && !TestFlags(kVisReadOnly); }

bool CMyBmpCtrl::CtrlDown() {
    Wnd* w = GetHostWindow();
    // GetKeyState sets the high bit for a key that is down, which makes the result negative.
    return w && w->GetKeyState(VK_CONTROL) < 0;
}

void CMyBmpCtrl::Press() {
    if (latching_)
        SetValue(value_ == 0.0f ? 100.0f : 0.0f);
    else
        SetValue(100.0f);
}

void CMyBmpCtrl::HandleLButtonDown(UINT flags, int x, int y) {
    if (ReactsToMouse()) {
        CaptureMouse();
        switch (Mode()) {
        case kBmpModeClick: Press(); break;
        case kBmpModeStep: {
            const int last = image_->lastFrame;
            // A single frame has nothing to step to, and the step below divides by last.
            if (last < 1) break;
            const int start = int(value_);
            const int before = offset_;
            // Each press shows the next frame, after the last the first. A
            // mapper that does not echo leaves the offset; the walk then
            // ends after one full cycle.
            for (int n = 0; n <= last; ++n) {
                const int l = std::min(value_ > 0.0f ? int(value_) : 0, 100);
                // The current value is rounded to its frame, then one is added. With last = 3, the
                // values run 0, 33, 66, 100 and back to 0.
                int i = (l * last + 50) / 100 + 1;
                if (i > last) i = 0;
                SetValue(float(i * 100 / last));
                if (value_ == float(start) || offset_ != before) break;
            }
            break;
        }
        default:
            last_ = POINT{x, y};
            vote_ = 0.0f;
            break;
        }
    }
    CPaintObject::HandleLButtonDown(flags, x, y);
}

void CMyBmpCtrl::HandleLButtonUp(UINT flags, int x, int y) {
    (void)flags, (void)x, (void)y;
    if (!ReactsToMouse()) return;
    VisualInputState* s = GetInputState();
    // Capture is given up only if this control holds it.
    if (s && s->Capture() == this) ReleaseVisualCapture();
    if (Mode() == kBmpModeClick && !latching_) SetValue(0.0f);
}

void CMyBmpCtrl::HandleMouseMove(UINT flags, int x, int y) {
    (void)flags;
    if (!ReactsToMouse()) return;
    VisualInputState* s = GetInputState();
    if (!s || s->Capture() != this) return;
    const int mode = Mode();
    if (mode == kBmpModeClick || mode == kBmpModeStep) return;
    if (mode == kBmpModeVertical || mode == kBmpModeHorizontal) {
        const float step = CtrlDown() ? kFineDragStep : kDragStep;
        // y grows downwards, so dragging up raises the value: 10 pixels add 5, or 1 with Ctrl.
        float v = mode == kBmpModeVertical ? value_ - step * float(y - last_.y) : value_ + step * float(x - last_.x);
        SetValue(std::clamp(v, 0.0f, 100.0f));
    } else if (mode == kBmpModeRotary) {
        const RECT r = Rect();
        const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
        const double cx = double(w / 2), cy = double(h / 2);
        const double dx = x - cx, dy = y - cy, px = last_.x - cx, py = last_.y - cy;
        // Turning counts less near the centre, where a small move is a large angle. In a 40 x 40
        // control, 10 pixels to the side give 0.25. An empty rectangle gives 1 and avoids a
        // division by zero.
        const double rim = w + h > 0 ? std::min(2.0 * (std::abs(dx) + std::abs(dy)) / double(w + h), 1.0) : 1.0;
        double t = std::atan2(dy, dx) - std::atan2(py, px);
        // atan2 jumps at half a turn: going from 179 to -179 degrees reads as -358 and is
        // corrected to 2.
        if (t > std::numbers::pi) t -= 2.0 * std::numbers::pi;
        else if (t < -std::numbers::pi) t += 2.0 * std::numbers::pi;
        const double turn = t * rim * kRotaryTurn;
        // Weight of vertical movement in the vote: 1 on the centre line, 0 from 10 pixels to
        // either side.
        const double s2 = std::max(1.0 - 0.1 * std::min(std::abs(dx), 10.0), 0.0);
        double rise = dy - py;
        // A running vote between turning and straight dragging, so one stray move does not switch
        // the mode. From a full 1, contrary moves give 0.5, 0.125 and then -0.156, which switches.
        vote_ = std::abs(turn) > std::abs(s2 * rise) ? 0.75f * vote_ + 0.25f : 0.75f * vote_ - 0.25f;
        // Applied after the vote, so Ctrl slows a straight drag without affecting which kind is
        // chosen.
        if (CtrlDown()) rise *= 0.1;
        const double v = vote_ > 0.0f ? value_ + turn : value_ - rise;
        SetValue(float(std::clamp(v, 0.0, 100.0)));
    }
    last_ = POINT{x, y};
}

void CMyBmpCtrl::HandleKeyDown(UINT key, UINT repeat, UINT flags) {
    const int mode = Mode();
    if (image_) {
        int step = 0;
        if (key == VK_UP || key == VK_RIGHT) step = 1;
        if (key == VK_DOWN || key == VK_LEFT) step = -1;
        if (mode == kBmpModeVertical || mode == kBmpModeHorizontal || mode == kBmpModeRotary) {
            // Other keys leave the step at 0, and SetValue ignores an unchanged value.
            SetValue(std::clamp(value_ + float(step), 0.0f, 100.0f));
        } else if (mode == kBmpModeClick && key == VK_SPACE) {
            Press();
        }
    }
    CPaintObject::HandleKeyDown(key, repeat, flags);
}

void CMyBmpCtrl::HandleKeyUp(UINT key, UINT repeat, UINT flags) {
    if (image_ && Mode() == kBmpModeClick && key == VK_SPACE && !latching_) SetValue(0.0f);
    CPaintObject::HandleKeyUp(key, repeat, flags);
}

bool CMyBmpCtrl::OnVisualMouseWheel(UINT flags, int delta, int x, int y) {
    (void)flags, (void)x, (void)y;
    const int mode = Mode();
    if (!ReactsToMouse() || (mode != kBmpModeVertical && mode != kBmpModeHorizontal && mode != kBmpModeRotary))
        return false;
    wheelRest_ += delta;
    // Fine wheels send parts of a notch, which add up here. Three deltas of 50 make 150: one notch
    // of 120, with 30 kept. Division towards zero does the same for negative sums.
    const int notches = wheelRest_ / WHEEL_DELTA;
    wheelRest_ -= notches * WHEEL_DELTA;
    if (notches != 0) SetValue(std::clamp(value_ + float(notches), 0.0f, 100.0f));
    // Handled even when no full notch has been reached yet.
    return true;
}

}  // namespace panel
