// Patch parameters: program slots and recall, binding to a plug's value,
// the value forms, messages to and from the engine, the chunk form of a
// range of programs and the document form at each version gate.

#include "params/patch_parameter.h"

#include "docmodel/document_classes.h"
#include "params/patch_manager.h"
#include "platform/exceptions.h"
#include "tests/params/patch_test_support.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using patch_test::FloatBytes;
using patch_test::ReadAtVersion;
using patch_test::RecordingLink;

namespace {

class PatchParameterTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPatchMemoryClasses(); }

    template <class P, class V>
    P* Add(const V& initial) {
        // The manager owns the parameter from Register on, and the returned pointer stays valid
        // for the rest of the test because the manager is a member of the fixture.
        auto owned = std::make_unique<P>(initial);
        P* p = owned.get();
        manager.Register(std::move(owned));
        return p;
    }

    RecordingLink link;  // outlives the manager
    // Members are destroyed in reverse order, so the manager goes first and can still take its
    // receivers off the link. Swapping the two declarations would leave it with a dead link.
    CPatchManager manager;
};

// ---------------------------------------------------------------------------
// Registry

TEST_F(PatchParameterTest, RegistryCreatesTheFiveTypesByTheirIdsOnly) {
    struct Case {
        int32_t id;
        // The engine uses ids of its own for the same five types. They follow no fixed offset: 0
        // maps to 21 but 1 maps to 20, so one can't be computed from the other.
        int32_t dspId;
    } cases[] = {{0, 21}, {1, 20}, {4, 23}, {6, 22}, {8, 24}};
    for (const Case& c : cases) {
        std::unique_ptr<PersistentObject> object = CreatePersistentObject(c.id);
        auto* p = dynamic_cast<PatchParameter_base*>(object.get());
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->GetTypeId(), c.id);
        EXPECT_EQ(p->GetDspTypeId(), c.dspId);
    }
    // The gaps between the five ids must stay empty, and so must the engine ids: 20 and 24 mean
    // something in a message but create no object.
    for (int32_t id : {-1, 2, 3, 5, 7, 20, 24, 64, 1000}) EXPECT_EQ(CreatePersistentObject(id), nullptr) << id;
    // An id that is taken can't be registered again, so the first type keeps it. Registering 64
    // fails too, although no type holds that id.
    EXPECT_FALSE(RegisterPersistentType(6, std::make_unique<PersistanceRegister<PatchParameterInt, 6>>()));
    EXPECT_FALSE(RegisterPersistentType(64, std::make_unique<PersistanceRegister<PatchParameterInt, 64>>()));
    // The table kept the float type under 6.
    EXPECT_NE(dynamic_cast<PatchParameterFloat*>(CreatePersistentObject(6).get()), nullptr);
}

// ---------------------------------------------------------------------------
// Slots, recall and binding

TEST_F(PatchParameterTest, ProgramRecallDrivesThePlugAndTheHostValue) {
    auto* p = Add<PatchParameterFloat>(0.0f);
    variable<float, MetaData_float> plug;
    ASSERT_TRUE(p->BindFeature(&plug));
    // SetSlot changes the stored value without driving the plug, even for the current program 0.
    // The plug therefore still reads 0 after SetCurrentProgram(0), which recalls nothing because
    // the program doesn't change.
    p->SetSlot(5, 2.0f);
    p->SetSlot(0, 1.0f);
    manager.SetCurrentProgram(0);  // already current: nothing recalled
    EXPECT_EQ(plug.GetValue(), 0.0f);

    manager.SetCurrentProgram(5);
    EXPECT_EQ(plug.GetValue(), 2.0f);
    // A recall updates two receivers, the plug and the value variable that the host side watches.
    // Both have to agree after a program change and after a change made at the plug.
    EXPECT_EQ(p->GetValueVariable().GetValue(), 2.0f);
    manager.SetCurrentProgram(0);
    EXPECT_EQ(plug.GetValue(), 1.0f);
    // A change made at the plug lands in the current program only.
    plug.SetValue(7.0f);
    EXPECT_EQ(p->GetSlot(0), 7.0f);
    EXPECT_EQ(p->GetSlot(5), 2.0f);
    EXPECT_EQ(p->GetValueVariable().GetValue(), 7.0f);
}

