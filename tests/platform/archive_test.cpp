// The archive layer against hand-assembled golden bytes: every string and
// count escape, every tag form, the error causes, and damaged input.
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/file.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Checks the archive format in both directions against literal bytes, so an encoding mistake made
// alike by writer and reader cannot cancel itself out. Classes and objects share one index counter
// that starts at 1 and advances in stream order, and the tag values in the graph tests follow from
// counting those entries. A tag of 0 is null, a small number refers back to an object, and the
// high bit marks a class. Failure tests run the read inside CauseOf and compare the exception's
// cause. The suite registers the fixture classes first because class records identify a class by
// its name.
class ArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterArchiveFixtureClasses(); }
};

// Turns the outcome of an archive operation into a comparable number. Only CArchiveException is
// caught, so a different exception, such as a failed allocation, escapes and fails the test
// instead of passing for an archive error.
int CauseOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

std::string StringOf(size_t n) {
    std::string s(n, 'x');
    // The letters cycle with period 26, so a dropped, repeated or shifted stretch of a long string
    // shows up in the comparison, which a run of one letter could hide.
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
    return s;
}

// The prefix holds just the length bytes expected before the text; the text itself is generated
// from the length.
struct StringCase {
    size_t length;
    Bytes prefix;
};

TEST_F(ArchiveTest, StringLengthEscapesMatchTheGoldenPrefixes) {
    // The lengths sit on both sides of each change of form. Up to 254 one byte is enough; 255
    // needs 0xFF and a WORD. The WORD form stops at 0xFFFD, because FF FE FF is the Unicode marker
    // and FF FF FF announces a DWORD. So 65534 already takes the DWORD form, and 70000, which is
    // 0x11170, ends in 70 11 01 00.
    const StringCase cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text = StringOf(c.length);
        Bytes golden = Bytes(c.prefix).raw(text);

        ArchiveWriter w;
        w.ar() << CString(text);
        EXPECT_EQ(w.bytes(), golden.vec()) << Hex(w.bytes(), 8);

        // Reading starts from the golden bytes and not from the writer's output, so the reader is
        // tested on its own. Nothing may be left over, which shows that the prefix was consumed at
        // its full width.
        ArchiveReader r(golden);
        CString back;
        r.ar() >> back;
        EXPECT_EQ(back.str(), text);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// After the marker FF FE FF the length escapes start afresh and count characters, not bytes: a
// length of 2 is followed by four bytes. In the third case the units 0x20AC, 0x00E9 and 0x4E00
// become 0x80, 0xE9 and '?'. In the last, 0x012C is 300 characters, hence the 600 filler bytes.
TEST_F(ArchiveTest, UnicodeStringsAreReadAsWindows1252) {
    struct Case {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0}, "ab"},
        {{0xFF, 0xFE, 0xFF, 0x00}, ""},
        // Euro sign and e-acute; a character outside the code page becomes '?'.
        {{0xFF, 0xFE, 0xFF, 0x03, 0xAC, 0x20, 0xE9, 0x00, 0x00, 0x4E}, "\x80\xE9?"},
        // A long Unicode string: marker, then 0xFF and a WORD length.
        {Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}.fill(600, 0).raw(""), std::string(300, '\0')},
    };
    for (const Case& c : cases) {
        ArchiveReader r(c.bytes);
        CString s;
        r.ar() >> s;
        EXPECT_EQ(s.str(), c.text);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// Counts begin with a WORD, where 0xFFFF is the escape to a DWORD, and 0xFFFFFFFF there is the
// escape to 64 bits. Unlike a string length, 0xFFFE is an ordinary count, since no Unicode marker
// competes for it. The value 0xFFFF itself has to use the DWORD form, or it would read as the
// escape.
TEST_F(ArchiveTest, CountEscapesMatchTheGoldenBytes) {
    struct Case {
        uint64_t n;
        Bytes bytes;
    } cases[] = {
        {5, {0x05, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
        {0x100000000ull, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}.u64(0x100000000ull)},
    };
    for (const Case& c : cases) {
        ArchiveWriter w;
        w.ar().WriteCount(c.n);
        EXPECT_EQ(w.bytes(), c.bytes.vec());
        ArchiveReader r(c.bytes);
        EXPECT_EQ(r.ar().ReadCount(), c.n);
    }
}

TEST_F(ArchiveTest, PrimitivesAreLittleEndian) {
    ArchiveWriter w;
    w.ar() << int16_t(-2) << uint16_t(0x1234) << int32_t(0x01020304) << uint64_t(0x1122334455667788ull) << 1.5f
           << -2.0 << true << uint8_t(7) << RECT{1, 2, 3, 4};
    // Spelling the values as integers fixes the bit patterns too: -2 as 16 bits is 0xFFFE, 1.5f is
    // 0x3FC00000 and -2.0 is 0xC000000000000000. A bool takes one byte and a RECT four 32-bit
    // values, with no padding between fields.
    Bytes golden = Bytes()
                       .u16(0xFFFE)
                       .u16(0x1234)
                       .u32(0x01020304)
                       .u64(0x1122334455667788ull)
                       .u32(0x3FC00000)
                       .u64(0xC000000000000000ull)
                       .u8(1)
                       .u8(7)
                       .i32(1).i32(2).i32(3).i32(4);
    EXPECT_EQ(w.bytes(), golden.vec());

    ArchiveReader r(golden);
    int16_t a; uint16_t b; int32_t c; uint64_t d; float e; double f; bool g; uint8_t h; RECT rc;
    // Values carry no type or length in the stream, so the extraction must repeat the types and
    // order of the insertion exactly; one wrong width would shift all that follows.
    r.ar() >> a >> b >> c >> d >> e >> f >> g >> h >> rc;
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, 0x01020304);
    EXPECT_EQ(d, 0x1122334455667788ull);
    EXPECT_EQ(e, 1.5f);
    EXPECT_EQ(f, -2.0);
    EXPECT_TRUE(g);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(rc, (RECT{1, 2, 3, 4}));
}

TEST_F(ArchiveTest, WorkedExampleReadsAndWritesTheSameBytes) {
    Bytes golden = WorkedExampleBytes();
    ArchiveReader r(golden);
    std::unique_ptr<CRoot> root(static_cast<CRoot*>(r.ar().ReadObject(RUNTIME_CLASS(CRoot))));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "ab");
    ASSERT_EQ(root->kids.GetCount(), 2);
    auto* kid1 = static_cast<CKid*>(root->kids.GetHead());
    auto* kid2 = static_cast<CKid*>(root->kids.GetTail());
    EXPECT_EQ(kid1->value, 10u);
    EXPECT_EQ(kid2->value, 20u);
    // Compares addresses, not values: the back reference must yield the very kid already in the
    // list and not a second copy.
    EXPECT_EQ(root->backRef, kid1);
    EXPECT_EQ(r.remaining(), 0u);

    // Writing the loaded graph visits the objects in the order they were read, so they get the
    // same indices and the bytes must match the input.
    ArchiveWriter w;
    w.ar() << root.get();
    EXPECT_EQ(w.bytes(), golden.vec()) << Hex(w.bytes());
}

