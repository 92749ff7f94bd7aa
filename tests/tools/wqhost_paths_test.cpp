// wqhost takes the plug-in as hosts take a file: a bare file name is the
// file in the current folder, never a library of the same name found on the
// system's search path.
#include "tests/tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WqHostPaths, ABareFileNameIsTheFileInTheCurrentFolder) {
    ScratchFolder folder;
    std::filesystem::copy_file(WQ_TEST_SYNTH_PATH, folder.File("synth.so"));
    // Runs in the scratch folder.
    const std::string inFolder = InFolderPrefix(folder);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* expected;  // in standard output (0) or standard error (other codes)
    };
    const Case cases[] = {
        {{"info", "synth.so"}, 0, "entry: VSTPluginMain"},
        {{"info", "./synth.so"}, 0, "entry: VSTPluginMain"},
        {{"render", "synth.so", "-o", "out.wav", "--notes", "0:60:100:0.1", "--length", "0.2"}, 0, ""},
        {{"info", "missing.so"}, 1, "cannot load plug-in 'missing.so': no such file"},
        // A system library of that name exists on the search path, not here.
        {{"info", "libm.so.6"}, 1, "cannot load plug-in 'libm.so.6': no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const CommandResult r = RunWqHost(folder, c.args, inFolder);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(Contains(c.exitCode == 0 ? r.out : r.err, c.expected)) << r.out << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.File("out.wav")));
}

}  // namespace
