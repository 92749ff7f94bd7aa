// Boundary plugs of documents that store no datatype for them (older than
// version 94962) take, with their twins inside, the datatype of the plug
// their chain leads to inside the container; a chain that reaches no real
// plug leaves them without one.
#include "docmodel/container.h"
#include "docmodel/patch_document.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "platform/message_box.h"
#include "tests/plugin/module_hooks.h"
#include "tests/support/stored_patches.h"

#include <gtest/gtest.h>

#include <string>

namespace {

[[maybe_unused]] ::testing::Environment* const kBoundaryDatatypeHooks =
    ::testing::AddGlobalTestEnvironment(new plugintest::ModuleHooks);

TEST(BoundaryDatatype, AnUntypedBoundaryPlugTakesTheDatatypeItsChainLeadsToInside) {
    struct Case {
        const char* plug;
        int32_t old;      // read from a document of version 94961
        int32_t stored;   // read from one of version 94962
    };
    const Case cases[] = {
        {"MIDI In", 2, 2},   // the Midi to CV's MIDI input
        {"Thru In", -1, 5},  // straight through to another boundary plug
        {"Thru Out", -1, 5},
        {"Loose", -1, 5},    // nothing inside
    };
    for (int32_t version : {94961, 94962}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = storedpatches::BoundaryChainsPatch(version);
        LoadedPatchDocument loaded;
        const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), loaded);
        ASSERT_TRUE(result.ok()) << result.archiveError.GetString();
        POSITION p = loaded.root->GetFirstUGPosition();
        ASSERT_NE(p, nullptr);
        auto* main = dynamic_cast<CContainer*>(loaded.root->GetNextUG(p));
        ASSERT_NE(main, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.plug);
            auto* outside = dynamic_cast<CPlugIO2*>(main->FindPlugByName(c.plug));
            ASSERT_NE(outside, nullptr);
            ASSERT_NE(outside->GetLinkedIo(), nullptr);
            const int32_t expected = version < 94962 ? c.old : c.stored;
            EXPECT_EQ(outside->GetDatatype(), expected);
            EXPECT_EQ(outside->GetLinkedIo()->GetDatatype(), expected);
        }
    }
}

}  // namespace
