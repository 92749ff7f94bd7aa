/*
 * Serialisable object graphs for archive tests, with two ways of freeing them. Without an arena,
 * owners delete what they hold. While an arena is active, objects add themselves to it on
 * construction and owners delete nothing, so a half-read or cyclic graph is freed by the arena
 * alone. The classes must be registered before an archive can be expected to find them by name.
 */
#include "tests/support/archive_fixtures.h"

#include <set>

namespace {
FixtureArena* g_arena = nullptr;
}

FixtureArena::FixtureArena() { g_arena = this; }

FixtureArena::~FixtureArena() {
    // Set before the deletes so that dying objects leave the live set alone. The arena stays
    // active until the loop ends, which keeps owners from deleting their contents a second time.
    tearingDown = true;
    std::set<CObject*> all = live;
    for (CObject* o : all) delete o;
    g_arena = nullptr;
}

FixtureArena* FixtureArena::Active() { return g_arena; }

CFixtureObject::CFixtureObject() {
    if (g_arena) g_arena->live.insert(this);
}

CFixtureObject::~CFixtureObject() {
    if (g_arena && !g_arena->tearingDown) g_arena->live.erase(this);
}

IMPLEMENT_DYNAMIC(CFixtureObject, CObject)

IMPLEMENT_SERIAL(CKid, CFixtureObject, 1)
IMPLEMENT_SERIAL(CRoot, CFixtureObject, 3)
IMPLEMENT_SERIAL(CHolder, CFixtureObject, 0)
IMPLEMENT_SERIAL(CVersioned, CFixtureObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CThrower, CFixtureObject, 0)

void CKid::Serialize(CArchive& ar) {
    if (ar.IsStoring()) ar << value;
    else ar >> value;
}

CRoot::~CRoot() {
    if (!OwnersDelete()) return;
    for (POSITION p = kids.GetHeadPosition(); p;) delete kids.GetNext(p);
}

void CRoot::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << name;
        kids.Serialize(ar);
        ar << backRef;
    } else {
        ar >> name;
        kids.Serialize(ar);
        ar >> backRef;
    }
}

CHolder::~CHolder() {
    if (!OwnersDelete()) return;
    // An item may repeat, or be this holder itself; each other object is deleted once.
    std::set<CObject*> seen;
    for (CObject* o : items)
        if (o && o != this && seen.insert(o).second) delete o;
}

void CHolder::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(items.size());
        for (CObject* o : items) ar << o;
    } else {
        uint64_t n = ar.ReadCount();
        // Tests the count just read against the bytes left, at two bytes an object, before the
        // loop grows the vector.
        ar.EnsureRemaining(n, 2);
        for (uint64_t i = 0; i < n; ++i) items.push_back(ar.ReadObject(nullptr));
    }
}

void CVersioned::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << a << b;
        return;
    }
    seenSchema = ar.GetObjectSchema();
    // Only the first answer decides whether b is read; a schema 1 object keeps b at -1.
    secondSchemaCall = ar.GetObjectSchema();
    ar >> a;
    if (seenSchema >= 2) ar >> b;
}

void CThrower::Serialize(CArchive& ar) {
    uint8_t b;
    ar >> b;
    ar.Fail(CArchiveException::genericException, "fixture refuses");
}

void RegisterArchiveFixtureClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CKid));
    AfxRegisterClass(RUNTIME_CLASS(CRoot));
    AfxRegisterClass(RUNTIME_CLASS(CHolder));
    AfxRegisterClass(RUNTIME_CLASS(CVersioned));
    AfxRegisterClass(RUNTIME_CLASS(CThrower));
}

Bytes WorkedExampleBytes() {
    // Classes and objects share one numbering from 1. A known class is its number with the top bit
    // set, 0x8000 | 3, while a plain 4 refers back to an object.
    return Bytes()
        .classRecord(3, "CRoot")   // class 1, root object 2
        .u8(2).raw("ab")
        .u16(2)                    // embedded list count
        .classRecord(1, "CKid")    // class 3, kid1 = 4
        .u32(10)
        .u16(0x8003)               // known class 3: kid2 = 5
        .u32(20)
        .u16(4);                   // back to kid1
}
