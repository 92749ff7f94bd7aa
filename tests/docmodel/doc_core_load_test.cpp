// Loading of document objects, modules and plugs at the version gates of
// their layouts, refusal of damaged documents, and clean failure on every
// truncation.
#include "tests/docmodel/doc_core_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace doccore;
using namespace docwriter;

namespace {

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DocCoreEnvironment);

// Gives "(none)" both for a null object and for an object without a type. It never gives an empty
// string for these two, so a caller whose string is still empty knows that this function was not
// reached.
std::string TypeIdOf(CDocOb* object) {
    return object && object->GetType() ? std::string(object->GetType()->GetId().GetString()) : std::string("(none)");
}

// ---------------------------------------------------------------------------
// CDocOb

struct DocObCase {
    const char* name;
    // The bytes are laid out at writeVersion and parsed at readVersion. Most rows use the same
    // number twice; two rows differ by one step across the 58/59 boundary, to show what a reader
    // does with a field it does not expect or does not find.
    int32_t writeVersion;
    int32_t readVersion;
    // Filled in the order type id, legacy number, old parent. The first row sets both an id and a
    // number, so its "(none)" proves that version 7 reads neither of them.
    DocObFields fields;
    // An empty string means the load failed before the root was handed to the inspection callback.
    const char* expectedType;  // "(none)" for no type
    // Bytes the reader left unread. A null object reference takes two bytes in an archive, which
    // is where the 2 comes from when a version 58 parent is met by a version 59 reader.
    uint64_t expectedRemaining;
    bool committed;  // a typeless object is refused when the load commits
};

class DocObVersionGates : public ::testing::TestWithParam<DocObCase> {};

// Writes one object, loads it, and compares the type seen during the load with the final result.
// The two are checked apart because an object can be read to its end and still be refused.
TEST_P(DocObVersionGates, ReadsTheTypeOfItsVersion) {
    const DocObCase& c = GetParam();
    WDocOb object;
    object.docOb = c.fields;
    std::string typeRead;
    // The callback sees the root before the load commits. That is why typeRead can hold "(none)"
    // for a load that ends with r.ok false; looking at r.root afterwards would not show this.
    LoadResult r = LoadRoot(docwriter::Write(object, c.writeVersion), c.readVersion, RUNTIME_CLASS(CDocOb),
                            [&](CObject* root) { typeRead = TypeIdOf(dynamic_cast<CDocOb*>(root)); });
    EXPECT_EQ(typeRead, c.expectedType);
    EXPECT_EQ(r.remaining, c.expectedRemaining);
    EXPECT_EQ(r.ok, c.committed) << r.error;
    // A typeless object is read, then refused when the load commits.
    if (!c.committed && !typeRead.empty()) {
        // The message is checked when the object was read but has no type. The row that runs out
        // of bytes in the missing parent leaves typeRead empty and skips this, since its failure
        // has another reason.
        EXPECT_NE(r.failureText.Find("has no module type"), -1) << r.failureText.GetString();
    }
}

