// Patch memory: programs and names, handles, the state chunk in every
// format it reads (golden bytes, round trips, matching, damaged chunks) and
// the document form at its version gates.

#include "params/patch_manager.h"

#include "docmodel/doc_context.h"
#include "params/patch_parameter.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "tests/params/patch_test_support.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_patch.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

using patch_test::ListedParameter;
using patch_test::PerProgramParameter;
using patch_test::RecordingLink;

namespace {

// The first integer of a chunk picks its layout. CB carries parameter ids, patch parameter handles
// and value blocks; CA has ids but no handles or blocks; BA also stores ids yet is matched by
// position; FA stores parameter names in place of ids.
constexpr uint32_t kCB = 0x000D00CBu;
constexpr uint32_t kCA = 0x000D00CAu;
constexpr uint32_t kBA = 0x000D00BAu;
constexpr uint32_t kFA = 0x000D00FAu;

// Appends the default names of programs first to last, both included. Numbers are padded to three
// places, so within the bank a name is 6 + 3 = 9 characters and takes 10 bytes with its length
// byte; the chunk sizes below depend on this.
Bytes& DefaultNames(Bytes& b, int first, int last) {
    for (int k = first; k <= last; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "Patch %3d", k + 1);
        b.u8(9).raw(text);
    }
    return b;
}

// Copies the texts out of the message sink so that a test can count the boxes and compare their
// wording. An empty result means no box was recorded since the last Clear.
std::vector<CString> Boxes() {
    std::vector<CString> texts;
    for (const MessageBoxRecord& r : DefaultMessageBoxSink().Records()) texts.push_back(r.text);
    return texts;
}

class PatchManagerTest : public ::testing::Test {
protected:
    // The patch classes must be registered before a document record can create its parameters by
    // type id. The sink outlives a single test, so it is cleared at both ends to keep one test's
    // boxes out of the next one's count.
    void SetUp() override {
        RegisterPatchMemoryClasses();
        DefaultMessageBoxSink().SetEcho(false);
        DefaultMessageBoxSink().Clear();
    }
    void TearDown() override { DefaultMessageBoxSink().Clear(); }

    template <class P, class V>
    static P* Add(CPatchManager& m, const V& initial, int32_t handle = -1) {
        // Register takes ownership, so the raw pointer is fetched before the move; it stays usable
        // while the manager keeps the parameter. Handle -1 leaves the choice of a handle to the
        // manager.
        auto owned = std::make_unique<P>(initial);
        owned->SetHandle(handle);
        P* p = owned.get();
        m.Register(std::move(owned));
        return p;
    }
};

// ---------------------------------------------------------------------------
// Programs and handles

TEST_F(PatchManagerTest, ProgramNamesDefaultToTheirNumber) {
    CPatchManager m;
    // Programs count from 0 but their names from 1, so program 4 reads "Patch   5". The index -1
    // stands for the current program, both when getting and when setting a name.
    m.SetCurrentProgram(4);
    EXPECT_EQ(m.GetProgramName(-1), "Patch   5");
    EXPECT_EQ(m.GetProgramName(0), "Patch   1");
    EXPECT_EQ(m.GetProgramName(127), "Patch 128");
    m.SetProgramName(-1, "Lead");
    EXPECT_EQ(m.GetProgramName(4), "Lead");
    // Names outside 0 to 127 are dropped without an error. -1 is absent from this list because it
    // means the current program; -2 is the first negative index that is really outside.
    for (int32_t outside : {128, 500, -2}) {
        m.SetProgramName(outside, "x");
        EXPECT_FALSE(m.HasProgramName(outside)) << outside;
    }
    m.SetCurrentProgram(128);  // outside the bank: refused
    EXPECT_EQ(m.GetCurrentProgram(), 4);
}

TEST_F(PatchManagerTest, RegisterGivesTheLowestFreeHandle) {
    CPatchManager m;
    // Handles 0, 1 and 3 leave a gap at 2, which the next parameter without a handle fills. After
    // that 0 to 3 are taken, so the parameter asking for the occupied 1 ends up with 4.
    for (int32_t h : {0, 1, 3}) Add<PatchParameterInt>(m, 0, h);
    auto* fresh = Add<PatchParameterInt>(m, 0);
    EXPECT_EQ(fresh->GetHandle(), 2);
    auto* taken = Add<PatchParameterInt>(m, 0, 1);
    EXPECT_EQ(taken->GetHandle(), 4);
    // A free handle is kept even when it leaves a gap, here 5 to 9. A caller therefore can't use
    // the number of parameters as an upper limit for handles.
    auto* kept = Add<PatchParameterInt>(m, 0, 10);
    EXPECT_EQ(kept->GetHandle(), 10);
    EXPECT_EQ(kept->GetPatchManager(), &m);
    EXPECT_EQ(m.GetParameter(10), kept);
}

