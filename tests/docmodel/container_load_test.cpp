// Loading containers, wires, panel-structure objects, small module classes
// and the legacy panel objects of old documents, at the version gates of
// their layouts.
#include "tests/docmodel/container_test_util.h"

namespace d3test {
namespace {

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ContainerTestEnvironment);

// Every number differs from the others, so a field read from the wrong place, or two rectangles or
// scroll points swapped, shows up as a mismatch rather than passing by chance.
const RECT kPanelRect{1, 2, 3, 4};
const RECT kPanelWindow{5, 6, 7, 8};
const RECT kStructureWindow{9, 10, 11, 12};
const POINT kPanelScroll{13, 14};
const POINT kStructureScroll{15, 16};

// ---------------------------------------------------------------------------
// The container's own layout, gate by gate

struct ContainerGate {
    int32_t version;
    bool oldList;       // up to 9: children in the legacy object list
    bool panelRect;     // above 94950 (with the spare-plugs byte)
    bool scroll;        // above 27
    bool viewFlags;     // above 8
    bool skin;          // above 47
    bool programNames;  // 50 to 95269
    bool manager;       // above 95269
    bool counted;       // below 95321
    bool forcedType;    // below 94811
};

// Each row but the last pairs with a neighbour across a gate: 27 and 28 differ only in the scroll
// positions, 94810 and 94811 only in the forced type, and 95269 and 95270 exchange the name list
// for a patch manager. The last row is the version that other tests here use as the current one. A
// new gate needs a row on both sides.
const ContainerGate kContainerGates[] = {
    //  version  old    rect   scroll flags  skin   names  mgr    count  forced
    {9, true, false, false, true, false, false, false, true, true},
    {10, false, false, false, true, false, false, false, true, true},
    {27, false, false, false, true, false, false, false, true, true},
    {28, false, false, true, true, false, false, false, true, true},
    {47, false, false, true, true, false, false, false, true, true},
    {48, false, false, true, true, true, false, false, true, true},
    {49, false, false, true, true, true, false, false, true, true},
    {50, false, false, true, true, true, true, false, true, true},
    {94810, false, false, true, true, true, true, false, true, true},
    {94811, false, false, true, true, true, true, false, true, false},
    {94950, false, false, true, true, true, true, false, true, false},
    {94951, false, true, true, true, true, true, false, true, false},
    {95269, false, true, true, true, true, true, false, true, false},
    {95270, false, true, true, true, true, false, true, true, false},
    {95320, false, true, true, true, true, false, true, true, false},
    {95321, false, true, true, true, true, false, true, false, false},
    {95710, false, true, true, true, true, false, true, false, false},
};

class ContainerGates : public ::testing::TestWithParam<ContainerGate> {};

// Fills one record with every field, whatever the version, and has it written and loaded at the
// row's version. A field the version stores must come back with its value, one it lacks must come
// back as the default.
TEST_P(ContainerGates, FieldsAreReadOnlyFromTheirVersions) {
    const ContainerGate g = GetParam();
    const int32_t v = g.version;
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Root", v);
    // The type id changes at 79, so the record carries the one that fits the version.
    root->c.m.docOb = TypeFields(v < 79 ? kOldModuleId : kModuleId, v);
    WContainer* a = MakeContainer(arena, "A", v);
    WContainer* b = MakeContainer(arena, "B", v);
    // The row decides which of the two lists holds the children; the expectations on the children
    // are the same for both.
    if (g.oldList)
        root->c.oldObjects = {a, b};
    else
        root->c.children = {a, b};
    root->c.panelRect = kPanelRect;
    root->c.panelWindowRect = kPanelWindow;
    root->c.structureWindowRect = kStructureWindow;
    root->c.panelScroll = kPanelScroll;
    root->c.structureScroll = kStructureScroll;
    root->c.viewFlags = 0x180;
    root->c.skinName = "chrome";
    // The names are given twice, here as the container's own list and below in a patch manager
    // record, so that either storage form leads to the same expected programs.
    root->c.programNames = {"One", "Two"};
    root->c.currentProgram = 1;
    PatchManagerFields manager;
    manager.currentProgram = 1;
    manager.names = {{0, "One"}, {1, "Two"}};
    // The container keeps only a pointer to this record, so it has to stay alive until WriteRoot
    // has run.
    WPatchManager managerRecord(manager);
    root->c.patchManager = &managerRecord;
    root->c.sparePlugsHidden = 1;

    RootLoad load = LoadRoot(WriteRoot(*root, v), v);
    ASSERT_TRUE(load.ok) << load.error << " " << load.failureText.GetString();
    // Nothing may be left over. A field that the loader skips although the version stores it
    // leaves bytes here, even if the values checked below happen to look right.
    EXPECT_EQ(load.remaining, 0u);
    CContainer* c = As<CContainer>(load);
    ASSERT_NE(c, nullptr);

    std::vector<CDocOb*> children = Children(c);
    // A was written before B, but the loaded container lists modules in reverse file order.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetTitle(), "B");
    EXPECT_EQ(children[1]->GetTitle(), "A");

    // Without the stored rectangle, up to 94950, the panel rectangle stays all zero. The two
    // window rectangles that follow have no gate among these versions and must always be there.
    EXPECT_EQ(c->GetRect(VIEW_PANEL), g.panelRect ? kPanelRect : RECT{});
    EXPECT_EQ(c->GetViewWindowRect(VIEW_PANEL), kPanelWindow);
    EXPECT_EQ(c->GetViewWindowRect(VIEW_STRUCTURE), kStructureWindow);
    EXPECT_EQ(c->GetScrollPosition(VIEW_PANEL), g.scroll ? kPanelScroll : POINT{});
    EXPECT_EQ(c->GetScrollPosition(VIEW_STRUCTURE), g.scroll ? kStructureScroll : POINT{});
    EXPECT_EQ(c->GetViewFlags(), g.viewFlags ? 0x180 : 0);
    // A container from before skins were stored reports "default" and not an empty name.
    EXPECT_EQ(c->GetSkinName(), g.skin ? "chrome" : "default");
    // The spare-plugs byte shares its gate with the panel rectangle, hence the same flag.
    EXPECT_EQ(c->GetSparePlugsHidden(), g.panelRect);
    // Programs come from the name list for 50 to 95269 and from the patch manager record after
    // that. Up to 49 there is neither, and the container must then have no patch manager of its
    // own at all.
    const bool programs = g.programNames || g.manager;
    CPatchManager* own = c->GetOwnPatchManager();
    ASSERT_EQ(own != nullptr, programs);
    if (own) {
        EXPECT_EQ(own->GetProgramName(0), "One");
        EXPECT_EQ(own->GetProgramName(1), "Two");
        EXPECT_EQ(own->GetCurrentProgram(), 1);
        // The manager must point back to the container that loaded it, also when it was built from
        // the old name list.
        EXPECT_EQ(own->GetOwner(), c);
    }
    // Below 94811 the stored id gives way to "Container": 94810 loads as "Container", while 94811
    // keeps kModuleId from the file.
    const char* expectedType = g.forcedType ? "Container" : v < 79 ? kOldModuleId : kModuleId;
    ASSERT_NE(c->GetType(), nullptr);
    EXPECT_EQ(c->GetType()->GetId(), expectedType);
}

INSTANTIATE_TEST_SUITE_P(Versions, ContainerGates, ::testing::ValuesIn(kContainerGates),
                         [](const ::testing::TestParamInfo<ContainerGate>& info) {
                             // Names each case after its version, such as v94951, so a failing
                             // gate can be read from the test's name. The versions in the table
                             // must therefore stay unique.
                             return "v" + std::to_string(info.param.version);
                         });

// The smallest current container, byte by byte: the writer and the loader
// must agree with the format, not only with each other.
TEST(ContainerLoad, HandAssembledCurrentContainer) {
    // Strings are a length byte followed by the characters without a terminator: 9 for
    // "Container", 4 for "Main", 7 for "default". A changed text needs its length byte changed
    // too.
    Bytes b;
    b.classRecord(95, "CContainer");
    b.u8(9).raw("Container");  // CDocOb: the type id
    b.u16(0);                  // no plugs
    b.u8(4).raw("Main");       // title
    b.u16(0);                  // enabled
    b.i32(0).i32(0).i32(20).i32(20);  // structure rectangle
    b.u16(0);                  // no patch manager
    b.u16(0);                  // no children: the terminating null
    b.i32(1).i32(2).i32(3).i32(4);    // panel rectangle
    // This and the next rectangle are the window rectangles. The test does not set them on the
    // record below, so they must equal the defaults of the writer's record or the comparison of
    // the bytes fails.
    b.i32(30).i32(30).i32(530).i32(330);
    b.i32(0).i32(0).i32(500).i32(400);
    b.i32(0).i32(0).i32(0).i32(0);    // scroll positions
    b.i32(0x100);                     // view flags
    b.u8(7).raw("default");
    b.u8(0);                          // spare plugs shown

    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Main", 95710);
    root->c.panelRect = kPanelRect;
    root->c.viewFlags = 0x100;
    EXPECT_EQ(WriteRoot(*root), b.vec()) << Hex(WriteRoot(*root), 200);

    // The loader is given the hand-made bytes and not the writer's output, so an error in the
    // writer cannot hide one in the loader.
    RootLoad load = LoadRoot(b.vec(), 95710);
    ASSERT_TRUE(load.ok) << load.error;
    CContainer* c = As<CContainer>(load);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTitle(), "Main");
    EXPECT_EQ(c->GetRect(VIEW_PANEL), kPanelRect);
    EXPECT_EQ(c->GetViewFlags(), 0x100);
    EXPECT_EQ(c->GetChildCount(), 0);
}