// The rows pin three gates: a legacy number from 8 to 78, a type id from 79, and an old parent up
// to 58. Number 13 gives "VCA" at versions 58 and 59, and the id "BI13" gives the same type
// through the text path. A negative number is not an error while reading; the object just stays
// typeless and is refused at the commit.
INSTANTIATE_TEST_SUITE_P(
    Versions, DocObVersionGates,
    ::testing::Values(
        DocObCase{"V7ReadsNothing", 7, 7, {"ADSR", 2, nullptr}, "(none)", 0, false},
        DocObCase{"V8ReadsALegacyNumberAndTheOldParent", 8, 8, {"", 2, nullptr}, "ADSR", 0, true},
        DocObCase{"V58ReadsTheOldParent", 58, 58, {"", 13, nullptr}, "VCA", 0, true},
        DocObCase{"V59ReadsNoOldParent", 59, 59, {"", 13, nullptr}, "VCA", 0, true},
        DocObCase{"V59BytesReadAs58LackTheParent", 59, 58, {"", 13, nullptr}, "", 0, false},
        DocObCase{"V58BytesReadAs59LeaveTheParent", 58, 59, {"", 13, nullptr}, "VCA", 2, true},
        DocObCase{"V78NegativeNumberKeepsTheType", 78, 78, {"", -1, nullptr}, "(none)", 0, false},
        DocObCase{"V79ReadsATypeId", 79, 79, {"ADSR", 5, nullptr}, "ADSR", 0, true},
        DocObCase{"CurrentReadsATypeId", kCurrentVersion, kCurrentVersion, {"VCA", -1, nullptr}, "VCA", 0, true},
        DocObCase{"BuiltInIdByNumber", kCurrentVersion, kCurrentVersion, {"BI13", -1, nullptr}, "VCA", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The id must appear in quotes in both the error and the failure text, so that a user can tell
// which module type is lacking.
TEST(DocObRefusal, UnknownTypeIdIsRefusedNamingIt) {
    WDocOb object;
    object.docOb.typeId = "No Such Module";
    LoadResult r = LoadRoot(docwriter::Write(object, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CDocOb));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, CArchiveException::badClass);
    EXPECT_NE(r.error.find("\"No Such Module\""), std::string::npos) << r.error;
    EXPECT_NE(r.failureText.Find("\"No Such Module\""), -1) << r.failureText.GetString();
}

// Version 60 lies in the range that stores a number, so the lookup goes by 999 and the message can
// name a number only.
TEST(DocObRefusal, UnknownLegacyNumberIsRefusedNamingIt) {
    WDocOb object;
    object.docOb.legacyNumber = 999;
    LoadResult r = LoadRoot(docwriter::Write(object, 60), 60, RUNTIME_CLASS(CDocOb));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failureText.Find("number 999"), -1) << r.failureText.GetString();
}

// ---------------------------------------------------------------------------
// CUG

struct ModuleCase {
    const char* name;
    int32_t version;
    const char* typeId;       // stored from 79 on
    int32_t legacyNumber;     // stored 8..78 (the CDocOb part) or up to 7 (after the title)
    // The type seen before the commit, "(none)" when the layout of that version yields no type.
    const char* expectedType;
    // False below version 37, where the layout has no rectangle and the module keeps its default
    // one.
    bool expectRect;
    bool committed;
};

class ModuleVersionGates : public ::testing::TestWithParam<ModuleCase> {};

// Gives the module values that differ from its defaults, so a field that was skipped or read from
// the wrong place shows up. The checks on the loaded module run inside the callback, which lets
// them cover the versions whose load is refused in the end.
TEST_P(ModuleVersionGates, ReadsEveryFieldOfItsVersion) {
    const ModuleCase& c = GetParam();
    WriterArena arena;
    auto* plug = arena.Make<WPlug>(PlugKind::Plug2);
    plug->f.descriptorIndex = kFloatIn;
    plug->f.valueText = "3.25";
    auto* named = arena.Make<WPlug>(PlugKind::Nameable);
    named->f.descriptorIndex = kSpare;
    named->f.valueText = "0";
    named->f.userName = "Left";
    WModule module;
    module.m.docOb.typeId = c.typeId;
    module.m.docOb.legacyNumber = c.legacyNumber;
    // The same number goes into both places that can hold it. The version then decides which one
    // is written: after the title up to 7, in the CDocOb part from 37, and nowhere from 8 to 36.
    module.m.legacyType = c.legacyNumber;
    module.m.plugs = {plug, named};
    module.m.title = "My Title";
    module.m.disabled = 1;
    module.m.rect = RECT{1, 2, 30, 40};

    // An ASSERT inside the lambda leaves the lambda and not the test, and a load that fails early
    // does not call it. The flag is set after the cast succeeded and turns both situations into a
    // failure below.
    bool inspected = false;
    LoadResult r = LoadRoot(docwriter::Write(module, c.version), c.version, RUNTIME_CLASS(CUG), [&](CObject* root) {
        auto* m = dynamic_cast<CUG*>(root);
        ASSERT_NE(m, nullptr);
        inspected = true;
        EXPECT_EQ(TypeIdOf(m), c.expectedType);
        EXPECT_EQ(m->GetTitle(), "My Title");
        EXPECT_TRUE(m->GetDisabledFlag());
        // Without a stored rectangle the module shows the default of 20 by 20 at the origin. With
        // one, all four edges differ from each other, so swapped edges would be noticed.
        EXPECT_EQ(m->GetRect(VIEW_STRUCTURE), c.expectRect ? (RECT{1, 2, 30, 40}) : (RECT{0, 0, 20, 20}));
        ASSERT_EQ(m->GetPlugCount(), 2);
        EXPECT_EQ(m->GetPlug(0)->GetRuntimeClass(), RUNTIME_CLASS(CPlug2));
        EXPECT_EQ(m->GetPlug(0)->GetDescriptorIndex(), kFloatIn);
        EXPECT_EQ(m->GetPlug(0)->GetStoredValueText(), "3.25");
        EXPECT_EQ(m->GetPlug(1)->GetRuntimeClass(), RUNTIME_CLASS(CPlugNameable));
        EXPECT_EQ(static_cast<CPlugNameable*>(m->GetPlug(1))->GetUserName(), "Left");
        // The owner must already be set when the callback runs, that is, before the commit.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(m->GetPlug(i)->GetOwner(), m);
    });
    EXPECT_TRUE(inspected) << r.error;
    // Checked for refused rows too: a typeless module has still been read to its last byte.
    EXPECT_EQ(r.remaining, 0u);
    EXPECT_EQ(r.ok, c.committed) << r.error;
}

// Versions 8, 35 and 36 fall in a gap where a module record carries no type, so those rows are
// read in full and then refused. At 37 the CDocOb part arrives together with the rectangle; at 79
// its number gives way to the id.
INSTANTIATE_TEST_SUITE_P(
    Versions, ModuleVersionGates,
    ::testing::Values(
        ModuleCase{"V7ReadsALegacyTypeAfterTheTitle", 7, "", 13, "VCA", false, true},
        ModuleCase{"V8StoresNoType", 8, "", 13, "(none)", false, false},
        ModuleCase{"V35PlugsWithoutWireLists", 35, "", 13, "(none)", false, false},
        ModuleCase{"V36NoDocObPartNoRectangle", 36, "", 13, "(none)", false, false},
        ModuleCase{"V37DocObPartAndRectangle", 37, "", 13, "VCA", true, true},
        ModuleCase{"V78LegacyNumber", 78, "", 2, "ADSR", true, true},
        ModuleCase{"V79TypeId", 79, "FloatToVolts", -1, "FloatToVolts", true, true},
        ModuleCase{"Current", kCurrentVersion, "VoltsToFloat", -1, "VoltsToFloat", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The plugs are written with an index and a value text and nothing that describes them. Name, enum
// list, datatype, direction and unit must therefore come from the type's list: index 0 finds
// "Smoothing", index 2 finds the output in volts.
TEST(ModuleLoading, LoadedPlugsTakeTheirDescriptionsFromTheType) {
    // "FloatToVolts": Smoothing (enum input), Float In, Volts Out.
    WriterArena arena;
    std::vector<const CObject*> plugs;
    for (int pin : {0, 1, 2}) {
        auto* p = arena.Make<WPlug>(PlugKind::Plug2);
        p->f.descriptorIndex = int16_t(pin);
        p->f.valueText = "1";
        plugs.push_back(p);
    }
    WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = plugs;
    module.m.title = "T";
    LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
    ASSERT_TRUE(r.ok) << r.error;
    auto* m = static_cast<CUG*>(r.root.get());
    // Init is called on the committed module, as the later steps of opening a document would need
    // the plugs and the title already in place.
    m->Init(true);
    EXPECT_EQ(m->GetPlug(0)->GetName(), "Smoothing");
    EXPECT_EQ(m->GetPlug(0)->GetEnumList(), "None,Fast (4 samp),Smooth (30ms)");
    EXPECT_EQ(m->GetPlug(1)->GetDatatype(), DT_FLOAT);
    EXPECT_EQ(m->GetPlug(1)->GetUnitLabel(), "");
    EXPECT_EQ(m->GetPlug(2)->GetDirection(), DR_OUT);
    EXPECT_EQ(m->GetPlug(2)->GetUnitLabel(), "Volts");
    // The title parameter follows the loaded title.
    generic_parameter* title = m->FindParameter("Title", false);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetValueText(), "T");
}

// "FloatToVolts" describes plugs 0 to 2, so 3 is the first index past its end, and -1 the first
// before its start. The two 16-bit extremes guard against a bounds check that fails on widening.
// The load succeeds each time: a bad index costs the plug its description and not the document.
TEST(ModuleLoading, DescriptorIndexOutsideTheListGivesThePlaceholder) {
    for (int16_t index : {int16_t(3), int16_t(-1), int16_t(-32768), int16_t(32767)}) {
        WriterArena arena;
        auto* p = arena.Make<WPlug>(PlugKind::Plug2);
        p->f.descriptorIndex = index;
        WModule module;
        module.m.docOb.typeId = "FloatToVolts";
        module.m.plugs = {p};
        LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
        ASSERT_TRUE(r.ok) << r.error;
        CPlug2* plug = static_cast<CUG*>(r.root.get())->GetPlug(0);
        EXPECT_EQ(plug->GetName(), "?") << index;
        EXPECT_EQ(plug->GetDirection(), DR_IN) << index;
        EXPECT_EQ(plug->GetDatatype(), DT_AUDIO) << index;
    }
}

// ---------------------------------------------------------------------------
// Plug kinds, each read as the root of an archive

struct PlugCase {
    const char* name;
    PlugKind kind;
    int32_t version;
    // Sets the fields that matter to the row before writing. It may be null; the common index and
    // value text are set by the test itself.
    std::function<void(PlugFields&)> fill;
    // Looks at what the kind adds to the common part. It may be null when the class, index, text
    // and wire count say enough.
    std::function<void(CPlug2*)> check;
};

class PlugVersionGates : public ::testing::TestWithParam<PlugCase> {};

// Loads the plug on its own, without a module. The archive's class record picks the concrete
// class, although CPlug2 is what the reader asks for; the class name check confirms it. A root
// plug needs no owner, in contrast to a plug that is merely reached through a link inside a
// module.
TEST_P(PlugVersionGates, ReadsEveryFieldOfItsVersion) {
    const PlugCase& c = GetParam();
    WPlug plug(c.kind);
    plug.f.descriptorIndex = 3;
    plug.f.valueText = "7";
    if (c.fill) c.fill(plug.f);
    LoadResult r = LoadRoot(docwriter::Write(plug, c.version), c.version, RUNTIME_CLASS(CPlug2));
    ASSERT_TRUE(r.ok) << r.error;
    // Nothing left over means that reader and writer agree on the length of the layout at this
    // version. A field gated one version too late would leave its bytes here.
    EXPECT_EQ(r.remaining, 0u);
    auto* p = static_cast<CPlug2*>(r.root.get());
    EXPECT_STREQ(p->GetRuntimeClass()->m_lpszClassName, PlugClassName(c.kind));
    EXPECT_EQ(p->GetDescriptorIndex(), 3);
    EXPECT_EQ(p->GetStoredValueText(), "7");
    EXPECT_EQ(p->GetWireCount(), 0);
    if (c.check) c.check(p);
}

// Rows come in pairs on both sides of a gate: the wire list at 36, the IO2 datatype at 94962, the
// extra flags at 95162. Below a gate the writer's value is set but does not reach the file, and
// the plug must show its default instead.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlugVersionGates,
    ::testing::Values(
        PlugCase{"Plug2V35HasNoWireList", PlugKind::Plug2, 35, nullptr, nullptr},
        PlugCase{"Plug2V36ReadsAWireList", PlugKind::Plug2, 36, nullptr, nullptr},
        PlugCase{"NameableReadsTheUserName", PlugKind::Nameable, kCurrentVersion,
                 [](PlugFields& f) { f.userName = "Voice"; },
                 [](CPlug2* p) { EXPECT_EQ(p->GetName(), "Voice"); }},
        PlugCase{"IO2BelowV94962KeepsDatatypeMinusOne", PlugKind::IO2, 94961,
                 [](PlugFields& f) { f.userName = "In"; f.direction = 1; f.datatype = 6; },
                 [](CPlug2* p) {
                     EXPECT_EQ(p->GetName(), "In");
                     EXPECT_EQ(p->GetDirection(), DR_OUT);
                     // The writer was given 6, but version 94961 does not store it, so -1 stays as
                     // the mark of an unknown datatype.
                     EXPECT_EQ(p->GetDatatype(), -1);
                     EXPECT_EQ(p->GetLinkedPlug(), nullptr);
                 }},
        PlugCase{"IO2FromV94962ReadsTheDatatype", PlugKind::IO2, 94962,
                 [](PlugFields& f) { f.direction = 0; f.datatype = 6; },
                 [](CPlug2* p) {
                     EXPECT_EQ(p->GetDirection(), DR_IN);
                     EXPECT_EQ(p->GetDatatype(), DT_FLOAT);
                 }},
        PlugCase{"IO2DirectionIsZeroExtended", PlugKind::IO2, kCurrentVersion,
                 [](PlugFields& f) { f.direction = 0xFFFF; f.datatype = 0xFFFE; },
                 [](CPlug2* p) {
                     // Stored as a 16-bit word. Sign extension would turn 0xFFFF into -1 and
                     // 0xFFFE into -2, and -1 already means an unknown datatype.
                     EXPECT_EQ(p->GetDirection(), 0xFFFF);
                     EXPECT_EQ(p->GetDatatype(), 0xFFFE);
                 }},
        PlugCase{"ControledTextWithFileType", PlugKind::Controled, kCurrentVersion,
                 [](PlugFields& f) { f.userName = "Sample"; f.direction = DR_IN; f.datatype = DT_TEXT; f.fileType = "wav"; },
                 [](CPlug2* p) {
                     EXPECT_EQ(p->GetName(), "Sample");
                     EXPECT_EQ(p->GetDatatype(), DT_TEXT);
                     EXPECT_EQ(p->GetFileType(), "wav");
                     EXPECT_TRUE(p->GetFlags() & PF_FILE_NAME);
                     EXPECT_FALSE(p->GetFlags() & PF_STORED_OUTPUT);
                     // The extra parentheses keep the comma of the template arguments from
                     // splitting the macro's argument. A text plug with a file type gets a relay
                     // with filename metadata.
                     EXPECT_TRUE((dynamic_cast<control_relay<CString, MetaData_filename>*>(p->GetBoundVariable())));
                 }},
        PlugCase{"ControledAudioOutput", PlugKind::Controled, kCurrentVersion,
                 [](PlugFields& f) { f.direction = DR_OUT; f.datatype = DT_AUDIO; },
                 [](CPlug2* p) {
                     // The direction decides this flag: the text input in the row before must not
                     // have it, and this output must.
                     EXPECT_TRUE(p->GetFlags() & PF_STORED_OUTPUT);
                     EXPECT_NE(dynamic_cast<variable_float_normalised_plug*>(p->GetBoundVariable()), nullptr);
                 }},
        PlugCase{"FeatureBelowV95162HasNoExtraFlags", PlugKind::Feature, 95161,
                 [](PlugFields& f) {
                     f.direction = DR_OUT; f.datatype = DT_ENUM; f.featureIndex = 4; f.name = "Mode"; f.metadata = "x,y";
                     f.extraFlags = 0x1234;
                 },
                 [](CPlug2* p) {
                     auto* f = static_cast<CPlugFeature*>(p);
                     EXPECT_EQ(f->GetDirection(), DR_OUT);
                     EXPECT_EQ(f->GetDatatype(), DT_ENUM);
                     EXPECT_EQ(f->GetFeatureIndex(), 4);
                     EXPECT_EQ(f->GetName(), "Mode");
                     EXPECT_EQ(f->GetMetadata(), "x,y");
                     // The writer held 0x1234; version 95161 has no place for it, so the reader
                     // leaves 0.
                     EXPECT_EQ(f->GetExtraFlags(), 0);
                 }},
        PlugCase{"FeatureFromV95162ReadsExtraFlags", PlugKind::Feature, 95162,
                 [](PlugFields& f) { f.extraFlags = 0x1234; },
                 [](CPlug2* p) { EXPECT_EQ(static_cast<CPlugFeature*>(p)->GetExtraFlags(), 0x1234); }},
        PlugCase{"Feature2ReadsTheFeatureLayout", PlugKind::Feature2, kCurrentVersion,
                 [](PlugFields& f) { f.name = "Two"; f.extraFlags = 8; },
                 [](CPlug2* p) {
                     EXPECT_EQ(p->GetName(), "Two");
                     EXPECT_EQ(static_cast<CPlugFeature*>(p)->GetExtraFlags(), 8);
                 }},
        PlugCase{"Feature3WithRelay", PlugKind::Feature3, kCurrentVersion,
                 [](PlugFields& f) { f.datatype = DT_ENUM; f.relay = 1; },
                 [](CPlug2* p) {
                     EXPECT_TRUE(static_cast<CPlugFeature3*>(p)->HasRelay());
                     EXPECT_TRUE((dynamic_cast<control_relay<short, MetaData_enum>*>(p->GetBoundVariable())));
                 }},
        PlugCase{"Feature3PlainVariableTakesItsList", PlugKind::Feature3, kCurrentVersion,
                 [](PlugFields& f) { f.datatype = DT_ENUM; f.relay = 0; f.metadata = "p,q"; },
                 [](CPlug2* p) {
                     // With relay 0 the plug gets a plain variable, and the variable takes the
                     // plug's metadata as its enum list.
                     EXPECT_FALSE(static_cast<CPlugFeature3*>(p)->HasRelay());
                     auto* v = dynamic_cast<variable<short, MetaData_enum>*>(p->GetBoundVariable());
                     ASSERT_NE(v, nullptr);
                     EXPECT_EQ(v->GetList(), "p,q");
                 }},
        PlugCase{"Feature4ReadsTheFeatureLayout", PlugKind::Feature4, kCurrentVersion,
                 [](PlugFields& f) { f.datatype = DT_INT; f.name = "Count"; },
                 [](CPlug2* p) {
                     EXPECT_EQ(p->GetDatatype(), DT_INT);
                     EXPECT_EQ(p->GetName(), "Count");
                     // Loading creates no bindings for this kind. A plug gets its own later, in
                     // Init.
                     EXPECT_FALSE(static_cast<CPlugFeature4*>(p)->OwnsBindings());
                 }},
        PlugCase{"GuiReadsThePlug2Layout", PlugKind::Gui, kCurrentVersion, nullptr,
                 [](CPlug2* p) {
                     EXPECT_TRUE(p->IsGuiPlug());
                     // Without a module there is no type to ask for a description, so the
                     // placeholder name appears.
                     EXPECT_EQ(p->GetName(), "?");
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty wire list is just its 16-bit count. The older reader does not look for it and succeeds,
// so a version mismatch like this is visible only through the leftover bytes.
TEST(PlugLoading, V36WireListBytesReadAsV35AreLeftOver) {
    WPlug plug(PlugKind::Plug2);
    LoadResult r = LoadRoot(docwriter::Write(plug, 36), 35, RUNTIME_CLASS(CPlug2));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.remaining, 2u);  // the list's count
}

// Reading the first plug meets its link and reads the second plug from inside it, whose link
// refers back to the first while that one is still unfinished. The module's list then refers to a
// plug that is already loaded. Both links must end at the two plugs in the list, not at copies.
TEST(PlugLoading, LinkedBoundaryPairReadsBothLinks) {
    WriterArena arena;
    auto* a = arena.Make<WPlug>(PlugKind::IO2);
    auto* b = arena.Make<WPlug>(PlugKind::IO2);
    a->f.descriptorIndex = b->f.descriptorIndex = kBoundary;
    a->f.linked = b;
    b->f.linked = a;
    WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = {a, b};
    LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
    ASSERT_TRUE(r.ok) << r.error;
    auto* m = static_cast<CUG*>(r.root.get());
    EXPECT_EQ(m->GetPlug(0)->GetLinkedPlug(), m->GetPlug(1));
    EXPECT_EQ(m->GetPlug(1)->GetLinkedPlug(), m->GetPlug(0));
}

// ---------------------------------------------------------------------------
// Damaged documents

TEST(DamagedModules, APlugListedTwiceIsRefused) {
    WriterArena arena;
    auto* p = arena.Make<WPlug>(PlugKind::Plug2);
    WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = {p, p};
    LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, CArchiveException::badIndex);
    EXPECT_NE(r.failureText.Find("two modules"), -1) << r.failureText.GetString();
}

// The link from b stays null. Links must be mutual, because code following one from either end
// relies on coming back.
TEST(DamagedModules, AOneSidedBoundaryLinkIsRefused) {
    WriterArena arena;
    auto* a = arena.Make<WPlug>(PlugKind::IO2);
    auto* b = arena.Make<WPlug>(PlugKind::IO2);
    a->f.linked = b;
    WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = {a, b};
    LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failureText.Find("not linked back"), -1) << r.failureText.GetString();
}

// The two links agree with each other here, so the pairing rule is met; what is refused is that b
// has no owner.
TEST(DamagedModules, APlugThatBelongsToNoModuleIsRefused) {
    WriterArena arena;
    auto* a = arena.Make<WPlug>(PlugKind::IO2);
    auto* b = arena.Make<WPlug>(PlugKind::IO2);  // reached only through the link
    a->f.linked = b;
    b->f.linked = a;
    WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = {a};
    LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.failureText.Find("belongs to nothing"), -1) << r.failureText.GetString();
}

TEST(DamagedModules, AModuleWhereAPlugShouldBeIsRefused) {
    WriterArena arena;
    auto* inner = arena.Make<WModule>();
    // The inner module gets a valid type, so the load can fail only because its class does not fit
    // in a plug list.
    inner->m.docOb.typeId = "VCA";
    WModule module;
    module.m.docOb.typeId = "FloatToVolts";
    module.m.plugs = {inner};
    LoadResult r = LoadRoot(docwriter::Write(module, kCurrentVersion), kCurrentVersion, RUNTIME_CLASS(CUG));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, CArchiveException::badClass);
}

// The cause tells the two behaviours apart. A reader that takes plugs one at a time runs out of
// bytes at the first; one that reserved room for 4294967280 entries would fail on memory instead.
TEST(DamagedModules, AHugePlugCountIsRefusedBeforeAnyAllocation) {
    // A class record of "CUG", the type id, then a count escape claiming
    // 0xFFFFFFF0 plugs and nothing behind it.
    Bytes b;
    b.classRecord(1, "CUG");
    b.u8(3).raw("VCA");
    // A 16-bit count of 0xFFFF announces that the real count follows in 32 bits.
    b.u16(0xFFFF).u32(0xFFFFFFF0u);
    LoadResult r = LoadRoot(b.vec(), kCurrentVersion, RUNTIME_CLASS(CUG));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, CArchiveException::endOfFile);
}

