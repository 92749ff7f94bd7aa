// A plug-in application made in this process as the plug-in makes it at
// start-up: its own file is modulePath in a scratch folder, the patch goes
// beside it as Synth.dat, and its message boxes are recorded, not shown.
#pragma once

#include "platform/file_system.h"
#include "platform/message_box.h"
#include "plugin/wavequill_app.h"
#include "tests/plugin/plugin_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plugintest {

class InProcessApp : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.SetEcho(false);
        SetMessageBoxSink(&boxes);
        SetOwnModulePathForTesting(modulePath);
    }
    void TearDown() override {
        if (app) app->StopEngine();
        app.reset();
        SetOwnModulePathForTesting("");
        SetMessageBoxSink(nullptr);
    }

    // The document written beside the plug-in's file and a new application
    // (not yet started).
    void MakeApp(const std::vector<uint8_t>& document) {
        WriteBytes(folder.File("Synth.dat"), document);
        app = std::make_unique<CWavequillAppVST>();
    }

    RecordingMessageBoxSink boxes;
    ScratchFolder folder;
    const std::string modulePath = folder.File("Synth.so");
    std::unique_ptr<CWavequillAppVST> app;
};

}  // namespace plugintest
