// Test-side writer of the document tree's core classes: the common fields of
// every document object, the module object and every kind of plug, each
// gated by the same document versions as its loader.
//
// The writer does not use the loading classes, so that a wrong layout
// cannot be shared by both sides: a document is built from writer objects
// (plain structs of the stored fields under test-local class records named
// like the real classes) and written with a storing archive, which gives the
// tags, class records and back references of the archive format. Writers of
// further classes derive from DocWriterObject and call the field writers
// below for their base layouts.
#pragma once

#include "platform/archive.h"
#include "platform/win_types.h"
#include "tests/support/archive_bytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace docwriter {

inline constexpr int32_t kCurrentVersion = 95710;

// A class record for the writer: the name and the schema stored in the file.
// Records are made once per (name, schema) and live for the process.
const CRuntimeClass* WriterClass(const char* name, uint16_t schema);

// The version that the objects being written write for (set by Write).
int32_t WritingVersion();

// Base of every writer object.
class DocWriterObject : public CObject {
public:
    explicit DocWriterObject(const CRuntimeClass* cls) : cls_(cls) {}
    const CRuntimeClass* GetRuntimeClass() const override { return cls_; }
    void Serialize(CArchive& ar) override { Write(ar, WritingVersion()); }
    virtual void Write(CArchive& ar, int32_t version) const = 0;
    void SetClass(const CRuntimeClass* cls) { cls_ = cls; }

private:
    const CRuntimeClass* cls_;
};

// Writes one object (with its class record) as the root of an archive for
// the given version; the bytes of the whole archive.
std::vector<uint8_t> Write(const CObject& root, int32_t version);
// Writes several objects one after another (the archive's numbering runs on).
std::vector<uint8_t> WriteAll(const std::vector<const CObject*>& objects, int32_t version);

// The object-list form: a count, then one object reference per element.
void WriteObjectList(CArchive& ar, const std::vector<const CObject*>& objects);

// ---------------------------------------------------------------------------
// CDocOb

struct DocObFields {
    std::string typeId;             // version 79 and above
    int32_t legacyNumber = -1;      // versions 8 to 78
    const CObject* oldParent = nullptr;  // below version 59: an object reference (null: the null tag)
};
// Above version 7: the type (int32 number below 79, else the id string);
// below 59 one object reference.
void WriteDocObFields(CArchive& ar, const DocObFields& f, int32_t version);
// The fields of an object of module type `id` as current documents store them.
DocObFields Typed(const std::string& id);
// A number as a plug's value text: the shortest text that reads back as it.
std::string NumberText(double value);

// A bare CDocOb (class "CDocOb", schema 1).
class WDocOb : public DocWriterObject {
public:
    WDocOb();
    void Write(CArchive& ar, int32_t version) const override;
    DocObFields docOb;
};

// ---------------------------------------------------------------------------
// Plugs

enum class PlugKind { Plug2, Nameable, IO2, Controled, Feature, Feature2, Feature3, Feature4, Gui };
const char* PlugClassName(PlugKind kind);

struct PlugFields {
    int16_t descriptorIndex = 0;
    std::string valueText;
    std::vector<const CObject*> wires;  // from version 36
    // CPlugNameable, CPlugIO2, CPlugControled
    std::string userName;
    // CPlugIO2: uint16 direction and datatype (datatype from 94962);
    // CPlugControled and the feature kinds: int32.
    int32_t direction = 0;
    int32_t datatype = 5;
    const CObject* linked = nullptr;  // CPlugIO2
    std::string fileType;             // CPlugControled
    // Feature kinds
    int32_t featureIndex = -1;
    std::string name;
    std::string metadata;
    int32_t extraFlags = 0;  // from 95162
    uint8_t relay = 0;       // CPlugFeature3
};

// int16 index, the value text, from version 36 the wire list.
void WritePlug2Fields(CArchive& ar, const PlugFields& f, int32_t version);
// CPlug2, then the user name.
void WriteNameableFields(CArchive& ar, const PlugFields& f, int32_t version);
// CPlugNameable, uint16 direction, linked reference, from 94962 uint16 datatype.
void WritePlugIO2Fields(CArchive& ar, const PlugFields& f, int32_t version);
// CPlugNameable, int32 direction, int32 datatype, the file type.
void WritePlugControledFields(CArchive& ar, const PlugFields& f, int32_t version);
// CPlug2, int32 direction, int32 datatype, int32 feature index, the name, the
// metadata, from 95162 int32 extra flags.
void WritePlugFeatureFields(CArchive& ar, const PlugFields& f, int32_t version);
// CPlugFeature, then the relay byte.
void WritePlugFeature3Fields(CArchive& ar, const PlugFields& f, int32_t version);

class WPlug : public DocWriterObject {
public:
    explicit WPlug(PlugKind kind = PlugKind::Plug2);
    void Write(CArchive& ar, int32_t version) const override;
    PlugKind kind;
    PlugFields f;
};

// ---------------------------------------------------------------------------
// CUG

struct ModuleFields {
    DocObFields docOb;                  // above version 36
    std::vector<const CObject*> plugs;  // the plug list
    std::string title;
    int32_t legacyType = 0;             // version 7 and below
    int16_t disabled = 0;
    RECT rect{0, 0, 20, 20};            // above version 36
};
// The CUG layout (its CDocOb part included).
void WriteModuleFields(CArchive& ar, const ModuleFields& f, int32_t version);

// A module (class "CUG", schema 1, unless another record is given).
class WModule : public DocWriterObject {
public:
    WModule();
    explicit WModule(const CRuntimeClass* cls) : DocWriterObject(cls) {}
    void Write(CArchive& ar, int32_t version) const override;
    ModuleFields m;
};

// Owns writer objects for a test's document (they must outlive the write).
class WriterArena {
public:
    template <class T, class... Args>
    T* Make(Args&&... args) {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = p.get();
        objects_.push_back(std::move(p));
        return raw;
    }

private:
    std::vector<std::unique_ptr<CObject>> objects_;
};

}  // namespace docwriter
