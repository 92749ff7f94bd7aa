// Whole patch documents: the top-level record at its version gates, a
// nested patch read into a tree with its wires, programs and parameter
// values, truncated documents, and snapshots of a tree.
#include "docmodel/checkpoint.h"
#include "tests/docmodel/container_test_util.h"

#include <cmath>

namespace d3test {
namespace {

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ContainerTestEnvironment);

// A root container that every version can read: old containers name their
// type by a legacy number (3 is "Container").
WContainer* MinimalRoot(WriterArena& arena, int32_t version) {
    WContainer* root = MakeContainer(arena, "Main", version);
    root->c.m.legacyType = 3;
    return root;
}

// Reads a document; the bytes left after it when asked.
PatchLoadResult Load(const std::vector<uint8_t>& bytes, LoadedPatchDocument& out, uint64_t* left = nullptr,
                     DocumentHost* document = nullptr, bool editing = false) {
    ArchiveReader reader(bytes);
    PatchLoadResult result = ReadPatchArchive(reader.ar(), out, document, editing);
    // The tests preset left to a nonzero value such as 99 or 1, so a 0 can only come from here. It
    // means that the read used up the whole document, and not merely that it met no error.
    if (left) *left = reader.remaining();
    return result;
}

// ---------------------------------------------------------------------------
// The top-level record

const int32_t kDocumentVersions[] = {7,  8,  9,  10, 11, 15, 16, 19, 20, 21, 44, 45, 47,    48,    49,    55,
                                     56, 57, 58, 61, 62, 63, 64, 68, 69, 70, 71, 82, 83,    85,    86,    94399,
                                     94400, 94959, 94960, 95272, 95273, 95710};

// The parameter is a file version. The list holds both sides of each version boundary that the
// expectations name, for example 82 and 83 for the embedded files and 63 and 64 for canMono, so a
// gate that is off by one fails at one of the two. A new gate needs its own pair in
// kDocumentVersions.
class DocumentGates : public ::testing::TestWithParam<int32_t> {};

// One set of field values serves all versions. The writer lays it out for version v, the reader
// takes it back, and the expectations say which values come through and which settings keep their
// defaults. An item read at the wrong version shifts what follows, so it shows up in later fields
// or in the count of bytes left.
TEST_P(DocumentGates, EachItemIsReadFromItsVersionAndKeptAsTheLayoutSays) {
    const int32_t v = GetParam();
    WriterArena arena;
    DocumentFields d;
    d.version = v;
    WEmbeddedFile* file = arena.Make<WEmbeddedFile>();
    file->name = "a\\b.wav";
    file->data = {9, 8, 7};
    d.embeddedFiles = {file};
    // This text has no expectation of its own, like oldBlocks, dropped7, text17, byte20 and
    // text22. Such values are covered indirectly: if one were read wrongly, the items after it or
    // the final byte count would not fit.
    d.oldText3 = "old";
    d.oldBlocks.assign(180, 0x5A);
    d.pathName = "C:\\p.wq1";
    d.flagFromFile = 1;
    d.dropped7 = 77;
    d.privateCopy = 1;
    d.uniqueIdText = "WQxy";
    d.text2 = "t2";
    d.flagA = 1;
    d.text3 = "t3";
    // The stored 0 is chosen to differ from the default. A document of version 63 gives true
    // because the item is not read, while version 64 gives the stored false.
    d.canMono = 0;
    d.panelWidth = 640;
    d.panelHeight = 480;
    d.flagWord = 9;
    d.programCount = 32;
    d.vendorText = "Acme";
    d.text5 = "t5";
    d.text17 = "t17";
    d.productText = "prod";
    d.byte20 = 1;
    d.root = MinimalRoot(arena, v);
    d.text22 = "t22";

    // Both modes have to consume exactly the same bytes. They differ only in what is kept: without
    // editing, some items are read past and their settings stay at the defaults.
    for (bool editing : {false, true}) {
        LoadedPatchDocument doc;
        uint64_t left = 99;
        PatchLoadResult r = Load(WriteDocument(d), doc, &left, nullptr, editing);
        ASSERT_TRUE(r.ok()) << v << " " << r.failureText.GetString();
        EXPECT_EQ(left, 0u) << v;
        ASSERT_NE(doc.root, nullptr);
        EXPECT_EQ(doc.root->GetTitle(), "Main");
        const PatchDocumentSettings& s = doc.settings;
        EXPECT_EQ(s.fileVersion, v);
        EXPECT_EQ(doc.embeddedFiles.size(), v > 82 ? 1u : 0u) << v;
        if (v > 82) {
            EXPECT_EQ(doc.embeddedFiles[0]->GetFileName(), "a\\b.wav");
            EXPECT_EQ(doc.embeddedFiles[0]->GetBytes(), (std::vector<uint8_t>{9, 8, 7}));
        }
        // The path name depends on the mode alone, whereas the next two settings need both the
        // mode and a version. With editing on, version 8 keeps the path but leaves flagFromFile
        // false, and version 9 keeps both.
        EXPECT_EQ(s.pathName, editing ? "C:\\p.wq1" : "");
        EXPECT_EQ(s.flagFromFile, editing && v > 8);
        EXPECT_EQ(s.privateCopy, editing && v > 44);
        // This id is kept in both modes once the version is above 55, unlike text2 below it, which
        // a load without editing drops even from a document that has it.
        EXPECT_EQ(s.uniqueIdText, v > 55 ? "WQxy" : "");
        EXPECT_EQ(s.text2, editing && v > 61 ? "t2" : "");
        EXPECT_EQ(s.flagA, v > 57);
        EXPECT_EQ(s.text3, v > 57 ? "t3" : "");
        EXPECT_EQ(s.canMono, !(v > 63));
        EXPECT_EQ(s.panelWidth, v > 56 ? 640 : 0);
        EXPECT_EQ(s.panelHeight, v > 56 ? 480 : 0);
        EXPECT_EQ(s.flagWord, v > 68 ? 9 : 0);
        // A document without the item gets 16 programs, not 0: version 68 gives 16, and version 69
        // gives the stored 32.
        EXPECT_EQ(s.programCount, v > 68 ? 32 : 16);
        EXPECT_EQ(s.vendorText, v > 70 ? "Acme" : "");
        EXPECT_EQ(s.text5, editing && v > 85 ? "t5" : "");
        EXPECT_EQ(s.productText, editing && v > 68 ? "prod" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DocumentGates, ::testing::ValuesIn(kDocumentVersions),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // The suffix names the version, as in "v83", so a failing case can be
                             // told from the test's name instead of from its index in the list.
                             return "v" + std::to_string(info.param);
                         });

// A current document byte by byte: the top-level record must agree with the
// layout, not only the writer with the reader.
TEST(PatchDocument, HandAssembledCurrentDocument) {
    // The root is assembled in its own buffer because it comes last in the document, after the
    // top-level items.
    Bytes root;
    root.classRecord(95, "CContainer");
    // A string is a one-byte length followed by its characters, so 9 goes with "Container" and 4
    // with "Main". A changed text needs its length changed too, or everything after it is read
    // from the wrong place.
    root.u8(9).raw("Container").u16(0).u8(4).raw("Main").u16(0);
    root.i32(0).i32(0).i32(20).i32(20);  // structure rectangle
    root.u16(0).u16(0);                  // no patch manager, no children
    root.i32(0).i32(0).i32(0).i32(0);    // panel rectangle
    root.i32(30).i32(30).i32(530).i32(330).i32(0).i32(0).i32(500).i32(400);
    root.i32(0).i32(0).i32(0).i32(0).i32(0);  // scroll positions, view flags
    root.u8(7).raw("default").u8(0);

    Bytes b;
    // The fields further down set no version, so the byte comparison also pins the writer's
    // default version to this number.
    b.i32(95710);
    b.u16(0);                 // no embedded files
    b.u8(0);                  // path name
    b.i32(1);                 // flag from the file
    b.i32(0);                 // private copy
    b.u8(4).raw("WQab");      // unique id
    b.u8(0);                  // text 2
    b.i32(1).u8(0);           // flag A, text 3
    b.i32(0);                 // can mono
    b.i32(640).i32(480);      // panel size
    b.i32(3).i32(24);         // flag word, program count
    b.u8(4).raw("Acme");      // vendor
    b.u8(0);                  // text 5
    b.u8(0);                  // product
    b.i32(0);                 // no embedded skins
    b.u8(0);                  // item 20
    // Nothing follows the root at this version, which is why the read must end with no bytes left.
    b.raw(root);

    WriterArena arena;
    DocumentFields d;
    d.flagFromFile = 1;
    d.uniqueIdText = "WQab";
    d.flagA = 1;
    d.canMono = 0;
    d.panelWidth = 640;
    d.panelHeight = 480;
    d.flagWord = 3;
    d.programCount = 24;
    d.vendorText = "Acme";
    d.root = MakeContainer(arena, "Main", kCurrentVersion);
    // Fields not set above rely on their defaults in DocumentFields, which must match the zeros
    // and empty strings assembled by hand. The hex text is there to locate a difference when the
    // comparison fails.
    EXPECT_EQ(WriteDocument(d), b.vec()) << Hex(WriteDocument(d), 120);

    LoadedPatchDocument doc;
    uint64_t left = 1;
    PatchLoadResult r = Load(b.vec(), doc, &left);
    ASSERT_TRUE(r.ok()) << r.failureText.GetString();
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(doc.settings.uniqueIdText, "WQab");
    EXPECT_FALSE(doc.settings.canMono);
    EXPECT_EQ(doc.settings.panelWidth, 640);
    EXPECT_EQ(doc.settings.flagWord, 3);
    EXPECT_EQ(doc.settings.programCount, 24);
    EXPECT_EQ(doc.settings.vendorText, "Acme");
    EXPECT_EQ(doc.root->GetTitle(), "Main");
}

// The shown number is the version with its last two digits as decimals: 95711 becomes V957.11, and
// 95720 keeps its final zero as V957.20. The first case is just one above 95710, so it also checks
// where the limit lies.
TEST(PatchDocument, NewerVersionsAreRefusedWithTheirNumber) {
    struct Case {
        int32_t version;
        const char* shown;
    };
    for (const Case k : {Case{95711, "V957.11"}, Case{95720, "V957.20"}}) {
        // The sink is shared and keeps its records between loads. Without clearing it, the second
        // case would find two boxes instead of one.
        DefaultMessageBoxSink().Clear();
        WriterArena arena;
        DocumentFields d;
        d.version = k.version;
        // The root stays in the 95710 layout and only the document's own number is raised, so the
        // refusal has to come from that number.
        d.root = MinimalRoot(arena, 95710);
        LoadedPatchDocument doc;
        PatchLoadResult r = LoadPatchDocument(WriteDocument(d).data(), WriteDocument(d).size(), doc);
        EXPECT_EQ(r.status, PatchLoadStatus::kNewerVersion);
        EXPECT_EQ(doc.root, nullptr);
        std::vector<MessageBoxRecord> boxes = DefaultMessageBoxSink().Records();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Load Cancelled.  File created by a newer version of Wavequill (" +
                                     std::string(k.shown) + "). See Wavequill web site for latest version.");
        EXPECT_EQ(boxes[0].type, unsigned(MB_ICONINFORMATION | MB_OK));
    }
}

// The same bytes are loaded twice. Without an installed reader a document that announces skins
// cannot be read past them and counts as damaged; with one, the load goes on to the root behind
// them.
TEST(PatchDocument, EmbeddedSkinsNeedTheirReader) {
    WriterArena arena;
    DocumentFields d;
    d.embeddedSkins = 1;
    d.skinBytes = {1, 2, 3, 4};
    d.root = MinimalRoot(arena, 95710);
    const std::vector<uint8_t> bytes = WriteDocument(d);
    {
        LoadedPatchDocument doc;
        PatchLoadResult r = Load(bytes, doc);
        EXPECT_EQ(r.status, PatchLoadStatus::kDamaged);
        EXPECT_EQ(doc.root, nullptr);
    }
    // The reader must take exactly the four bytes of skinBytes. One more or one less would make
    // the root start at the wrong position.
    SetEmbeddedSkinReader([](CArchive& ar) {
        uint8_t skin[4];
        ar.ReadExact(skin, sizeof skin);
    });
    LoadedPatchDocument doc;
    uint64_t left = 1;
    PatchLoadResult r = Load(bytes, doc, &left);
    // The reader is installed globally, so it is taken out before the assertions: a failing ASSERT
    // returns from the test at once and would leave it in place for the tests that follow.
    SetEmbeddedSkinReader(nullptr);
    ASSERT_TRUE(r.ok()) << r.failureText.GetString();
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(doc.settings.embeddedSkins, 1);
}

TEST(PatchDocument, RefusalsLeaveNothing) {
    struct Case {
        const char* name;
        std::function<void(WriterArena&, DocumentFields&)> build;
    };
    const Case cases[] = {
        {"no root", [](WriterArena&, DocumentFields& d) { d.root = nullptr; }},
        {"a root that is not a container",
         [](WriterArena& arena, DocumentFields& d) { d.root = arena.Make<WPanelBox2>(); }},
        {"an embedded file listed twice",
         [](WriterArena& arena, DocumentFields& d) {
             // The file is well formed by itself and only its second listing is wrong. The first
             // entry must not survive the refusal either, which the check for an empty
             // embeddedFiles covers.
             WEmbeddedFile* f = arena.Make<WEmbeddedFile>();
             d.embeddedFiles = {f, f};
         }},
        {"an embedded file longer than the document",
         [](WriterArena& arena, DocumentFields& d) {
             WEmbeddedFile* f = arena.Make<WEmbeddedFile>();
             // The size claims 1073741824 bytes, far more than the document holds.
             f->sizeField = 1 << 30;
             d.embeddedFiles = {f};
         }},
        {"an embedded file of negative size",
         [](WriterArena& arena, DocumentFields& d) {
             WEmbeddedFile* f = arena.Make<WEmbeddedFile>();
             // Taken as an unsigned 32-bit number, -4 would be 4294967292, so the sign matters
             // when the size is checked.
             f->sizeField = -4;
             d.embeddedFiles = {f};
         }},
        {"a root named again as its own child",
         [](WriterArena& arena, DocumentFields& d) {
             WContainer* root = MinimalRoot(arena, 95710);
             // This makes a cycle: accepted as it stands, the root would be its own parent and a
             // walk down the tree would not end.
             root->c.children = {root};
             d.root = root;
         }},
    };
    for (const Case& k : cases) {
        WriterArena arena;
        DocumentFields d;
        // Each case starts from a valid root and then changes one thing, so the refusal can be put
        // down to that change.
        d.root = MinimalRoot(arena, 95710);
        k.build(arena, d);
        LoadedPatchDocument doc;
        PatchLoadResult r = Load(WriteDocument(d), doc);
        EXPECT_EQ(r.status, PatchLoadStatus::kDamaged) << k.name;
        EXPECT_EQ(doc.root, nullptr) << k.name;
        EXPECT_TRUE(doc.embeddedFiles.empty()) << k.name;
    }
}

TEST(PatchDocument, StoringArchiveIsRefused) {
    ArchiveWriter writer;
    LoadedPatchDocument doc;
    try {
        // Using an archive of the wrong direction is an error of the caller, not of the document.
        // It is therefore reported by an exception and not as a kDamaged result.
        ReadPatchArchive(writer.ar(), doc);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
}

// ---------------------------------------------------------------------------
// Wires of old documents

TEST(PatchDocument, WiresThatNoPlugListsAreRegisteredOnce) {
    struct Case {
        int32_t version;
        bool legacyWire;
    };
    for (const Case k : {Case{20, false}, Case{35, false}, Case{36, false}, Case{37, false}, Case{95710, false},
                         Case{20, true}, Case{44, true}}) {
        LoadedPatchDocument doc;
        PatchLoadResult r = Load(WriteTwoBoxesFixture(k.version, k.legacyWire), doc);
        ASSERT_TRUE(r.ok()) << k.version << " " << r.failureText.GetString();
        std::vector<CLine2*> wires = ChildWires(doc.root.get());
        ASSERT_EQ(wires.size(), 1u);
        CUG* a = ChildModule(doc.root.get(), "A");
        CUG* b = ChildModule(doc.root.get(), "B");
        ASSERT_TRUE(a && b);
        CPlug2* out = a->GetPlug(0);
        CPlug2* in = b->GetPlug(0);
        EXPECT_EQ(wires[0]->GetFrom(), out);
        EXPECT_EQ(wires[0]->GetTo(), in);
        // Exactly one entry is wanted at both ends. A count of 0 would mean that the wire knows
        // its plugs but they do not know it; 2 would mean that it was added on top of an entry
        // already there.
        ASSERT_EQ(out->GetWireCount(), 1) << k.version;
        ASSERT_EQ(in->GetWireCount(), 1) << k.version;
        EXPECT_EQ(out->GetWires().GetHead(), wires[0]);
        EXPECT_EQ(in->GetWires().GetHead(), wires[0]);
        EXPECT_EQ(wires[0]->GetParent(), doc.root.get());
    }
}

// ---------------------------------------------------------------------------
// The nested patch

// The nested patch of the writer's fixtures.
struct NestedPatch {
    std::vector<uint8_t> bytes = WriteNestedPatchFixture();
};

// The value is found through the plug and its feature. If either is missing or of another type the
// result is NaN, which equals no number, so the comparison in the test fails instead of the test
// crashing.
float LevelValue(CUG* module) {
    CPlug2* level = PlugOf(module, kLevel);
    auto* v = level ? dynamic_cast<variable_base<float, MetaData_float>*>(level->GetFeature()) : nullptr;
    return v ? v->GetValue() : std::nanf("");
}

TEST(NestedPatch, LoadsItsTreeWiresProgramsAndParameterValues) {
    NestedPatch patch;
    // The host is declared before the loaded document and so outlives it; the root refers to the
    // host by address.
    RecordingDocument host;
    LoadedPatchDocument doc;
    uint64_t left = 1;
    PatchLoadResult r = Load(patch.bytes, doc, &left, &host);
    ASSERT_TRUE(r.ok()) << r.failureText.GetString();
    EXPECT_EQ(left, 0u);
    CContainer* root = doc.root.get();
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetDocument(), &host);

    // The tree: modules in reverse file order, wires behind.
    std::vector<CDocOb*> children = Children(root);
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0]->GetTitle(), "Group A");
    EXPECT_EQ(children[1]->GetTitle(), "Sub");
    EXPECT_EQ(children[2]->GetTitle(), "P");
    EXPECT_EQ(children[3]->GetTitle(), "A");
    EXPECT_NE(dynamic_cast<CLine2*>(children[4]), nullptr);
    for (CDocOb* child : children) EXPECT_EQ(child->GetParent(), root);
    auto* sub = dynamic_cast<CContainer*>(children[1]);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetRect(VIEW_PANEL), (RECT{10, 10, 90, 90}));
    std::vector<CDocOb*> inner = Children(sub);
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[0]->GetTitle(), "C");
    EXPECT_EQ(inner[1]->GetTitle(), "B");
    for (CDocOb* child : inner) EXPECT_EQ(child->GetParent(), sub);

    // The wires, registered with their plugs.
    CUG* a = ChildModule(root, "A");
    CLine2* outer = ChildWires(root)[0];
    EXPECT_EQ(outer->GetFrom(), PlugOf(a, kOut));
    // The wire from A ends at a plug of the nested container itself, not at a module inside it.
    // The wiring inside, from B to C, belongs to the container.
    EXPECT_EQ(outer->GetTo(), sub->GetPlug(0));
    EXPECT_TRUE(PlugOf(a, kOut)->IsConnectedTo(sub->GetPlug(0)));
    CLine2* innerWire = ChildWires(sub)[0];
    EXPECT_EQ(innerWire->GetFrom()->GetOwner()->GetTitle(), "B");
    EXPECT_EQ(innerWire->GetTo()->GetOwner()->GetTitle(), "C");
    EXPECT_EQ(innerWire->GetParent(), sub);

    // The programs and the patch parameter.
    CPatchManager* manager = root->GetOwnPatchManager();
    ASSERT_NE(manager, nullptr);
    // The nested container answers with the root's manager, so both levels share one set of
    // programs.
    EXPECT_EQ(sub->GetPatchManager(), manager);
    EXPECT_EQ(root->GetProgramName(0), "Init");
    EXPECT_EQ(root->GetProgramName(1), "Lead");
    // Programs are indexed from 0 but numbered from 1 in this name, so index 2 reads 3.
    EXPECT_EQ(root->GetProgramName(2), "Patch   3");
    EXPECT_EQ(root->GetCurrentProgram(), 0);
    ASSERT_EQ(manager->GetParameters().size(), 1u);
    PatchParameter_base* parameter = manager->GetParameter(0);
    ASSERT_NE(parameter, nullptr);
    CUG* p = ChildModule(root, "P");
    EXPECT_EQ(parameter->GetPlug(), PlugOf(p, kLevel));
    EXPECT_EQ(parameter->GetName(), "Cutoff");
    // No program has been selected yet: loading alone must bring the value of program 0 to the
    // plug. The switches below then take it from 0.25 to 0.75 and on to 0.5, and as the values
    // differ, a switch without effect would show.
    EXPECT_FLOAT_EQ(LevelValue(p), 0.25f);
    root->SetProgram(1);
    EXPECT_EQ(root->GetCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(LevelValue(p), 0.75f);
    root->SetProgram(7);
    EXPECT_FLOAT_EQ(LevelValue(p), 0.5f);

    // The embedded file and the document's settings.
    ASSERT_EQ(doc.embeddedFiles.size(), 1u);
    EXPECT_EQ(doc.embeddedFiles[0]->GetFileName(), "x\\filter.dll");
    EXPECT_EQ(doc.embeddedFiles[0]->GetBytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(doc.settings.uniqueIdText, "WQnp");
    // The host parameters of the patch: the parameters the tree walks.
    EXPECT_EQ(root->GetSortedParameters().size(), 0u);
}

// The lengths run from 0, an empty input, to one byte short of the whole. The full load at the end
// shows that the bytes are otherwise good and that the refusals come from the cut.
TEST(NestedPatch, EveryTruncationIsRefusedCleanly) {
    NestedPatch patch;
    for (size_t n = 0; n < patch.bytes.size(); ++n) {
        LoadedPatchDocument doc;
        PatchLoadResult r = LoadPatchDocument(patch.bytes.data(), n, doc);
        ASSERT_EQ(r.status, PatchLoadStatus::kDamaged) << n;
        ASSERT_EQ(doc.root, nullptr) << n;
        ASSERT_TRUE(doc.embeddedFiles.empty()) << n;
    }
    LoadedPatchDocument doc;
    EXPECT_TRUE(LoadPatchDocument(patch.bytes.data(), patch.bytes.size(), doc).ok());
}

// A changed byte may still give a valid document, for instance when it is a letter of a title, so
// both outcomes are accepted. What is required is that a refused load hands out no root.
TEST(NestedPatch, EverySingleByteChangeIsLoadedOrRefusedCleanly) {
    NestedPatch patch;
    int refused = 0;
    for (size_t i = 0; i < patch.bytes.size(); ++i) {
        for (uint8_t delta : {uint8_t(1), uint8_t(0x80)}) {
            std::vector<uint8_t> bytes = patch.bytes;
            // The sum wraps at 256: adding 1 turns 0xFF into 0, and adding 0x80 flips the top bit,
            // so 0x05 becomes 0x85. Small and large errors in counts and lengths are both tried.
            bytes[i] = uint8_t(bytes[i] + delta);
            LoadedPatchDocument doc;
            PatchLoadResult r = LoadPatchDocument(bytes.data(), bytes.size(), doc);
            if (!r.ok()) {
                ++refused;
                ASSERT_EQ(doc.root, nullptr) << i;
            }
        }
    }
    // If nothing were refused, the check inside the loop would never have run.
    EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------------------
// Snapshots

// A document whose root is kept as the snapshot code wants it. The tree's
// classes only load, so its store writes the bytes of the state the test
// gives (as a storing half of the tree would).
class SnapshotTestDocument : public SnapshotDocument {
public:
    void StoreSnapshot(CMemFile& file) override {
        ++stores;
        // A later capture has to overwrite the earlier one from the start. Appended behind it, the
        // new state would not be what a restore finds first.
        file.SeekToBegin();
        // An empty vector may return a null pointer from data(), so nothing is written in that
        // case.
        if (!stateBytes.empty()) file.Write(stateBytes.data(), unsigned(stateBytes.size()));
    }
    void RestoreSnapshot(CMemFile& file) override {
        ++restores;
        // The root is passed by reference: success replaces it with the new tree, and failure
        // leaves it alone. The override cannot return the result, so it is kept for the test to
        // check.
        lastRestoreOk = RestoreRootSnapshot(file, root, &host);
    }
    std::vector<uint8_t> stateBytes;
    std::unique_ptr<CContainer> root;
    RecordingDocument host;
    int stores = 0, restores = 0;
    bool lastRestoreOk = false;
};

// The bytes are those of a bare root, without the top-level document record. The titles are
// written in the given order, but loading reverses it: X, Y, Z comes back with Z first.
std::vector<uint8_t> RootWithModules(const std::vector<std::string>& titles) {
    WriterArena arena;
    WContainer* root = MakeContainer(arena, "Main", kCurrentVersion);
    for (const std::string& title : titles) root->c.children.push_back(MakeModule(arena, title, kCurrentVersion).module);
    return WriteRoot(*root);
}

TEST(Snapshot, CheckpointsRestoreTheCapturedTreeAgainAndAgain) {
    SnapshotTestDocument document;
    {
        RootLoad first = LoadRoot(RootWithModules({"Now"}), kCurrentVersion);
        ASSERT_TRUE(first.ok);
        // Ownership moves from the load result to the document. The cast needs no check because
        // the bytes were written from a container just above.
        document.root.reset(static_cast<CContainer*>(first.root.release()));
    }
    document.stateBytes = RootWithModules({"X", "Y", "Z"});
    // The constructor already captures, as the store count of 1 shows, so stateBytes must be set
    // before this line.
    Checkpoint checkpoint(&document, "three modules");
    EXPECT_EQ(document.stores, 1);
    EXPECT_EQ(checkpoint.GetName(), "three modules");

    for (int round = 0; round < 2; ++round) {
        // The old address is only compared, not followed, since a restore releases that tree.
        CContainer* before = document.root.get();
        checkpoint.Restore();
        ASSERT_TRUE(document.lastRestoreOk);
        ASSERT_NE(document.root.get(), before);
        CContainer* root = document.root.get();
        std::vector<CDocOb*> children = Children(root);
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0]->GetTitle(), "Z");
        EXPECT_EQ(children[0]->GetParent(), root);
        EXPECT_EQ(root->GetDocument(), &document.host);
        EXPECT_TRUE(root->GetViewFlags() & CVF_STRUCTURE_OPEN);
        ASSERT_FALSE(document.host.views.empty());
        EXPECT_EQ(document.host.views.back(), (std::pair<CDocOb*, int>{root, VIEW_STRUCTURE}));
        // The live tree changes; the checkpoint keeps what it captured.
        children[0]->Delete();
        EXPECT_EQ(root->GetChildCount(), 2);
    }

    // A shorter capture leaves the old tail in the file; it is never read.
    document.stateBytes = RootWithModules({"Only"});
    checkpoint.Capture();
    EXPECT_EQ(document.stores, 2);
    checkpoint.Restore();
    ASSERT_TRUE(document.lastRestoreOk);
    ASSERT_EQ(document.root->GetChildCount(), 1);
    EXPECT_EQ(Children(document.root.get())[0]->GetTitle(), "Only");
}

