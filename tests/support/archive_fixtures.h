// Small serialisable classes for archive tests and the archive fuzz target:
// the worked example's CRoot and CKid, plus a holder of any number of
// objects and a versionable class.
#pragma once

#include "platform/archive.h"
#include "platform/collections.h"
#include "tests/support/archive_bytes.h"

#include <cstdint>
#include <set>
#include <vector>

// While an arena is active, every fixture object registers in it and
// owners do not delete what they refer to: the arena frees whatever is left,
// so arbitrary graphs (shared, cyclic, half-read) are freed exactly once.
class FixtureArena {
public:
    FixtureArena();
    ~FixtureArena();  // deletes every fixture object still alive
    static FixtureArena* Active();
    std::set<CObject*> live;
    bool tearingDown = false;
};

class CFixtureObject : public CObject {
    DECLARE_DYNAMIC(CFixtureObject)
public:
    CFixtureObject();
    ~CFixtureObject() override;
protected:
    static bool OwnersDelete() { return FixtureArena::Active() == nullptr; }
};

// Schema 1; one DWORD and an optional pointer to another kid (shared or cyclic).
class CKid : public CFixtureObject {
    DECLARE_SERIAL(CKid)
public:
    CKid() = default;
    explicit CKid(uint32_t v) : value(v) {}
    void Serialize(CArchive& ar) override;
    uint32_t value = 0;
};

// Schema 3: a name, an embedded list of kids, then a pointer back to one of them.
class CRoot : public CFixtureObject {
    DECLARE_SERIAL(CRoot)
public:
    ~CRoot() override;
    void Serialize(CArchive& ar) override;
    CString name;
    CObList kids;          // owned
    CObject* backRef = nullptr;  // not owned
};

// Schema 0: a count, then that many objects of any class (owned, each once).
class CHolder : public CFixtureObject {
    DECLARE_SERIAL(CHolder)
public:
    ~CHolder() override;
    void Serialize(CArchive& ar) override;
    std::vector<CObject*> items;  // may repeat a pointer (a back reference)
};

// Versionable, current schema 2; schema 1 objects lack the second field.
class CVersioned : public CFixtureObject {
    DECLARE_SERIAL(CVersioned)
public:
    void Serialize(CArchive& ar) override;
    int32_t a = 0, b = -1;
    uint32_t seenSchema = 0, secondSchemaCall = 0;
};

// Always throws from Serialize after reading one byte.
class CThrower : public CFixtureObject {
    DECLARE_SERIAL(CThrower)
public:
    void Serialize(CArchive& ar) override;
};

void RegisterArchiveFixtureClasses();

// The worked example: CRoot "ab" with kids 10 and 20 and a reference to kid 1.
Bytes WorkedExampleBytes();
