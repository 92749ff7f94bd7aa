// Installs the engine's module types before any test of this binary makes
// the process's module database (it asks its lookups only while it fills).
#include "engine/engine_modules.h"

#include <gtest/gtest.h>

namespace {

class EngineModuleFactories : public ::testing::Environment {
public:
    void SetUp() override { InstallEngineModuleHooks(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineModuleFactories);

}  // namespace
