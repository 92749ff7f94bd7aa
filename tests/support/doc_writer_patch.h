// Test-side writer of patch memory: the document forms of patch parameters
// and of the patch manager, the host's state chunk in every format, and bank
// and program files. It writes exactly the layouts the loaders read, gated
// by the same document versions, without using the loader classes, so that
// a layout the two got wrong the same way cannot pass unnoticed.
//
// The manager's object record is a DocWriterObject (doc_writer_core.h): it
// writes for the version being written, and sits inside a container record
// with the archive's shared numbering of classes and objects.
#pragma once

#include "platform/archive.h"
#include "tests/support/doc_writer_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace docwriter {

// Values of one patch parameter type in archive form: type 0 int16, 1 an
// archive string, 4 one byte, 6 float32, 8 int32. Numbers are used for
// every type but 1, texts for type 1.
struct PatchValues {
    int32_t typeId = 6;
    std::vector<double> numbers;
    std::vector<std::string> texts;

    size_t size() const { return typeId == 1 ? texts.size() : numbers.size(); }
    static PatchValues Repeat(int32_t typeId, double number, size_t count);
    static PatchValues RepeatText(const std::string& text, size_t count);
};
void WritePatchValues(CArchive& ar, const PatchValues& values);

// The document form of one patch parameter (without the type id that
// precedes it in the manager's list).
struct PatchParameterFields {
    int32_t handle = 0;
    // The plug reference (above 95310): an object record written with the
    // archive's object writer (a back reference once written), or null.
    const CObject* plugRecord = nullptr;
    std::string name;              // above 95390
    bool ignoreProgramChange = false;  // above 95400
    int32_t midiAutomationId = -1;     // above 95400
    bool isPrivate = false;            // above 95600
    // The typed part: the stored type id (not compared by the reader),
    // the count field and the values actually written.
    std::optional<int32_t> storedTypeId;  // default: values.typeId
    std::optional<int32_t> count;         // default: values.size()
    PatchValues values;
};
void WritePatchParameter(CArchive& ar, int32_t version, const PatchParameterFields& fields);

// The body of the manager's document form.
struct PatchManagerFields {
    int32_t currentProgram = 0;
    std::vector<std::pair<int32_t, std::string>> names;
    // From 95311. Each is written as its type id (values.typeId unless
    // entryTypeIds gives another one), then its document form.
    std::vector<PatchParameterFields> parameters;
    std::vector<int32_t> entryTypeIds;  // optional: per parameter
    // 95311 to 95320: the count field (default: the number of parameters).
    std::optional<int32_t> countField;
    // From 95321: the terminating type id.
    int32_t terminator = -1;
};
void WritePatchManagerBody(CArchive& ar, int32_t version, const PatchManagerFields& fields);

// An object record of class "CPatchManager" (schema 1), written for the
// version being written (Write / WriteAll of doc_writer_core.h).
class WPatchManager : public DocWriterObject {
public:
    WPatchManager();
    explicit WPatchManager(PatchManagerFields fields);
    void Write(CArchive& ar, int32_t version) const override;
    PatchManagerFields m;
};

// The same record written for a version of its own, whatever version the
// archive around it is written for.
class PatchManagerRecord : public WPatchManager {
public:
    PatchManagerRecord(int32_t version, PatchManagerFields fields) : WPatchManager(std::move(fields)), version_(version) {}
    void Write(CArchive& ar, int32_t) const override { WPatchManager::Write(ar, version_); }

private:
    int32_t version_;
};

// The state chunk. The writer takes the counts from the vector sizes.
struct ChunkFields {
    uint32_t format = 0x000D00CBu;
    std::vector<int32_t> ids;                // N: formats CB, CA, BA
    std::vector<std::string> parameterNames; // N: format FA
    std::vector<int32_t> handles;            // M: format CB only
    std::vector<std::string> programNames;   // C
    // For each of the N entries, C value texts.
    std::vector<std::vector<std::string>> valueTexts;
    // Format CB: one block per handle, in the same order.
    std::vector<PatchValues> blocks;
    // Written instead of the counts when given (for damaged chunks).
    std::optional<int32_t> nField;
    std::optional<int32_t> mField;
    std::optional<int32_t> cField;
};
std::vector<uint8_t> WriteChunk(const ChunkFields& chunk);
// Names "Patch   1" ... as the default names of programs first to last.
std::vector<std::string> DefaultProgramNames(int32_t first, int32_t last);

// A bank (isProgram false) or program file around a chunk.
struct FxFileFields {
    bool isProgram = true;
    uint32_t fxId = 0;
    int32_t fxVersion = 0;
    int32_t count = 1;
    std::string programName;  // program files: stored up to 28 bytes as given
    std::vector<uint8_t> chunk;
    std::optional<uint32_t> chunkSizeField;  // default: chunk.size()
};
std::vector<uint8_t> WriteFxFile(const FxFileFields& file);

}  // namespace docwriter

// The name these writers had first.
namespace doc_writer = docwriter;
