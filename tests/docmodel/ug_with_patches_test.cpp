// Modules with patch memory: bank and program files (layout, ids, round
// trips through real files, damaged files), the chunk operations over a
// patch manager, and patch parameters made for, bound to and read with the
// plugs of a module.

#include "docmodel/ug_with_patches.h"

#include "docmodel/doc_context.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Packs four characters with the first in the highest byte, the order BigEndianAt reads them from
// a file: "Abcd" gives 0x41626364. The uint8_t casts keep a character above 0x7F from spreading
// its sign into the other bytes. The text must have at least four characters.
constexpr uint32_t FourCC(const char* t) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Each value is both the row of the pin in kPatchPins and the index of its plug in GetPlug, so the
// two lists must stay in the same order.
enum PatchPin : int { kCutoff, kMode, kSteps, kGate, kSample, kAudio, kPlain, kPinCount };

constexpr uint32_t kPatchFlags = PF_GUI | PF_GUI_PATCH_PARAMETER;
// The first five rows are flagged and have a datatype with a patch parameter. The last two each
// fail one condition: Audio is flagged but has no parameter type, and Plain has a usable datatype
// but no flags.
constexpr PinRecord kPatchPins[] = {
    {u"Cutoff", DR_IN, DT_FLOAT, u"2.5", nullptr, kPatchFlags},
    {u"Mode", DR_IN, DT_ENUM, u"1", u"Off=0,On=1", kPatchFlags},
    {u"Steps", DR_IN, DT_INT, u"3", nullptr, kPatchFlags},
    {u"Gate", DR_IN, DT_BOOL, u"1", nullptr, kPatchFlags},
    {u"Sample", DR_IN, DT_TEXT, u"a.wav", u"wav", kPatchFlags},
    {u"Audio", DR_IN, DT_AUDIO, u"0", nullptr, kPatchFlags},  // no patch parameter type
    {u"Plain", DR_IN, DT_FLOAT, u"0", nullptr, 0},
};
// Catches a row or an enumerator added on one side only; two rows swapped would still compile.
static_assert(std::size(kPatchPins) == kPinCount);

// The type is static because modules are handed a pointer to it; one instance serves all the tests
// and outlives their modules.
Module_Info* PatchModuleType() {
    static Module_Info type(ModuleRecord{0, "D2 Patch Module", 0, 0, nullptr, nullptr, MF_PANEL_VIEW | MF_STRUCTURE_VIEW,
                                         kPatchPins, kPinCount});
    return &type;
}

// A module with programs whose chunk is the patch memory it is given, as a
// container's is.
class PatchModule : public CUG_with_patches {
public:
    // The manager is borrowed, not owned, so it has to outlive the module; the tests declare it
    // first. It may be null, which stands for a module without patch memory.
    explicit PatchModule(CPatchManager* m, Module_Info* type = nullptr) : CUG_with_patches(type), manager(m) {}
    CPatchManager* GetPatchManager() override { return manager; }
    int32_t GetUniqueId() override { return int32_t(id); }
    // Program -1 means the current program, so the name follows SetCurrentProgram.
    CString GetFxProgramName() override { return manager ? manager->GetProgramName(-1) : CString(); }
    void SetFxProgramName(const CString& name) override {
        if (manager) manager->SetProgramName(-1, name);
    }
    // The block placed in data stays the property of the callee and is replaced by the next call,
    // so a caller that needs it longer must copy it.
    int32_t GetChunk(void** data, bool isProgram) override {
        return GetPatchManagerChunk(manager, parameters, data, isProgram);
    }
    int32_t SetChunk(const void* data, int32_t size, bool isProgram) override {
        return SetPatchManagerChunk(manager, parameters, data, size, isProgram);
    }
    // Counts the notifications, so that a test can tell a load that reported its change from one
    // that did not.
    void OnProgramChanged() override { ++programChanges; }

    CPatchManager* manager;
    // Stays empty in these tests; it is there because the chunk functions take a parameter list
    // beside the manager.
    std::vector<generic_parameter*> parameters;
    uint32_t id = FourCC("Abcd");
    int programChanges = 0;
};

