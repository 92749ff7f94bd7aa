/*
 * Keeps a value per program, maps it to and from 0..1 over a range read from plugs, and builds the
 * panel face. Range and appearance are not cached: the methods read the plugs at each call, so an
 * edited plug counts from the next call on. A button's snap happens on reading, in
 * GetPatchFloatValue, and the stored value stays as it was. OnPlugChanged completes the path by
 * redrawing and resending when a plug alters what those reads return.
 */
#include "docmodel/ctl_slider.h"

#include "docmodel/interface_object.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/features.h"
#include "params/param_controls.h"
#include "platform/archive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_SERIAL(Ctl_Slider, CControl, 1)

void RegisterSliderClasses() { AfxRegisterClass(RUNTIME_CLASS(Ctl_Slider)); }

Ctl_Slider::Ctl_Slider(Module_Info* type) : CControl(type) { SetDatatype(DT_CONTROL_FLOAT); }

CDocOb* Ctl_Slider::Create(Module_Info* type) { return new Ctl_Slider(type); }

void Ctl_Slider::Serialize(CArchive& ar) { CControl::Serialize(ar); }

// ------------------------------------------------------------------ range

double Ctl_Slider::ReadRangePlug(const char* name, double fallback) {
    // The fallback covers a missing plug only. A plug whose text holds no number reads as 0, so a
    // blank "Hi Value" ends the range at 0 and not at 10.
    CPlug2* plug = FindPlugByName(name);
    return plug != nullptr ? StringToDouble(plug->GetPlugValueText().GetString()) : fallback;
}

int Ctl_Slider::GetAppearance() {
    CPlug2* plug = FindPlugByName("Appearance");
    return plug != nullptr ? StringToLong(plug->GetPlugValueText().GetString(), 10) : 0;
}

bool Ctl_Slider::IsButtonAppearance(int appearance) {
    switch (appearance) {
    case AP_BUTTON:
    case AP_BUTTON_TOGGLE:
    case AP_PLAIN_BUTTON:
    case AP_SMALL_BUTTON:
    case AP_SMALL_BUTTON_TOGGLE: return true;
    default: return false;
    }
}

const char* Ctl_Slider::ImageOfAppearance(int appearance) {
    switch (appearance) {
    case AP_VERT_SLIDER: return "vslider_med";
    case AP_HORIZ_SLIDER: return "hslider_med";
    case AP_KNOB: return "knob_med";
    case AP_BUTTON:
    case AP_BUTTON_TOGGLE: return "button";
    case AP_SMALL_KNOB: return "knob_sm";
    case AP_SMALL_BUTTON:
    case AP_SMALL_BUTTON_TOGGLE: return "button_sm";
    // Null also covers -1 and unknown numbers; PopulateVisual then builds no value widget unless
    // the appearance is one of the two plain ones it handles itself.
    default: return nullptr;
    }
}

double Ctl_Slider::GetPatchFloatValue(int program) {
    const double stored = CControl::GetPatchFloatValue(program);
    if (!IsButtonAppearance(GetAppearance())) return stored;
    const double lo = ReadRangePlug("Lo Value", 0.0);
    const double hi = ReadRangePlug("Hi Value", 10.0);
    // Over 0..10 a stored 4 reads 0, and a stored 5 is a tie that reads 10 because the comparison
    // is strict. A change back to a knob shows the stored 4 again.
    return std::fabs(stored - lo) < std::fabs(stored - hi) ? lo : hi;
}

float Ctl_Slider::GetValueNormalised() {
    const auto value = static_cast<float>(GetPatchFloatValue(-1));
    const auto lo = static_cast<float>(ReadRangePlug("Lo Value", 0.0));
    const auto hi = static_cast<float>(ReadRangePlug("Hi Value", 10.0));
    // 2.5 over 0..10 gives 0.25, and over a reversed range of 10..0 it gives 0.75. With equal ends
    // a value above them divides to plus infinity and clamps to 1, one below clamps to 0. A value
    // on them gives NaN, which has to be caught first because std::clamp passes NaN through.
    const float n = (value - lo) / (hi - lo);
    if (std::isnan(n)) return 1.0f;
    return std::clamp(n, 0.0f, 1.0f);
}

