/*
 * Turns writer objects into archive bytes laid out for a chosen document version. WriteAll sets a
 * thread-local version for the length of one write and hands the objects to a storing archive.
 * Serialize receives only the archive, so it reads the version back and passes it to the object's
 * Write. Write then calls the field writers, which put the base class's fields before the derived
 * ones and use the version to decide which fields appear. Objects reached through plug, wire and
 * parent references get their version the same way.
 */
#include "tests/support/doc_writer_core.h"

#include "platform/file.h"

#include <charconv>
#include <map>
#include <string>
#include <utility>

namespace docwriter {

namespace {

thread_local int32_t g_writingVersion = kCurrentVersion;

// Puts back the previous version, not the default, so a write nested in another one, or one ended
// by an exception, leaves the outer version intact.
struct VersionScope {
    explicit VersionScope(int32_t version) : saved(g_writingVersion) { g_writingVersion = version; }
    ~VersionScope() { g_writingVersion = saved; }
    int32_t saved;
};

void WriteText(CArchive& ar, const std::string& text) { ar.WriteStringBytes(text); }

}  // namespace

const CRuntimeClass* WriterClass(const char* name, uint16_t schema) {
    struct Record {
        std::string name;
        CRuntimeClass cls;
    };
    // Each record sits behind its own pointer because cls keeps the address of the characters in
    // name, which must not move. A repeated (name, schema) pair yields the same pointer, so an
    // archive can recognise a class it has already written.
    static std::map<std::pair<std::string, uint16_t>, std::unique_ptr<Record>> records;
    auto& slot = records[{name, schema}];
    if (!slot) {
        slot = std::make_unique<Record>();
        slot->name = name;
        slot->cls = CRuntimeClass{slot->name.c_str(), schema, nullptr, nullptr};
    }
    return &slot->cls;
}

int32_t WritingVersion() { return g_writingVersion; }

std::vector<uint8_t> WriteAll(const std::vector<const CObject*>& objects, int32_t version) {
    VersionScope scope(version);
    ArchiveWriter writer;
    for (const CObject* object : objects) writer.ar().WriteObject(object);
    return writer.bytes();
}

std::vector<uint8_t> Write(const CObject& root, int32_t version) { return WriteAll({&root}, version); }

void WriteObjectList(CArchive& ar, const std::vector<const CObject*>& objects) {
    ar.WriteCount(objects.size());
    for (const CObject* object : objects) ar.WriteObject(object);
}

// ---------------------------------------------------------------------------
// CDocOb

void WriteDocObFields(CArchive& ar, const DocObFields& f, int32_t version) {
    // Version 40 writes the number and then the parent reference, version 60 the number alone and
    // version 95710 the id string alone; version 7 writes just the reference.
    if (version > 7) {
        if (version < 79)
            ar << f.legacyNumber;
        else
            WriteText(ar, f.typeId);
    }
    if (version < 59) ar.WriteObject(f.oldParent);
}

WDocOb::WDocOb() : DocWriterObject(WriterClass("CDocOb", 1)) {}

void WDocOb::Write(CArchive& ar, int32_t version) const { WriteDocObFields(ar, docOb, version); }

// ---------------------------------------------------------------------------
// Plugs

const char* PlugClassName(PlugKind kind) {
    switch (kind) {
        case PlugKind::Plug2: return "CPlug2";
        case PlugKind::Nameable: return "CPlugNameable";
        case PlugKind::IO2: return "CPlugIO2";
        case PlugKind::Controled: return "CPlugControled";
        case PlugKind::Feature: return "CPlugFeature";
        case PlugKind::Feature2: return "CPlugFeature2";
        case PlugKind::Feature3: return "CPlugFeature3";
        case PlugKind::Feature4: return "CPlugFeature4";
        case PlugKind::Gui: return "CPlugGui";
    }
    return "?";
}

void WritePlug2Fields(CArchive& ar, const PlugFields& f, int32_t version) {
    ar << f.descriptorIndex;
    WriteText(ar, f.valueText);
    if (version > 35) WriteObjectList(ar, f.wires);
}

void WriteNameableFields(CArchive& ar, const PlugFields& f, int32_t version) {
    WritePlug2Fields(ar, f, version);
    WriteText(ar, f.userName);
}

void WritePlugIO2Fields(CArchive& ar, const PlugFields& f, int32_t version) {
    WriteNameableFields(ar, f, version);
    // The int32 fields are cut to 16 bits here, while the Controled and feature layouts store the
    // same two in full.
    ar << uint16_t(f.direction);
    ar.WriteObject(f.linked);
    if (version >= 94962) ar << uint16_t(f.datatype);
}

void WritePlugControledFields(CArchive& ar, const PlugFields& f, int32_t version) {
    WriteNameableFields(ar, f, version);
    ar << f.direction << f.datatype;
    WriteText(ar, f.fileType);
}

void WritePlugFeatureFields(CArchive& ar, const PlugFields& f, int32_t version) {
    WritePlug2Fields(ar, f, version);
    ar << f.direction << f.datatype << f.featureIndex;
    WriteText(ar, f.name);
    WriteText(ar, f.metadata);
    if (version >= 95162) ar << f.extraFlags;
}

void WritePlugFeature3Fields(CArchive& ar, const PlugFields& f, int32_t version) {
    WritePlugFeatureFields(ar, f, version);
    ar << f.relay;
}

// The class record is chosen once, here, but Write picks the layout from kind, so changing kind
// later also needs a matching SetClass.
WPlug::WPlug(PlugKind k) : DocWriterObject(WriterClass(PlugClassName(k), k == PlugKind::Plug2 ? 2 : 1)), kind(k) {}

void WPlug::Write(CArchive& ar, int32_t version) const {
    switch (kind) {
        case PlugKind::Plug2:
        case PlugKind::Gui: WritePlug2Fields(ar, f, version); break;
        case PlugKind::Nameable: WriteNameableFields(ar, f, version); break;
        case PlugKind::IO2: WritePlugIO2Fields(ar, f, version); break;
        case PlugKind::Controled: WritePlugControledFields(ar, f, version); break;
        case PlugKind::Feature:
        case PlugKind::Feature2:
        case PlugKind::Feature4: WritePlugFeatureFields(ar, f, version); break;
        case PlugKind::Feature3: WritePlugFeature3Fields(ar, f, version); break;
    }
}

// ---------------------------------------------------------------------------
// CUG

void WriteModuleFields(CArchive& ar, const ModuleFields& f, int32_t version) {
    // Versions 37 to 58 therefore carry a parent reference inside the module, and legacyType never
    // appears together with the CDocOb part.
    if (version > 36) WriteDocObFields(ar, f.docOb, version);
    WriteObjectList(ar, f.plugs);
    WriteText(ar, f.title);
    if (version <= 7) ar << f.legacyType;
    ar << f.disabled;
    if (version > 36) ar << f.rect;
}

WModule::WModule() : DocWriterObject(WriterClass("CUG", 1)) {}

void WModule::Write(CArchive& ar, int32_t version) const { WriteModuleFields(ar, m, version); }

DocObFields Typed(const std::string& id) {
    DocObFields f;
    f.typeId = id;
    return f;
}

std::string NumberText(double value) {
    char buffer[32];
    // The shortest form of a double needs at most 24 characters, so the buffer is large enough.
    // to_chars adds no terminating zero, hence the end taken from ptr: 2.5 gives "2.5", 10.0 gives
    // "10".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace docwriter