// Returns the texts of the message boxes recorded since the last Clear, in order. An empty result
// is how the tests prove that an operation was silent.
std::vector<CString> Boxes() {
    std::vector<CString> texts;
    for (const MessageBoxRecord& r : DefaultMessageBoxSink().Records()) texts.push_back(r.text);
    return texts;
}

// Does no range check: the caller must know that four bytes exist at the offset, which is why the
// layout tests assert the file size first.
uint32_t BigEndianAt(const std::vector<uint8_t>& b, size_t offset) {
    return uint32_t(b[offset]) << 24 | uint32_t(b[offset + 1]) << 16 | uint32_t(b[offset + 2]) << 8 |
           uint32_t(b[offset + 3]);
}

class UgWithPatchesTest : public ::testing::Test {
protected:
    // The hooks and document classes must be in place before a test makes or reads modules. The
    // message box sink is shared by the whole process, so records left by an earlier test are
    // cleared.
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
        DefaultMessageBoxSink().Clear();
        // The folder carries the test's name, so different tests do not share files.
        folder = std::filesystem::temp_directory_path() /
                 ("wq_d2_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes what a run that ended before TearDown may have left; a stale file could make an
        // existence check pass wrongly.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The file browser is a process-wide setting, and a later test that relies on having no
        // dialog would otherwise get this one.
        SetFxFileBrowser(nullptr);
        DefaultMessageBoxSink().Clear();
        std::filesystem::remove_all(folder);
    }

    // A patch memory with two parameters and some programs and names.
    static void Fill(CPatchManager& m, float base) {
        // Slot k of the float holds base + k, so one value reveals both the memory and the program
        // it came from: with base 5, slot 3 holds 8. The float is registered first and so gets
        // handle 0, which the casts of GetParameter(0) elsewhere depend on.
        auto f = std::make_unique<PatchParameterFloat>(base);
        auto t = std::make_unique<PatchParameterText>(CString("t"));
        for (int k = 0; k < 128; ++k) f->SetSlot(k, base + float(k));
        t->SetSlot(9, "nine");
        m.Register(std::move(f));
        m.Register(std::move(t));
        m.SetProgramName(0, "First");
    }

