/*
 * Hands a menu command straight to the target's own handler within the same call, storing nothing.
 */
#include "plugin/app_command_helper.h"

#include "panel/visual_ob.h"

AppCommandHelper::AppCommandHelper(CWavequillAppBase* owner) : application(owner) {}

void AppCommandHelper::ForwardCommand(panel::CVisualOb* target, int command, const CString&, int x, int y) {
    if (target != nullptr) target->HandleMenuCommand(command, x, y);
}
