// The engine's module types ("Container", "IO Mod", "Feedback Delay",
// "Voice Combiner", "VoiceMonitor") and the DSP plug describer, made known
// to the module database. Must run before the database's first use
// (GetModuleDatabase); user-interface thread.
#pragma once

void InstallEngineModuleHooks();