TEST_F(PatchParameterTest, IgnoreProgramChangeUsesSlotZeroForEveryProgram) {
    auto* p = Add<PatchParameterInt>(4);
    variable<int, MetaData_none> plug;
    p->BindFeature(&plug);
    p->GetIgnoreProgramChangeVariable().SetValue(true);
    // With the flag set, slot 0 stands for all programs. The change made in program 5 goes to slot
    // 0, and slot 5 keeps the 4 that the constructor put into every slot.
    manager.SetCurrentProgram(5);
    plug.SetValue(9);
    EXPECT_EQ(p->GetSlot(0), 9);
    EXPECT_EQ(p->GetSlot(5), 4);
    plug.SetValue(1);
    // The move to program 9 uses slot 0 again, so the plug stays at 1. Had slot 9 been used, it
    // would have jumped back to the start value 4.
    manager.SetCurrentProgram(9);
    EXPECT_EQ(plug.GetValue(), 1);
    EXPECT_EQ(p->CurrentSlot(), 0);
}

TEST_F(PatchParameterTest, BindingShowsTheStoredValueAndKeepsIt) {
    auto* f = Add<PatchParameterFloat>(3.5f);
    variable<float, MetaData_float> plug(8.0f);
    EXPECT_TRUE(f->BindFeature(&plug));
    // On binding, the stored value wins: the plug is moved from 8.0 to 3.5. The other direction
    // would replace patch data with whatever the plug happened to hold.
    EXPECT_EQ(plug.GetValue(), 3.5f);
    EXPECT_EQ(f->GetSlot(0), 3.5f);
    // Bound once: a second bind is refused and changes nothing.
    variable<float, MetaData_float> other(1.0f);
    EXPECT_FALSE(f->BindFeature(&other));
    EXPECT_EQ(other.GetValue(), 1.0f);

    // A variable of another type is refused.
    auto* i = Add<PatchParameterInt>(6);
    variable<float, MetaData_float> wrong(2.0f);
    // The type is checked before anything is copied, so a refused bind leaves both the variable
    // and the slot as they were.
    EXPECT_FALSE(i->BindFeature(&wrong));
    EXPECT_EQ(wrong.GetValue(), 2.0f);
    EXPECT_EQ(i->GetSlot(0), 6);
}

TEST_F(PatchParameterTest, EnumSlotsReadThroughTheBoundList) {
    auto* p = Add<PatchParameterEnum>(short(4));
    variable<short, MetaData_enum> plug;
    // The list is set before the bind because stored values are checked against it. The entries
    // carry explicit values, so the stored 4 means item B and not the item at position 4.
    plug.SetList("A=3,B=4,C=5");
    // The stored 4 is in the list: binding must not lose it to the empty
    // list of the unattached driver.
    ASSERT_TRUE(p->BindFeature(&plug));
    EXPECT_EQ(p->GetSlot(0), 4);
    EXPECT_EQ(plug.GetValue(), 4);

    // A value the list does not hold reads as the list's first value.
    p->SetSlot(2, 99);
    manager.SetCurrentProgram(2);
    EXPECT_EQ(p->GetCurrentValue(), 3);
    EXPECT_EQ(p->GetValueText(), "A");
    EXPECT_EQ(plug.GetValue(), 3);
}

