// CMenu: the popup menus the document objects fill (BuildContextMenu) and the
// panel tracks, MFC's name for the window tree's menu.
//
// User-interface thread only.
#pragma once

#include "platform/win/menu.h"

class CMenu : public Menu {};