TEST_F(ArchiveTest, NullObjectAndBackReferenceToTheObjectBeingRead) {
    {
        ArchiveReader r(Bytes{0x00, 0x00});
        EXPECT_EQ(r.ar().ReadObject(nullptr), nullptr);
    }
    // A holder whose only item refers back to the holder itself (index 2).
    Bytes b = Bytes().classRecord(0, "CHolder").u16(1).u16(2);
    ArchiveReader r(b);
    std::unique_ptr<CObject> o(r.ar().ReadObject(RUNTIME_CLASS(CHolder)));
    auto* h = static_cast<CHolder*>(o.get());
    ASSERT_EQ(h->items.size(), 1u);
    // This works only if an object gets its index before its body is read. Class CHolder is 1 and
    // the holder 2, so the tag 2 inside the holder's own body already resolves.
    EXPECT_EQ(h->items[0], h);
}

// The edits rest on the example's indices: root class 1, root 2, kid class 3, first kid 4, second
// kid 5. The last two bytes are the back reference, so 5 is still valid, 6 has not been given out
// and 3 is a class. Byte 30 is the low byte of a class tag: 2 makes it name the root object, and 0
// names nothing. Byte 6 is the first letter of the root's class name, after three WORDs of tag,
// schema and length.
TEST_F(ArchiveTest, DamagedTagsGiveTheirCauses) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        const CRuntimeClass* requested;
        int cause;
    } cases[] = {
        {"reference to the second kid is valid", [](Bytes& b) { b.vec()[b.size() - 2] = 5; }, nullptr, 0},
        {"forward reference", [](Bytes& b) { b.vec()[b.size() - 2] = 6; }, nullptr, CArchiveException::badIndex},
        {"object tag naming a class entry", [](Bytes& b) { b.vec()[b.size() - 2] = 3; }, nullptr,
         CArchiveException::badIndex},
        {"class tag naming an object entry", [](Bytes& b) { b.vec()[30] = 2; }, nullptr, CArchiveException::badIndex},
        {"class index 0", [](Bytes& b) { b.vec()[30] = 0; }, nullptr, CArchiveException::badIndex},
        {"kid schema 2 where 1 is expected", [](Bytes& b) { b.vec()[18] = 2; }, nullptr, CArchiveException::badSchema},
        {"unknown class name", [](Bytes& b) { b.vec()[6] = 'X'; }, nullptr, CArchiveException::badClass},
        {"root requested as a kid", [](Bytes&) {}, RUNTIME_CLASS(CKid), CArchiveException::badClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = WorkedExampleBytes();
        // The edits address bytes by position, so these two checks stop the test if the example's
        // layout changes, before an edit can hit some other field.
        ASSERT_EQ(b.vec()[30], 3);   // the 0x8003 tag of kid2
        ASSERT_EQ(b.vec()[18], 1);   // CKid's schema
        c.edit(b);
        EXPECT_EQ(CauseOf([&] {
                      ArchiveReader r(b);
                      std::unique_ptr<CObject> o(r.ar().ReadObject(c.requested));
                  }),
                  c.cause);
    }
}