TEST_F(PatchParameterTest, ValueTextsByType) {
    struct Case {
        PatchParameter_base* p;
        const char* text;
    };
    auto* e = Add<PatchParameterEnum>(short(1));
    // An enum shows the label from the bound list instead of its number, so this plug has to be
    // bound before the texts are read; the stored 1 then reads "On".
    variable<short, MetaData_enum> enumPlug;
    enumPlug.SetList("Off=0,On=1");
    e->BindFeature(&enumPlug);
    // The float texts keep three significant digits here, so the number of decimals depends on the
    // size: 2.50, 0.0500 and 12.0.
    const Case cases[] = {
        {Add<PatchParameterFloat>(2.5f), "2.50"},  {Add<PatchParameterFloat>(0.05f), "0.0500"},
        {Add<PatchParameterFloat>(12.0f), "12.0"}, {Add<PatchParameterInt>(-7), "-7"},
        {Add<PatchParameterBool>(true), "true"},   {Add<PatchParameterBool>(false), "false"},
        {Add<PatchParameterText>(CString("a b")), "a b"}, {e, "On"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.p->GetValueText(), c.text) << c.text;
}

TEST_F(PatchParameterTest, NormalisedValuesByType) {
    auto* b = Add<PatchParameterBool>(false);
    variable<bool, MetaData_none> boolPlug;
    b->BindFeature(&boolPlug);
    // A bool switches on at 0.5 itself, while 0.49 is still off. Read back, it gives just the ends
    // of the scale, so the 0.5 comes back as 1.0.
    b->SetNormalised(0.5f);
    EXPECT_TRUE(b->GetSlot(0));
    EXPECT_EQ(b->GetNormalised(), 1.0f);
    b->SetNormalised(0.49f);
    EXPECT_FALSE(b->GetSlot(0));

    auto* f = Add<PatchParameterFloat>(0.0f);
    variable<float, MetaData_float> floatPlug;
    // The scale comes from the range of the bound plug: 0.25 of 0 to 10 is stored as 2.5, and 2.5
    // / 10 reads back as 0.25.
    floatPlug.SetRange(0.0f, 10.0f);
    f->BindFeature(&floatPlug);
    f->SetNormalised(0.25f);
    EXPECT_FLOAT_EQ(f->GetSlot(0), 2.5f);
    EXPECT_FLOAT_EQ(f->GetNormalised(), 0.25f);

    auto* e = Add<PatchParameterEnum>(short(0));
    variable<short, MetaData_enum> enumPlug;
    // Items without explicit values are numbered from 0. With four items 1.0 selects the last one,
    // index 3, and reading divides by the last index: 3 / 3 = 1.0.
    enumPlug.SetList("0,1,2,3");
    e->BindFeature(&enumPlug);
    e->SetNormalised(1.0f);
    EXPECT_EQ(e->GetSlot(0), 3);
    EXPECT_FLOAT_EQ(e->GetNormalised(), 1.0f);

    auto* i = Add<PatchParameterInt>(5);
    variable<int, MetaData_none> intPlug;
    i->BindFeature(&intPlug);
    // An int has no range to scale by, so setting a normalised value is ignored and reading one
    // gives 0, whatever the slot holds.
    i->SetNormalised(0.9f);
    EXPECT_EQ(i->GetSlot(0), 5);
    EXPECT_EQ(i->GetNormalised(), 0.0f);
}

TEST_F(PatchParameterTest, CopyProgramCopiesAnInclusiveRange) {
    auto* p = Add<PatchParameterInt>(0);
    p->SetSlot(2, 42);
    p->CopyProgram(2, 5, 7);
    // Both ends of the target range are included, and the source program 2 keeps its value. The
    // slots next to the range, 4 and 8, have to stay 0.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(p->GetSlot(k), (k == 2 || (k >= 5 && k <= 7)) ? 42 : 0) << k;
    p->CopyProgram(2, 9, 8);  // last before first: nothing
    EXPECT_EQ(p->GetSlot(9), 0);
    // An end past the bank is cut to 127 instead of being refused, so slots 120 to 127 are filled.
    p->CopyProgram(2, 120, 500);  // clipped to the bank
    EXPECT_EQ(p->GetSlot(127), 42);
}

// ---------------------------------------------------------------------------
// Chunk form of a range of programs

std::vector<uint8_t> IntBlock(int32_t count, int32_t value) {
    Bytes b;
    b.i32(count);
    for (int32_t i = 0; i < count; ++i) b.i32(value);
    return b.vec();
}

TEST_F(PatchParameterTest, ProgramRangeRecallsTheCurrentProgramOnlyWhenInside) {
    struct Case {
        int32_t current;
        // Both ends of the range 10 to 20 count as inside. 21 is the first program past it; there
        // the slots are loaded but the plug must not move.
        bool recalled;
    } cases[] = {{15, true}, {10, true}, {20, true}, {3, false}, {21, false}};
    for (const Case& c : cases) {
        CPatchManager m;
        auto owned = std::make_unique<PatchParameterInt>(0);
        auto* p = owned.get();
        m.Register(std::move(owned));
        variable<int, MetaData_none> plug;
        p->BindFeature(&plug);
        m.SetCurrentProgram(c.current);
        // The range 10 to 20 takes 20 - 10 + 1 = 11 values. The archive is a loading one, so
        // SerializePrograms reads here; with a storing archive the same call writes.
        ArchiveReader reader(IntBlock(11, 8));
        p->SerializePrograms(reader.ar(), 10, 20);
        EXPECT_EQ(reader.remaining(), 0u);
        EXPECT_EQ(p->GetSlot(10), 8);
        EXPECT_EQ(p->GetSlot(20), 8);
        EXPECT_EQ(p->GetSlot(21), 0);
        EXPECT_EQ(plug.GetValue(), c.recalled ? 8 : 0) << c.current;
    }
}

TEST_F(PatchParameterTest, ProgramRangeDropsValuesPastTheBankAndRefusesBadCounts) {
    auto* p = Add<PatchParameterInt>(1);
    {
        // 50 values from program 100: 28 land, the rest is read and dropped.
        ArchiveReader reader(IntBlock(50, 9));
        p->SerializePrograms(reader.ar(), 100, 149);
        EXPECT_EQ(reader.remaining(), 0u);
        // The bank has room for 128 - 100 = 28 of the 50 values. The surplus has to be consumed,
        // because in a chunk the next block follows directly.
        EXPECT_EQ(p->GetSlot(99), 1);
        EXPECT_EQ(p->GetSlot(100), 9);
        EXPECT_EQ(p->GetSlot(127), 9);
    }
    // Negative counts and counts beyond the bytes are refused before
    // anything is stored.
    for (int32_t count : {-1, 3, 1 << 30, 0x7FFFFFFF}) {
        Bytes b;
        b.i32(count).i32(5).i32(5);  // at most two values follow
        ArchiveReader reader(b);
        EXPECT_THROW(p->SerializePrograms(reader.ar(), 0, 127), CArchiveException) << count;
        // Two valid fives follow the count, yet slot 0 keeps 1: the count is checked against the
        // remaining bytes before the first value is stored.
        EXPECT_EQ(p->GetSlot(0), 1) << count;
    }
}

TEST_F(PatchParameterTest, ProgramRangeWritesCountThenRawValues) {
    auto* p = Add<PatchParameterFloat>(0.5f);
    p->SetSlot(3, 0.25f);
    ArchiveWriter writer;
    p->SerializePrograms(writer.ar(), 2, 4);
    Bytes expected;
    // Programs 2 to 4 give a count of 3. Only program 3 was changed, so its 0.25 in the middle
    // shows that the values go out in program order.
    expected.i32(3).f32(0.5f).f32(0.25f).f32(0.5f);
    EXPECT_EQ(writer.bytes(), expected.vec());
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(PatchParameterTest, ValueMessagesGoOutOnlyWithAnEngine) {
    auto* p = Add<PatchParameterFloat>(0.25f);
    variable<float, MetaData_float> plug;
    p->BindFeature(&plug);
    plug.SetValue(0.75f);  // no engine: nothing to send, nothing breaks
    manager.SetEngineLink(&link);
    ASSERT_NE(p->GetMessageHandle(), 0);

    plug.SetValue(0.25f);
    // Setting the link sent nothing itself; the one message comes from the plug change. The 0.75
    // set while there was no engine isn't sent later.
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].handle, p->GetMessageHandle());
    EXPECT_EQ(link.sent[0].id, 0x70706300u);  // "ppc"
    // The payload is a flag byte followed by the raw value, low byte first: 0.25 is 0x3E800000, so
    // the bytes after the flag are 00 00 80 3E. Flag 0 marks an ordinary change.
    std::vector<uint8_t> expected = {0};
    for (uint8_t b : FloatBytes(0.25f)) expected.push_back(b);
    EXPECT_EQ(link.sent[0].payload, expected);
    EXPECT_EQ(expected, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x80, 0x3E}));

    // A program recall carries flag 1.
    p->SetSlot(1, 0.5f);
    manager.SetCurrentProgram(1);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1].payload[0], 1);

    manager.SetEngineLink(nullptr);
    EXPECT_EQ(p->GetMessageHandle(), 0);
    EXPECT_TRUE(link.receivers.empty());
    // Without a link the message handle is 0 and a plug change is kept in the slot but not sent,
    // so the count stays at 2.
    plug.SetValue(3.0f);
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(PatchParameterTest, TextValuesTravelAsUtf16WithTheirTerminator) {
    auto* p = Add<PatchParameterText>(CString("a\xE9"));
    manager.SetEngineLink(&link);
    p->SendValueToDsp(false);
    ASSERT_EQ(link.sent.size(), 1u);
    // After the flag comes a count in 16-bit units that includes the terminator: two characters
    // and the zero make 3. Each unit goes low byte first, so the character E9 travels as E9 00.
    EXPECT_EQ(link.sent[0].payload, (std::vector<uint8_t>{0, 3, 0, 0, 0, 'a', 0, 0xE9, 0, 0, 0}));
}

