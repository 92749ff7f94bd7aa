// Documents of the display-only panel controls for the plug-in's tests:
// the main module "Meters" (with its "Patch Select", patch memory and the
// programs "Prog 0" ...) holds the indicators given, each stored with the
// record of its own class ("Ctl_LED", "Ctl_PeakMeter", "Ctl_VoltMeter",
// "Ctl_PushButton") and every plug of its type, and its "Signal in" fed by
// one of the main module's boundary inputs "In 1", "In 2" ... (host input
// k - 1 is "In k"). A legacy "Button" has no input; its "Signal Out" is the
// main module's output "Out".
//
// A writer only: it uses none of the loading classes.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace indicatorpatches {

// Plug numbers of the module types.
inline constexpr int16_t kLedSignalIn = 0, kLedThreshold = 1;
inline constexpr int16_t kPeakSignalIn = 0, kPeakResponse = 1;
inline constexpr int16_t kVoltSignalIn = 0, kVoltMode = 1, kVoltUpdateRate = 2;
inline constexpr int16_t kButtonIgnoreProgramChange = 4, kButtonSignalOut = 6;

struct Indicator {
    std::string typeId;  // "LED Indicator", "Peak Meter", "Volt Meter", "Button"
    std::string title;
    // The value texts of the plugs in plug order; empty: the type's defaults
    // (an LED at 3.333 V, a peak meter in Decibel, a volt meter in DC at the
    // "Regular" rate, a button's defaults).
    std::vector<std::string> plugTexts = {};
    int32_t input = 1;  // the boundary input "In <input>" feeding "Signal in"
    RECT panelRect{0, 0, 60, 40};
    std::vector<double> values = {0.0};  // the stored values, program 0 first
};

// The default plug value texts of a type, in plug order.
std::vector<std::string> DefaultPlugTexts(const std::string& typeId);

// inputs: the number of boundary inputs (at least the highest one used).
std::vector<uint8_t> IndicatorPatch(const std::vector<Indicator>& indicators, int32_t inputs, int32_t panelWidth = 240,
                                    int32_t panelHeight = 120);

}  // namespace indicatorpatches