// Uses 95320, the last version that stores a child count; after it the list is ended by a null
// reference alone.
TEST(ContainerLoad, CountedChildrenStopAtTheCountOrAtANullReference) {
    struct Case {
        int32_t countField;
        int children;
        bool terminator;  // a null reference after the children
        int expected;
    };
    const Case cases[] = {
        {2, 2, false, 2},
        {3, 2, true, 2},  // the null ends the list before the count
        {1, 1, false, 1},
        {0, 0, false, 0},
        {-5, 0, false, 0},  // a negative count reads nothing
    };
    for (const Case& k : cases) {
        WriterArena arena;
        WContainer* root = MakeContainer(arena, "Root", 95320);
        for (int i = 0; i < k.children; ++i) root->c.children.push_back(MakeContainer(arena, "C", 95320));
        // The null takes an entry of its own: with a count of 3 the file holds two containers and
        // the null, and two children are loaded.
        if (k.terminator) root->c.children.push_back(nullptr);
        // Sets the stored count apart from the real number of children, which is how the cases
        // make the two disagree.
        root->c.childCountField = k.countField;
        RootLoad load = LoadRoot(WriteRoot(*root, 95320), 95320);
        ASSERT_TRUE(load.ok) << load.error;
        // When the count is used up, the loader must not look for a terminating null as well; in
        // the cases without one there is nothing more to read.
        EXPECT_EQ(load.remaining, 0u) << k.countField;
        EXPECT_EQ(As<CContainer>(load)->GetChildCount(), k.expected) << k.countField;
    }
}