TEST_F(PatchParameterTest, EngineValuesAreAppliedWithoutBeingSentBack) {
    auto* p = Add<PatchParameterInt>(0);
    variable<int, MetaData_none> plug;
    p->BindFeature(&plug);
    manager.SetEngineLink(&link);

    // The host adapter watches the value variable: it sees the updating flag.
    struct Watch : generic_control {
        PatchParameter_base* p = nullptr;
        std::vector<bool> updating;
        // The flag is recorded during the callback because that is when a host adapter has to know
        // it; once the delivery has returned, IsUpdating is false again.
        void OnValueChanged() override { updating.push_back(p->IsUpdating()); }
        void OnDetached() override {}
        generic_feature* GetFeature() override { return nullptr; }
        bool IsAttached() override { return true; }
    } watch;
    watch.p = p;
    p->GetValueVariable().AttachControl(&watch);

    // A message with flag 1 makes IsUpdating true while its value is applied, one with flag 0
    // doesn't. The values 11 and 12 differ so that both deliveries are real changes and both reach
    // the watcher.
    for (uint8_t flag : {1, 0}) {
        Bytes payload;
        payload.u8(flag).i32(flag ? 11 : 12);
        link.Deliver(p->GetMessageHandle(), 0x70706300u, payload.vec());
    }
    EXPECT_EQ(plug.GetValue(), 12);
    EXPECT_EQ(p->GetSlot(0), 12);
    EXPECT_EQ(watch.updating, (std::vector<bool>{true, false}));
    EXPECT_FALSE(p->IsUpdating());
    // Applying an engine value also moves the plug, and a plug change normally sends a message.
    // That path must stay quiet here, or the value would go back and forth between the two sides.
    EXPECT_TRUE(link.sent.empty());
    // The watcher is a local object while the parameter lives on in the fixture, so it has to be
    // detached before it goes out of scope.
    p->GetValueVariable().DetachControl(&watch);
}

