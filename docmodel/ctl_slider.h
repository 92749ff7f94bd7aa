// Ctl_Slider: the document side of the module "Slider", one floating-point
// value (volts) per program, shown on the panel as a slider, knob or button
// drawn from skin images, or as a standard trackbar or push button, with an
// optional numeric readout. The range is the plugs "Lo Value" and "Hi
// Value"; widgets and the host see the value normalised to that range.
//
// Buttons are sliders whose value snaps to the nearer end of the range
// (a tie goes to "Hi Value"); the twin is handed the snapped values, so a
// button's signal is always one of the two ends.
//
// User-interface thread only (the twin gets copies of the values through
// the queue, see CControl).
#pragma once

#include "docmodel/control.h"

class Ctl_Slider : public CControl {
    DECLARE_SERIAL(Ctl_Slider)

public:
    // The "Appearance" list: -1 none, then the entries in order.
    enum : int {
        AP_NONE = -1,
        AP_PLAIN_SLIDER = 0,
        AP_VERT_SLIDER = 1,
        AP_HORIZ_SLIDER = 2,
        AP_KNOB = 3,
        AP_BUTTON = 4,
        AP_BUTTON_TOGGLE = 5,
        AP_PLAIN_BUTTON = 6,
        AP_SMALL_KNOB = 7,
        AP_SMALL_BUTTON = 8,
        AP_SMALL_BUTTON_TOGGLE = 9,
    };
    // The readout's width in characters and the tab indexes of the face.
    enum : int { kReadoutChars = 5, kValueTabIndex = 1, kReadoutTabIndex = 2 };

    explicit Ctl_Slider(Module_Info* type = nullptr);
    // The registry's document factory of "Slider".
    static CDocOb* Create(Module_Info* type);

    // The stored record is exactly the CControl record.
    void Serialize(CArchive& ar) override;
    // Frame and title, the value widget of the appearance, then the readout
    // unless "Show Readout" is off.
    void PopulateVisual(CVisualOb* visual) override;
    // A new range redraws every bound widget; a new range or appearance
    // hands the twin the values it now plays.
    void OnPlugChanged(CPlug2* plug) override;

    // The stored value; for the button appearances the nearer end of the
    // range instead (a tie: "Hi Value").
    double GetPatchFloatValue(int program) override;
    // "%.3f" of the range's fourth number into "Lo Value" and of its third
    // into "Hi Value".
    void SetRange(PlugRange range) override;

    // ---- generic_parameter ----
    bool CanBeAutomated() override { return true; }
    // (value - lo) / (hi - lo) in single precision, clamped to 0..1; no
    // number (lo equal to hi and the value on them) reads 1.
    float GetValueNormalised() override;
    void SetValueNormalised(float x) override;
    // "%.3f" of lo + (hi - lo) x.
    CString FormatNormalised(float x) override;

    // ---- has_features: 0 "Short Name" (the title), flags 0 ----
    bool GetFeatureInfo(int index, feature_info& info) override;

    // "Appearance" as an integer (0 without the plug).
    int GetAppearance();
    static bool IsButtonAppearance(int appearance);
    // The skin image of an image appearance; null for the others.
    static const char* ImageOfAppearance(int appearance);
    static bool IsToggleAppearance(int appearance) {
        return appearance == AP_BUTTON_TOGGLE || appearance == AP_SMALL_BUTTON_TOGGLE;
    }

private:
    // The plug's value read as a number (strtod), or `fallback` without it.
    double ReadRangePlug(const char* name, double fallback);
    // Every kept program's value to the twin, with no notification (the
    // twin plays them at the next value or program change).
    void ResendProgramValues();
};

void RegisterSliderClasses();
