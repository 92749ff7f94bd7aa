// A one-voice patch whose "ADSR" is released and played again before its
// release has ended, through the plug-in as a host drives it: the second
// note's attack starts from the level the release reached and ends exactly
// at full level, never above it.
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(EnvelopeRetrigger, ASecondNoteInTheReleaseRisesFromThereToFullLevelAndNoFurther) {
    // Attack 1 V (869 samples for the full way at 44.1 kHz); a slow release
    // (7 V: 1.26 s for the full way) so that the second note finds it high.
    pluginpatches::AdsrSettings adsr;
    adsr.attack = 1.0;
    adsr.release = 7.0;
    pluginpatches::PatchOptions options;
    options.polyphony = 1;
    plugintest::ScratchFolder folder;
    const std::string path =
        plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, "Envelope", pluginpatches::EnvelopePatch(options, adsr));

    for (int32_t block : {64, 512}) {
        SCOPED_TRACE(block);
        HostSettings settings;
        settings.blockSize = block;
        auto host = plugintest::LoadHost(path, settings);
        ASSERT_NE(host, nullptr);
        host->Resume();
        host->QueueEvents({HostEvent{1000, {0x90, 60, 100}}, HostEvent{12000, {0x80, 60, 64}},
                           HostEvent{17000, {0x90, 64, 100}}});
        std::vector<std::vector<float>> out;
        host->Render(20000, out);
        ASSERT_EQ(out.size(), 1u);
        const std::vector<float>& x = out[0];

        // The release from 7 V is still under way when the second note's
        // gate rises (the note source raises it a few samples after the
        // event); the attack starts from there. Everything sounds as late as
        // the plug-in reports.
        const auto delay = size_t(host->Effect()->initialDelay);
        size_t on = 17000 + delay;
        while (on < 17064 + delay && !(x[on] > x[on - 1])) ++on;
        ASSERT_LT(on, 17064u + delay);
        const double step = 1.0 / (std::pow(2.0, (1200.0 - 8000.0) / 1200.0) * 44100.0);
        const double from = x[on - 1];
        EXPECT_NEAR(from, 0.7 - double(on - 12000 - delay) / (std::pow(2.0, 400.0 / 1200.0) * 44100.0), 2e-3);
        EXPECT_NEAR(x[on], from + step, 1e-4);
        const auto n = static_cast<size_t>(std::trunc((1.0 - from) / step));
        EXPECT_EQ(x[on + n - 1], 1.0f) << n;
        EXPECT_LT(x[on + n - 2], 1.0f);
        EXPECT_EQ(*std::max_element(x.begin(), x.end()), 1.0f);
    }
}

}  // namespace
