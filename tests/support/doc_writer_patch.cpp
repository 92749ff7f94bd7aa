/*
 * Writes patch memory in two forms: as an object inside a document, and as a state chunk that can
 * be wrapped in a bank or program file. WritePatchValues is shared by both and writes bare values,
 * so its callers put the count in front. In the document form the manager writes the program names
 * and then its parameters, with the version deciding which fields exist. The optional fields
 * replace a stored count, size or type id without changing the data that follows, which lets a
 * test build inconsistent input.
 */
#include "tests/support/doc_writer_patch.h"

#include "platform/cstring.h"
#include "platform/file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace docwriter {

namespace {

// The version gates of the patch parameter and patch manager loaders.
constexpr int32_t kParamPlugAbove = 95310;
constexpr int32_t kParamNameAbove = 95390;
constexpr int32_t kParamFlagsAbove = 95400;
constexpr int32_t kParamPrivateAbove = 95600;
// The parameter gates are exclusive and the manager gates inclusive: "above 95310" and "from
// 95311" are the same boundary, so a parameter listed by the manager always has its plug
// reference.
constexpr int32_t kManagerParamsFrom = 95311;
constexpr int32_t kManagerListFrom = 95321;

void WriteText(CArchive& ar, const std::string& text) { ar.WriteStringBytes(text); }

// Writes over four existing bytes, so file must already reach offset + 4.
void PutBigEndian(std::vector<uint8_t>& file, size_t offset, uint32_t v) {
    file[offset] = uint8_t(v >> 24);
    file[offset + 1] = uint8_t(v >> 16);
    file[offset + 2] = uint8_t(v >> 8);
    file[offset + 3] = uint8_t(v);
}

}  // namespace

// Fills numbers only; with type 1 the size would be 0, as size() then counts texts, so text values
// need RepeatText.
PatchValues PatchValues::Repeat(int32_t typeId, double number, size_t count) {
    PatchValues v;
    v.typeId = typeId;
    v.numbers.assign(count, number);
    return v;
}

PatchValues PatchValues::RepeatText(const std::string& text, size_t count) {
    PatchValues v;
    v.typeId = 1;
    v.texts.assign(count, text);
    return v;
}

void WritePatchValues(CArchive& ar, const PatchValues& values) {
    switch (values.typeId) {
        case 0:
            // The cast drops the fraction, so 2.5 is stored as 2; the number must fit in an int16.
            for (double n : values.numbers) ar << int16_t(n);
            break;
        case 1:
            for (const std::string& t : values.texts) WriteText(ar, t);
            break;
        case 4:
            for (double n : values.numbers) ar << uint8_t(n != 0 ? 1 : 0);
            break;
        case 6:
            for (double n : values.numbers) ar << float(n);
            break;
        case 8:
            for (double n : values.numbers) ar << int32_t(n);
            break;
        default:
            break;
    }
}

void WritePatchParameter(CArchive& ar, int32_t version, const PatchParameterFields& f) {
    ar << f.handle;
    if (version > kParamPlugAbove) ar.WriteObject(f.plugRecord);
    if (version > kParamNameAbove) WriteText(ar, f.name);
    if (version > kParamFlagsAbove) {
        ar << uint8_t(f.ignoreProgramChange ? 1 : 0);
        ar << f.midiAutomationId;
    }
    if (version > kParamPrivateAbove) ar << uint8_t(f.isPrivate ? 1 : 0);
    ar << f.storedTypeId.value_or(f.values.typeId);
    ar << f.count.value_or(int32_t(f.values.size()));
    WritePatchValues(ar, f.values);
}

