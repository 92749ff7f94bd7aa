// "Sound In" and "Sound Out" inside the plug-in: their plugs, silence on
// every "Sound In" output, "Sound Out" running with its inputs ignored, and
// the factories the module database finds for the sound-file module types.
#include "modules/sample/ug_soundcard.h"
#include "modules/sample/ug_wave_out.h"
#include "modules/sample/wave_modules.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/sample/support/wave_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// One name list fills both expected tables, so the two modules have to match in plug names, order
// and type. They differ in direction and in the 512 that the input rows carry.
TEST(SoundCard, TwelvePlugsEachWay) {
    std::vector<module_rig::PlugRow> outs, ins;
    for (const char* n : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}) {
        outs.push_back({n, DR_OUT, DT_AUDIO, "", "", 0, ""});
        ins.push_back({n, DR_IN, DT_AUDIO, "", "", 512, ""});
    }
    ug_soundcard_in in;
    module_rig::ExpectPlugs(in, outs, module_rig::Members::Checked);
    ug_soundcard_out out;
    module_rig::ExpectPlugs(out, ins, module_rig::Members::Checked);
    EXPECT_EQ(out.GetTime(), 0.0);
}

TEST(SoundCard, SoundInGivesSilenceAndSoundOutIgnoresItsInputs) {
    wave_rig::TempFolder folder("soundcard");
    wave_rig::WaveRig<ug_soundcard_in> in(folder.Path().string(), 48000.0f, 64);
    // Recorders are numbered in the order they are added, not by plug: Output(1) below is plug 5.
    // The choice covers the first plug, one in the middle and the last.
    for (int32_t plug : {0, 5, 11}) in.RecordOutput(plug);
    in.Render(1000);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in.Output(i), std::vector<float>(1000, 0.0f)) << i;
        for (const auto& a : in.recorders[i]->announcements) EXPECT_EQ(a.value, 0.0f);
    }

    wave_rig::WaveRig<ug_soundcard_out> out(folder.Path().string(), 48000.0f, 64);
    for (int32_t plug = 0; plug < 12; ++plug) {
        const int s = out.AddInput(DT_AUDIO, plug);
        // Each input gets a sawtooth from 0 to 0.099 that starts again every 100 samples, so the
        // module runs with signals that are neither zero nor constant.
        out.source.SettingOf(s) = {true, 0.0f, [](int32_t t) { return 0.001f * float(t % 100); }};
    }
    out.Render(1000);
    out.Stop();
    EXPECT_FALSE(out.master.IsHaltRequested());
    EXPECT_TRUE(out.host.TakeMessages().empty());
    // Both rigs were given this folder, so a file written by either module would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(SoundCard, TheSoundFileTypesFindTheirModules) {
    struct Case {
        const char* id;
        const std::type_info& type;
    };
    const Case cases[] = {
        {"Sound In", typeid(ug_soundcard_in)},
        {"Sound Out", typeid(ug_soundcard_out)},
        {"Audio Out", typeid(ug_wave_out)},
        {"Wave Recorder", typeid(ug_wave_recorder)},
    };
    for (const Case& c : cases) {
        // Set to null on each pass, so that a failed lookup cannot pass with the factory of the
        // case before it.
        DspFactory dsp = nullptr;
        LookUpWaveModuleFactory(c.id, nullptr, &dsp);
        ASSERT_NE(dsp, nullptr) << c.id;
        std::unique_ptr<ug_base> made(dsp());
        EXPECT_EQ(typeid(*made), c.type) << c.id;
        std::unique_ptr<ug_base> again(made->Create());
        EXPECT_EQ(typeid(*again), c.type) << c.id;
    }
    DspFactory none = nullptr;
    // One letter more than a real name: a lookup that compares just the start of the name would
    // wrongly find "Sound In".
    LookUpWaveModuleFactory("Sound Inn", nullptr, &none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
