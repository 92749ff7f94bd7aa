// The document object of "Feedback Delay": made by the type's factory and
// stored under its own class, it keeps the output half of each graph build
// and forgets it with the graph.
#include "docmodel/feedback_delay_doc.h"
#include "engine/graph_build.h"
#include "engine/ug_container.h"
#include "engine/ug_feedback_delay.h"
#include "platform/archive.h"
#include "tests/engine/support/doc_patch_rig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FeedbackDelayDocument, KeepsTheOutputHalfOfEachBuildAndForgetsItWithTheGraph) {
    doc_patch_rig::DocPatch patch;
    auto* delay = dynamic_cast<CFeedbackDelay*>(patch.Add("Feedback Delay"));
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(std::string(delay->GetRuntimeClass()->m_lpszClassName), "CFeedbackDelay");
    EXPECT_EQ(CRuntimeClass::FromName("CFeedbackDelay"), delay->GetRuntimeClass());
    EXPECT_EQ(delay->GetOutputHalf(), nullptr);

    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build);
        patch.Build();
        ASSERT_NE(patch.twin, nullptr);
        auto* input_half = dynamic_cast<ug_feedback_delay*>(delay->GetUg());
        ASSERT_NE(input_half, nullptr);
        ug_feedback_delay_out* out = delay->GetOutputHalf();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out, input_half->partner);
        // Adopted with the input half, in the same program container.
        EXPECT_EQ(static_cast<ug_base*>(out)->container, patch.twin);
        EXPECT_EQ(out->program_container, input_half->program_container);

        DestroyDspGraph(patch.root.get(), patch.twin);
        patch.twin = nullptr;
        EXPECT_EQ(delay->GetOutputHalf(), nullptr);
        EXPECT_EQ(delay->GetUg(), nullptr);
    }
}

}  // namespace