TEST_F(PatchParameterTest, AnEngineTextWithABadCountChangesNothing) {
    auto* p = Add<PatchParameterText>(CString("keep"));
    variable<CString, MetaData_filename> plug;
    p->BindFeature(&plug);
    manager.SetEngineLink(&link);
    // The count must be positive and covered by the bytes that follow: 3 units need 6 bytes, but
    // there are 2. A bad text is dropped without an exception, and the slot keeps its old value.
    for (int32_t count : {-1, 3, 0x7FFFFFFF}) {
        Bytes payload;
        payload.u8(0).i32(count).u16('x');  // at most one unit follows
        link.Deliver(p->GetMessageHandle(), 0x70706300u, payload.vec());
        EXPECT_EQ(p->GetSlot(0), "keep") << count;
    }
    // The valid form has the count 2 for one character and its terminator; the terminator doesn't
    // become part of the stored text.
    link.Deliver(p->GetMessageHandle(), 0x70706300u, Bytes().u8(0).i32(2).u16('n').u16(0).vec());
    EXPECT_EQ(p->GetSlot(0), "n");
    EXPECT_EQ(plug.GetValue(), "n");
}

TEST_F(PatchParameterTest, LearnHostValueAndUnknownMessages) {
    auto* p = Add<PatchParameterBool>(false);
    variable<bool, MetaData_none> plug;
    p->BindFeature(&plug);
    manager.SetEngineLink(&link);
    const int32_t h = p->GetMessageHandle();

    link.Deliver(h, PatchMessageId("lern"), Bytes().i32(0x200004A).vec());
    // A learned controller id is stored and then confirmed to the engine by a CCID message with
    // the same four bytes, so one incoming message causes one outgoing one.
    EXPECT_EQ(p->GetMidiAutomationId(), 0x200004A);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].id, PatchMessageId("CCID"));
    EXPECT_EQ(link.sent[0].payload, Bytes().i32(0x200004A).vec());

    // This message carries a normalised float, not a raw value: 0.5 reaches the threshold of a
    // bool and becomes true. Unlike a raw engine value it is sent on, as flag 0 and one byte.
    link.Deliver(h, PatchMessageId("ppca"), Bytes().f32(0.5f).vec());
    EXPECT_TRUE(plug.GetValue());
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1].payload, (std::vector<uint8_t>{0, 1}));

    // An unknown message id is ignored: no reply and no error.
    link.Deliver(h, PatchMessageId("xyzw"), Bytes().i32(1).vec());
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(PatchParameterTest, EnumListChangesSendMetaData) {
    auto* p = Add<PatchParameterEnum>(short(0));
    variable<short, MetaData_enum> plug;
    p->BindFeature(&plug);
    manager.SetEngineLink(&link);
    // The bound plug's list can change while the engine is connected, and the engine has to be
    // told. The payload has no flag byte: the count 4 covers "A,B" and its terminator.
    plug.SetList("A,B");
    ASSERT_FALSE(link.sent.empty());
    EXPECT_EQ(link.sent[0].id, PatchMessageId("meta"));
    EXPECT_EQ(link.sent[0].payload, (std::vector<uint8_t>{4, 0, 0, 0, 'A', 0, ',', 0, 'B', 0, 0, 0}));
}