// A class record is 0xFFFF, schema, name length and name. A name that ends early reports badClass,
// whereas a record that stops before the length reports endOfFile. The last two cases name class
// indices that were not given out: 0 in the short form, and 9 in the long form, where 0x7FFF
// precedes a DWORD whose high bit marks a class.
TEST_F(ArchiveTest, ClassRecordsAreChecked) {
    struct Case {
        Bytes bytes;
        int cause;
    } cases[] = {
        {Bytes().u16(0xFFFF).u16(1).u16(64).raw(std::string(64, 'C')), CArchiveException::badClass},
        {Bytes().u16(0xFFFF).u16(1).u16(10).raw("CKid"), CArchiveException::badClass},  // name cut short
        {Bytes().u16(0xFFFF).u16(1), CArchiveException::endOfFile},
        {Bytes().u16(0x8000), CArchiveException::badIndex},
        {Bytes().u16(0x7FFF).u32(0x80000009), CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CauseOf([&] {
                      ArchiveReader r(c.bytes);
                      std::unique_ptr<CObject> o(r.ar().ReadObject(nullptr));
                  }),
                  c.cause);
    }
}

TEST_F(ArchiveTest, BigTagsBeyond32766Entries) {
    // Class CHolder = 1, holder = 2, class CKid = 3, kids 4 .. 0x8001; then
    // class CVersioned = 0x8002 and its objects need the big class tag, and a
    // reference to the last kid needs the big object tag.
    const uint32_t kids = 0x7FFE;
    // The count covers the 0x7FFE kids plus two versioned objects and one reference, 0x8001 items
    // in all, which still fits the WORD form of a count.
    Bytes b = Bytes().classRecord(0, "CHolder").u16(uint16_t(kids + 3));
    b.classRecord(1, "CKid").u32(0);
    // The first kid came with the class record and holds 0, so this loop starts at 1 and each
    // kid's value equals its position. The class index stays 3, so the short tag 0x8003 serves
    // throughout.
    for (uint32_t i = 1; i < kids; ++i) b.u16(0x8003).u32(i);
    b.classRecord(2, "CVersioned").i32(1).i32(2);        // object 0x8003
    // A short tag has 15 bits for the index and reserves 0x7FFF as the escape. Index 0x8002 does
    // not fit, so the DWORD carries it with the class mark in bit 31.
    b.u16(0x7FFF).u32(0x80008002).i32(3).i32(4);         // object 0x8004
    // Written as a short tag, 0x8001 would mean class 1, so the object reference also needs the
    // DWORD form, here with bit 31 clear.
    b.u16(0x7FFF).u32(0x8001);                           // reference to the last kid

    ArchiveReader r(b);
    std::unique_ptr<CObject> o(r.ar().ReadObject(RUNTIME_CLASS(CHolder)));
    auto* h = static_cast<CHolder*>(o.get());
    ASSERT_EQ(h->items.size(), size_t(kids) + 3);
    EXPECT_EQ(static_cast<CVersioned*>(h->items[kids + 1])->a, 3);
    // Item kids + 2 is the reference and item kids - 1 the last kid, whose index is 4 + 0x7FFE - 1
    // = 0x8001.
    EXPECT_EQ(h->items[kids + 2], h->items[kids - 1]);
    EXPECT_EQ(static_cast<CKid*>(h->items[kids - 1])->value, kids - 1);
    EXPECT_EQ(r.remaining(), 0u);

    // The writer chooses the same tags.
    ArchiveWriter w;
    w.ar() << o.get();
    EXPECT_EQ(w.bytes(), b.vec());

    // A reader also takes the big class form for a small class index.
    ArchiveReader small(Bytes().classRecord(1, "CKid").u32(1).u16(0x7FFF).u32(0x80000001).u32(2));
    std::unique_ptr<CObject> k1(small.ar().ReadObject(nullptr));
    std::unique_ptr<CObject> k2(small.ar().ReadObject(nullptr));
    // The class record takes index 1 and its kid 2, so 0x80000001 names CKid although 0x8001 would
    // have been enough. The writer's choice of form is therefore not a condition for reading.
    EXPECT_EQ(static_cast<CKid*>(k2.get())->value, 2u);
}

