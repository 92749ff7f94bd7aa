// Several wires into one audio input: the connection operation puts an
// automatic "Float Adder" between, and the input hears the sum.
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

namespace {

using namespace core_test;

TEST(AdderWiring, TwoAudioSourcesMeetInOneAutomaticAdderAndAThirdJoinsIt) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    ug_container root;
    root.master = &master;
    auto* s1 = new StepSource;
    auto* s2 = new StepSource;
    auto* s3 = new StepSource;
    auto* r = new Recorder(1024);
    for (ug_base* m : {static_cast<ug_base*>(s1), static_cast<ug_base*>(s2), static_cast<ug_base*>(s3)}) {
        Prepare(master, m, 8);
        root.AdoptModule(m);
    }
    Prepare(master, r, 0);
    root.AdoptModule(r);

    UPlug* in = r->GetPlug(0);
    ASSERT_NE(ug_base::ConnectPlugs(s1->GetPlug(0), in), nullptr);
    ASSERT_NE(ug_base::ConnectPlugs(s2->GetPlug(0), in), nullptr);
    ASSERT_NE(in->linked, nullptr);
    ug_base* adder = in->linked->owner;
    EXPECT_EQ(adder->GetModuleName(), "ug_adder");
    UPlug* collecting = adder->GetPlug(1);
    EXPECT_EQ(in->linked, collecting);
    ASSERT_EQ(collecting->connections.GetCount(), 2);
    EXPECT_EQ(collecting->connections.GetHead()->from, s2->GetPlug(0));  // the new source first
    EXPECT_EQ(collecting->connections.GetTail()->from, s1->GetPlug(0));
    ASSERT_EQ(in->connections.GetCount(), 1);
    EXPECT_EQ(in->connections.GetHead()->from, adder->GetPlug(0));

    // A third source goes straight to the adder.
    ASSERT_NE(ug_base::ConnectPlugs(s3->GetPlug(0), in), nullptr);
    EXPECT_EQ(collecting->connections.GetCount(), 3);
    EXPECT_EQ(in->connections.GetCount(), 1);

    // Heard at the input: the sum, from the sample of each change on.
    adder->sort_order = 4;
    Start(master, {s1, s2, s3, adder, r});
    for (StepSource* s : {s1, s2, s3}) {
        s->GetPlug(0)->SetState(0, ST_RUN);
    }
    s1->PostEvent(10, kSetLevelEvent, 1, 0, nullptr, true);
    s2->PostEvent(100, kSetLevelEvent, 2, 0, nullptr, true);
    s3->PostEvent(200, kSetLevelEvent, 4, 0, nullptr, true);
    for (int i = 0; i < 5; ++i) master.ProcessBlock(64);
    EXPECT_EQ(r->samples[9], 0.0f);
    EXPECT_EQ(r->samples[10], 1.0f);
    EXPECT_EQ(r->samples[99], 1.0f);
    EXPECT_EQ(r->samples[100], 3.0f);
    EXPECT_EQ(r->samples[200], 7.0f);
    EXPECT_EQ(r->samples[319], 7.0f);
}

}  // namespace
