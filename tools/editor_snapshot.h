// wqhost snapshot: a plug-in's editor opened in a top-level window of its
// own on an X display, driven with idle calls for a while, its pixels
// written to a PNG file. Works for any VST 2 plug-in with an X11 editor.
#pragma once

#include "tools/plugin_host.h"

#include <cstdint>
#include <string>

struct EditorSnapshotOptions {
    std::string plugin;
    std::string output;  // the PNG file
    // The X display (":1"). Empty: $DISPLAY, or when there is none an Xvfb
    // of its own, stopped afterwards.
    std::string display;
    int32_t waitMs = 500;  // idle calls (every 20 ms) before the grab
    HostSettings settings;
};

// True with a one-line summary; false with a message.
bool SnapshotEditor(const EditorSnapshotOptions& options, std::string& summary, std::string& error);