TEST_F(PatchParameterTest, InitMessagesCarryTypeHandlesValueAndMetaData) {
    auto* f = Add<PatchParameterFloat>(0.5f);
    variable<float, MetaData_float> plug;
    plug.SetRange(-1.0f, 2.0f);
    f->BindFeature(&plug);
    // The id is set quietly because it is part of the setup; the init message further down has to
    // pick it up from the stored state.
    f->GetMidiAutomationVariable().SetValueQuiet(0x3000005);
    auto* b = Add<PatchParameterBool>(true);
    manager.CreateDspManager(&link);
    // CreateDspManager announces the manager first, and then one init message for each parameter
    // goes to the manager's handle. The parameter's own handle travels inside the payload.
    ASSERT_EQ(link.managers, std::vector<int32_t>{manager.GetMessageHandle()});
    ASSERT_EQ(link.sent.size(), 2u);
    for (const auto& m : link.sent) {
        EXPECT_EQ(m.handle, manager.GetMessageHandle());
        EXPECT_EQ(m.id, PatchMessageId("init"));
    }
    // Without a plug there is no module (handle 0) and no plug index (-1).
    Bytes first;
    // The order is engine type id, parameter handle, module, plug index, controller id, value, and
    // last the meta data of the type, which for a float is its range -1 to 2.
    first.i32(22).i32(f->GetMessageHandle()).i32(0).i32(-1).i32(0x3000005).f32(0.5f).f32(-1.0f).f32(2.0f);
    EXPECT_EQ(link.sent[0].payload, first.vec());
    Bytes second;
    // A bool has no meta data, so its message ends with the single value byte. The second -1 is
    // the controller id, since none was assigned.
    second.i32(23).i32(b->GetMessageHandle()).i32(0).i32(-1).i32(-1).u8(1);
    EXPECT_EQ(link.sent[1].payload, second.vec());
    manager.SetEngineLink(nullptr);
}

// ---------------------------------------------------------------------------
// Document form

