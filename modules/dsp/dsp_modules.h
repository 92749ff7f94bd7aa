// The signal-processing module types made known to the module database
// (with the engine's own types). Must run before the database's first use
// (GetModuleDatabase); user-interface thread.
#pragma once

void InstallDspModuleHooks();
