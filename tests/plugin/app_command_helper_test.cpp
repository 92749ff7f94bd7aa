// The application's forwarder of context-menu commands: a command reaches
// the element on which the menu was opened, with the point where it was
// opened.
#include "panel/visual_ob.h"
#include "plugin/app_command_helper.h"
#include "plugin/wavequill_app.h"
#include "tests/plugin/app_fixture.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// An element that records the menu commands it handles.
class command_target : public panel::CVisualOb {
public:
    void InvalidateAll(bool) override {}
    void Draw(CDC*) override {}
    void GetClientArea(RECT* out) override { *out = RECT{0, 0, 10, 10}; }
    void HandleMenuCommand(int id, int x, int y) override { handled.emplace_back(id, x, y); }
    std::vector<std::tuple<int, int, int>> handled;
};

using AppCommandForwarding = plugintest::InProcessApp;

TEST_F(AppCommandForwarding, AContextMenuCommandReachesTheElementThatOpenedTheMenu) {
    app = std::make_unique<CWavequillAppVST>();
    AppCommandHelper& helper = app->GetCommandHelper();
    EXPECT_TRUE(helper.enabled);
    EXPECT_EQ(helper.application, app.get());
    EXPECT_EQ(helper.reserved_pointer, nullptr);
    EXPECT_FALSE(helper.reserved_flag);

    command_target opened_on;
    command_target other;
    helper.ForwardCommand(&opened_on, 34930, "Rename", 12, 40);
    helper.ForwardCommand(&opened_on, 34931, "", -3, 7);
    helper.ForwardCommand(nullptr, 34932, "Nobody", 0, 0);  // no element: nothing happens
    const std::vector<std::tuple<int, int, int>> expected = {{34930, 12, 40}, {34931, -3, 7}};
    EXPECT_EQ(opened_on.handled, expected);
    EXPECT_TRUE(other.handled.empty());
}

}  // namespace
