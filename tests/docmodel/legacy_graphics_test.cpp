// The window-based panel objects of old documents: their stored layout at
// the version gate of the legacy number, refusal of damaged data and of
// storing, and the container's conversion of a panel box with an empty
// title.
#include "docmodel/line.h"
#include "docmodel/panel_objects.h"
#include "tests/docmodel/container_test_util.h"
#include "tests/support/archive_bytes.h"

namespace d3test {
namespace {

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ContainerTestEnvironment);

// A root panel box laid out byte by byte: the legacy number from version 8,
// a null container reference, the rectangle as four little-endian int32,
// the title.
Bytes PanelBoxBytes(int32_t version, int32_t legacyNumber, const RECT& r, std::string_view title) {
    Bytes b;
    b.classRecord(1, "CPanelBox");
    if (version >= 8) b.i32(legacyNumber);
    b.u16(0);  // null object reference
    b.i32(r.left).i32(r.top).i32(r.right).i32(r.bottom);
    b.u8(uint8_t(title.size())).raw(title);
    return b;
}

TEST(LegacyPanelBox, ReadsTheLegacyNumberFromVersion8AndTheRectangleAndTitle) {
    struct Case {
        int32_t version;
        int32_t expectNumber;
        const char* title;
    };
    const RECT r{-3, 20, 0x12345, 400};
    for (const Case k : {Case{7, -1, "Filters"}, Case{7, -1, ""}, Case{8, 42, "Mixer"}, Case{9, 42, ""}}) {
        SCOPED_TRACE(k.version);
        RootLoad load = LoadRoot(PanelBoxBytes(k.version, 42, r, k.title).vec(), k.version);
        ASSERT_TRUE(load.ok) << load.error;
        EXPECT_EQ(load.remaining, 0u);
        auto* box = As<CPanelBox>(load);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetField(), k.expectNumber);
        EXPECT_EQ(box->GetWindowRect(), r);
        EXPECT_EQ(box->GetCaption(), k.title);
    }
}

TEST(LegacyPanelBox, DamagedDataIsRefusedAtEveryCut) {
    const Bytes whole = PanelBoxBytes(9, 1, RECT{1, 2, 3, 4}, "Title");
    const std::vector<uint8_t> bytes = whole.vec();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        RootLoad load = LoadRoot(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), 9);
        EXPECT_FALSE(load.ok) << cut;
    }
    // A container reference naming a class nobody registered.
    Bytes unknown;
    unknown.classRecord(1, "CPanelBox").i32(0).classRecord(1, "CNoSuchContainer");
    RootLoad load = LoadRoot(unknown.vec(), 9);
    EXPECT_FALSE(load.ok);
}

TEST(LegacyPanelBox, StoringRaisesTheWriteOnlyError) {
    CGraphicObject graphic;
    CPanelBox box;
    CLine line;
    for (CObject* object : std::initializer_list<CObject*>{&graphic, &box, &line}) {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        int cause = -1;
        try {
            object->Serialize(ar);
        } catch (const CArchiveException& e) {
            cause = e.m_cause;
        }
        EXPECT_EQ(cause, CArchiveException::writeOnly) << object->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(file.GetLength(), 0u);
    }
}

TEST(LegacyPanelBox, AnEmptyTitleBecomesAPanelGroupWithAnEmptyTitle) {
    for (const int32_t version : {7, 9}) {
        SCOPED_TRACE(version);
        WriterArena arena;
        WContainer* root = MakeContainer(arena, "Root", version);
        if (version <= 7) root->c.m.legacyType = 3;  // "Container"
        WLegacyPanelBox* box = arena.Make<WLegacyPanelBox>();
        box->g.field = 77;
        box->g.oldParent = root;
        box->g.rect = RECT{4, 5, 60, 70};
        root->c.oldObjects = {box};
        RootLoad load = LoadRoot(WriteRoot(*root, version), version);
        ASSERT_TRUE(load.ok) << load.error << load.failureText.GetString();
        EXPECT_EQ(load.remaining, 0u);
        CContainer* c = As<CContainer>(load);
        std::vector<CPanelBox2*> groups;
        for (CDocOb* child : Children(c))
            if (auto* g = dynamic_cast<CPanelBox2*>(child)) groups.push_back(g);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->GetTitle(), "");
        EXPECT_EQ(groups[0]->GetRect(VIEW_PANEL), (RECT{4, 5, 60, 70}));
        EXPECT_EQ(groups[0]->GetType()->GetId(), "Panel Group");
        EXPECT_EQ(c->GetConvertedLegacyCount(), 1);
        c->Init(true);
        EXPECT_EQ(c->GetConvertedLegacyCount(), 0);
    }
}

}  // namespace
}  // namespace d3test