// A checkpoint without a document accepts the calls and its file stays empty. With a document but
// no root the capture still happens, but the restore fails and creates no tree.
TEST(Snapshot, WithoutDocumentOrRootNothingHappens) {
    Checkpoint lonely(nullptr, "none");
    EXPECT_EQ(lonely.GetFile().GetLength(), 0u);
    lonely.Capture();
    lonely.Restore();
    EXPECT_EQ(lonely.GetFile().GetLength(), 0u);
    EXPECT_FALSE(lonely.SpareQuery());

    SnapshotTestDocument document;  // no root
    document.stateBytes = RootWithModules({"X"});
    Checkpoint checkpoint(&document, "x");
    checkpoint.Restore();
    EXPECT_FALSE(document.lastRestoreOk);
    EXPECT_EQ(document.root, nullptr);
}

TEST(Snapshot, DamagedSnapshotsKeepTheTree) {
    SnapshotTestDocument document;
    RootLoad first = LoadRoot(RootWithModules({"Keep"}), kCurrentVersion);
    ASSERT_TRUE(first.ok);
    document.root.reset(static_cast<CContainer*>(first.root.release()));
    const std::vector<uint8_t> good = RootWithModules({"X", "Y"});
    // Each proper prefix is tried, the empty file included. The root must remain the very same
    // object, not an equal copy, so a replacement may be put in place only after it has loaded in
    // full.
    for (size_t n = 0; n < good.size(); ++n) {
        CMemFile file;
        file.Write(good.data(), unsigned(n));
        CContainer* before = document.root.get();
        EXPECT_FALSE(RestoreRootSnapshot(file, document.root, nullptr)) << n;
        EXPECT_EQ(document.root.get(), before);
    }
    EXPECT_EQ(Children(document.root.get())[0]->GetTitle(), "Keep");
}

// Storing reports failure by its result, for a real tree as well as for a null root. This is why
// SnapshotTestDocument writes prepared bytes instead of storing its own root.
TEST(Snapshot, TheTreeCannotBeStoredByItsLoadOnlyClasses) {
    RootLoad load = LoadRoot(RootWithModules({"X"}), kCurrentVersion);
    ASSERT_TRUE(load.ok);
    CMemFile file;
    EXPECT_FALSE(StoreRootSnapshot(file, As<CContainer>(load)));
    EXPECT_FALSE(StoreRootSnapshot(file, nullptr));
}

}  // namespace
}  // namespace d3test
