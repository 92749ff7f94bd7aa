// Loading a plug-in into the test host.
#pragma once

#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace plugintest {

// The plug-in at path, loaded with the settings; a failed load is a test
// failure (with the host's reason) and gives null.
inline std::unique_ptr<PluginHost> LoadHost(const std::string& path, const HostSettings& settings = {}) {
    std::string error;
    auto host = PluginHost::Load(path, settings, error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// Loads expecting a refusal; what the plug-in wrote on standard error.
inline std::string LoadRefused(const std::string& path, const HostSettings& settings = {}) {
    std::string error;
    ::testing::internal::CaptureStderr();
    auto host = PluginHost::Load(path, settings, error);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(host, nullptr);
    return messages;
}

}  // namespace plugintest
