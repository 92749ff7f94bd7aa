// The module database knows the signal-processing types with their DSP
// factories and the plugs their DSP objects describe.
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "engine/ug_base.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DspModules, DatabaseTypesCarryFactoriesAndDescribedPlugs) {
    struct Case {
        const char* id;
        const char* firstPlug;
    } cases[] = {
        {"Oscillator", "Pitch"},
        {"Float Adder", nullptr},
        {"Container", "Spare"},
        {"ADSR", "Gate"},
        {"Moog Filter", "Signal"},
        {"SV Filter", "Signal"},
        {"VCA", "Signal"},
        {"FloatToVolts", "Smoothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Module_Info* info = GetModuleDatabase().FindModule(c.id);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->GetDspFactory(), nullptr);
        std::unique_ptr<ug_base> object(info->CreateDspObject());
        EXPECT_NE(object, nullptr);
        if (c.firstPlug) {
            ASSERT_GT(info->GetPlugList().GetSize(), 0);
            EXPECT_EQ(info->GetPlugList()[0].GetName(), c.firstPlug);
        }
    }
    // A catalogued type whose DSP class is not built (or is not a signal
    // module at all) makes nothing.
    for (const auto& [key, info] : GetModuleDatabase().GetModules()) {
        if (info && info->GetDspFactory() == nullptr) {
            EXPECT_EQ(info->CreateDspObject(), nullptr) << key;
        }
    }
}

}  // namespace