// The file order ab, A, B, bc, C becomes C, B, A, ab, bc: the modules are turned round, the wires
// keep their order and follow the last module.
TEST(ContainerLoad, ModulesStandInReverseFileOrderWithWiresBehindInFileOrder) {
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Root", 95710);
    ModuleRecordSet a = MakeModule(arena, "A", 95710), b = MakeModule(arena, "B", 95710),
                    c = MakeModule(arena, "C", 95710);
    // Wire joins the two plugs and also enters the wire in the list of each, which a valid
    // document needs.
    WLine* ab = Wire(arena, a.out, b.in, 95710);
    WLine* bc = Wire(arena, b.out, c.in, 95710);
    // Wires may come first in the file; they still go behind the modules.
    root->c.children = {ab, a.module, b.module, bc, c.module};
    RootLoad load = LoadRoot(WriteRoot(*root), 95710);
    ASSERT_TRUE(load.ok) << load.error << load.failureText.GetString();
    std::vector<CDocOb*> children = Children(As<CContainer>(load));
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0]->GetTitle(), "C");
    EXPECT_EQ(children[1]->GetTitle(), "B");
    EXPECT_EQ(children[2]->GetTitle(), "A");
    auto* first = dynamic_cast<CLine2*>(children[3]);
    auto* second = dynamic_cast<CLine2*>(children[4]);
    // The casts also prove the positions: a module in one of the last two places gives null and
    // stops the test before the pointers are used.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetFrom()->GetOwner()->GetTitle(), "A");
    EXPECT_EQ(second->GetFrom()->GetOwner()->GetTitle(), "B");
    // Compares the plug object itself and not just its owner's title, so the wire and the module
    // must share one plug rather than hold two equal ones.
    EXPECT_EQ(first->GetTo(), PlugOf(ChildModule(As<CContainer>(load), "B"), kIn));
}