    std::string Path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

// ---------------------------------------------------------------------------
// File layout

TEST_F(UgWithPatchesTest, ProgramFileStartsWithItsHeaderAndCutsTheNameAt20) {
    // The name has 25 letters, five more than the file keeps.
    CPatchManager m;
    Fill(m, 0.0f);
    m.SetProgramName(-1, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    PatchModule module(&m);
    const std::vector<uint8_t> file = module.MakeFxBytes(true);
    const std::vector<uint8_t> chunk = m.GetChunk({}, true);
    // The chunk follows 60 bytes: 28 of header, 28 of name field and 4 of chunk size. Stopping
    // here on a mismatch keeps the fixed offsets below from reading past a short file.
    ASSERT_EQ(file.size(), 60 + chunk.size());
    const std::vector<uint8_t> head(file.begin(), file.begin() + 16);
    EXPECT_EQ(head, (std::vector<uint8_t>{'C', 'c', 'n', 'K', 0, 0, 0, 0, 'F', 'P', 'C', 'h', 0, 0, 0, 1}));
    EXPECT_EQ(BigEndianAt(file, 16), FourCC("Abcd"));
    EXPECT_EQ(BigEndianAt(file, 20), 0u);
    EXPECT_EQ(BigEndianAt(file, 24), 1u);
    EXPECT_EQ(std::string(file.begin() + 28, file.begin() + 48), "ABCDEFGHIJKLMNOPQRST");
    // The name field is 28 bytes wide but only 20 are used, so at least eight zeros always end the
    // name.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 48, file.begin() + 56), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(BigEndianAt(file, 56), chunk.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 60, file.end()), chunk);

    // The same file is built by the separate test writer, so a mistake in the offsets above cannot
    // hide one in the module.
    docwriter::FxFileFields expected;
    expected.fxId = FourCC("Abcd");
    expected.programName = "ABCDEFGHIJKLMNOPQRST";
    expected.chunk = chunk;
    EXPECT_EQ(file, docwriter::WriteFxFile(expected));
}

TEST_F(UgWithPatchesTest, BankFileHasItsChunkAtOffset160) {
    CPatchManager m;
    Fill(m, 1.0f);
    PatchModule module(&m);
    const std::vector<uint8_t> file = module.MakeFxBytes(false);
    const std::vector<uint8_t> chunk = m.GetChunk({}, false);
    // A bank has a block of 128 zero bytes where a program has its 28-byte name, so its chunk
    // starts at 28 + 128 + 4 = 160.
    ASSERT_EQ(file.size(), 160 + chunk.size());
    EXPECT_EQ(BigEndianAt(file, 8), FourCC("FBCh"));
    // The count field holds the number of programs, where a program file has 1.
    EXPECT_EQ(BigEndianAt(file, 24), 128u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 28, file.begin() + 156), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(BigEndianAt(file, 156), chunk.size());

    docwriter::FxFileFields expected;
    expected.isProgram = false;
    expected.fxId = FourCC("Abcd");
    expected.count = 128;
    expected.chunk = chunk;
    EXPECT_EQ(file, docwriter::WriteFxFile(expected));
}

TEST_F(UgWithPatchesTest, ParseFindsTheChunkAndRefusesSizesPastTheEnd) {
    docwriter::FxFileFields fields;
    fields.programName = std::string(28, 'n');  // a name without its zero
    fields.chunk = {1, 2, 3};
    std::vector<uint8_t> file = docwriter::WriteFxFile(fields);
    FxFileContents contents;
    // The name fills its whole field, so the parser has to stop at 28 characters by itself;
    // reading on to a zero would take in the bytes of the chunk size.
    ASSERT_EQ(ParseFxFile(file.data(), file.size(), true, contents), FxParseStatus::kOk);
    EXPECT_EQ(contents.programName, CString(std::string(28, 'n')));
    EXPECT_EQ(contents.chunkOffset, 60u);
    EXPECT_EQ(contents.chunkSize, 3u);
    // 4 is one more than the three bytes present. The others catch careless arithmetic: 0x7FFFFFFF
    // plus the offset 60 overflows a signed 32-bit sum, 0x80000000 is negative when taken as
    // signed, and 60 + 0xFFFFFFFF wraps to 59 in 32 bits, which would seem to fit in the file.
    for (uint32_t size : {4u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        fields.chunkSizeField = size;
        file = docwriter::WriteFxFile(fields);
        EXPECT_EQ(ParseFxFile(file.data(), file.size(), true, contents), FxParseStatus::kBadChunkSize) << size;
    }
    // A program file read as a bank is too short for the second block.
    fields.chunkSizeField.reset();
    // The file has 63 bytes, enough for a program but far below the 160 that come before a bank's
    // chunk.
    file = docwriter::WriteFxFile(fields);
    EXPECT_EQ(ParseFxFile(file.data(), file.size(), false, contents), FxParseStatus::kTooShort);
    // One byte less than the fixed part of a program file.
    EXPECT_EQ(ParseFxFile(file.data(), 59, true, contents), FxParseStatus::kTooShort);
}

// ---------------------------------------------------------------------------
// Loading

TEST_F(UgWithPatchesTest, FilesLoadOnlyIntoModulesOfTheirId) {
    // Equal ids load. A file marked with four spaces or with WQvx also loads into the Abcd module,
    // and a WQvx module takes a file with the foreign id Zzzz. The comparison respects case, so
    // abcd is refused by Abcd.
    struct Case {
        const char* fileId;
        const char* moduleId;
        bool loads;
    } cases[] = {
        {"Abcd", "Abcd", true}, {"    ", "Abcd", true}, {"WQvx", "Abcd", true},
        {"Zzzz", "WQvx", true}, {"Wxyz", "Abcd", false}, {"abcd", "Abcd", false},
    };
    for (const Case& c : cases) {
        DefaultMessageBoxSink().Clear();
        CPatchManager source;
        Fill(source, 5.0f);
        docwriter::FxFileFields fields;
        fields.isProgram = false;
        fields.fxId = FourCC(c.fileId);
        fields.chunk = source.GetChunk({}, false);
        const std::vector<uint8_t> file = docwriter::WriteFxFile(fields);

        CPatchManager target;
        Fill(target, 0.0f);
        PatchModule module(&target);
        module.id = FourCC(c.moduleId);
        EXPECT_EQ(module.LoadFxBytes(false, file.data(), file.size()), c.loads) << c.fileId;
        auto* f = static_cast<PatchParameterFloat*>(target.GetParameter(0));
        // Slot 3 is 5 + 3 = 8 when the file was taken and keeps the target's own 0 + 3 = 3 when it
        // was refused.
        EXPECT_EQ(f->GetSlot(3), c.loads ? 8.0f : 3.0f) << c.fileId;
        if (c.loads)
            EXPECT_TRUE(Boxes().empty()) << c.fileId;
        else
            EXPECT_EQ(Boxes(), std::vector<CString>{CString("This file not compatible - ") + c.fileId});
    }
}

// Cuts the file at each length from zero to one byte short, so each field boundary and each point
// within the chunk is covered. One target is used for all the cuts, which means that damage from
// any of them would show in the comparison afterwards.
TEST_F(UgWithPatchesTest, EveryTruncationOfAFileIsRefusedAndChangesNothing) {
    CPatchManager source;
    Fill(source, 5.0f);
    source.SetProgramName(-1, "Saved");
    PatchModule writer(&source);
    for (bool isProgram : {true, false}) {
        const std::vector<uint8_t> file = writer.MakeFxBytes(isProgram);
        CPatchManager target;
        Fill(target, 0.0f);
        PatchModule module(&target);
        const std::vector<uint8_t> before = target.GetChunk({}, false);
        for (size_t n = 0; n < file.size(); ++n) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
            ASSERT_FALSE(module.LoadFxBytes(isProgram, cut.data(), cut.size())) << n;
        }
        EXPECT_EQ(target.GetChunk({}, false), before);
        EXPECT_EQ(target.GetProgramName(-1), "First");
        // Damaged files are refused silently at this level; only a file with the wrong id brings
        // up a message.
        EXPECT_TRUE(Boxes().empty());
        // The uncut file must still load, or the refusals above could have come from a file that
        // was never valid.
        EXPECT_TRUE(module.LoadFxBytes(isProgram, file.data(), file.size()));
        EXPECT_EQ(target.GetProgramName(-1), "Saved");
    }
}

TEST_F(UgWithPatchesTest, ARefusedChunkLeavesTheProgramNameAsItWas) {
    // A sound header around a chunk that is cut short: the name at offset
    // 28 is not taken either.
    CPatchManager source;
    const std::vector<uint8_t> chunk = source.GetChunk({}, true);
    docwriter::FxFileFields fields;
    fields.fxId = FourCC("Abcd");
    fields.programName = "New";
    // The writer stores the size of the shortened chunk, so the header checks pass and the refusal
    // has to come from the chunk itself. The name may therefore be applied only after the chunk
    // was accepted.
    fields.chunk.assign(chunk.begin(), chunk.end() - 3);
    const std::vector<uint8_t> file = docwriter::WriteFxFile(fields);
    CPatchManager target;
    target.SetProgramName(0, "Old");
    PatchModule module(&target);
    EXPECT_FALSE(module.LoadFxBytes(true, file.data(), file.size()));
    EXPECT_EQ(target.GetProgramName(0), "Old");
}

// ---------------------------------------------------------------------------
// Files on disk

TEST_F(UgWithPatchesTest, BankAndProgramFilesRoundTripThroughTheDisk) {
    CPatchManager source;
    Fill(source, 2.0f);
    // Program 9 is made current so that the program file comes from a different slot than the one
    // it is loaded into.
    source.SetCurrentProgram(9);
    source.SetProgramName(-1, "Nine");
    PatchModule saver(&source);
    saver.SaveFxFile(false, Path("bank").c_str());  // the extension is added
    saver.SaveFxFile(true, Path("one.fxp").c_str());
    ASSERT_TRUE(std::filesystem::exists(folder / "bank.fxb"));
    ASSERT_TRUE(std::filesystem::exists(folder / "one.fxp"));

    CPatchManager bankTarget;
    Fill(bankTarget, 0.0f);
    PatchModule bankLoader(&bankTarget);
    // The command form of loading is used here because it reports the change through
    // OnProgramChanged, which the next check counts.
    bankLoader.LoadFxFileCommand(false, Path("bank.fxb").c_str());
    EXPECT_EQ(bankLoader.programChanges, 1);
    EXPECT_EQ(bankTarget.GetChunk({}, false), source.GetChunk({}, false));

    CPatchManager programTarget;
    Fill(programTarget, 0.0f);
    programTarget.SetCurrentProgram(4);
    PatchModule programLoader(&programTarget);
    // The extension is added when loading too: "one" opens one.fxp.
    programLoader.LoadFxFile(true, Path("one").c_str());
    auto* f = static_cast<PatchParameterFloat*>(programTarget.GetParameter(0));
    // Slot 9 of the source is 2 + 9 = 11. A program file carries no slot number that matters on
    // loading: it goes into the current program, and slot 9 of the target keeps its own 9.
    EXPECT_EQ(f->GetSlot(4), 11.0f);  // program 9 of the source lands in program 4
    EXPECT_EQ(f->GetSlot(9), 9.0f);
    EXPECT_EQ(programTarget.GetProgramName(4), "Nine");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UgWithPatchesTest, FileMessages) {
    CPatchManager m;
    PatchModule module(&m);
    module.LoadFxFile(true, Path("missing.fxp").c_str());
    EXPECT_EQ(Boxes(), std::vector<CString>{"Couldn't open file.\n"});

    // A module without a chunk: saving is disabled and an existing file is
    // left as it was.
    DefaultMessageBoxSink().Clear();
    {
        // The inner scope closes the stream, so the eight bytes are on disk before the save is
        // tried.
        std::ofstream existing(folder / "keep.fxb", std::ios::binary);
        existing << "precious";
    }
    CUG_with_patches plain;
    plain.SaveFxFile(false, Path("keep.fxb").c_str());
    EXPECT_EQ(Boxes(), std::vector<CString>{"Save Disabled by plugin"});
    // Opening a file for writing empties it, so saving has to find out that there is no chunk
    // before it opens the file.
    EXPECT_EQ(std::filesystem::file_size(folder / "keep.fxb"), 8u);
    for (const MessageBoxRecord& r : DefaultMessageBoxSink().Records()) EXPECT_EQ(r.type, unsigned(MB_OK));
}

TEST_F(UgWithPatchesTest, CommandsAskForTheFile) {
    // Both are static so that the lambda below can use them without capturing anything. Statics
    // survive a repeated run in the same process, hence the clear.
    static std::string chosen;
    static std::vector<std::pair<bool, std::string>> asked;
    asked.clear();
    CPatchManager m;
    Fill(m, 1.0f);
    PatchModule module(&m);

    // Without a file dialog the request is cancelled quietly.
    module.OnCommand(VIEW_PANEL, ID_FX_SAVE_BANK);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(Boxes().empty());

    SetFxFileBrowser([](bool forReading, const char* extension, CString& path) {
        asked.emplace_back(forReading, extension);
        path = chosen.c_str();
        return true;
    });
    // The path has no extension, so each command must add its own. The saves come before the loads
    // because they create the files that the loads read.
    chosen = Path("cmd");
    module.OnCommand(VIEW_PANEL, ID_FX_SAVE_BANK);
    module.OnCommand(VIEW_PANEL, ID_FX_SAVE_PROGRAM);
    EXPECT_TRUE(std::filesystem::exists(folder / "cmd.fxb"));
    EXPECT_TRUE(std::filesystem::exists(folder / "cmd.fxp"));
    module.OnCommand(VIEW_PANEL, ID_FX_LOAD_BANK);
    module.OnCommand(VIEW_PANEL, ID_FX_LOAD_PROGRAM);
    // Each of the two loads reports a change; the saves report none.
    EXPECT_EQ(module.programChanges, 2);
    EXPECT_EQ(asked, (std::vector<std::pair<bool, std::string>>{
                         {false, "fxb"}, {false, "fxp"}, {true, "fxb"}, {true, "fxp"}}));
    EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------
// Chunk operations and the module itself

TEST_F(UgWithPatchesTest, ChunkOperationsOverAPatchManager) {
    CPatchManager m;
    Fill(m, 1.0f);
    PatchModule module(&m);
    void* data = nullptr;
    const int32_t size = module.GetChunk(&data, false);
    ASSERT_GT(size, 0);
    // Copied at once, since the next GetChunk gives up this block, and the bytes are needed again
    // for SetChunk.
    const std::vector<uint8_t> first(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    EXPECT_EQ(first, m.GetChunk({}, false));
    // The second call replaces the block handed out by the first.
    m.SetProgramName(5, "Five");
    void* again = nullptr;
    const int32_t size2 = module.GetChunk(&again, false);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(again), static_cast<uint8_t*>(again) + size2),
              m.GetChunk({}, false));

    // Zero means accepted and 1 refused.
    EXPECT_EQ(module.SetChunk(first.data(), int32_t(first.size()), false), 0);
    // The first chunk was taken before program 5 was named, so loading it brings back the default
    // name, which counts from one: index 5 is "Patch   6".
    EXPECT_EQ(m.GetProgramName(5), "Patch   6");
    EXPECT_EQ(module.SetChunk(first.data(), 10, false), 1);  // damaged: refused
    EXPECT_EQ(module.SetChunk(nullptr, 0, false), 1);

    // Without a patch memory: an empty chunk, bytes ignored.
    PatchModule none(nullptr);
    // Starts as a non-null pointer so that the test can see it being set to null.
    void* nothing = &data;
    EXPECT_EQ(none.GetChunk(&nothing, false), 0);
    EXPECT_EQ(nothing, nullptr);
    // Ignoring the bytes counts as success, unlike the refusal of a damaged chunk.
    EXPECT_EQ(none.SetChunk(first.data(), int32_t(first.size()), false), 0);
    // No chunk means no file at all, not a header with an empty chunk; saving relies on this to
    // tell that it is disabled.
    EXPECT_TRUE(none.MakeFxBytes(false).empty());
}

TEST_F(UgWithPatchesTest, DefaultsOfAModuleWithoutProgramsOfItsOwn) {
    CUG_with_patches module;
    EXPECT_TRUE(module.UsesChunks());
    EXPECT_EQ(module.GetProgramCount(), 128);
    EXPECT_EQ(module.GetUniqueId(), 0);
    EXPECT_EQ(module.GetFxVersion(), 0);
    EXPECT_EQ(module.GetEditorViewKind(), VIEW_PANEL);
    EXPECT_EQ(module.GetFxProgramName(), "");
    void* data = &module;
    EXPECT_EQ(module.GetChunk(&data, true), 0);
    EXPECT_EQ(module.SetChunk("x", 1, true), 0);
    EXPECT_EQ(CUG_with_patches::GetDefaultSize().cx, 128);
    EXPECT_EQ(CUG_with_patches::GetDefaultSize().cy, 50);
    EXPECT_TRUE(RUNTIME_CLASS(CUG_with_patches)->IsDerivedFrom(RUNTIME_CLASS(CUG)));
    // Finding the classes by name shows that they are registered with the runtime class system,
    // not just linked in.
    EXPECT_EQ(CRuntimeClass::FromName("CUG_with_patches"), RUNTIME_CLASS(CUG_with_patches));
    EXPECT_EQ(CRuntimeClass::FromName("CPatchManager"), RUNTIME_CLASS(CPatchManager));
}

TEST_F(UgWithPatchesTest, ANewModuleTakesTheHeadersSize) {
    PatchModule module(nullptr, PatchModuleType());
    // False initialises a new module, which is given a size; true stands for one read from a
    // document, whose rectangle must be left alone.
    module.Init(false);
    const RECT r = module.GetRect(VIEW_STRUCTURE);
    EXPECT_EQ(r.right - r.left, 128);
    EXPECT_EQ(r.bottom - r.top, 66);

    PatchModule loaded(nullptr, PatchModuleType());
    loaded.Init(true);
    const RECT kept = loaded.GetRect(VIEW_STRUCTURE);
    // Nothing was read into this module, so it keeps the width it was constructed with instead of
    // getting 128.
    EXPECT_EQ(kept.right - kept.left, 20);
}

// ---------------------------------------------------------------------------
// Patch parameters of a module's plugs

// Patch parameters for every plug of the module, made before the module's
// initialisation binds them (while the plugs still show their own value
// texts: a new panel-side variable starts at zero).
void MakeParameters(CPatchManager& m, CUG& module) {
    // The result is ignored on purpose: a plug whose datatype has no parameter type gives null.
    // The flags are not looked at here, so Plain gets a parameter as well.
    for (int i = 0; i < module.GetPlugCount(); ++i) m.GetOrCreateParameterForPlug(module.GetPlug(i));
}

TEST_F(UgWithPatchesTest, PlugsGetPatchParametersByDatatypeWithTheirOwnValues) {
    CPatchManager m;
    PatchModule module(&m, PatchModuleType());
    MakeParameters(m, module);
    struct Case {
        int pin;
        int32_t typeId;
        const char* valueText;  // of the parameter
        CString plugText;       // the plug's once bound
    } cases[] = {{kCutoff, PP_TYPE_FLOAT, "2.50", FloatToText(2.5)},
                 {kMode, PP_TYPE_ENUM, "On", "1"},
                 {kSteps, PP_TYPE_INT, "3", "3"},
                 {kGate, PP_TYPE_BOOL, "true", "1"},
                 {kSample, PP_TYPE_TEXT, "a.wav", "a.wav"}};
    // Audio has no patch parameter type; a plug is not asked whether it
    // is flagged here (its initialisation decides that).
    EXPECT_EQ(m.FindParameterForPlug(module.GetPlug(kAudio)), nullptr);
    EXPECT_EQ(m.GetParameters().size(), std::size(cases) + 1);  // Plain got one too
    // Removed so that the count after Init also shows that an unflagged plug is not given a new
    // parameter.
    m.RemoveParameterForPlug(module.GetPlug(kPlain));

    module.Init(false);
    EXPECT_EQ(m.GetParameters().size(), std::size(cases));  // found again, none made
    // The parameter and its plug can show the same value differently: the enum reads "On" at the
    // parameter and "1" at the plug.
    for (const Case& c : cases) {
        CPlug2* plug = module.GetPlug(c.pin);
        PatchParameter_base* p = m.FindParameterForPlug(plug);
        ASSERT_NE(p, nullptr) << c.pin;
        EXPECT_EQ(p->GetTypeId(), c.typeId) << c.pin;
        EXPECT_EQ(p->GetName(), module.GetTitle()) << c.pin;
        EXPECT_EQ(p->GetValueText(), c.valueText) << c.pin;
        EXPECT_EQ(plug->GetValueText(), c.plugText) << c.pin;
    }

    // The plug's value follows the programs, and a change at the plug is
    // stored in the current one.
    auto* cutoff = static_cast<PatchParameterFloat*>(m.FindParameterForPlug(module.GetPlug(kCutoff)));
    // Program 0 is current, so storing into slot 3 must not reach the plug until program 3 is
    // selected. Going back to program 0 then shows that its 2.5 was not overwritten.
    cutoff->SetSlot(3, 7.5f);
    m.SetCurrentProgram(3);
    EXPECT_EQ(module.GetPlug(kCutoff)->GetValueText(), FloatToText(7.5));
    m.SetCurrentProgram(0);
    EXPECT_EQ(module.GetPlug(kCutoff)->GetValueText(), FloatToText(2.5));
}

TEST_F(UgWithPatchesTest, InitialisationMakesParametersForFlaggedPlugsOnly) {
    CPatchManager m;
    PatchModule module(&m, PatchModuleType());
    module.Init(false);
    for (int pin : {kCutoff, kMode, kSteps, kGate, kSample})
        EXPECT_NE(m.FindParameterForPlug(module.GetPlug(pin)), nullptr) << pin;
    EXPECT_EQ(m.FindParameterForPlug(module.GetPlug(kAudio)), nullptr);
    EXPECT_EQ(m.FindParameterForPlug(module.GetPlug(kPlain)), nullptr);
    EXPECT_EQ(m.GetParameters().size(), 5u);
    // Initialising again has to find the existing parameters; the count would grow to ten if it
    // made new ones.
    module.Init(true);
    EXPECT_EQ(m.GetParameters().size(), 5u);
}

TEST_F(UgWithPatchesTest, InitPayloadNamesTheModuleAndThePlugPosition) {
    struct Link : PatchEngineLink {
        int32_t RegisterReceiver(PatchMessageReceiver*) override { return ++next; }
        void UnregisterReceiver(int32_t) override {}
        bool Send(int32_t, uint32_t id, const std::vector<uint8_t>& payload) override {
            if (id == kPatchMsgInit) inits.push_back(payload);
            return true;
        }
        int32_t GetModuleHandle(const CDocOb* module) override { return module ? 4321 : 0; }
        int32_t next = 0;
        std::vector<std::vector<uint8_t>> inits;
    } link;
    CPatchManager m;
    PatchModule module(&m, PatchModuleType());
    MakeParameters(m, module);
    m.RemoveParameterForPlug(module.GetPlug(kPlain));
    module.Init(false);
    // Creating the manager's engine side sends one init message per parameter, so the link has to
    // be ready and the module initialised by now.
    m.CreateDspManager(&link);
    ASSERT_EQ(link.inits.size(), m.GetParameters().size());
    // The steps parameter (int, twin type 24) is the third parameter plug.
    PatchParameter_base* steps = m.FindParameterForPlug(module.GetPlug(kSteps));
    // Indexing by handle works because the remaining parameters have handles 0 to 4 without a gap:
    // Plain, which was removed, came last. The size check above keeps the index in range.
    const auto& payload = link.inits[size_t(steps->GetHandle())];
    Bytes expected;
    // The fourth number is the position of the plug in its module, here 2, the same as kSteps.
    expected.i32(24).i32(steps->GetMessageHandle()).i32(4321).i32(2).i32(-1).i32(3);
    EXPECT_EQ(payload, expected.vec());
    // Detaches the link before the locals are destroyed, so that the manager does not call it
    // while being torn down.
    m.SetEngineLink(nullptr);
}

TEST_F(UgWithPatchesTest, APatchParameterReadFromADocumentFindsItsPlug) {
    // The manager's record holds the first appearance of the plug; the
    // module's plug list refers back to it.
    docwriter::WPlug plug;
    // The same record object is given to the parameter and to the module, so the writer stores it
    // once and refers back to it the second time.
    plug.f.descriptorIndex = 0;
    plug.f.valueText = "1";
    docwriter::WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = {&plug};
    module.m.title = "Scaler";
    docwriter::PatchParameterFields parameter;
    // A handle other than 0 for the only parameter shows that lookup goes by handle and not by
    // position.
    parameter.handle = 4;
    parameter.plugRecord = &plug;
    parameter.name = "Scaler";
    parameter.values = docwriter::PatchValues::Repeat(6, 0.25, 128);
    docwriter::PatchManagerFields fields;
    fields.parameters = {parameter};
    docwriter::WPatchManager manager(fields);
    const std::vector<uint8_t> bytes = docwriter::WriteAll({&manager, &module}, kCurrentDocumentVersion);

    ArchiveReader reader(bytes);
    DocumentLoadContext context(kCurrentDocumentVersion);
    context.AttachTo(reader.ar());
    CPatchManager* m = nullptr;
    CUG* u = nullptr;
    // The reads must follow the order of WriteAll, manager first; otherwise the plug would not
    // make its first appearance inside the manager.
    reader.ar() >> m;
    reader.ar() >> u;
    context.Adopt(reader.ar(), m);
    context.Commit(reader.ar(), u);
    // The pointers get owners only once the context has finished with both objects. Being declared
    // last, the manager is destroyed before the module that holds the plug its parameter points
    // to.
    std::unique_ptr<CUG> ownedModule(u);
    std::unique_ptr<CPatchManager> ownedManager(m);
    EXPECT_EQ(reader.remaining(), 0u);

    ASSERT_EQ(u->GetPlugCount(), 1);
    PatchParameter_base* p = m->GetParameter(4);
    ASSERT_NE(p, nullptr);
    // Compares addresses: both routes must reach one plug object, not two equal copies.
    EXPECT_EQ(p->GetPlug(), u->GetPlug(0));
    // The parameter read from the document is found again through its plug, so no second one is
    // made and the count stays at 1.
    EXPECT_EQ(m->GetOrCreateParameterForPlug(u->GetPlug(0)), p);
    EXPECT_EQ(m->GetParameters().size(), 1u);
}

}  // namespace
