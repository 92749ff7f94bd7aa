/*
 * Turns what the meter twins measure into control values and builds the faces that show them. A
 * refresh goes through ReadTwinDisplay, which needs both a twin and an installed reader; the
 * scaled result is kept in a member and then passed to TakeReading, which stores it as text for
 * program 0 and notifies the watchers. Hosts read through ForHost, which cuts the range without
 * touching the stored reading. For the push button there is only creation and registration here.
 */
#include "docmodel/ctl_indicators.h"

#include "docmodel/panel_services.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/param_controls.h"
#include "platform/archive.h"

#include <algorithm>
#include <atomic>
#include <cmath>

IMPLEMENT_SERIAL(Ctl_LED, CControl, 1)
IMPLEMENT_SERIAL(Ctl_PeakMeter, Ctl_LED, 1)
IMPLEMENT_SERIAL(Ctl_VoltMeter, CControl, 1)
IMPLEMENT_SERIAL(Ctl_PushButton, CControl, 1)

void RegisterIndicatorClasses() {
    AfxRegisterClass(RUNTIME_CLASS(Ctl_LED));
    AfxRegisterClass(RUNTIME_CLASS(Ctl_PeakMeter));
    AfxRegisterClass(RUNTIME_CLASS(Ctl_VoltMeter));
    AfxRegisterClass(RUNTIME_CLASS(Ctl_PushButton));
}

namespace {

// Installed once by the signal-processing library, read on the
// user-interface thread.
std::atomic<ReadMeterDisplay> g_meterDisplay{nullptr};

// Visual flag of an element that ignores the mouse.
constexpr uint32_t kVisualReadOnly = 0x40;

// The acquire load pairs with the release store in SetMeterDisplayReader, so what the installing
// thread wrote before it published the pointer is visible here. Both Refresh methods return on
// false: the previous reading stays and no watcher is told.
bool ReadTwinDisplay(CUG* module, float* value) {
    ug_base* twin = module->GetUg();
    const ReadMeterDisplay read = g_meterDisplay.load(std::memory_order_acquire);
    return twin != nullptr && read != nullptr && read(twin, value);
}

// The new reading is the control's one value; its watchers hear of it as
// of a user's change (the host-parameter record reports it).
void TakeReading(CControl* control, float shown) {
    control->StorePatchValueText(0, FloatToText(shown));
    control->OnValueChanged(true);
}

// What a host reads of an indicator: 0..1, a reading that is not a number
// as 0.
float ForHost(float x) { return x > 0.0f ? std::min(x, 1.0f) : 0.0f; }

}  // namespace

void SetMeterDisplayReader(ReadMeterDisplay reader) { g_meterDisplay.store(reader, std::memory_order_release); }

// ---------------------------------------------------------------------------
// LED and peak meter

CDocOb* Ctl_LED::Create(Module_Info* type) { return new Ctl_LED(type); }

Ctl_LED::Ctl_LED(Module_Info* type) : CControl(type) {
    // TakeReading writes program 0 only, so one kept program is enough.
    SetKeptProgramCount(1);
    SetDatatype(DT_CONTROL_FLOAT);
}

void Ctl_LED::Refresh() {
    float display = 0.0f;
    if (!ReadTwinDisplay(this, &display)) return;
    // A display value of 50 becomes a level of 0.5. The member is set before TakeReading because
    // the notification can make a watcher call GetValueNormalised, which answers from level_ and
    // not from the stored text.
    level_ = display * 0.01f;
    TakeReading(this, level_);
}

float Ctl_LED::GetValueNormalised() { return ForHost(level_); }

void Ctl_LED::PopulateVisual(CVisualOb* visual) {
    CUG::PopulateVisual(visual);
    ParamControlFactory& factory = GetParamControlFactory();
    CVisualOb* face = factory.CreateBmpCtrl(FaceImage(), this);
    if (face == nullptr) return;
    factory.AddToModuleFace(visual, face);
    face->SetFlags(kVisualReadOnly, true);
}

CDocOb* Ctl_PeakMeter::Create(Module_Info* type) { return new Ctl_PeakMeter(type); }

// ---------------------------------------------------------------------------
// Volt meter

CDocOb* Ctl_VoltMeter::Create(Module_Info* type) { return new Ctl_VoltMeter(type); }

Ctl_VoltMeter::Ctl_VoltMeter(Module_Info* type) : CControl(type) {
    SetKeptProgramCount(1);
    SetDatatype(DT_CONTROL_FLOAT);
}

void Ctl_VoltMeter::Refresh() {
    float x = 0.0f;
    if (!ReadTwinDisplay(this, &x)) return;
    CPlug2* mode = FindPlugByName("Mode");
    // The mode is read at each refresh, so a change shows with the next reading. In mode 1 a mean
    // square of 0.25 has the root 0.5 and reads 5 volts. The test also turns NaN into 0.
    if (mode != nullptr && mode->GetPlugValueText() == "1") x = x > 0.0f ? std::sqrt(x) : 0.0f;
    volts_ = x * 10.0f;
    TakeReading(this, volts_);
}

// Answers from volts_, so that member must be set before the watchers are notified. 0.5 gives
// "0.500", 12.5 gives "12.50" and 150 gives "150.0". The limits are compared before rounding, so
// 99.999 prints as "100.00".
CString Ctl_VoltMeter::GetPatchValueText(int32_t) {
    const double v = volts_;
    if (v < 1.0) return CString(FormatC("%.3f", v));
    if (v < 100.0) return CString(FormatC("%.2f", v));
    return CString(FormatC("%.1f", v));
}

float Ctl_VoltMeter::GetValueNormalised() { return ForHost(CControl::GetValueNormalised()); }

void Ctl_VoltMeter::PopulateVisual(CVisualOb* visual) {
    CUG::PopulateVisual(visual);
    ParamControlFactory& factory = GetParamControlFactory();
    if (CVisualOb* readout = factory.CreateIndicatorReadout(this)) factory.AddToModuleFace(visual, readout);
}

// ---------------------------------------------------------------------------
// Push button

CDocOb* Ctl_PushButton::Create(Module_Info* type) { return new Ctl_PushButton(type); }