// Every prefix of a module with plugs of every kind is refused with an
// archive error; the whole of it loads. The sanitizer build checks that
// nothing leaks and nothing is freed twice on the way.
class ModuleTruncation : public ::testing::TestWithParam<int32_t> {};

TEST_P(ModuleTruncation, EveryPrefixIsRefusedCleanly) {
    const int32_t version = GetParam();
    WriterArena arena;
    std::vector<const CObject*> plugs;
    // Fills the fields of several kinds at once; the layout of the given kind decides which are
    // stored. The row's own fill runs last, so it can override the common values. The returned
    // pointer lets the caller link two plugs once both exist.
    auto add = [&](PlugKind kind, int pin, std::function<void(PlugFields&)> fill = nullptr) {
        auto* p = arena.Make<WPlug>(kind);
        p->f.descriptorIndex = int16_t(pin);
        p->f.valueText = "1.5";
        p->f.userName = "name";
        p->f.name = "feature";
        p->f.metadata = "a,b";
        if (fill) fill(p->f);
        plugs.push_back(p);
        return p;
    };
    add(PlugKind::Plug2, kFloatIn);
    add(PlugKind::Nameable, kSpare);
    WPlug* a = add(PlugKind::IO2, kBoundary);
    WPlug* b = add(PlugKind::IO2, kBoundary);
    a->f.linked = b;
    b->f.linked = a;
    add(PlugKind::Controled, -1, [](PlugFields& f) { f.datatype = DT_TEXT; f.fileType = "mid"; });
    add(PlugKind::Controled, -1, [](PlugFields& f) { f.direction = DR_OUT; f.datatype = DT_FLOAT; });
    add(PlugKind::Feature, -1);
    add(PlugKind::Feature2, -1);
    add(PlugKind::Feature3, -1, [](PlugFields& f) { f.relay = 1; f.datatype = DT_TEXT; });
    add(PlugKind::Feature3, -1, [](PlugFields& f) { f.datatype = DT_ENUM; });
    add(PlugKind::Feature4, kGuiFloat);
    add(PlugKind::Gui, 0);
    WModule module;
    // The type is given in three forms so that the same module loads at all the versions tested:
    // legacyType at 7, the number at 37, the id at the later ones. The older versions thus load a
    // "VCA", the newer a "FloatToVolts".
    module.m.docOb.typeId = "FloatToVolts";
    module.m.docOb.legacyNumber = 13;
    module.m.legacyType = 13;
    module.m.plugs = plugs;
    module.m.title = "A module with every kind of plug";
    const std::vector<uint8_t> bytes = docwriter::Write(module, version);

    // The complete bytes must load first. Without this, a document that is broken for some other
    // reason would be refused at each length and the loop below would prove nothing.
    LoadResult whole = LoadRoot(bytes, version, RUNTIME_CLASS(CUG));
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.remaining, 0u);
    EXPECT_EQ(static_cast<CUG*>(whole.root.get())->GetPlugCount(), int(plugs.size()));

    // Starts with the empty file and stops one byte short of the whole, so cuts inside counts,
    // texts, class records and nested plugs are all met.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
        LoadResult r = LoadRoot(prefix, version, RUNTIME_CLASS(CUG));
        EXPECT_FALSE(r.ok) << "prefix of " << n << " bytes";
        EXPECT_EQ(r.root, nullptr);
    }
}