struct GateCase {
    // Each flag says whether a record of this version holds that field. The flags member covers
    // two fields that came together, the ignore setting and the controller id.
    int32_t version;
    bool plug, name, flags, isPrivate;
};

class PatchParameterDocumentTest : public PatchParameterTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(PatchParameterDocumentTest, ReadsTheFieldsOfItsVersion) {
    const GateCase c = GetParam();
    docwriter::PatchParameterFields fields;
    fields.handle = 3;
    fields.name = "Cutoff";
    fields.ignoreProgramChange = true;
    fields.midiAutomationId = 0x2000007;
    fields.isPrivate = true;
    fields.values = docwriter::PatchValues::Repeat(6, 0.5, 128);
    // One slot differs from the rest, so a reader that is off by one slot fails at index 7
    // although all its neighbours are equal.
    fields.values.numbers[7] = 0.75;
    ArchiveWriter writer;
    docwriter::WritePatchParameter(writer.ar(), c.version, fields);
    // The gates add exactly their fields.
    const size_t expectedSize = 4 + (c.plug ? 2 : 0) + (c.name ? 7 : 0) + (c.flags ? 5 : 0) +
                                (c.isPrivate ? 1 : 0) + 8 + 128 * 4;
    EXPECT_EQ(writer.bytes().size(), expectedSize);

    PatchParameterFloat p;
    const uint64_t left = ReadAtVersion(writer.bytes(), c.version, [&](CArchive& ar) { p.Serialize(ar); });
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(p.GetHandle(), 3);
    EXPECT_EQ(p.GetPlug(), nullptr);
    // A field that the version doesn't store keeps its start value: an empty name, false, or -1
    // for the controller id.
    EXPECT_EQ(p.GetName(), c.name ? "Cutoff" : "");
    EXPECT_EQ(p.GetIgnoreProgramChange(), c.flags);
    EXPECT_EQ(p.GetMidiAutomationId(), c.flags ? 0x2000007 : -1);
    EXPECT_EQ(p.IsPrivate(), c.isPrivate);
    EXPECT_EQ(p.GetSlot(0), 0.5f);
    EXPECT_EQ(p.GetSlot(7), 0.75f);
    EXPECT_EQ(p.GetSlot(127), 0.5f);
}

// The pairs lie directly on both sides of a gate: 95310 and 95311 for the plug, 95390 and 95391
// for the name, 95400 and 95401 for the settings, 95600 and 95601 for the private mark. Shifting a
// gate by one version makes a pair fail.
INSTANTIATE_TEST_SUITE_P(VersionGates, PatchParameterDocumentTest,
                         ::testing::Values(GateCase{95310, false, false, false, false},
                                           GateCase{95311, true, false, false, false},
                                           GateCase{95390, true, false, false, false},
                                           GateCase{95391, true, true, false, false},
                                           GateCase{95400, true, true, false, false},
                                           GateCase{95401, true, true, true, false},
                                           GateCase{95600, true, true, true, false},
                                           GateCase{95601, true, true, true, true},
                                           GateCase{95710, true, true, true, true}),
                         [](const auto& info) { return std::to_string(info.param.version); });

TEST_F(PatchParameterTest, DocumentValuesOfEveryType) {
    struct Case {
        docwriter::PatchValues values;
        std::function<void(PatchParameter_base&)> check;
    };
    const Case cases[] = {
        {docwriter::PatchValues::Repeat(0, -3, 128),
         [](PatchParameter_base& p) { EXPECT_EQ(static_cast<PatchParameterEnum&>(p).GetSlot(127), -3); }},
        {docwriter::PatchValues::RepeatText("file.wav", 128),
         [](PatchParameter_base& p) { EXPECT_EQ(static_cast<PatchParameterText&>(p).GetSlot(64), "file.wav"); }},
        {docwriter::PatchValues::Repeat(4, 2, 128),  // any non-zero byte is true
         [](PatchParameter_base& p) { EXPECT_TRUE(static_cast<PatchParameterBool&>(p).GetSlot(1)); }},
        {docwriter::PatchValues::Repeat(6, -0.125, 128),
         [](PatchParameter_base& p) { EXPECT_EQ(static_cast<PatchParameterFloat&>(p).GetSlot(5), -0.125f); }},
        {docwriter::PatchValues::Repeat(8, 123456, 128),
         [](PatchParameter_base& p) { EXPECT_EQ(static_cast<PatchParameterInt&>(p).GetSlot(0), 123456); }},
    };
    for (const Case& c : cases) {
        docwriter::PatchParameterFields fields;
        fields.values = c.values;
        ArchiveWriter writer;
        docwriter::WritePatchParameter(writer.ar(), kCurrentDocumentVersion, fields);
        // The type id that selected the written values also creates the object, so the cast inside
        // each check matches the class that was really made.
        std::unique_ptr<PersistentObject> object = CreatePersistentObject(c.values.typeId);
        auto* p = dynamic_cast<PatchParameter_base*>(object.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ReadAtVersion(writer.bytes(), kCurrentDocumentVersion, [&](CArchive& ar) { p->Serialize(ar); }), 0u);
        c.check(*p);
    }
}