void Ctl_Slider::SetValueNormalised(float x) {
    const double lo = ReadRangePlug("Lo Value", 0.0);
    const double hi = ReadRangePlug("Hi Value", 10.0);
    // The inverse of GetValueNormalised, using the same program argument of -1: 0.25 over -5..5
    // stores -2.5.
    SetPatchFloatValue(-1, lo + (hi - lo) * static_cast<double>(x));
}

CString Ctl_Slider::FormatNormalised(float x) {
    const double lo = ReadRangePlug("Lo Value", 0.0);
    const double hi = ReadRangePlug("Hi Value", 10.0);
    return CString(FormatC("%.3f", lo + (hi - lo) * static_cast<double>(x)));
}

void Ctl_Slider::SetRange(PlugRange range) {
    // Only the plugs' default texts are written; nothing here rescales the program values to the
    // new range.
    if (CPlug2* lo = FindPlugByName("Lo Value")) lo->SetDefaultValueText(CString(FormatC("%.3f", range.fourth)));
    if (CPlug2* hi = FindPlugByName("Hi Value")) hi->SetDefaultValueText(CString(FormatC("%.3f", range.third)));
}

// The loop stops at the first send that fails, and the later programs are then not tried. With a
// single kept program, a send under -1 follows the numbered one, but only if that one succeeded.
void Ctl_Slider::ResendProgramValues() {
    if (GetUg() == nullptr) return;
    const int kept = GetPatchCount();
    bool sent = true;
    for (int p = 0; p < kept && sent; ++p) sent = SendProgramValue(p);
    if (sent && kept == 1) SendProgramValue(-1);
}

void Ctl_Slider::OnPlugChanged(CPlug2* plug) {
    // The base class sees the change first, including a null plug, which the rest of this method
    // cannot use.
    CControl::OnPlugChanged(plug);
    if (plug == nullptr) return;
    const CString name = plug->GetName();
    const bool range = name == "Lo Value" || name == "Hi Value";
    // The value stays but its position moves: 5 sits halfway along 0..10 and a quarter of the way
    // along 0..20.
    if (range) UpdateDisplay();
    // A button's snapped values follow its range and its appearance.
    if (range || name == "Appearance") ResendProgramValues();
}

bool Ctl_Slider::GetFeatureInfo(int index, feature_info& info) {
    if (!CControl::GetFeatureInfo(index, info)) return false;
    // The base class decides which indexes exist and fills in the record; only its flags are
    // dropped.
    info.flags = 0;
    return true;
}

// ------------------------------------------------------------------- face

void Ctl_Slider::PopulateVisual(CVisualOb* visual) {
    CUG::PopulateVisual(visual);
    if (visual == nullptr) return;
    ParamControlFactory& factory = GetParamControlFactory();
    const int appearance = GetAppearance();
    CVisualOb* widget = nullptr;
    if (appearance == AP_PLAIN_SLIDER) {
        widget = factory.CreateTrackbar(this);
    } else if (appearance == AP_PLAIN_BUTTON) {
        widget = factory.CreatePushButton(this, CString());
    } else if (const char* image = ImageOfAppearance(appearance)) {
        widget = factory.CreateBmpCtrl(CString(image), this);
        // The toggle and the momentary button share one image, so latching is all that is set here
        // to tell them apart.
        if (widget != nullptr && IsToggleAppearance(appearance)) factory.SetBmpCtrlLatching(widget, true);
    }
    // No widget, whether by appearance or because the factory gave none, does not end the build:
    // the readout can still stand alone.
    if (widget != nullptr) {
        factory.AddOwnedChild(visual, widget);
        factory.SetTabIndex(widget, kValueTabIndex);
    }
    CPlug2* readout = FindPlugByName("Show Readout");
    // A missing plug leaves the readout on; a plug that is there must read exactly 1.
    if (readout != nullptr && StringToLong(readout->GetPlugValueText().GetString(), 10) != 1) return;
    if (CVisualOb* edit = factory.CreateEdit(this, DT_CONTROL_FLOAT)) {
        factory.SetEditWidth(edit, kReadoutChars);
        factory.AddOwnedChild(visual, edit);
        factory.SetTabIndex(edit, kReadoutTabIndex);
    }
}