void WritePatchManagerBody(CArchive& ar, int32_t version, const PatchManagerFields& f) {
    ar << f.currentProgram;
    ar << int32_t(f.names.size());
    for (const auto& [program, name] : f.names) {
        ar << program;
        WriteText(ar, name);
    }
    if (version < kManagerParamsFrom) return;
    // Version 95315 with two parameters writes the count 2 and then both entries. Version 95321
    // writes no count; the terminator after the last entry stands where the next type id would be.
    if (version < kManagerListFrom) ar << f.countField.value_or(int32_t(f.parameters.size()));
    for (size_t i = 0; i < f.parameters.size(); ++i) {
        const PatchParameterFields& p = f.parameters[i];
        ar << int32_t(i < f.entryTypeIds.size() ? f.entryTypeIds[i] : p.values.typeId);
        WritePatchParameter(ar, version, p);
    }
    if (version >= kManagerListFrom) ar << f.terminator;
}

WPatchManager::WPatchManager() : DocWriterObject(WriterClass("CPatchManager", 1)) {}

WPatchManager::WPatchManager(PatchManagerFields fields) : WPatchManager() { m = std::move(fields); }

void WPatchManager::Write(CArchive& ar, int32_t version) const { WritePatchManagerBody(ar, version, m); }

std::vector<uint8_t> WriteChunk(const ChunkFields& c) {
    auto file = std::make_unique<CMemFile>();
    {
        CArchive ar(file.get(), CArchive::store);
        const bool byName = c.format == 0x000D00FAu;
        const bool current = c.format == 0x000D00CBu;
        const size_t n = byName ? c.parameterNames.size() : c.ids.size();
        ar << c.format;
        ar << c.nField.value_or(int32_t(n));
        if (current) ar << c.mField.value_or(int32_t(c.handles.size()));
        if (byName) {
            for (const std::string& name : c.parameterNames) WriteText(ar, name);
        } else {
            for (int32_t id : c.ids) ar << id;
        }
        if (current)
            for (int32_t h : c.handles) ar << h;
        ar << c.cField.value_or(int32_t(c.programNames.size()));
        for (const std::string& name : c.programNames) WriteText(ar, name);
        // No counts are written here, so the rows must match N and C: two ids and three program
        // names need two rows of three texts.
        for (const auto& texts : c.valueTexts)
            for (const std::string& t : texts) WriteText(ar, t);
        if (current) {
            for (const PatchValues& block : c.blocks) {
                ar << int32_t(block.size());
                WritePatchValues(ar, block);
            }
        }
    }
    const uint8_t* data = file->Data();
    return std::vector<uint8_t>(data, data + file->GetLength());
}

std::vector<std::string> DefaultProgramNames(int32_t first, int32_t last) {
    std::vector<std::string> names;
    for (int32_t k = first; k <= last; ++k) {
        char text[32];
        // Program numbers start at 0 and the shown ones at 1, padded to three places: 0 gives
        // "Patch   1" and 127 gives "Patch 128".
        std::snprintf(text, sizeof text, "Patch %3d", int(k + 1));
        names.emplace_back(text);
    }
    return names;
}

std::vector<uint8_t> WriteFxFile(const FxFileFields& f) {
    const size_t offset = f.isProgram ? 60 : 160;
    std::vector<uint8_t> file(offset, 0);
    PutBigEndian(file, 0, 0x43636E4Bu);                             // "CcnK"
    PutBigEndian(file, 8, f.isProgram ? 0x46504368u : 0x46424368u);  // "FPCh" / "FBCh"
    PutBigEndian(file, 12, 1);
    PutBigEndian(file, 16, f.fxId);
    PutBigEndian(file, 20, uint32_t(f.fxVersion));
    PutBigEndian(file, 24, uint32_t(f.count));
    const uint32_t size = f.chunkSizeField.value_or(uint32_t(f.chunk.size()));
    if (f.isProgram) {
        // The name fills bytes 28 to 55, right up to the size at 56. A shorter name is followed by
        // zeros, while one of 28 or more bytes has no terminating zero.
        std::copy_n(f.programName.begin(), std::min<size_t>(f.programName.size(), 28), file.begin() + 28);
        PutBigEndian(file, 56, size);
    } else {
        PutBigEndian(file, 156, size);
    }
    file.insert(file.end(), f.chunk.begin(), f.chunk.end());
    return file;
}

}  // namespace docwriter
