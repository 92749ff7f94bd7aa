// wqhost snapshot: a third-party plug-in's editor (Debian's 3 Band EQ, an
// OpenGL editor drawn by Mesa's software renderer) and our own plug-in's
// written as PNG, on a display given to it and on an Xvfb of its own; clean
// refusals.
#include "platform/x11/xvfb_server.h"
#include "tests/support/plugin_patches.h"
#include "tests/support/test_xvfb.h"
#include "tests/tools/png_test_reader.h"
#include "tests/tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Mesa's and the plug-in's own allocations outlive the unloaded editor: the
// sanitizer builds leave leak checking to the runs of our own code (the
// refusals here, the X11 tests), not to a third-party OpenGL editor.
const std::string kThirdPartyEnvironment = "env -u DISPLAY ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\"";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FindPlugin(const std::string& file) {
    for (const char* folder : {"/usr/lib/vst/", "/usr/lib/x86_64-linux-gnu/vst/", "/usr/local/lib/vst/"}) {
        if (std::filesystem::exists(folder + file)) return folder + file;
    }
    return "";
}

// A panel that the editor drew: the size wqhost reports (the editor's own,
// from effEditGetRect), many colours, little black (the host window's own
// background).
void ExpectDrawnPanel(const std::string& pngPath, const std::string& summary) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadFileBytes(pngPath, bytes, error)) << error;
    RgbPngImage image;
    ASSERT_TRUE(ReadRgbPng(bytes, image, error)) << error;
    EXPECT_GE(image.width, 64);
    EXPECT_GE(image.height, 64);
    EXPECT_TRUE(Contains(summary, std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels"))
        << summary;
    const std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    EXPECT_GT(colours.size(), 200u);
    size_t black = 0;
    for (uint32_t p : image.pixels) black += p == 0;
    EXPECT_LT(black, image.pixels.size() / 4);
}

}  // namespace

TEST(WqHostSnapshot, WritesADebianPluginsEditorOnTheGivenDisplay) {
    const std::string eq = FindPlugin("3BandEQ-vst.so");
    ASSERT_FALSE(eq.empty()) << "3BandEQ-vst.so not found: install the Debian package dpf-plugins-vst";
    WQ_START_XVFB(x);
    ScratchFolder folder;
    const std::string png = folder.File("eq.png");
    const CommandResult r =
        RunWqHost(folder, {"snapshot", eq, "-o", png, "--display", x.Display(), "--wait", "300"},
                                    kThirdPartyEnvironment);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "on display " + x.Display())) << r.err;
    ExpectDrawnPanel(png, r.err);
}

TEST(WqHostSnapshot, StartsAndStopsAnXvfbOfItsOwnWithoutADisplay) {
    const std::string eq = FindPlugin("3BandEQ-vst.so");
    ASSERT_FALSE(eq.empty()) << "3BandEQ-vst.so not found: install the Debian package dpf-plugins-vst";
    if (!XvfbServer::Installed()) {
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    }
    ScratchFolder folder;
    const std::string png = folder.File("eq.png");
    const CommandResult r = RunWqHost(folder, {"snapshot", eq, "-o", png, "--wait", "200"}, kThirdPartyEnvironment);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(Contains(r.err, "(an Xvfb of its own)")) << r.err;
    ExpectDrawnPanel(png, r.err);
    // The server it started is gone: its display's lock file with it.
    const size_t at = r.err.find("on display :");
    ASSERT_NE(at, std::string::npos);
    const std::string number = r.err.substr(at + 12, r.err.find(' ', at + 12) - (at + 12));
    EXPECT_FALSE(std::filesystem::exists("/tmp/.X" + number + "-lock")) << number;
}

#ifdef WAVEQUILL_VST_PATH
// Our plug-in with a patch of a known panel size beside it: its editor
// fills the host's window at that size.
TEST(WqHostSnapshot, WritesOurPluginsEditorAtItsPanelSize) {
    WQ_START_XVFB(x);
    ScratchFolder folder;
    const std::string plugin = folder.File("Panel.so");
    std::filesystem::copy_file(WAVEQUILL_VST_PATH, plugin);
    pluginpatches::PatchOptions options;
    options.panelWidth = 300;
    options.panelHeight = 180;
    std::string error;
    ASSERT_TRUE(WriteFileBytes(folder.File("Panel.dat"), pluginpatches::OscillatorPatch(options), error)) << error;
    for (const bool ownServer : {false, true}) {
        SCOPED_TRACE(ownServer ? "an Xvfb of its own" : "the display given");
        const std::string png = folder.File(ownServer ? "own.png" : "given.png");
        std::vector<std::string> args = {"snapshot", plugin, "-o", png, "--wait", "200"};
        if (!ownServer) args.insert(args.end(), {"--display", x.Display()});
        const CommandResult r = RunWqHost(folder, args, "env -u DISPLAY");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Contains(r.err, "300 x 180 pixels")) << r.err;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileBytes(png, bytes, error)) << error;
        RgbPngImage image;
        ASSERT_TRUE(ReadRgbPng(bytes, image, error)) << error;
        EXPECT_EQ(image.width, 300);
        EXPECT_EQ(image.height, 180);
        // The editor covers the host window's black.
        size_t black = 0;
        for (uint32_t p : image.pixels) black += p == 0;
        EXPECT_LT(black, image.pixels.size() / 4);
    }
}
#endif

TEST(WqHostSnapshot, RefusesCleanly) {
    ScratchFolder folder;
    const std::string out = folder.File("out.png");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
        bool needsDisplay;
        std::string environment = "";
    };
    const std::string kars = FindPlugin("Kars-vst.so");
    std::vector<Case> cases = {
        {{"snapshot", WQ_TEST_SYNTH_PATH}, 2, "snapshot needs -o PANEL.png", false},
        {{"snapshot", WQ_TEST_SYNTH_PATH, "-o", out, "--wait", "soon"}, 2, "bad --wait 'soon'", false},
        {{"snapshot", WQ_TEST_SYNTH_PATH, "-o", out, "--midi", "a.mid"}, 2, "option --midi is not for snapshot", false},
        {{"render", WQ_TEST_SYNTH_PATH, "-o", out, "--display", ":1"}, 2, "unknown option --display", false},
        {{"snapshot", WQ_TEST_SYNTH_PATH, "-o", out, "--display", ":65000"}, 1, "cannot open the X display ':65000'",
         false},
        // It states an editor but opens none: on the display given, and on
        // an Xvfb of wqhost's own.
        {{"snapshot", WQ_TEST_SYNTH_PATH, "-o", out}, 1, "the plug-in did not open its editor", true},
        {{"snapshot", WQ_TEST_SYNTH_PATH, "-o", out, "--wait", "0"}, 1, "the plug-in did not open its editor", false,
         "env -u DISPLAY"},
    };
    if (!kars.empty()) cases.push_back({{"snapshot", kars, "-o", out}, 1, "the plug-in has no editor", true});
    TestXvfb x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        if (c.needsDisplay) {
            if (!x.Running()) continue;
            args.insert(args.end(), {"--display", x.Display()});
        }
        if (!c.environment.empty() && !x.Installed()) continue;
        const CommandResult r = RunWqHost(folder, args, c.environment);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
