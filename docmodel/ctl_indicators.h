// The display-only panel controls and the legacy push button:
//     Ctl_LED         "LED Indicator"  a skin lamp ("led") on the twin's level
//     Ctl_PeakMeter   "Peak Meter"     a skin bar ("bar_graph1") on the level
//     Ctl_VoltMeter   "Volt Meter"     a readout of the twin's reading in volts
//     Ctl_PushButton  "Button"         an old control with no face of its own
// The three indicators keep one value (program 0). Their twins (the meters)
// measure on the audio thread and ask for a refresh ("refr") when what they
// show changes; Refresh then reads the twin's display value, which is an
// atomic (the two threads share no plain memory), stores it as the
// control's value and tells the watchers as a user change, so that the host
// parameter record reports it. Nothing is ever sent to a meter twin, nor to
// the push button's obsolete twin: none of them reads panel messages.
//
// The indicators are read-only host parameters; the meters may be
// automated, the LED not. What a host reads is held to 0..1 (a Decibel peak
// meter reads down to -100, a volt meter goes negative).
//
// User-interface thread only.
#pragma once

#include "docmodel/control.h"

#include <cstdint>

class CVisualOb;

// The display value of a meter twin: 0..100 for the LED and the peak meter,
// the mean (DC) or mean square (AC RMS) in float units for the volt meter;
// false when the twin is no meter. The signal-processing library installs
// it (any thread, wait-free); until then the indicators read nothing.
using ReadMeterDisplay = bool (*)(ug_base* twin, float* value);
void SetMeterDisplayReader(ReadMeterDisplay reader);

// The LED and, through it, the peak meter: the level is the twin's / 100.
class Ctl_LED : public CControl {
    DECLARE_SERIAL(Ctl_LED)

public:
    static CDocOb* Create(Module_Info* type);
    explicit Ctl_LED(Module_Info* type = nullptr);

    float GetDisplayLevel() const { return level_; }

    void Refresh() override;
    // Nothing goes to the twin.
    void SendValueToUg() override {}
    void OnUgCreated() override {}
    // The level, held to 0..1.
    float GetValueNormalised() override;
    bool IsReadOnly() override { return true; }
    // The skin lamp, read-only.
    void PopulateVisual(CVisualOb* visual) override;

protected:
    // The skin image of the face.
    virtual const char* FaceImage() const { return "led"; }

private:
    float level_ = 0.0f;
};

class Ctl_PeakMeter : public Ctl_LED {
    DECLARE_SERIAL(Ctl_PeakMeter)

public:
    static CDocOb* Create(Module_Info* type);
    explicit Ctl_PeakMeter(Module_Info* type = nullptr) : Ctl_LED(type) {}

    bool CanBeAutomated() override { return true; }

protected:
    const char* FaceImage() const override { return "bar_graph1"; }
};

class Ctl_VoltMeter : public CControl {
    DECLARE_SERIAL(Ctl_VoltMeter)

public:
    static CDocOb* Create(Module_Info* type);
    explicit Ctl_VoltMeter(Module_Info* type = nullptr);

    float GetReading() const { return volts_; }

    // The twin's mean (DC) or the root of its mean square ("Mode" 1, AC
    // RMS; a mean square below 0, left from a DC reading, counts as 0),
    // times 10.
    void Refresh() override;
    void SendValueToUg() override {}
    void OnUgCreated() override {}
    // The reading: "%.3f" below 1 (negative readings too), "%.2f" below
    // 100, else "%.1f", whatever program is asked for.
    CString GetPatchValueText(int32_t program) override;
    // The readout / 10 (10 V full scale), held to 0..1.
    float GetValueNormalised() override;
    bool CanBeAutomated() override { return true; }
    bool IsReadOnly() override { return true; }
    // A right-aligned readout on black watching the control.
    void PopulateVisual(CVisualOb* visual) override;

private:
    float volts_ = 0.0f;
};

// The document side of the obsolete "Button": one value per program and no
// face; it sends its twin nothing and reads nothing from it.
class Ctl_PushButton : public CControl {
    DECLARE_SERIAL(Ctl_PushButton)

public:
    static CDocOb* Create(Module_Info* type);
    explicit Ctl_PushButton(Module_Info* type = nullptr) : CControl(type) {}

    void SendValueToUg() override {}
    void OnUgCreated() override {}
    void OnFeaturesChanged(int argument) override { (void)argument; }
};

void RegisterIndicatorClasses();