TEST_F(PatchManagerTest, HostParametersLeaveOutPrivateOnesInHandleOrder) {
    CPatchManager m;
    // Registration order is a, b, c but handle order is b (1), c (3), a (5). With c private the
    // host list must be b, a, which shows both the filter and the sort.
    auto* a = Add<PatchParameterInt>(m, 0, 5);
    auto* b = Add<PatchParameterInt>(m, 0, 1);
    auto* c = Add<PatchParameterInt>(m, 0, 3);
    c->GetPrivateVariable().SetValue(true);
    EXPECT_EQ(m.GetHostParameters(), (std::vector<PatchParameter_base*>{b, a}));
}

TEST_F(PatchManagerTest, CopyProgramCopiesTheCurrentProgramOfEveryParameter) {
    CPatchManager m;
    auto* a = Add<PatchParameterInt>(m, 0);
    auto* b = Add<PatchParameterFloat>(m, 0.0f);
    m.SetCurrentProgram(3);
    a->SetSlot(3, 7);
    b->SetSlot(3, 1.5f);
    // The source is the current program, 3, and the two arguments are an inclusive target range:
    // 10, 11 and 12 receive the values while 13 keeps its start value. One call serves parameters
    // of different types.
    m.CopyProgram(10, 12);
    EXPECT_EQ(a->GetSlot(11), 7);
    EXPECT_EQ(b->GetSlot(12), 1.5f);
    EXPECT_EQ(a->GetSlot(13), 0);
}

// ---------------------------------------------------------------------------
// Chunk: golden bytes

TEST_F(PatchManagerTest, EmptyBankChunkIsExactly1296Bytes) {
    CPatchManager m;
    Bytes expected;
    // With no parameters the chunk is the format mark, the counts of ids and handles, the program
    // count and the names: 4 x 4 + 128 x 10 = 1296 bytes.
    expected.u32(kCB).i32(0).i32(0).i32(128);
    DefaultNames(expected, 0, 127);
    const std::vector<uint8_t> chunk = m.GetChunk({}, false);
    EXPECT_EQ(chunk.size(), 1296u);
    EXPECT_EQ(chunk, expected.vec()) << Hex(chunk);
}

TEST_F(PatchManagerTest, EmptySingleProgramChunkIsExactly26Bytes) {
    CPatchManager m;
    m.SetCurrentProgram(4);
    Bytes expected;
    // The single form has the same layout with a program count of 1: 16 + 10 = 26 bytes. No
    // program index is stored, so the reader has to supply it from its own current program.
    expected.u32(kCB).i32(0).i32(0).i32(1);
    DefaultNames(expected, 4, 4);
    EXPECT_EQ(m.GetChunk({}, true), expected.vec());
    EXPECT_EQ(expected.size(), 26u);
}

TEST_F(PatchManagerTest, BankChunkWithAControlAndAPatchParameter) {
    CPatchManager m;
    Add<PatchParameterFloat>(m, 0.5f);
    PerProgramParameter slider(7, "Slider", "5.00");
    const std::vector<uint8_t> chunk = m.GetChunk({&slider}, false);
    Bytes expected;
    // The header is mark, id count, handle count, the id 7, the handle 0 given to the first
    // registered parameter, and the program count: 24 bytes. Names add 1280, the texts 128 x 5 =
    // 640 and the block 4 + 512, together 2460.
    expected.u32(kCB).i32(1).i32(1).i32(7).i32(0).i32(128);
    DefaultNames(expected, 0, 127);
    // Listed parameters are stored as one text for each program, straight after the names and
    // without a count of their own. A patch parameter block comes later, starts with its count and
    // holds raw values instead of text.
    for (int k = 0; k < 128; ++k) expected.u8(4).raw("5.00");
    expected.i32(128);
    for (int k = 0; k < 128; ++k) expected.f32(0.5f);
    EXPECT_EQ(chunk.size(), 2460u);
    EXPECT_EQ(chunk, expected.vec());
}

TEST_F(PatchManagerTest, PlainParametersRepeatTheirCurrentTextInEveryProgram) {
    CPatchManager m;
    // These parameters have one value for all programs, yet the chunk has no short form for that,
    // so the text is repeated 128 times. An empty text is written as well; leaving it out would
    // shift whatever follows.
    ListedParameter a(1, "A", "x"), b(2, "B", "yy"), c(3, "C", "");
    const std::vector<uint8_t> chunk = m.GetChunk({&a, &b, &c}, false);
    docwriter::ChunkFields fields;
    fields.ids = {1, 2, 3};
    fields.programNames = docwriter::DefaultProgramNames(0, 127);
    fields.valueTexts = {std::vector<std::string>(128, "x"), std::vector<std::string>(128, "yy"),
                         std::vector<std::string>(128, "")};
    EXPECT_EQ(chunk, docwriter::WriteChunk(fields));
}

// ---------------------------------------------------------------------------
// Chunk: round trips

struct Patch {
    // Each slot gets a value derived from its index, so a restore that shifts or mixes up programs
    // shows in a comparison. Slot 127 of the text parameter, for example, holds 127 x 3 = "381".
    Patch() {
        for (int k = 0; k < 128; ++k) {
            f->SetSlot(k, 0.01f * float(k));
            t->SetSlot(k, CString(std::to_string(k * 3)));
            control.texts[size_t(k)] = CString(std::to_string(k));
        }
        m.SetProgramName(3, "Three");
        m.SetProgramName(127, "Last");
    }
    // The list holds plain pointers into this object, so it is valid while the Patch lives. The
    // order matters too: it fixes the order of ids and texts in the chunk.
    CPatchManager::ParameterList List() { return {&control, &plain}; }

