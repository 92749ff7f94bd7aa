// Document values of parameter plugs reach the DSP modules when the engine
// is built: a container's "Polyphony", its own and that of a container
// inside it.
#include "tests/engine/support/doc_patch_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DocumentDefaults, EachContainerTakesThePolyphonyItsDocumentStores) {
    const struct {
        const char* root;
        const char* inner;
    } cases[] = {{"6", "6"}, {"4", "3"}, {"1", "200"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        doc_patch_rig::DocPatch patch;
        CUG* inner = patch.Add("Container");
        ASSERT_NE(inner, nullptr);
        patch.root->FindPlugByName("Polyphony")->SetDefaultValueText(c.root);
        inner->FindPlugByName("Polyphony")->SetDefaultValueText(c.inner);
        patch.Build();
        ASSERT_NE(patch.twin, nullptr);
        auto* twin = dynamic_cast<ug_container*>(inner->GetUg());
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(patch.twin->max_voices, std::atoi(c.root));
        EXPECT_EQ(twin->max_voices, std::atoi(c.inner));
        // Inside a container the value has a source of its own that the
        // patch parameters and later edits can drive.
        EXPECT_TRUE(twin->FindPlugByName("Polyphony")->IsConnected());
    }
}

}  // namespace