// A bank holds 128 programs. Of the names N0 to N129 the last kept is N127, and N128 and N129 are
// read but dropped without failing the load.
TEST(ContainerLoad, ProgramNamesPastTheBankAreDropped) {
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Root", 95000);
    for (int i = 0; i < 130; ++i) root->c.programNames.push_back("N" + std::to_string(i));
    root->c.currentProgram = 200;  // outside the bank: stays at 0
    RootLoad load = LoadRoot(WriteRoot(*root, 95000), 95000);
    ASSERT_TRUE(load.ok) << load.error;
    CPatchManager* manager = As<CContainer>(load)->GetOwnPatchManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetProgramName(127), "N127");
    EXPECT_EQ(manager->GetProgramNames().size(), 128u);
    EXPECT_EQ(manager->GetCurrentProgram(), 0);
}

// ---------------------------------------------------------------------------
// Documents the container refuses

TEST(ContainerLoad, DamagedStructuresAreRefused) {
    struct Case {
        const char* name;
        std::function<void(WriterArena&, WContainer*)> build;
        const char* text;  // part of the failure text
    };
    const Case cases[] = {
        {"a plug among the children",
         [](WriterArena& arena, WContainer* root) {
             root->c.children = {arena.Make<WPlug>(PlugKind::Plug2)};
         },
         "not part of a patch"},
        {"a foreign object among the children",
         [](WriterArena& arena, WContainer* root) {
             WEmbeddedFile* file = arena.Make<WEmbeddedFile>();
             file->name = "x";
             root->c.children = {file};
         },
         "not part of a patch"},
        {"a child listed twice",
         [](WriterArena& arena, WContainer* root) {
             WContainer* a = MakeContainer(arena, "A", 95710);
             // The same record stands in the list twice, so both entries lead to one loaded
             // object, which cannot have two places in its container.
             root->c.children = {a, a};
         },
         "owned twice"},
        {"the container inside itself",
         [](WriterArena&, WContainer* root) { root->c.children = {root}; },
         "contains itself"},
        {"one patch manager in two containers",
         [](WriterArena& arena, WContainer* root) {
             // Static because the record is not made in the arena and is written only after this
             // function has returned; a local one would leave both containers with a dangling
             // pointer.
             static WPatchManager manager;
             WContainer* a = MakeContainer(arena, "A", 95710);
             root->c.patchManager = &manager;
             a->c.patchManager = &manager;
             root->c.children = {a};
         },
         "share one patch memory"},
        {"a wire between modules of another container",
         [](WriterArena& arena, WContainer* root) {
             WContainer* sub = MakeContainer(arena, "Sub", 95710);
             ModuleRecordSet a = MakeModule(arena, "A", 95710), b = MakeModule(arena, "B", 95710);
             sub->c.children = {a.module, b.module};
             // The wire is listed by the root while both of its modules live in Sub. A wire has to
             // be in the same container as the modules it joins.
             root->c.children = {sub, Wire(arena, a.out, b.in, 95710)};
         },
         "another container"},
        {"a wire its plugs do not list",
         [](WriterArena& arena, WContainer* root) {
             ModuleRecordSet a = MakeModule(arena, "A", 95710), b = MakeModule(arena, "B", 95710);
             WLine* w = Wire(arena, a.out, b.in, 95710);
             // Only the input forgets the wire and the output still lists it, so being listed at
             // one end is not enough.
             b.in->f.wires.clear();
             root->c.children = {a.module, b.module, w};
         },
         "not listed by its plugs"},
        {"a wire with one end only",
         [](WriterArena& arena, WContainer* root) {
             ModuleRecordSet a = MakeModule(arena, "A", 95710);
             // The wire is made whole first, then its far end is removed, and the input's list is
             // cleared as well so that no plug names a wire that does not reach it.
             WLine* w = Wire(arena, a.out, a.in, 95710);
             w->l.to = nullptr;
             a.in->f.wires.clear();
             root->c.children = {a.module, w};
         },
         "does not join two plugs"},
        {"a wire that belongs to no container",
         [](WriterArena& arena, WContainer* root) {
             ModuleRecordSet a = MakeModule(arena, "A", 95710), b = MakeModule(arena, "B", 95710);
             // The wire still gets into the file through the plugs' lists, but no child list holds
             // it. It is refused with the same text as a wire placed in the wrong container.
             Wire(arena, a.out, b.in, 95710);  // only the plugs name it
             root->c.children = {a.module, b.module};
         },
         "another container"},
    };
    for (const Case& k : cases) {
        WriterArena arena;
        WContainer* root = MakeContainer(arena, "Root", 95710);
        k.build(arena, root);
        RootLoad load = LoadRoot(WriteRoot(*root), 95710);
        EXPECT_FALSE(load.ok) << k.name;
        EXPECT_NE(std::string(load.failureText.GetString()).find(k.text), std::string::npos)
            << k.name << ": " << load.failureText.GetString();
    }
}

