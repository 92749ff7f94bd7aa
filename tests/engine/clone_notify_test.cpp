// Voice clones share their primary's message handle, so a panel
// notification addressed to a module reaches the primary and each clone
// exactly once, whichever of them the panel names.
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace core_test;

TEST(CloneNotify, ANotificationReachesThePrimaryAndEveryCloneOnce) {
    WqAudioMaster master;
    Probe primary;
    Prepare(master, &primary);
    master.RegisterTarget(&primary, 77);
    std::unique_ptr<ug_base> first(primary.Clone(nullptr));
    std::unique_ptr<ug_base> second(primary.Clone(nullptr));
    auto* a = dynamic_cast<Probe*>(first.get());
    auto* b = dynamic_cast<Probe*>(second.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->handle, 77);
    Start(master, {&primary}, false);

    primary.SendNotify(1, 2);
    for (Probe* p : {&primary, a, b}) {
        ASSERT_EQ(p->log.size(), 1u);
        EXPECT_EQ(p->log[0].value, 1002);
    }
    // A clone named by its own (shared) handle is the same address.
    b->SendNotify(2, 0);
    for (Probe* p : {&primary, a, b}) EXPECT_EQ(p->log.size(), 2u);
    primary.next_clone = nullptr;
    master.UnregisterTarget(77);
}

}  // namespace
