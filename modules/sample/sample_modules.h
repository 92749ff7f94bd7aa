// The sample and sound-file modules: sound files, SoundFont banks and the
// modules that play and record them.
#pragma once

void InstallSampleModuleHooks();
