// Shared by the mapper and skin-bitmap control tests: a parameter that keeps
// a normalised value as the panel controls' parameters do, an owner module
// that publishes parameters and logs its commands, and an animated image
// built in memory.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "docmodel/doc_ob.h"
#include <string>

#include "panel/skins/anim_bitmap.h"
#include "support/skin_test_support.h"
#include "tests/params/params_test_support.h"

namespace bmptest {

// A value 0..1 kept as it is set; every change notifies 31.
class NormalisedParameter : public params_test::TestParameter {
public:
    explicit NormalisedParameter(float initial = 0.0f) : TestParameter(DT_DOUBLE, "", ""), norm(initial) {}
    float GetValueNormalised() override { return norm; }
    void SetValueNormalised(float x) override {
        ++sets;
        if (x == norm) return;
        norm = x;
        NotifyValueChanged();
    }
    float norm;
    int sets = 0;
};

// Publishes the parameters it is given (not owned) and logs OnCommand.
class OwnerModule : public CDocOb {
public:
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override;
    void OnCommand(int viewKind, int commandId) override { commands.emplace_back(viewKind, commandId); }

    std::vector<generic_parameter*> parameters;
    std::vector<std::pair<int, int>> commands;
};

// Writes <skin>/<name>.png, a strip of `frames` frames of w x h (frame n
// filled with colours[n % size], 0xTTRRGGBB), and <name>.txt with the
// description lines.
void WriteStrip(const skintest::ScratchFolder& folder, const std::string& skin, const std::string& name, int w,
                int h, int frames, const std::vector<uint32_t>& colours, const std::vector<std::string>& description);

}  // namespace bmptest