    // The manager must be declared before f and t: members are initialised in declaration order,
    // and the initialisers of those two register their parameters with it.
    CPatchManager m;
    PatchParameterFloat* f = PatchManagerTest_Add<PatchParameterFloat>(0.0f, 0);
    // Handle 2 leaves 1 unused, so the round trips also cover a bank whose handles have a gap.
    PatchParameterText* t = PatchManagerTest_Add<PatchParameterText>(CString(), 2);
    PerProgramParameter control{11, "Level", "0"};
    ListedParameter plain{12, "Mode", "2"};

    template <class P, class V>
    P* PatchManagerTest_Add(const V& v, int32_t handle) {
        auto owned = std::make_unique<P>(v);
        owned->SetHandle(handle);
        P* p = owned.get();
        m.Register(std::move(owned));
        return p;
    }
};

TEST_F(PatchManagerTest, BankWriteReadWriteGivesIdenticalBytes) {
    Patch a;
    const std::vector<uint8_t> first = a.m.GetChunk(a.List(), false);

    Patch b;
    // The target is wiped first. Otherwise both banks would hold the same values from the
    // constructor and equal bytes would prove nothing about the restored values.
    for (int k = 0; k < 128; ++k) {
        b.f->SetSlot(k, 0);
        b.t->SetSlot(k, "");
        b.control.texts[size_t(k)] = "";
    }
    b.plain.value = "";
    ASSERT_EQ(b.m.SetChunk(b.List(), first.data(), first.size(), false), ChunkRestoreResult::kRestored);
    EXPECT_EQ(b.m.GetChunk(b.List(), false), first);
    EXPECT_EQ(b.f->GetSlot(100), a.f->GetSlot(100));
    EXPECT_EQ(b.t->GetSlot(127), "381");
    EXPECT_EQ(b.control.texts[55], "55");
    EXPECT_EQ(b.plain.value, "2");
    EXPECT_EQ(b.plain.setValueTextCalls, 1);  // one value for all programs: set once
    EXPECT_EQ(b.m.GetProgramName(3), "Three");
    EXPECT_EQ(b.m.GetProgramName(4), "Patch   5");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PatchManagerTest, DefaultNamesOfABankComeBackAsStoredNames) {
    CPatchManager a, b;
    const std::vector<uint8_t> chunk = a.GetChunk({}, false);
    // A bank chunk stores a text for every program, default or not. Loading it turns the computed
    // defaults into stored names, so HasProgramName becomes true for all 128 programs although the
    // displayed names stay the same.
    b.SetChunk({}, chunk.data(), chunk.size(), false);
    for (int k = 0; k < 128; ++k) EXPECT_TRUE(b.HasProgramName(k)) << k;
    EXPECT_EQ(b.GetProgramName(9), "Patch  10");
}

TEST_F(PatchManagerTest, SingleProgramTouchesOnlyTheCurrentProgram) {
    Patch a;
    a.m.SetCurrentProgram(7);
    const std::vector<uint8_t> chunk = a.m.GetChunk(a.List(), true);

    Patch b;
    // The chunk doesn't say which program it came from; its values go to whatever program is
    // current in the target. Programs 6 and 8 are the neighbours that would change if the index
    // were off by one.
    b.m.SetCurrentProgram(7);
    for (int k = 0; k < 128; ++k) b.f->SetSlot(k, -1.0f);
    b.control.texts.fill("z");
    b.m.SetProgramName(6, "Six");
    b.plain.value = "9";
    ASSERT_EQ(b.m.SetChunk(b.List(), chunk.data(), chunk.size(), true), ChunkRestoreResult::kRestored);
    EXPECT_EQ(b.f->GetSlot(7), 0.07f);
    EXPECT_EQ(b.f->GetSlot(6), -1.0f);
    EXPECT_EQ(b.f->GetSlot(8), -1.0f);
    EXPECT_EQ(b.control.texts[7], "7");
    EXPECT_EQ(b.control.texts[6], "z");
    EXPECT_EQ(b.control.setPatchTextCalls, 1);
    // A parameter without program values has just one text, so a single program restore changes it
    // for the whole patch.
    EXPECT_EQ(b.plain.value, "2");
    // Program 7 had no name of its own, so the chunk carried the computed default "Patch   8" and
    // the restore stores that text here.
    EXPECT_EQ(b.m.GetProgramName(7), "Patch   8");
    EXPECT_EQ(b.m.GetProgramName(6), "Six");
    EXPECT_EQ(b.m.GetCurrentProgram(), 7);
}

TEST_F(PatchManagerTest, SingleProgramRefusesAChunkOfSeveralPrograms) {
    Patch a;
    const std::vector<uint8_t> bank = a.m.GetChunk(a.List(), false);
    Patch b;
    // The bank chunk taken beforehand serves as a snapshot of the whole state. Comparing it with a
    // second one after the refused restore covers the stored values, texts and names at once.
    const std::vector<uint8_t> before = b.m.GetChunk(b.List(), false);
    EXPECT_EQ(b.m.SetChunk(b.List(), bank.data(), bank.size(), true), ChunkRestoreResult::kRefused);
    EXPECT_EQ(b.m.GetChunk(b.List(), false), before);
}

