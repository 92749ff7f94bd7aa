// Installs the signal-processing module types before any test of this
// binary makes the process's module database.
#include "modules/dsp/dsp_modules.h"

#include <gtest/gtest.h>

namespace {

class DspModuleFactories : public ::testing::Environment {
public:
    void SetUp() override { InstallDspModuleHooks(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DspModuleFactories);

}  // namespace