// The schema is stored once, in the class record, and has to be remembered for later objects that
// carry only the tag 0x8001. With schema 1 there is no second value in the bytes, and b must keep
// -1; reading it anyway would swallow the next tag.
TEST_F(ArchiveTest, VersionableClassSeesTheFileSchemaOnce) {
    for (uint16_t schema : {uint16_t(1), uint16_t(2)}) {
        Bytes b = Bytes().classRecord(schema, "CVersioned").i32(5);
        if (schema == 2) b.i32(6);
        b.u16(0x8001).i32(7);  // a second object of the same class: same file schema
        if (schema == 2) b.i32(8);
        ArchiveReader r(b);
        std::unique_ptr<CObject> first(r.ar().ReadObject(nullptr));
        std::unique_ptr<CObject> second(r.ar().ReadObject(nullptr));
        auto* v1 = static_cast<CVersioned*>(first.get());
        auto* v2 = static_cast<CVersioned*>(second.get());
        EXPECT_EQ(v1->seenSchema, schema);
        EXPECT_EQ(v2->seenSchema, schema);
        // Asking for the schema again during the same object's load gives 0xFFFFFFFF, so a class
        // has to keep the first answer if it needs it twice.
        EXPECT_EQ(v1->secondSchemaCall, 0xFFFFFFFFu);
        EXPECT_EQ(v1->a, 5);
        EXPECT_EQ(v2->a, 7);
        EXPECT_EQ(v1->b, schema == 2 ? 6 : -1);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST_F(ArchiveTest, WrongDirectionIsRefused) {
    ArchiveReader r(Bytes{1, 2, 3, 4});
    EXPECT_EQ(CauseOf([&] { r.ar() << int32_t(1); }), CArchiveException::readOnly);
    ArchiveWriter w;
    int32_t x;
    EXPECT_EQ(CauseOf([&] { w.ar() >> x; }), CArchiveException::writeOnly);
}

// The sizes claimed must be compared with the bytes left before memory is reserved, since a failed
// allocation would not arrive as endOfFile. The Unicode case claims 16 characters, 32 bytes, with
// two present. The last case is off by one element: three DWORDs need 12 bytes and 8 follow, so a
// check on the count alone would let it through.
TEST_F(ArchiveTest, LengthsAndCountsBeyondTheDataAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(CArchive&)> read;
    } cases[] = {
        {"string of 4 GiB - 2", Bytes{0xFF, 0xFF, 0xFF}.u32(0xFFFFFFFE).raw("abc"),
         [](CArchive& ar) { CString s; ar >> s; }},
        {"string of 2^62", Bytes{0xFF, 0xFF, 0xFF}.u32(0xFFFFFFFF).u64(1ull << 62),
         [](CArchive& ar) { CString s; ar >> s; }},
        {"unicode string", Bytes{0xFF, 0xFE, 0xFF, 0x10, 'a', 0}, [](CArchive& ar) { CString s; ar >> s; }},
        {"string array count", Bytes{0xFF, 0xFF}.u32(0x7FFFFFFF).u8(0),
         [](CArchive& ar) { CStringArray a; a.Serialize(ar); }},
        {"object list count", Bytes{0xFF, 0xFF}.u32(0x10000000).u16(0),
         [](CArchive& ar) { CObList l; l.Serialize(ar); }},
        {"dword array count", Bytes{0x03, 0x00}.u32(1).u32(2), [](CArchive& ar) { CDWordArray a; a.Serialize(ar); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveReader r(c.bytes);
        EXPECT_EQ(CauseOf([&] { c.read(r.ar()); }), CArchiveException::endOfFile);
    }
}

// The loop stops short of the full length, so each prefix lacks at least one byte and must fail. A
// cut inside a class name gives badClass: with 8 bytes, only two letters of the root's name follow
// its six header bytes. Cuts elsewhere run out of data and give endOfFile.
TEST_F(ArchiveTest, TruncationAtEveryOffsetFailsCleanly) {
    Bytes golden = WorkedExampleBytes();
    for (size_t n = 0; n < golden.size(); ++n) {
        SCOPED_TRACE(n);
        int cause = CauseOf([&] {
            ArchiveReader r(golden.prefix(n));
            std::unique_ptr<CObject> o(r.ar().ReadObject(nullptr));
        });
        EXPECT_TRUE(cause == CArchiveException::endOfFile || cause == CArchiveException::badClass) << cause;
    }
}

TEST_F(ArchiveTest, AFailedObjectIsFreedAndCannotBeReferenced) {
    // A holder with a thrower: the load fails, nothing leaks (sanitizer build).
    Bytes b = Bytes().classRecord(0, "CHolder").u16(1).classRecord(0, "CThrower").u8(9);
    // The exception passes through two nested loads, the thrower's and the holder's, and both
    // unfinished objects have to be freed on the way, as the caller has received no pointer to
    // either.
    EXPECT_EQ(CauseOf([&] {
                  ArchiveReader r(b);
                  std::unique_ptr<CObject> o(r.ar().ReadObject(nullptr));
              }),
              CArchiveException::genericException);

    // A caller that survives the failure cannot reach the freed object.
    Bytes c = Bytes().classRecord(0, "CThrower").u8(9).u16(2);
    ArchiveReader r(c);
    EXPECT_EQ(CauseOf([&] { r.ar().ReadObject(nullptr); }), CArchiveException::genericException);
    // Class CThrower took index 1 and the failed object 2, so the remaining tag 2 names exactly
    // that object. Its entry must no longer resolve, or the caller would get a dangling pointer.
    EXPECT_EQ(CauseOf([&] { r.ar().ReadObject(nullptr); }), CArchiveException::badIndex);
}

TEST_F(ArchiveTest, SharedAndCyclicGraphsRoundTrip) {
    auto holder = std::make_unique<CHolder>();
    auto* a = new CKid(1);
    auto* b = new CKid(2);
    // The items cover a first meeting, a repeat, null and a cycle. With the holder at 2, the kid
    // class at 3 and the kids at 4 and 5, the last four items are just the tags 4, 0, 2 and 5.
    holder->items = {a, b, a, nullptr, holder.get(), b};

    ArchiveWriter w;
    w.ar() << holder.get();
    ArchiveReader r(w.bytes());
    std::unique_ptr<CObject> o(r.ar().ReadObject(RUNTIME_CLASS(CHolder)));
    auto* h = static_cast<CHolder*>(o.get());
    ASSERT_EQ(h->items.size(), 6u);
    EXPECT_EQ(static_cast<CKid*>(h->items[0])->value, 1u);
    EXPECT_EQ(static_cast<CKid*>(h->items[1])->value, 2u);
    EXPECT_EQ(h->items[2], h->items[0]);
    EXPECT_EQ(h->items[3], nullptr);
    EXPECT_EQ(h->items[4], h);
    EXPECT_EQ(h->items[5], h->items[1]);

    // Writing what was read gives the same bytes.
    ArchiveWriter again;
    again.ar() << h;
    EXPECT_EQ(again.bytes(), w.bytes());
}

TEST_F(ArchiveTest, MapObjectTakesAnIndexWithoutBytes) {
    CKid mapped(0);
    CKid kid(3);
    ArchiveWriter w;
    w.ar().MapObject(&mapped);   // index 1
    w.ar() << &kid << &mapped;   // class 2, kid 3, then a reference to 1
    EXPECT_EQ(w.bytes(), Bytes().classRecord(1, "CKid").u32(3).u16(1).vec());

    ArchiveReader r(w.bytes());
    // The reader must map its object at the same point as the writer did. Without this call the
    // class would become 1 and the kid 2, and the final tag 1 would name a class instead of the
    // mapped object.
    r.ar().MapObject(&mapped);
    std::unique_ptr<CObject> k(r.ar().ReadObject(nullptr));
    EXPECT_EQ(r.ar().ReadObject(nullptr), &mapped);
}

// A class written by itself uses up an index just as one written with an object does, so the kid
// that follows needs only the tag 0x8001 and becomes 2.
TEST_F(ArchiveTest, ClassTagsAloneShareTheIndexSpace) {
    ArchiveWriter w;
    w.ar().WriteClass(RUNTIME_CLASS(CKid));  // class 1
    CKid kid(4);
    w.ar() << &kid;                          // 0x8001, kid 2
    w.ar() << &kid;                          // reference 2
    Bytes golden = Bytes().classRecord(1, "CKid").u16(0x8001).u32(4).u16(2);
    EXPECT_EQ(w.bytes(), golden.vec());

    ArchiveReader r(golden);
    // The requested class is a base of the one found, which is accepted; the result is the class
    // named in the stream.
    EXPECT_EQ(r.ar().ReadClass(RUNTIME_CLASS(CObject)), RUNTIME_CLASS(CKid));
    std::unique_ptr<CObject> k(r.ar().ReadObject(RUNTIME_CLASS(CKid)));
    EXPECT_EQ(r.ar().ReadObject(nullptr), k.get());
    ArchiveReader bad(Bytes{0x01, 0x00});
    // The tag 1 has no class mark, so it is an object reference and cannot satisfy a request for a
    // class.
    EXPECT_EQ(CauseOf([&] { bad.ar().ReadClass(); }), CArchiveException::badIndex);
}

}  // namespace
