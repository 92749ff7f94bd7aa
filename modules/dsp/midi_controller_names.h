// The shared list of the 128 MIDI controller names that the monitors print:
// entry n is the text of controller n in the controller list of the panel
// controls (as in "0 - Bank Select"), or its number as "%3d" where that list
// has no entry of its own.
#pragma once

#include <cstdint>

// Fills the list once per process (thread-safe); later calls do nothing.
// User-interface thread (Open).
void InitMidiControllerNames();
// Entry n & 127; an empty text before InitMidiControllerNames. Any thread.
const char* GetMidiControllerName(int32_t n);
