// A virtual X server for one test: started on a free display number, gone
// with the object. A test that needs a display starts one and skips (with
// the reason) only when the Xvfb program is not installed; a server that
// is installed but does not start fails the test. Link wq_x11 to use it.
#pragma once

#include "platform/x11/xvfb_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class TestXvfb {
public:
    explicit TestXvfb(const std::string& screen = "1024x768x24") {
        if (!XvfbServer::Installed()) return;
        std::string error;
        server_ = XvfbServer::Start(screen, error);
        error_ = error;
    }
    bool Installed() const { return XvfbServer::Installed(); }
    bool Running() const { return server_ != nullptr; }
    const std::string& Error() const { return error_; }
    std::string Display() const { return server_ ? server_->DisplayName() : std::string(); }

private:
    std::unique_ptr<XvfbServer> server_;
    std::string error_;
};

// In a test body: starts `var` or skips/fails the test.
#define WQ_START_XVFB(var, ...)                                    \
    TestXvfb var{__VA_ARGS__};                                     \
    if (!var.Installed()) {                                        \
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";    \
    }                                                              \
    ASSERT_TRUE(var.Running()) << var.Error()
