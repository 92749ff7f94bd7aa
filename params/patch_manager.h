// CPatchManager: the patch memory of a container. It holds the current
// program, the program names and the container's patch parameters keyed by
// handle (owned), creates their engine side when the engine is built, and
// writes and reads the host's state chunk.
//
// The state chunk is the byte image of an archive (little-endian int32,
// archive strings). Written (format 0x000D00CB), in order:
//     int32 0x000D00CB
//     int32 N                 parameters of the container tree, in the
//                             container's sorted order
//     int32 M                 patch parameters of this manager
//     N x int32               GetParameterId of each listed parameter
//     M x int32               the patch parameters' handles, ascending
//     int32 C                 programs stored: 128 (bank) or 1 (program)
//     C x string              program names, programs first to last
//     N x C x string          per listed parameter, per program: the value
//                             text (panel controls: their value of that
//                             program; others: the current value text)
//     M blocks                per patch parameter, ascending handle: int32
//                             n, then the values of programs first to last
// A bank has first = 0, last = 127; a single program first = last = the
// current program. Also read: 0x000D00CA (no M, no handles, no blocks),
// 0x000D00BA (as CA, entries matched by position) and 0x000D00FA (as CA
// with N parameter names instead of the ids, matched by name). Any other
// first int32 is ignored.
//
// A chunk is read whole, into temporary storage, before anything changes:
// a chunk that is cut short, or whose counts reach past its bytes, changes
// nothing. Counts are checked against the bytes left before anything is
// allocated for them; program numbers never reach past slot 127.
//
// User-interface thread only (and for the host's chunk and program calls,
// the thread the host makes them on).
#pragma once

#include "docmodel/doc_context.h"
#include "params/patch_messages.h"
#include "params/patch_parameter.h"
#include "platform/archive.h"
#include "platform/cstring.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CContainer;
class PatchParameterPlug;
class generic_parameter;

// Chunk format ids (the chunk's first int32).
enum : uint32_t {
    kChunkFormatCurrent = 0x000D00CBu,     // written
    kChunkFormatIds = 0x000D00CAu,         // ids, no patch parameter blocks
    kChunkFormatPositions = 0x000D00BAu,   // ids not used: matched by position
    kChunkFormatNames = 0x000D00FAu,       // parameter names instead of ids
};

// Document versions of the document form: from 95311 the patch parameters
// follow the names; 95311 to 95320 count them, from 95321 a negative type id
// ends their list.
inline constexpr int32_t kPatchManagerParamsVersion = 95311;
inline constexpr int32_t kPatchManagerListVersion = 95321;

// The text of the box shown once per chunk when stored entries found no
// parameter.
inline constexpr const char* kChunkMismatchText = "Some parameters could not be loaded";

// Parameters that keep one value text per program (panel controls); the
// chunk stores and restores each program's text through this.
class HasPatchValueTexts {
public:
    virtual ~HasPatchValueTexts() = default;
    virtual CString GetPatchValueText(int32_t program) = 0;
    virtual void SetPatchValueText(int32_t program, const CString& text) = 0;
};

enum class ChunkRestoreResult {
    kRestored,  // read and applied (unmatched entries were reported)
    kIgnored,   // unknown format id: nothing read, nothing changed
    kRefused,   // damaged: nothing changed
};

// A manager read from a document belongs to the load until its container
// adopts it (AdoptLoadedObject, doc_context.h, right after reading the
// reference), so that a damaged document deletes it exactly once.
class CPatchManager : public CObject, public PatchMessageReceiver, public DocLoadTracked {
    DECLARE_SERIAL(CPatchManager)

public:
    // The container's parameters in its sorted order
    // (CContainer::GetSortedParameters): the list the chunk is made of.
    using ParameterList = std::vector<generic_parameter*>;

    // Dynamic creation: no owner until the container sets it.
    CPatchManager();
    explicit CPatchManager(CContainer* owner);
    // Deletes the patch parameters in handle order.
    ~CPatchManager() override;

    // Document form, loading only (storing raises the archive's write-only
    // error): int32 current program; int32 count and count pairs (int32
    // program, string name); from version 95311 the patch parameters (see
    // above), each an int32 type id followed by the parameter's document
    // form. An entry whose handle is taken is dropped. A type id without a
    // patch parameter class refuses the document.
    void Serialize(CArchive& ar) override;