// ---------------------------------------------------------------------------
// Wires

TEST(LineLoad, CDocObPartOnlyAbove36AndTypeLineWithoutOne) {
    // 37 is the first version in which a wire has the CDocOb part, 78 and 79 lie on either side of
    // the change in how the type is stored, and 94810 and 94811 on either side of the container's
    // forced type.
    for (int32_t v : {37, 78, 79, 94810, 94811}) {
        WriterArena arena;
        WContainer* root = MakeContainer(arena, "Root", v);
        WContainer* a = MakeContainer(arena, "A", v);
        WContainer* b = MakeContainer(arena, "B", v);
        WPlug* out = arena.Make<WPlug>(PlugKind::Plug2);
        WPlug* in = arena.Make<WPlug>(PlugKind::Plug2);
        a->c.m.plugs = {out};
        b->c.m.plugs = {in};
        WLine* w = Wire(arena, out, in, v);
        if (v < 79) w->l.docOb.legacyNumber = -1;  // no type stored
        root->c.children = {a, b, w};
        RootLoad load = LoadRoot(WriteRoot(*root, v), v);
        ASSERT_TRUE(load.ok) << v << " " << load.error << load.failureText.GetString();
        EXPECT_EQ(load.remaining, 0u) << v;
        std::vector<CLine2*> wires = ChildWires(As<CContainer>(load));
        ASSERT_EQ(wires.size(), 1u);
        ASSERT_NE(wires[0]->GetType(), nullptr);
        // The type must be "Line" even when the file stores none, as in the cases 37 and 78; the
        // title is expected to match it.
        EXPECT_EQ(wires[0]->GetType()->GetId(), "Line") << v;
        EXPECT_EQ(wires[0]->GetTitle(), "Line");
        EXPECT_EQ(wires[0]->GetFrom()->GetOwner()->GetTitle(), "A");
        EXPECT_EQ(wires[0]->GetTo()->GetOwner()->GetTitle(), "B");
        // Only wires without the CDocOb part, at 36 in the next test, are collected as old wires.
        EXPECT_TRUE(load.oldWires.empty()) << v;
    }
}

