// A virtual X server (Xvfb) of one's own, for a headless host or a test:
// started on a free display number, ready to accept connections when Start
// returns, stopped with the object.
//
// One thread.
#pragma once

#include <memory>
#include <string>

class XvfbServer {
public:
    // Whether an Xvfb program is on the PATH.
    static bool Installed();
    // Starts `Xvfb -screen 0 <screen> -nolisten tcp` on a display number
    // the server finds free; screen is "WIDTHxHEIGHTxDEPTH". Null with a
    // message when it cannot start or does not come up within timeoutMs.
    static std::unique_ptr<XvfbServer> Start(const std::string& screen, std::string& error, int timeoutMs = 15000);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", as XOpenDisplay and $DISPLAY take it.
    const std::string& DisplayName() const { return name_; }

private:
    XvfbServer() = default;
    int pid_ = -1;
    std::string name_;
};