// The versions cover a layout without wire lists and rectangle, the first with both, the last
// without extra flags, and the current one. A version from 8 to 36 cannot stand here: its modules
// have no type, so even the whole document would be refused.
INSTANTIATE_TEST_SUITE_P(Versions, ModuleTruncation, ::testing::Values(7, 37, 95161, kCurrentVersion));

// ---------------------------------------------------------------------------
// Store requests

class StoreRequest : public ::testing::TestWithParam<const CRuntimeClass*> {};

// Creates the object the way an archive does, through its runtime class, and asks it to store
// itself. The document classes read old layouts but do not write them.
TEST_P(StoreRequest, RaisesTheWriteOnlyError) {
    std::unique_ptr<CObject> object(GetParam()->CreateObject());
    ASSERT_NE(object, nullptr);
    ArchiveWriter writer;
    try {
        object->Serialize(writer.ar());
        FAIL() << "stored";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    // The error must come before the first byte. A partial record followed by an exception would
    // leave a damaged archive behind.
    EXPECT_TRUE(writer.bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, StoreRequest,
                         ::testing::Values(RUNTIME_CLASS(CDocOb), RUNTIME_CLASS(CUG), RUNTIME_CLASS(CPlug2),
                                           RUNTIME_CLASS(CPlugNameable), RUNTIME_CLASS(CPlugIO2),
                                           RUNTIME_CLASS(CPlugControled), RUNTIME_CLASS(CPlugFeature),
                                           RUNTIME_CLASS(CPlugFeature2), RUNTIME_CLASS(CPlugFeature3),
                                           RUNTIME_CLASS(CPlugFeature4), RUNTIME_CLASS(CPlugGui)),
                         [](const auto& info) { return std::string(info.param->m_lpszClassName); });

// ---------------------------------------------------------------------------
// Hooks

TEST(DocumentModuleHooks, TheGenericModuleIsTheDefaultDocumentFactory) {
    EXPECT_EQ(GetDefaultDocumentFactory(), &CUG::Create);
    std::unique_ptr<CDocOb> adsr(CDocOb::CreateByTypeId("ADSR"));
    ASSERT_NE(adsr, nullptr);
    EXPECT_EQ(adsr->GetRuntimeClass(), RUNTIME_CLASS(CUG));
    // A module record whose document side is the generic module.
    std::unique_ptr<CDocOb> converter(CDocOb::CreateByTypeId("FloatToVolts"));
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->GetRuntimeClass(), RUNTIME_CLASS(CUG));
    EXPECT_GT(static_cast<CUG*>(converter.get())->GetPlugCount(), 0);
}

}  // namespace