// One version below the gate: the loader must take the two plug references and nothing else, and
// must report the wire in oldWires.
TEST(LineLoad, Version36WireReadsOnlyItsPlugsAndIsAnOldWire) {
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Root", 36);
    WContainer* a = MakeContainer(arena, "A", 36);
    WContainer* b = MakeContainer(arena, "B", 36);
    WPlug* out = arena.Make<WPlug>(PlugKind::Plug2);
    WPlug* in = arena.Make<WPlug>(PlugKind::Plug2);
    a->c.m.plugs = {out};
    b->c.m.plugs = {in};
    WLine* w = Wire(arena, out, in, 36);
    w->l.docOb.legacyNumber = 99;  // must not be written at 36
    root->c.children = {a, b, w};
    RootLoad load = LoadRoot(WriteRoot(*root, 36), 36);
    ASSERT_TRUE(load.ok) << load.error << load.failureText.GetString();
    EXPECT_EQ(load.remaining, 0u);
    ASSERT_EQ(load.oldWires.size(), 1u);
    // The reported wire is the very object among the container's children, not a second copy.
    EXPECT_EQ(load.oldWires[0], ChildWires(As<CContainer>(load))[0]);
    // From 36 the plugs list their wires themselves.
    EXPECT_EQ(load.oldWires[0]->GetFrom()->GetWireCount(), 1);
}

// Covers both ways a legacy wire can be stored, in the old object list up to 9 and among the
// children from 10. 44 is the last version that may hold one, as 45 is refused in the next test.
TEST(LineLoad, LegacyWiresAndPanelBoxesAreConverted) {
    struct Case {
        int32_t version;
        bool inOldList;
    };
    for (const Case k : {Case{7, true}, Case{9, true}, Case{10, false}, Case{44, false}}) {
        WriterArena arena;
        WContainer* root = MakeContainer(arena, "Root", k.version);
        WContainer* a = MakeContainer(arena, "A", k.version);
        WContainer* b = MakeContainer(arena, "B", k.version);
        // At version 7 the modules are typed by number, so all three containers need it set; the
        // later cases leave it alone.
        if (k.version <= 7) a->c.m.legacyType = b->c.m.legacyType = root->c.m.legacyType = 3;  // "Container"
        WPlug* out = arena.Make<WPlug>(PlugKind::Plug2);
        WPlug* in = arena.Make<WPlug>(PlugKind::Plug2);
        a->c.m.plugs = {out};
        b->c.m.plugs = {in};
        WLegacyLine* line = arena.Make<WLegacyLine>();
        line->g.field = 5;
        line->g.oldParent = root;
        line->from = out;
        line->to = in;
        WLegacyPanelBox* box = arena.Make<WLegacyPanelBox>();
        box->g.oldParent = root;
        box->g.rect = RECT{10, 20, 110, 220};
        box->caption = "Filters";
        // The panel box goes in with the old list only, since among the children at version 10 it
        // makes the load fail.
        if (k.inOldList)
            root->c.oldObjects = {a, b, line, box};
        else
            root->c.children = {a, b, line};
        RootLoad load = LoadRoot(WriteRoot(*root, k.version), k.version);
        ASSERT_TRUE(load.ok) << k.version << " " << load.error << load.failureText.GetString();
        EXPECT_EQ(load.remaining, 0u);
        CContainer* c = As<CContainer>(load);
        std::vector<CLine2*> wires = ChildWires(c);
        ASSERT_EQ(wires.size(), 1u) << k.version;
        EXPECT_EQ(wires[0]->GetFrom()->GetOwner()->GetTitle(), "A");
        EXPECT_EQ(wires[0]->GetTo()->GetOwner()->GetTitle(), "B");
        EXPECT_EQ(wires[0]->GetType()->GetId(), "Line");
        // Counts the objects that were replaced: the wire and the box make 2 with the old list,
        // the wire alone makes 1 otherwise. It has to be read before Init, which sets it back to
        // 0.
        EXPECT_EQ(c->GetConvertedLegacyCount(), k.inOldList ? 2 : 1);
        if (k.inOldList) {
            CPanelBox2* group = nullptr;
            // Looks for the group by class, so the test does not depend on where the converted box
            // stands among the children.
            for (CDocOb* child : Children(c))
                if (auto* g = dynamic_cast<CPanelBox2*>(child)) group = g;
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->GetTitle(), "Filters");
            EXPECT_EQ(group->GetRect(VIEW_PANEL), (RECT{10, 20, 110, 220}));
            EXPECT_EQ(group->GetType()->GetId(), "Panel Group");
        }
        c->Init(true);
        EXPECT_EQ(c->GetConvertedLegacyCount(), 0);
    }
}

