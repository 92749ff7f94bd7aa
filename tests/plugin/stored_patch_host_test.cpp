// Stored patches as a host meets them through the plug-in shared object: a
// refused patch leaves one line on standard error, an old patch whose
// boundary plugs store no datatype still has its inputs and outputs, and
// the state chunk of a main module without patch memory of its own carries
// the patch parameters the host sees.
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tests/support/stored_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Channels = std::vector<std::vector<float>>;

constexpr double kSampleRate = 44100.0;

class StoredPatchHost : public ::testing::Test {
protected:
    // A copy of the plug-in named name.so with the patch beside it as
    // name.dat; the plug-in's path.
    std::string Install(const std::string& name, const std::vector<uint8_t>& patch) {
        return plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, name, patch);
    }

    static std::unique_ptr<PluginHost> Load(const std::string& path) {
        return plugintest::LoadHost(path);
    }

    // Loads expecting a refusal; what the plug-in wrote on standard error.
    static std::string LoadRefused(const std::string& path) {
        return plugintest::LoadRefused(path);
    }

    static Channels Render(PluginHost& host, int64_t frames, const Channels* input = nullptr) {
        Channels out;
        host.Render(frames, out, input);
        return out;
    }

    plugintest::ScratchFolder folder;
};

// The offset just past the first occurrence of `text` in the bytes (where a
// reader that reads the text stands); 0 when absent.
size_t OffsetAfter(const std::vector<uint8_t>& bytes, const std::string& text) {
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return at == bytes.end() ? 0 : size_t(at - bytes.begin()) + text.size();
}

// ------------------------------------------------------------ refused patches

TEST_F(StoredPatchHost, ARefusedPatchWritesOneLineNamingItsPathAndCause) {
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        // The archive's error after "archive error: ", up to the offset.
        const char* cause;
        // The detail in parentheses after the offset.
        std::string detail;
        // The byte offset where the fault was seen.
        size_t offset;
    };
    const std::vector<uint8_t> unknownClass = storedpatches::SingleObjectDocument("Oscillator", "CNoSuchModule");
    const std::vector<uint8_t> unknownType = storedpatches::SingleObjectDocument("No Such Type", "CUG");
    std::vector<uint8_t> cut = pluginpatches::OscillatorPatch();
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"UnknownClass", unknownClass, "bad class", "unknown class 'CNoSuchModule'",
         OffsetAfter(unknownClass, "CNoSuchModule")},
        {"UnknownType", unknownType, "bad class", "unknown module type \"No Such Type\"",
         OffsetAfter(unknownType, "No Such Type")},
        {"Cut", cut, "end of file", "count exceeds the data left", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string messages = LoadRefused(Install(c.name, c.patch));
        const std::string prefix =
            "Wavequill: the patch " + folder.File(std::string(c.name) + ".dat") + " was not loaded: archive error: " +
            c.cause + " at byte ";
        // One line, and no message box (its echo would be a second line).
        ASSERT_EQ(messages.rfind(prefix, 0), 0u) << messages;
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        EXPECT_EQ(messages.back(), '\n');
        const size_t offset = std::stoul(messages.substr(prefix.size()));
        if (c.offset != 0)
            EXPECT_EQ(offset, c.offset);
        else
            EXPECT_LE(offset, c.patch.size());
        EXPECT_NE(messages.find("(" + c.detail + ")", prefix.size()), std::string::npos) << messages;
    }
}

// ------------------------------------------------------------ boundary datatypes

TEST_F(StoredPatchHost, BoundaryPlugsOfAnOldPatchTakeTheDatatypeOfTheirChainInside) {
    // 94961 stores no boundary datatypes; 94962 stores them: both play the
    // same, with one input and two outputs.
    const int64_t frames = 4096;
    Channels input(1, std::vector<float>(size_t(frames)));
    for (size_t i = 0; i < input[0].size(); ++i) input[0][i] = float(std::sin(double(i) * 0.05) * 0.5);
    Channels renders[2];
    const int32_t versions[] = {94961, 94962};
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(versions[v]);
        auto host = Load(Install("Old" + std::to_string(versions[v]), storedpatches::UntypedBoundaryPatch(versions[v])));
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->Effect()->numInputs, 1);
        ASSERT_EQ(host->Effect()->numOutputs, 2);
        host->Resume();
        renders[v] = Render(*host, frames, &input);
        ASSERT_EQ(renders[v].size(), 2u);
        // Output 1: the saw from two containers down.
        EXPECT_NEAR(plugintest::MeasuredHz(renders[v][0], kSampleRate), 440.0, 0.5);
        // Output 2: the host's input through the adder, as late as the
        // plug-in tells the host it is.
        const auto delay = size_t(host->Effect()->initialDelay);
        ASSERT_LT(delay, size_t(frames));
        const std::vector<float> through(renders[v][1].begin() + std::ptrdiff_t(delay), renders[v][1].end());
        EXPECT_EQ(through, std::vector<float>(input[0].begin(), input[0].end() - std::ptrdiff_t(delay)));
    }
    EXPECT_EQ(renders[0], renders[1]);
}

// ------------------------------------------------------------ state chunk

TEST_F(StoredPatchHost, TheChunkOfAMainModuleWithoutPatchMemoryCarriesItsPatchParameters) {
    const std::string path = Install("Shared", storedpatches::AncestorMemoryPatch(2.0));
    auto first = Load(path);
    ASSERT_NE(first, nullptr);
    int32_t level = -1;
    for (int32_t i = 0; i < first->Effect()->numParams; ++i)
        if (first->Text(effGetParamName, i) == "Level") level = i;
    ASSERT_GE(level, 0);
    const float stored = first->GetParameter(level);
    const float moved = stored < 0.5f ? 0.75f : 0.25f;
    first->SetParameter(level, moved);
    ASSERT_EQ(first->GetParameter(level), moved);

    for (bool program : {false, true}) {
        SCOPED_TRACE(program ? "program" : "bank");
        const std::vector<uint8_t> chunk = first->GetChunk(program);
        ASSERT_FALSE(chunk.empty());

        auto second = Load(path);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->GetParameter(level), stored);
        second->SetChunk(chunk, program);
        EXPECT_EQ(second->GetParameter(level), moved);
        EXPECT_EQ(second->GetChunk(program), chunk);

        auto untouched = Load(path);
        ASSERT_NE(untouched, nullptr);
        first->Resume();
        second->Resume();
        untouched->Resume();
        const Channels played = Render(*first, 2048);
        EXPECT_EQ(Render(*second, 2048), played);
        // The restored value is what plays: the stored one sounds otherwise.
        EXPECT_NE(Render(*untouched, 2048), played);
        first->Suspend();
    }
}

}  // namespace
