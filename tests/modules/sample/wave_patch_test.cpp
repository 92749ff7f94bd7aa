// The WAV modules in a patch: made by type id through the module database,
// their plug values and unconnected defaults taken from the document, and
// the graph built, opened and run as the plug-in does.
#include "modules/sample/ug_wave_in.h"
#include "modules/sample/ug_wave_out.h"
#include "modules/sample/wav_file.h"
#include "platform/message_box.h"
#include "tests/engine/support/doc_patch_rig.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/sample/support/wav_builder.h"
#include "tests/modules/sample/support/wave_rig.h"
#include "tests/plugin/module_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class SampleModuleHooks : public plugintest::ModuleHooks {
public:
    void SetUp() override {
        ModuleHooks::SetUp();
        DefaultMessageBoxSink().SetEcho(false);
    }
};

[[maybe_unused]] ::testing::Environment* const kSampleModuleHooks =
    ::testing::AddGlobalTestEnvironment(new SampleModuleHooks);

using doc_patch_rig::DocPatch;

// An audio recorder adopted into the built graph, fed by a module's output.
module_rig::Recorder* Record(DocPatch& patch, CUG* module, const char* output, size_t samples) {
    auto* r = new module_rig::Recorder;
    r->master = &patch.master;
    r->CreateDescribedPlugs();
    r->AllocatePlugStorage();
    r->PrepareAudioPlugs();
    patch.twin->AdoptModule(r);
    ug_base::ConnectPlugs(module->GetUg()->FindPlugByName(output), r->GetPlug(0));
    r->samples.assign(samples, 0.0f);
    return r;
}

double Value(int f) { return ((f * 5) % 200 - 100) / 128.0; }

std::string WriteTestFile(const wave_rig::TempFolder& folder, int frames) {
    wav_test::Layout l{1, 1, 44100, 16};
    std::vector<double> v;
    for (int f = 0; f < frames; ++f) v.push_back(Value(f));
    const std::string path = folder.File("in the patch.wav");
    wave_rig::WriteBytes(path, wav_test::File(l, wav_test::Encode(l, v)));
    return path;
}

// "Wave Player" with only its file name set: its gate's default ("10")
// starts the file at once, its pitch's default (5 V) plays it as it is.
TEST(WavePatch, AWavePlayerWithDefaultsPlaysItsFileFromTheStart) {
    wave_rig::TempFolder folder("wave_patch_player");
    const std::string path = WriteTestFile(folder, 1000);
    DocPatch patch(64);
    CUG* player = patch.Add("Wave Player");
    ASSERT_NE(player, nullptr);
    player->FindPlugByName("File Name")->SetDefaultValueText(path.c_str());
    patch.Build();
    ASSERT_NE(dynamic_cast<ug_wave_player*>(player->GetUg()), nullptr);
    module_rig::Recorder* left = Record(patch, player, "Left Out", 1280);
    patch.Start();
    patch.Run(20);
    for (int t = 0; t < 1000; ++t) ASSERT_NEAR(left->samples[size_t(t)], 0.5 * Value(t), 2e-6) << t;
    for (int t = 1000 + ug_wave_in::kTailFrames; t < 1280; ++t) ASSERT_EQ(left->samples[size_t(t)], 0.0f) << t;
}

// "Audio In" plays only with "Mode" set to "File"; its default is silent.
TEST(WavePatch, AudioInPlaysInFileModeOnly) {
    wave_rig::TempFolder folder("wave_patch_audio_in");
    const std::string path = WriteTestFile(folder, 500);
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        DocPatch patch(64);
        CUG* in = patch.Add("Audio In");
        ASSERT_NE(in, nullptr);
        in->FindPlugByName("File Name")->SetDefaultValueText(path.c_str());
        in->FindPlugByName("Mode")->SetDefaultValueText(mode);
        patch.Build();
        module_rig::Recorder* right = Record(patch, in, "Right Out", 640);
        patch.Start();
        patch.Run(10);
        if (mode[0] == '0') {
            for (int t = 0; t < 500; ++t) ASSERT_NEAR(right->samples[size_t(t)], 0.5 * Value(t), 2e-6) << t;
        } else {
            EXPECT_EQ(right->samples, std::vector<float>(640, 0.0f));
        }
    }
}

// "Wave Recorder" with nothing wired to "Right" writes a mono file, the
// rate of the engine, every frame until it closes.
TEST(WavePatch, AWaveRecorderWritesItsFileWhenTheEngineCloses) {
    wave_rig::TempFolder folder("wave_patch_recorder");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    {
        DocPatch patch(64);
        CUG* recorder = patch.Add("Wave Recorder");
        ASSERT_NE(recorder, nullptr);
        recorder->FindPlugByName("File Name")->SetDefaultValueText("take.wav");
        recorder->FindPlugByName("Format")->SetDefaultValueText("1");
        patch.Build();
        ASSERT_NE(dynamic_cast<ug_wave_recorder*>(recorder->GetUg()), nullptr);
        patch.Start();
        patch.Run(30);
        recorder->GetUg()->Close();
    }
    std::filesystem::current_path(here);
    WavAudio audio;
    std::string error;
    WavReadInfo info;
    const std::vector<uint8_t> bytes = wave_rig::ReadBytes(folder.File("take.wav"));
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error, &info)) << error;
    EXPECT_EQ(info.formatTag, 3);
    EXPECT_EQ(audio.channels.size(), 1u);
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.Frames(), 30u * 64u);
}

}  // namespace

namespace {

// "Sound In", "Sound Out" and "Audio Out" at its default ("Speaker") load,
// build and run; nothing is written and the engine is not asked to halt.
TEST(WavePatch, SoundCardModulesAndASpeakerAudioOutRunSilently) {
    wave_rig::TempFolder folder("wave_patch_sound");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    {
        DocPatch patch(64);
        CUG* in = patch.Add("Sound In");
        ASSERT_NE(patch.Add("Sound Out"), nullptr);
        ASSERT_NE(patch.Add("Audio Out"), nullptr);
        patch.Build();
        module_rig::Recorder* first = Record(patch, in, "1", 640);
        patch.Start();
        patch.Run(10);
        EXPECT_EQ(first->samples, std::vector<float>(640, 0.0f));
        EXPECT_FALSE(patch.master.IsHaltRequested());
    }
    std::filesystem::current_path(here);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
