// The MIDI module types made known to the module database (with the
// engine's own types): their DSP factories by type id. Must run before the
// database's first use (GetModuleDatabase); user-interface thread.
#pragma once

void InstallMidiModuleHooks();
