// CMyButton: the panel's push button. A press (the left mouse button, or
// the space bar on the focused button) signals 1 and the release signals 0,
// at once to every receiver it has: the watched parameter (its normalised
// value), the control mapper, and the variable bound to its "Position"
// feature. Holding the space bar signals 1 once per key-down (auto-repeat
// repeats it); a press dragged off the button still ends with 0, since the
// captured button window gets the release.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "panel/wnd_ob.h"
#include "params/bindings.h"
#include "params/features.h"
#include "params/param_watcher.h"
#include "platform/cstring.h"
#include "platform/win/controls/std_controls.h"

namespace panel {

class control_mapper_bmc;

constexpr UINT kButtonControlId = 1;
constexpr DWORD kButtonStyle = 0x54010000;  // WS_CHILD WS_VISIBLE WS_CLIPSIBLINGS WS_TABSTOP
constexpr uint32_t kButtonFlags = 0x96004;
// The preferred size without a caption, and the room around a caption.
constexpr SIZE kButtonEmptySize{20, 15};
constexpr SIZE kButtonCaptionMargin{8, 4};

class CMyButton : public Button, public CWndOb, public ParamWatcher, public has_features {
public:
    // The mapper may be null; the button owns it.
    CMyButton(const CString& caption, const RECT& r, control_mapper_bmc* mapper);
    ~CMyButton() override;

    const CString& GetCaption() const { return caption_; }
    control_mapper_bmc* GetMapper() const { return mapper_.get(); }
    // The "Position" driver (feature 0).
    control_std<float, MetaData_float>& PositionDriver() { return position_; }

    // Element operations.
    void Open() override;
    SIZE GetPreferredSize() override;

    // A button only writes its parameter; value reports change nothing.
    void OnValueChanged() override {}

    // 0 "Position" (float, not relayed).
    bool GetFeatureInfo(int index, feature_info& info) override;

    // Window messages.
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(Wnd* oldWnd) override;

private:
    // 1 (pressed) or 0 (released) to every receiver.
    void Signal(float position);

    CString caption_;
    std::unique_ptr<control_mapper_bmc> mapper_;
    control_std<float, MetaData_float> position_;
};

}  // namespace panel
