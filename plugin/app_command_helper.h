// AppCommandHelper: the application's forwarder of context-menu commands.
// The panel view hands each command of the context menu's range to it with
// the element on which the menu was opened and the point where it was
// opened; the element handles it (CVisualOb::HandleMenuCommand). The menu
// item's text is not passed on.
//
// User-interface thread only.
#pragma once

#include "platform/cstring.h"

class CWavequillAppBase;

namespace panel {
class CVisualOb;
}

class AppCommandHelper {
public:
    // Enabled, owned by `application` (not owned here).
    explicit AppCommandHelper(CWavequillAppBase* application);

    // target->HandleMenuCommand(command, x, y); nothing without a target.
    void ForwardCommand(panel::CVisualOb* target, int command, const CString& text, int x, int y);

    bool enabled = true;
    CWavequillAppBase* application = nullptr;
    // Kept as the application's record holds them; nothing reads them.
    void* reserved_pointer = nullptr;
    bool reserved_flag = false;
};
