// The monitors' view of the shared list of the 128 MIDI controller names
// (engine/ug_midi_device.h): entry n & 127 as a C text.
#pragma once

#include "engine/ug_midi_device.h"

#include <cstdint>

// An empty text before InitMidiControllerNames (which fills the list once,
// on the user-interface thread). Any thread after that.
inline const char* GetMidiControllerName(int32_t n) { return midi_controller_names[size_t(n & 127)].c_str(); }