// ---------------------------------------------------------------------------
// Chunk: older formats and matching

TEST_F(PatchManagerTest, OlderFormatsMatchByIdPositionOrName) {
    // The names and ids are those stored in the chunk, and entry j carries the text "v" plus j.
    // "-" is the start value, so in the expected list it marks a parameter that no entry reached.
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<int32_t> ids;
        std::vector<std::string> names;
        std::vector<std::string> expected;  // values of a, b, c afterwards
        bool mismatch;
    };
    // In the first CA row, id 3 is entry 0, so c gets v0, a gets v1 and b gets v2. In the BA row,
    // entries 0 to 2 fill a, b and c, then entry 3 returns to a and replaces v0 with v3. In the
    // last FA row "a" doesn't match "A", since case counts.
    const Case cases[] = {
        // By id: stored out of list order; the search from the head finds them.
        {"CA", kCA, {3, 1, 2}, {}, {"v1", "v2", "v0"}, false},
        {"CB", kCB, {2, 3}, {}, {"-", "v0", "v1"}, false},
        {"CA unknown id", kCA, {1, 99, 3}, {}, {"v0", "-", "v2"}, true},
        // By position: ids ignored; a fourth entry wraps to the head.
        {"BA", kBA, {50, 60, 70, 80}, {}, {"v3", "v1", "v2"}, false},
        // By name, byte for byte.
        {"FA", kFA, {}, {"C", "A"}, {"v1", "-", "v0"}, false},
        {"FA missing names", kFA, {}, {"a", "B", "Gone"}, {"-", "v1", "-"}, true},
    };
    for (const Case& c : cases) {
        DefaultMessageBoxSink().Clear();
        ListedParameter a(1, "A", "-"), b(2, "B", "-"), cc(3, "C", "-");
        docwriter::ChunkFields fields;
        fields.format = c.format;
        fields.ids = c.ids;
        fields.parameterNames = c.names;
        fields.programNames = {"One"};
        // FA chunks have no ids, so the number of entries comes from the names there. One text is
        // added for each entry because the chunk holds a single program.
        const size_t n = c.format == kFA ? c.names.size() : c.ids.size();
        for (size_t j = 0; j < n; ++j) fields.valueTexts.push_back({"v" + std::to_string(j)});
        const std::vector<uint8_t> chunk = docwriter::WriteChunk(fields);
        CPatchManager m;
        EXPECT_EQ(m.SetChunk({&a, &b, &cc}, chunk.data(), chunk.size(), false), ChunkRestoreResult::kRestored)
            << c.what;
        EXPECT_EQ(a.value, c.expected[0].c_str()) << c.what;
        EXPECT_EQ(b.value, c.expected[1].c_str()) << c.what;
        EXPECT_EQ(cc.value, c.expected[2].c_str()) << c.what;
        EXPECT_EQ(m.GetProgramName(0), "One") << c.what;
        // An unmatched entry doesn't make the restore fail: the result stays kRestored and the
        // message is the sole sign of it. Parameters that are merely absent from the chunk, like a
        // in the second CB row, raise no message.
        EXPECT_EQ(Boxes().size(), c.mismatch ? 1u : 0u) << c.what;
    }
}

TEST_F(PatchManagerTest, OlderFormatsCarryNoPatchParameterBlocks) {
    // A CA chunk ends after the value texts, though the manager has patch
    // parameters; they keep their values.
    CPatchManager m;
    auto* p = Add<PatchParameterInt>(m, 5);
    ListedParameter a(1, "A", "-");
    docwriter::ChunkFields fields;
    fields.format = kCA;
    fields.ids = {1};
    fields.programNames = {"X"};
    fields.valueTexts = {{"q"}};
    const std::vector<uint8_t> chunk = docwriter::WriteChunk(fields);
    EXPECT_EQ(m.SetChunk({&a}, chunk.data(), chunk.size(), false), ChunkRestoreResult::kRestored);
    EXPECT_EQ(a.value, "q");
    EXPECT_EQ(p->GetSlot(0), 5);
}