    int32_t GetCurrentProgram() const { return currentProgram_; }
    // A different program (0 to 127) becomes current and every patch
    // parameter recalls it, in handle order; the current one, or a number
    // outside the bank, changes nothing.
    void SetCurrentProgram(int32_t program);
    // Every patch parameter copies its current-program value to programs
    // first to last.
    void CopyProgram(int32_t first, int32_t last);
    // -1 is the current program. The stored name, else "Patch %3d" with
    // program + 1.
    CString GetProgramName(int32_t program) const;
    // -1 is the current program; numbers outside the bank are ignored.
    void SetProgramName(int32_t program, const CString& name);
    bool HasProgramName(int32_t program) const;
    const std::map<int32_t, CString>& GetProgramNames() const { return names_; }

    PatchParameter_base* FindParameterForPlug(const PatchParameterPlug* plug) const;
    // The plug's patch parameter, made when it has none (by the plug's
    // datatype, all programs at the plug's value text, named after the
    // module, registered), then bound to the plug's value feature. Null for
    // a datatype without a patch parameter type.
    PatchParameter_base* GetOrCreateParameterForPlug(PatchParameterPlug* plug);
    // Takes the parameter: keeps its handle when that is not negative and
    // free, else gives it the lowest free handle.
    void Register(std::unique_ptr<PatchParameter_base> parameter);
    void RemoveParameterForPlug(const PatchParameterPlug* plug);
    PatchParameter_base* GetParameter(int32_t handle) const;
    const std::map<int32_t, std::unique_ptr<PatchParameter_base>>& GetParameters() const { return parameters_; }
    // The patch parameters offered to the host: the ones not private, in
    // handle order (the host adapters are made from them).
    std::vector<PatchParameter_base*> GetHostParameters() const;

    // The engine. With a link, the manager and its parameters have message
    // handles and their messages go to the engine; without one nothing is
    // sent. Setting another link (or null) unregisters from the old one. The
    // link must stay alive while it is set (the engine's teardown sets null).
    void SetEngineLink(PatchEngineLink* link);
    PatchEngineLink* GetEngineLink() const { return link_; }
    int32_t GetMessageHandle() const { return messageHandle_; }
    // The engine graph is built: the link makes the engine twin, then one
    // "init" per patch parameter in handle order (int32 engine type id, then
    // the parameter's init payload) goes to this manager's handle.
    void CreateDspManager(PatchEngineLink* link);

    // The chunk (see the file comment). WriteChunk needs a storing archive
    // (else the archive's read-only error); ReadChunk a loading one (else
    // write-only) and throws the archive's errors, having changed nothing,
    // when the bytes are damaged.
    void WriteChunk(const ParameterList& parameters, CArchive& ar, bool singleProgram);
    ChunkRestoreResult ReadChunk(const ParameterList& parameters, CArchive& ar, bool singleProgram);
    // The chunk's bytes, and a restore from bytes that never throws.
    std::vector<uint8_t> GetChunk(const ParameterList& parameters, bool singleProgram);
    ChunkRestoreResult SetChunk(const ParameterList& parameters, const uint8_t* data, size_t size,
                                bool singleProgram);

    CContainer* GetOwner() const { return owner_; }
    void SetOwner(CContainer* owner) { owner_ = owner; }

private:
    struct ChunkContents;
    void ParseChunk(const ParameterList& parameters, CArchive& ar, bool singleProgram, uint32_t format,
                    ChunkContents& out);
    void CommitChunk(ChunkContents& contents);
    void RegisterWithLink(PatchParameter_base* parameter);

    int32_t currentProgram_ = 0;
    std::map<int32_t, CString> names_;
    std::map<int32_t, std::unique_ptr<PatchParameter_base>> parameters_;
    CContainer* owner_ = nullptr;
    PatchEngineLink* link_ = nullptr;
    int32_t messageHandle_ = 0;
};

// Registers CPatchManager with the archive and the patch parameter types
// with the persistence registry.
void RegisterPatchMemoryClasses();
