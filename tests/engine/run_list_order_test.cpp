// The run list in every order of arrival and departure: descending sort
// order, a newcomer after every processor of its own order, whichever way
// the processors come (ascending, descending, shuffled, many of one order)
// and however many have left in between.
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using core_test::Sleeper;

// The list as it must be: each newcomer after the last one of its order or
// a higher one.
void InsertByRule(std::vector<EventProcessor*>& list, EventProcessor* p) {
    auto at = list.begin();
    for (auto it = list.begin(); it != list.end() && (*it)->sort_order >= p->sort_order; ++it) at = it + 1;
    list.insert(at, p);
}

std::vector<EventProcessor*> Walk(const WqAudioMaster& master) {
    std::vector<EventProcessor*> order;
    for (EventProcessor* p = master.GetRunListHead(); p != nullptr; p = p->run_next) order.push_back(p);
    return order;
}

TEST(RunListOrder, EveryArrivalOrderGivesTheSortedListWithNewcomersLastAmongEquals) {
    std::mt19937 random(7);
    struct Case {
        const char* what;
        std::vector<int32_t> orders;
    };
    std::vector<int32_t> ascending, descending, shuffled, few;
    for (int32_t i = 0; i < 300; ++i) {
        ascending.push_back(i / 3);
        descending.push_back(200 - i / 2);
        shuffled.push_back(int32_t(random() % 50));
        few.push_back(int32_t(random() % 2) * 100);
    }
    const Case cases[] = {{"ascending", ascending}, {"descending", descending}, {"shuffled", shuffled},
                          {"two orders", few}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WqAudioMaster master;
        std::vector<std::unique_ptr<Sleeper>> modules;
        std::vector<EventProcessor*> expected;
        for (int32_t order : c.orders) {
            modules.push_back(std::make_unique<Sleeper>());
            modules.back()->master = &master;
            modules.back()->sort_order = order;
        }
        for (size_t i = 0; i < modules.size(); ++i) {
            master.InsertRunList(modules[i].get());
            InsertByRule(expected, modules[i].get());
            // Now and then one leaves (the newest, or one from the middle)
            // and comes back later.
            if (i % 7 == 3) {
                EventProcessor* gone = i % 2 == 0 ? modules[i].get() : modules[i / 2].get();
                master.RemoveRunList(gone);
                expected.erase(std::find(expected.begin(), expected.end(), gone));
                if (i % 3 == 0) {
                    master.InsertRunList(gone);
                    InsertByRule(expected, gone);
                }
            }
        }
        ASSERT_EQ(Walk(master), expected);
        // The back links agree.
        std::vector<EventProcessor*> backwards;
        for (EventProcessor* p = expected.back(); p != nullptr; p = p->run_prev) backwards.push_back(p);
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, expected);
        // Emptied from the tail and filled again, it is the same list.
        while (!expected.empty()) {
            master.RemoveRunList(expected.back());
            expected.pop_back();
        }
        EXPECT_EQ(master.GetRunListHead(), nullptr);
        for (auto& m : modules) {
            master.InsertRunList(m.get());
            InsertByRule(expected, m.get());
        }
        EXPECT_EQ(Walk(master), expected);
        for (auto& m : modules) master.RemoveRunList(m.get());
    }
}

}  // namespace