TEST_F(PatchManagerTest, UnknownFirstIntegerChangesNothing) {
    Patch b;
    const std::vector<uint8_t> before = b.m.GetChunk(b.List(), false);
    // 0x000D00CC lies just past the newest mark and 0xCB000D00 is CB with its bytes reversed. The
    // rest of the chunk is a valid CB body, so the first integer alone decides, and the answer is
    // kIgnored rather than kRefused.
    for (uint32_t format : {0u, 0x000D00CCu, 0xCB000D00u, 0xFFFFFFFFu}) {
        Bytes chunk;
        chunk.u32(format).i32(0).i32(0).i32(1).u8(1).raw("x");
        EXPECT_EQ(b.m.SetChunk(b.List(), chunk.data(), chunk.size(), false), ChunkRestoreResult::kIgnored);
    }
    EXPECT_EQ(b.m.GetChunk(b.List(), false), before);
    EXPECT_EQ(b.plain.setValueTextCalls, 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PatchManagerTest, MismatchesShowOneMessageAndTheRestStillApplies) {
    CPatchManager m;
    auto* p = Add<PatchParameterInt>(m, 0);
    ListedParameter a(1, "A", "-");
    docwriter::ChunkFields fields;
    // Ids 40, 41 and 42 match nothing, but the three misses are gathered into one box. Their texts
    // still have to be read past, otherwise "y" and the block behind them would be taken from the
    // wrong place.
    fields.ids = {40, 1, 41, 42};
    fields.handles = {p->GetHandle()};
    fields.programNames = {"P"};
    fields.valueTexts = {{"x"}, {"y"}, {"z"}, {"w"}};
    // The arguments are the type id, the value and the count: one int value 6 for the single
    // program of this chunk.
    fields.blocks = {docwriter::PatchValues::Repeat(8, 6, 1)};
    const std::vector<uint8_t> chunk = docwriter::WriteChunk(fields);
    EXPECT_EQ(m.SetChunk({&a}, chunk.data(), chunk.size(), false), ChunkRestoreResult::kRestored);
    EXPECT_EQ(Boxes(), std::vector<CString>{"Some parameters could not be loaded"});
    EXPECT_EQ(DefaultMessageBoxSink().Records()[0].type, unsigned(MB_OK));
    EXPECT_EQ(a.value, "y");
    EXPECT_EQ(p->GetSlot(0), 6);
}

TEST_F(PatchManagerTest, NoListedParametersAtAllIsAMismatch) {
    CPatchManager m;
    docwriter::ChunkFields fields;
    fields.ids = {1, 2};
    fields.programNames = {"P"};
    fields.valueTexts = {{"x"}, {"y"}};
    const std::vector<uint8_t> chunk = docwriter::WriteChunk(fields);
    // With an empty list there is nothing to search or match, but the two texts are still consumed
    // and the program name behind the counts is applied.
    EXPECT_EQ(m.SetChunk({}, chunk.data(), chunk.size(), false), ChunkRestoreResult::kRestored);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(m.GetProgramName(0), "P");
}

TEST_F(PatchManagerTest, AnUnknownHandleStopsTheBlocksWithTheMessage) {
    CPatchManager m;
    auto* p0 = Add<PatchParameterInt>(m, 0, 0);
    auto* p1 = Add<PatchParameterInt>(m, 0, 1);
    docwriter::ChunkFields fields;
    // Blocks follow in the order of the handles and carry a count but no type. The reader needs
    // the registered parameter to know how wide a value is, so it can't step over the block of
    // handle 9.
    fields.handles = {0, 9, 1};
    fields.programNames = {"P"};
    // The block of handle 9 has a type nobody knows: whatever follows cannot
    // be read.
    fields.blocks = {docwriter::PatchValues::Repeat(8, 3, 1), docwriter::PatchValues::RepeatText("?", 1),
                     docwriter::PatchValues::Repeat(8, 4, 1)};
    const std::vector<uint8_t> chunk = docwriter::WriteChunk(fields);
    EXPECT_EQ(m.SetChunk({}, chunk.data(), chunk.size(), false), ChunkRestoreResult::kRestored);
    // What was read before the unknown handle stays applied: handle 0 gets 3. The block of handle
    // 1 comes after the stop, so its 4 is lost and the slot keeps 0.
    EXPECT_EQ(p0->GetSlot(0), 3);
    EXPECT_EQ(p1->GetSlot(0), 0);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(PatchManagerTest, ProgramsPastTheBankAreReadAndDropped) {
    CPatchManager m;
    auto* p = Add<PatchParameterInt>(m, 0);
    PerProgramParameter control(1, "C", "-");
    docwriter::ChunkFields fields;
    fields.ids = {1};
    fields.handles = {p->GetHandle()};
    // Indexes 0 to 129 make 130 programs, two more than the bank holds. The surplus names, texts
    // and block values must still be consumed, since each section starts right where the one
    // before it ends.
    fields.programNames = docwriter::DefaultProgramNames(0, 129);
    fields.programNames[128] = "Extra";
    std::vector<std::string> texts;
    for (int k = 0; k < 130; ++k) texts.push_back(std::to_string(k));
    fields.valueTexts = {texts};
    fields.blocks = {docwriter::PatchValues::Repeat(8, 2, 130)};
    const std::vector<uint8_t> chunk = docwriter::WriteChunk(fields);
    EXPECT_EQ(m.SetChunk({&control}, chunk.data(), chunk.size(), false), ChunkRestoreResult::kRestored);
    EXPECT_EQ(m.GetProgramNames().size(), 128u);
    // The two surplus texts aren't passed on to the control: it receives 128 calls for the 130
    // texts in the chunk.
    EXPECT_EQ(control.setPatchTextCalls, 128);
    EXPECT_EQ(control.texts[127], "127");
    EXPECT_EQ(p->GetSlot(127), 2);
    EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------
// Chunk: damaged input

TEST_F(PatchManagerTest, EveryTruncationOfAChunkIsRefusedAndChangesNothing) {
    Patch a;
    a.m.SetCurrentProgram(2);
    for (bool single : {false, true}) {
        // Both forms are cut at every length from 0 to one byte short. The target is built anew
        // for each form because the last step of the loop restores the full chunk into it.
        const std::vector<uint8_t> chunk = a.m.GetChunk(a.List(), single);
        Patch b;
        b.m.SetCurrentProgram(2);
        for (int k = 0; k < 128; ++k) b.f->SetSlot(k, 9.0f);
        b.control.texts.fill("q");
        b.plain.value = "q";
        const std::vector<uint8_t> before = b.m.GetChunk(b.List(), false);
        for (size_t n = 0; n < chunk.size(); ++n) {
            // The shortened chunk is copied into a vector of its own, so the cut-off bytes don't
            // sit right behind the end where a read past it would still find sensible data.
            std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + long(n));
            ASSERT_EQ(b.m.SetChunk(b.List(), cut.data(), cut.size(), single), ChunkRestoreResult::kRefused) << n;
        }
        EXPECT_EQ(b.m.GetChunk(b.List(), false), before);
        // The call counts show more than the values do: no setter ran, even when the cut fell in
        // the last block. The whole chunk has to be parsed before the first value is applied.
        EXPECT_EQ(b.plain.setValueTextCalls, 0);
        EXPECT_EQ(b.control.setPatchTextCalls, 0);
        EXPECT_TRUE(Boxes().empty());
        // The complete chunk is accepted by the same target, which proves that the refusals came
        // from the missing bytes and not from a mismatch in the setup.
        EXPECT_EQ(b.m.SetChunk(b.List(), chunk.data(), chunk.size(), single), ChunkRestoreResult::kRestored);
    }
    // No data at all counts as a damaged chunk and gives kRefused, unlike an unknown first
    // integer, which gives kIgnored.
    EXPECT_EQ(a.m.SetChunk(a.List(), nullptr, 0, false), ChunkRestoreResult::kRefused);
}

TEST_F(PatchManagerTest, HostileCountsAreRefusedWithoutAllocating) {
    struct Case {
        const char* what;
        Bytes chunk;
    };
    // In the N x C row the ids and names are all present, but 0x10000 x 0x10000 is 2^32 texts, a
    // product that becomes 0 in 32 bits. The long string uses the archive's growing length prefix:
    // 0xFF leads to a 16-bit length and 0xFFFF to a 32-bit one.
    const Case cases[] = {
        {"N huge", Bytes().u32(kCB).i32(INT_MAX).i32(0)},
        {"N negative", Bytes().u32(kCA).i32(-1).i32(1)},
        {"M huge", Bytes().u32(kCB).i32(0).i32(INT_MAX).i32(1)},
        {"M negative", Bytes().u32(kCB).i32(0).i32(-3)},
        {"FA names huge", Bytes().u32(kFA).i32(0x40000000).u8(0)},
        {"C huge", Bytes().u32(kCA).i32(0).i32(INT_MAX).u8(0)},
        {"C negative", Bytes().u32(kCA).i32(0).i32(-1)},
        {"N x C beyond the bytes", Bytes().u32(kCA).i32(0x10000).fill(0x40000, 0).i32(0x10000).fill(0x10000, 0)},
        {"string longer than the chunk", Bytes().u32(kCA).i32(0).i32(1).u8(0xFF).u16(0xFFFF).u32(0x7FFFFFFF)},
        {"block count huge", Bytes().u32(kCB).i32(0).i32(1).i32(0).i32(1).u8(0).i32(INT_MAX)},
        {"block count negative", Bytes().u32(kCB).i32(0).i32(1).i32(0).i32(1).u8(0).i32(-7)},
    };
    for (const Case& c : cases) {
        CPatchManager m;
        auto* p = Add<PatchParameterInt>(m, 1);
        EXPECT_EQ(m.SetChunk({}, c.chunk.data(), c.chunk.size(), false), ChunkRestoreResult::kRefused) << c.what;
        EXPECT_EQ(p->GetSlot(0), 1) << c.what;
        // In the two block count rows the program name before the bad count is readable. It must
        // not be stored either, because a refused chunk leaves no partial result.
        EXPECT_TRUE(m.GetProgramNames().empty()) << c.what;
    }
}

TEST_F(PatchManagerTest, ChunkOperationsInTheWrongDirectionRaiseTheArchiveError) {
    CPatchManager m;
    // The cause names what the archive can do: writing a chunk to a loading archive reports
    // readOnly, and reading one from a storing archive reports writeOnly.
    ArchiveReader reader(Bytes().u32(kCB));
    try {
        m.WriteChunk({}, reader.ar(), false);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    ArchiveWriter writer;
    try {
        m.ReadChunk({}, writer.ar(), false);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
}

// ---------------------------------------------------------------------------
// Engine

TEST_F(PatchManagerTest, EngineLinkRegistersAndUnregistersEveryone) {
    // The link is declared outside the inner block because the manager uses it while being
    // destroyed: the receivers must be gone once the block ends, without an explicit
    // SetEngineLink(nullptr).
    RecordingLink link;
    {
        CPatchManager m;
        auto* a = Add<PatchParameterInt>(m, 0);
        m.SetEngineLink(&link);
        auto* b = Add<PatchParameterInt>(m, 0);  // registered later: gets a handle too
        EXPECT_NE(m.GetMessageHandle(), 0);
        EXPECT_NE(a->GetMessageHandle(), 0);
        EXPECT_NE(b->GetMessageHandle(), 0);
        // The three receivers are the manager itself and its two parameters. Removing the link
        // sets the message handles back to 0, and setting it again registers all three anew.
        EXPECT_EQ(link.receivers.size(), 3u);
        m.SetEngineLink(nullptr);
        EXPECT_TRUE(link.receivers.empty());
        EXPECT_EQ(a->GetMessageHandle(), 0);
        m.SetEngineLink(&link);
        EXPECT_EQ(link.receivers.size(), 3u);
    }
    EXPECT_TRUE(link.receivers.empty());
}

// ---------------------------------------------------------------------------
// Document form

std::vector<uint8_t> ManagerRecord(int32_t version, const docwriter::PatchManagerFields& fields) {
    return docwriter::Write(docwriter::WPatchManager(fields), version);
}

// Reads a manager record as the container does, with a load context of the
// version; null when the document was refused (failure text in *why).
std::unique_ptr<CPatchManager> LoadManager(const std::vector<uint8_t>& bytes, int32_t version,
                                           uint64_t* left = nullptr, CString* why = nullptr) {
    ArchiveReader reader(bytes);
    DocumentLoadContext context(version);
    // The context supplies the document version to the version gates, so it has to be attached
    // before the first object is read. Commit runs after the whole record has been read.
    context.AttachTo(reader.ar());
    try {
        CPatchManager* m = nullptr;
        reader.ar() >> m;
        context.Commit(reader.ar(), m);
        // The number of unread bytes lets a test prove that the layout of a version was consumed
        // exactly, not just that the values came out right.
        if (left) *left = reader.remaining();
        return std::unique_ptr<CPatchManager>(m);
    } catch (const CArchiveException&) {
        if (why) *why = context.GetFailureText();
        return nullptr;
    }
}

docwriter::PatchParameterFields Param(int32_t handle, docwriter::PatchValues values, std::string name = "P") {
    docwriter::PatchParameterFields p;
    p.handle = handle;
    p.name = std::move(name);
    p.values = std::move(values);
    return p;
}

// One document version and whether its manager record contains the patch parameters. The list is
// absent at 95310 and present from 95311 on.
struct ManagerGate {
    int32_t version;
    bool parameters;
};

class PatchManagerDocumentTest : public PatchManagerTest, public ::testing::WithParamInterface<ManagerGate> {};

TEST_P(PatchManagerDocumentTest, ReadsItsVersionsLayout) {
    const ManagerGate g = GetParam();
    docwriter::PatchManagerFields fields;
    fields.currentProgram = 6;
    fields.names = {{0, "Init"}, {6, "Bass"}};
    // The parameters are stored with handle 2 before handle 0, so looking them up by handle can't
    // be confused with looking them up by position. The start value 99 of left makes sure the
    // loader really wrote the 0.
    fields.parameters = {Param(2, docwriter::PatchValues::Repeat(8, 11, 128), "Depth"),
                         Param(0, docwriter::PatchValues::RepeatText("a.wav", 128))};
    uint64_t left = 99;
    std::unique_ptr<CPatchManager> m = LoadManager(ManagerRecord(g.version, fields), g.version, &left);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(m->GetCurrentProgram(), 6);
    EXPECT_EQ(m->GetProgramName(0), "Init");
    EXPECT_EQ(m->GetProgramName(-1), "Bass");
    EXPECT_EQ(m->GetProgramName(1), "Patch   2");
    if (!g.parameters) {
        EXPECT_TRUE(m->GetParameters().empty());
        return;
    }
    ASSERT_EQ(m->GetParameters().size(), 2u);
    auto* depth = dynamic_cast<PatchParameterInt*>(m->GetParameter(2));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetSlot(6), 11);
    EXPECT_EQ(depth->GetPatchManager(), m.get());
    // The name has a later gate than the parameter list. Of the versions tested here just 95710
    // stores it; the older ones load the same parameter with an empty name.
    EXPECT_EQ(depth->GetName(), g.version > kPatchParamNameVersion ? "Depth" : "");
    auto* file = dynamic_cast<PatchParameterText*>(m->GetParameter(0));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSlot(127), "a.wav");
}

// The versions cover both sides of the parameter gate. They also cover both list forms: a counted
// list, as at 95315, and a list closed by an end mark, as at 95710. The version number serves as
// the test name because it is unique and made of digits.
INSTANTIATE_TEST_SUITE_P(VersionGates, PatchManagerDocumentTest,
                         ::testing::Values(ManagerGate{95310, false}, ManagerGate{95311, true},
                                           ManagerGate{95320, true}, ManagerGate{95321, true},
                                           ManagerGate{95710, true}),
                         [](const auto& info) { return std::to_string(info.param.version); });

TEST_F(PatchManagerTest, DocumentDropsWhatTheBankCannotHold) {
    docwriter::PatchManagerFields fields;
    // Program 300 falls back to 0 instead of failing the load. In the document -1 isn't the
    // current program as it is in the name calls, so that entry is dropped together with 128, and
    // 127 remains.
    fields.currentProgram = 300;
    fields.names = {{-1, "neg"}, {128, "past"}, {127, "ok"}};
    fields.parameters = {Param(1, docwriter::PatchValues::Repeat(6, 1, 128)),
                         Param(1, docwriter::PatchValues::Repeat(6, 2, 128))};  // same handle
    uint64_t left = 99;
    std::unique_ptr<CPatchManager> m = LoadManager(ManagerRecord(95710, fields), 95710, &left);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(m->GetCurrentProgram(), 0);
    EXPECT_EQ(m->GetProgramNames().size(), 1u);
    EXPECT_EQ(m->GetProgramName(127), "ok");
    ASSERT_EQ(m->GetParameters().size(), 1u);
    // Of two parameters with the same handle the first one wins, hence 1.0. The second is read to
    // its end and dropped; it isn't moved to a free handle as Register does at run time.
    EXPECT_EQ(static_cast<PatchParameterFloat*>(m->GetParameter(1))->GetSlot(0), 1.0f);
}

TEST_F(PatchManagerTest, DocumentRefusals) {
    struct Case {
        const char* what;
        int32_t version;
        docwriter::PatchManagerFields fields;
        const char* failureText;  // null: a plain archive error
    };
    docwriter::PatchManagerFields unknownType;
    unknownType.parameters = {Param(0, docwriter::PatchValues::Repeat(6, 1, 128))};
    // Overrides the type id in front of the entry while the values stay those of a float. Id 2
    // belongs to no registered type, and 22 is the id that the float type uses towards the engine,
    // which isn't valid in a document.
    unknownType.entryTypeIds = {2};
    docwriter::PatchManagerFields engineType = unknownType;
    engineType.entryTypeIds = {22};
    docwriter::PatchManagerFields negativeCount;
    negativeCount.countField = INT_MIN;
    docwriter::PatchManagerFields hugeCount;
    hugeCount.countField = 0x7FFFFFFF;
    docwriter::PatchManagerFields noTerminator;
    // 6 is the type id of the float parameter, so instead of ending the list the reader starts on
    // another parameter and runs out of bytes.
    noTerminator.terminator = 6;  // reads on into nothing
    const Case cases[] = {
        {"unknown type id", 95710, unknownType, "The document holds a patch parameter of unknown type 2"},
        {"engine twin's type id", 95710, engineType, "The document holds a patch parameter of unknown type 22"},
        {"negative parameter count", 95315, negativeCount, nullptr},
        {"parameter count beyond the bytes", 95315, hugeCount, nullptr},
        {"list without its end", 95710, noTerminator, nullptr},
    };
    for (const Case& c : cases) {
        CString why;
        // The count cases use version 95315, where the list starts with a count; at 95710 it is
        // ended by a mark instead. A plain archive error must leave the failure text empty.
        EXPECT_EQ(LoadManager(ManagerRecord(c.version, c.fields), c.version, nullptr, &why), nullptr) << c.what;
        EXPECT_EQ(why, c.failureText ? c.failureText : "") << c.what;
    }
    // Hostile name counts.
    for (int32_t count : {-1, 0x7FFFFFFF}) {
        Bytes record;
        // Written by hand: program 0, the name count, then bytes for one entry at most. A negative
        // count and one far beyond the remaining bytes both have to be refused.
        record.classRecord(1, "CPatchManager").i32(0).i32(count).i32(0).u8(0);
        EXPECT_EQ(LoadManager(record.vec(), 95710), nullptr) << count;
    }
}

TEST_F(PatchManagerTest, EveryTruncationOfADocumentRecordIsRefused) {
    docwriter::PatchManagerFields fields;
    fields.currentProgram = 1;
    fields.names = {{1, "One"}};
    fields.parameters = {Param(0, docwriter::PatchValues::Repeat(0, 1, 128)),
                         Param(1, docwriter::PatchValues::RepeatText("t", 128))};
    // The two versions cover the counted and the terminated list. In the terminated form a cut
    // behind the last parameter also has to fail, since the missing end mark can't be taken as the
    // end of the list.
    for (int32_t version : {95315, 95710}) {
        const std::vector<uint8_t> bytes = ManagerRecord(version, fields);
        for (size_t n = 0; n < bytes.size(); ++n)
            ASSERT_EQ(LoadManager(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)), version), nullptr)
                << version << " " << n;
        EXPECT_NE(LoadManager(bytes, version), nullptr);
    }
}

TEST_F(PatchManagerTest, StoringTheDocumentFormRaisesTheWriteOnlyError) {
    CPatchManager m;
    ArchiveWriter writer;
    try {
        // The manager reads its document form but doesn't write it. The cause is the same
        // writeOnly that ReadChunk gives for a storing archive, because Serialize treats the call
        // as a read.
        m.Serialize(writer.ar());
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
}

}  // namespace