TEST(LineLoad, LegacyObjectsOutsideTheirVersionsAreRefused) {
    struct Case {
        int32_t version;
        bool wire;  // else a panel box
    };
    // 45 is the first version past the legacy wires and 10 the first past the legacy boxes; 95710
    // shows that a current document may not hold such a wire either.
    for (const Case k : {Case{45, true}, Case{95710, true}, Case{10, false}}) {
        WriterArena arena;
        WContainer* root = MakeContainer(arena, "Root", k.version);
        if (k.wire) {
            WLegacyLine* line = arena.Make<WLegacyLine>();
            root->c.children = {line};
        } else {
            WLegacyPanelBox* box = arena.Make<WLegacyPanelBox>();
            root->c.children = {box};
        }
        RootLoad load = LoadRoot(WriteRoot(*root, k.version), k.version);
        EXPECT_FALSE(load.ok) << k.version;
    }
}

// Unlike a module listed twice, which is refused with a text about its owner, a repeated legacy
// object is reported as a bad index in the archive.
TEST(LineLoad, ALegacyWireNamedTwiceIsRefused) {
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Root", 9);
    WLegacyLine* line = arena.Make<WLegacyLine>();
    root->c.oldObjects = {line, line};
    RootLoad load = LoadRoot(WriteRoot(*root, 9), 9);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.cause, CArchiveException::badIndex);
}

// ---------------------------------------------------------------------------
// Panel-structure objects and small module classes

TEST(PanelObjectLoad, PanelGroupReadsItsTypeOnlyAbove40) {
    for (int32_t v : {40, 41, 95710}) {
        WriterArena arena;
        WPanelBox2* box = arena.Make<WPanelBox2>();
        box->docOb = TypeFields("Panel Group", v);
        box->title = "Mixer";
        // Left is greater than right and top greater than bottom on purpose or not, the loader
        // must return the four numbers as stored and not put them in order.
        box->rect = RECT{4, 3, 2, 1};
        RootLoad load = LoadRoot(WriteRoot(*box, v), v);
        ASSERT_TRUE(load.ok) << v << " " << load.error;
        EXPECT_EQ(load.remaining, 0u) << v;
        auto* b = As<CPanelBox2>(load);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetTitle(), "Mixer");
        EXPECT_EQ(b->GetRect(VIEW_PANEL), (RECT{4, 3, 2, 1}));
        // The file gives a panel group only a panel rectangle, so its structure rectangle stays
        // zero.
        EXPECT_EQ(b->GetRect(VIEW_STRUCTURE), RECT{});
        EXPECT_EQ(b->GetType()->GetId(), "Panel Group");
    }
}