TEST_F(PatchParameterTest, DocumentCountsBeyondTheBankOrTheBytes) {
    // More than 128 values: the surplus is read and dropped.
    {
        docwriter::PatchParameterFields fields;
        fields.values = docwriter::PatchValues::Repeat(8, 1, 200);
        // The last slot of the bank gets its own value, so the test sees exactly where storing
        // stops. The 72 values behind it are read, since no bytes may be left over.
        fields.values.numbers[127] = 5;
        ArchiveWriter writer;
        docwriter::WritePatchParameter(writer.ar(), kCurrentDocumentVersion, fields);
        PatchParameterInt p;
        EXPECT_EQ(ReadAtVersion(writer.bytes(), kCurrentDocumentVersion, [&](CArchive& ar) { p.Serialize(ar); }), 0u);
        EXPECT_EQ(p.GetSlot(127), 5);
    }
    // Fewer: the rest of the slots keep their start value.
    {
        docwriter::PatchParameterFields fields;
        fields.values = docwriter::PatchValues::Repeat(8, 4, 3);
        ArchiveWriter writer;
        docwriter::WritePatchParameter(writer.ar(), kCurrentDocumentVersion, fields);
        PatchParameterInt p;
        ReadAtVersion(writer.bytes(), kCurrentDocumentVersion, [&](CArchive& ar) { p.Serialize(ar); });
        EXPECT_EQ(p.GetSlot(2), 4);
        EXPECT_EQ(p.GetSlot(3), 0);
    }
    // Negative, or more than the bytes left: refused.
    for (int32_t count : {-5, 129, 0x7FFFFFFF}) {
        docwriter::PatchParameterFields fields;
        fields.count = count;
        fields.values = docwriter::PatchValues::Repeat(8, 1, 128);
        ArchiveWriter writer;
        docwriter::WritePatchParameter(writer.ar(), kCurrentDocumentVersion, fields);
        PatchParameterInt p;
        EXPECT_THROW(ReadAtVersion(writer.bytes(), kCurrentDocumentVersion, [&](CArchive& ar) { p.Serialize(ar); }),
                     CArchiveException)
            << count;
    }
}

TEST_F(PatchParameterTest, DocumentFormWrittenByTheParameterReadsBack) {
    PatchParameterText p(CString("x"));
    p.SetHandle(9);
    p.GetNameVariable().SetValue("Sample");
    p.GetPrivateVariable().SetValue(true);
    p.SetSlot(4, "y");
    ArchiveWriter writer;
    p.Serialize(writer.ar());

    docwriter::PatchParameterFields fields;
    fields.handle = 9;
    fields.name = "Sample";
    fields.isPrivate = true;
    fields.values = docwriter::PatchValues::RepeatText("x", 128);
    fields.values.texts[4] = "y";
    ArchiveWriter expected;
    docwriter::WritePatchParameter(expected.ar(), kCurrentDocumentVersion, fields);
    // The bytes are compared with an independent writer for the current version. Fields not set
    // here, such as the controller id, are written too, so their start values have to agree on
    // both sides.
    EXPECT_EQ(writer.bytes(), expected.bytes());
}

}  // namespace
