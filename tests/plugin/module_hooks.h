// The document classes and every module library's hooks, installed once
// before a plug-in test binary's first test (the module database reads the
// hooks on its first use).
#pragma once

#include "docmodel/document_classes.h"
#include "modules/dsp/dsp_modules.h"
#include "modules/midi/midi_modules.h"
#include "modules/sample/sample_modules.h"

#include <gtest/gtest.h>

namespace plugintest {

class ModuleHooks : public ::testing::Environment {
public:
    void SetUp() override {
        RegisterDocumentClasses();
        InstallDocumentModuleHooks();
        InstallDspModuleHooks();
        InstallMidiModuleHooks();
        InstallSampleModuleHooks();
    }
};

}  // namespace plugintest