TEST(PanelObjectLoad, PortalReadsItsScrollModeFrom68) {
    for (int32_t v : {67, 68, 95710}) {
        WriterArena arena;
        WPortal* portal = arena.Make<WPortal>();
        portal->docOb = TypeFields("Sub Panel", v);
        portal->targetName = "Synth";
        portal->rect = RECT{1, 1, 50, 60};
        // Set for all versions but stored only from 68. At 67 the loaded portal must fall back to
        // PORTAL_SCROLL_OLD, which differs from this value and so shows that nothing was read.
        portal->scrollBarsMode = PORTAL_SCROLL_NONE;
        RootLoad load = LoadRoot(WriteRoot(*portal, v), v);
        ASSERT_TRUE(load.ok) << v << " " << load.error;
        EXPECT_EQ(load.remaining, 0u) << v;
        auto* p = As<CPortal>(load);
        ASSERT_NE(p, nullptr);
        // The name of the target is loaded as the portal's title.
        EXPECT_EQ(p->GetTitle(), "Synth");
        EXPECT_EQ(p->GetRect(VIEW_PANEL), (RECT{1, 1, 50, 60}));
        EXPECT_EQ(p->GetScrollBarsMode(), v >= 68 ? PORTAL_SCROLL_NONE : PORTAL_SCROLL_OLD);
    }
}

TEST(SmallModuleLoad, ModuleClassesReadTheirLayouts) {
    for (int32_t v : {7, 37, 95710}) {
        WriterArena arena;
        WModule2* own = arena.Make<WModule2>();
        own->m.docOb = TypeFields(kOldModuleId, v);
        own->m.title = "Face";
        // Each record carries both a type id and a legacy number, so the same three records can be
        // written at version 7, which types modules by number, and at the later versions.
        own->m.legacyType = 58;
        own->panelRect = RECT{7, 8, 9, 10};
        WModule* sw = MakeSwitch(arena);
        sw->m.docOb = TypeFields("Switch (1->Many)", v);
        sw->m.legacyType = 38;
        sw->m.title = "Switch";
        WModule* plugs = MakeControlPlugs(arena);
        plugs->m.docOb = TypeFields("Control Plugs", v);
        plugs->m.legacyType = 121;
        plugs->m.title = "Plugs";
        // Three objects in one stream, read one by one.
        ArchiveReader reader(WriteAll({own, sw, plugs}, v));
        DocumentLoadContext context(v);
        // Has to come before the first ReadObject, because the objects depend on the document
        // version while they are being read.
        context.AttachTo(reader.ar());
        std::unique_ptr<CObject> a(reader.ar().ReadObject(nullptr));
        std::unique_ptr<CObject> b(reader.ar().ReadObject(nullptr));
        std::unique_ptr<CObject> c(reader.ar().ReadObject(nullptr));
        // Checked after all three reads. An object that took too few or too many bytes would also
        // spoil the one behind it, so the order must match the order of writing.
        EXPECT_EQ(reader.remaining(), 0u) << v;
        auto* face = dynamic_cast<CUG2*>(a.get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->GetTitle(), "Face");
        EXPECT_EQ(face->GetRect(VIEW_PANEL), (RECT{7, 8, 9, 10}));
        EXPECT_TRUE(face->HasPanelVisual());
        EXPECT_NE(dynamic_cast<CSwitch*>(b.get()), nullptr);
        EXPECT_NE(dynamic_cast<CControlPlugs*>(c.get()), nullptr);
        // Goes through the class's runtime information, which is separate from the dynamic_cast
        // above, and must reach CUG as a base there too.
        EXPECT_EQ(c->IsKindOf(RUNTIME_CLASS(CUG)), true);
        // The objects stay tracked by the uncommitted context; let it free them.
        (void)a.release();
        (void)b.release();
        (void)c.release();
    }
}

}  // namespace
}  // namespace d3test
