/*
 * Turns a module's opaque state chunk into bank and program file bytes and back, and drives the
 * menu commands for it. A save runs from SaveFxFileCommand through MakeFxBytes, which takes the
 * chunk from the virtual GetChunk and wraps it with BuildFxFile, and then writes the result. A
 * load runs from LoadFxFileCommand through LoadFxBytes, which parses and checks the bytes before
 * the virtual SetChunk sees them. A module that answers false to UsesChunks is sent to its own
 * fallback operations instead. The file dialog is a process-wide callback shared by every module.
 */
#include "docmodel/ug_with_patches.h"

#include "docmodel/utilities.h"
#include "params/patch_manager.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The class has no Serialize of its own, so what it archives is what CUG archives; chunkBuffer_ is
// never stored.
IMPLEMENT_SERIAL(CUG_with_patches, CUG, VERSIONABLE_SCHEMA | 1)

namespace {

// Each byte is widened to uint32_t before the shift, since a plain uint8_t promotes to int and a
// top byte of 0x80 or more would then shift into the sign bit. The bytes 00 00 01 2C give 300.
uint32_t ReadBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void WriteBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Offsets inside a 60-byte header.
constexpr size_t kOffChunkMagic = 0;
constexpr size_t kOffByteSize = 4;
constexpr size_t kOffFxMagic = 8;
constexpr size_t kOffVersion = 12;
constexpr size_t kOffFxId = 16;
constexpr size_t kOffFxVersion = 20;
constexpr size_t kOffCount = 24;
constexpr size_t kOffChunkSize = 56;
// A bank file: the header, 40 zero bytes, then a second 60-byte block.
constexpr size_t kBankGap = 40;
// The second block starts at 60 + 40 = 100, so its size field at offset 56 ends exactly where the
// bank chunk begins.
constexpr size_t kBankSecondBlock = kFxHeaderSize + kBankGap;

FxFileBrowser g_browser = nullptr;

}  // namespace

// The result is reset first, so nothing of an earlier parse survives. After kBadChunkSize the
// header fields are filled in but chunkSize is still 0; use the chunk only after kOk.
FxParseStatus ParseFxFile(const uint8_t* data, size_t size, bool isProgram, FxFileContents& out) {
    out = FxFileContents();
    if (!data || size < kFxHeaderSize) return FxParseStatus::kTooShort;
    out.chunkMagic = ReadBigEndian32(data + kOffChunkMagic);
    out.fxMagic = ReadBigEndian32(data + kOffFxMagic);
    out.version = int32_t(ReadBigEndian32(data + kOffVersion));
    out.fxId = ReadBigEndian32(data + kOffFxId);
    out.fxVersion = int32_t(ReadBigEndian32(data + kOffFxVersion));
    out.count = int32_t(ReadBigEndian32(data + kOffCount));
    int32_t chunkSize = 0;
    if (isProgram) {
        const char* name = reinterpret_cast<const char*>(data + kFxNameOffset);
        size_t length = 0;
        while (length < kFxNameField && name[length] != 0) ++length;
        // The scan stops at the end of the field, so a name that fills all 28 bytes without a zero
        // is still read within bounds.
        out.programName = CString(name, int(length));
        chunkSize = int32_t(ReadBigEndian32(data + kOffChunkSize));
        out.chunkOffset = kFxProgramChunkOffset;
    } else {
        if (size < kFxBankChunkOffset) return FxParseStatus::kTooShort;
        chunkSize = int32_t(ReadBigEndian32(data + kBankSecondBlock + kOffChunkSize));
        out.chunkOffset = kFxBankChunkOffset;
    }
    // The negative test must come first, as the cast would turn -1 into a huge size. The
    // subtraction cannot wrap, because the size was already checked against the chunk's offset. A
    // program file of 100 bytes therefore admits a chunk of at most 40.
    if (chunkSize < 0 || size_t(chunkSize) > size - out.chunkOffset) return FxParseStatus::kBadChunkSize;
    out.chunkSize = size_t(chunkSize);
    return FxParseStatus::kOk;
}

std::vector<uint8_t> BuildFxFile(bool isProgram, uint32_t fxId, int32_t fxVersion, int32_t count,
                                 const CString& programName, const uint8_t* chunk, size_t chunkSize) {
    const size_t offset = isProgram ? kFxProgramChunkOffset : kFxBankChunkOffset;
    // The zero fill supplies the name's padding, the bank's gap and the unused fields of its
    // second block; only non-zero parts need writing below.
    std::vector<uint8_t> file(offset + chunkSize, 0);
    uint8_t* h = file.data();
    WriteBigEndian32(h + kOffChunkMagic, uint32_t(kFxChunkMagic));
    WriteBigEndian32(h + kOffByteSize, 0);
    WriteBigEndian32(h + kOffFxMagic, uint32_t(isProgram ? kFxChunkProgramMagic : kFxChunkBankMagic));
    WriteBigEndian32(h + kOffVersion, 1);
    WriteBigEndian32(h + kOffFxId, fxId);
    WriteBigEndian32(h + kOffFxVersion, uint32_t(fxVersion));
    WriteBigEndian32(h + kOffCount, uint32_t(isProgram ? 1 : count));
    if (isProgram) {
        // A name of 25 characters is cut to 20, which leaves 8 zero bytes in the field, so a
        // written name always ends in a zero.
        const size_t length = std::min(size_t(programName.GetLength()), kFxNameWritten);
        std::memcpy(h + kFxNameOffset, programName.GetString(), length);
        WriteBigEndian32(h + kOffChunkSize, uint32_t(chunkSize));
    } else {
        WriteBigEndian32(h + kBankSecondBlock + kOffChunkSize, uint32_t(chunkSize));
    }
    if (chunkSize) std::memcpy(h + offset, chunk, chunkSize);
    return file;
}

// Four spaces count as a wildcard only on the file's side, while the other wildcard id works on
// either side.
bool FxIdAccepted(uint32_t fileId, uint32_t moduleId) {
    return fileId == moduleId || fileId == kFxAnyId || fileId == kFxWildId || moduleId == kFxWildId;
}

// Passing null brings back the state in which a request without a path ends as a cancel.
void SetFxFileBrowser(FxFileBrowser browser) { g_browser = browser; }

// ---------------------------------------------------------------------------

CUG_with_patches::CUG_with_patches(Module_Info* type) : CUG(type) {}

CUG_with_patches::~CUG_with_patches() = default;

// Only the size is replaced; the corner that CUG::Init left stays. A rectangle at (10, 20) becomes
// 128 by 66 and ends at (138, 86). A module read from an archive returns early and keeps its
// stored rectangles.
void CUG_with_patches::Init(bool fromArchive) {
    CUG::Init(fromArchive);
    if (fromArchive) return;
    // The header's default size, with 16 pixels more of height.
    for (int view : {VIEW_PANEL, VIEW_STRUCTURE}) {
        RECT r = GetRect(view);
        r.right = r.left + kProgramHeaderWidth;
        r.bottom = r.top + kProgramHeaderHeight + 16;
        SetRect(view, r);
    }
}

// The empty path passed on here is what makes OpenFxFile ask the user.
void CUG_with_patches::OnCommand(int viewKind, int commandId) {
    switch (commandId) {
        case ID_FX_LOAD_BANK:
            LoadFxFileCommand(false, CString());
            break;
        case ID_FX_SAVE_BANK:
            SaveFxFileCommand(false, CString());
            break;
        case ID_FX_LOAD_PROGRAM:
            LoadFxFileCommand(true, CString());
            break;
        case ID_FX_SAVE_PROGRAM:
            SaveFxFileCommand(true, CString());
            break;
        default:
            CUG::OnCommand(viewKind, commandId);
            break;
    }
}

void CUG_with_patches::OpenEditor() {
    if (DocumentHost* document = GetDocument())
        document->RequestView(this, VIEW_PANEL, GetTitle(), GetEditorViewKind());
}

// The null pointer and size 0 make MakeFxBytes return no bytes, so a save on such a module ends
// with the save-disabled message.
int32_t CUG_with_patches::GetChunk(void** data, bool isProgram) {
    (void)isProgram;
    if (data) *data = nullptr;
    return 0;
}

int32_t CUG_with_patches::SetChunk(const void* data, int32_t size, bool isProgram) {
    (void)data, (void)size, (void)isProgram;
    return 0;
}

void CUG_with_patches::NotifyProgramChanged() { Notify(kNotifyRedraw); }

// True tells the caller to stop, for a quiet cancel as well as for a failed open that has already
// shown its message; callers need not report anything more.
bool CUG_with_patches::OpenFxFile(CFile& file, const char* extension, bool forReading, const CString& path) {
    CString p = path;
    if (p.IsEmpty()) {
        if (!g_browser || !g_browser(forReading, extension, p) || p.IsEmpty()) return true;
    }
    // Applies to a path from the dialog too: "lead" becomes "lead.fxp" for a program. A path that
    // has some other extension keeps it.
    if (GetFileExtension(p).IsEmpty()) p += CString(".") + extension;
    const unsigned flags = forReading ? (CFile::modeRead | CFile::typeBinary)
                                      : (CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    if (!file.Open(p, flags)) {
        AfxMessageBox(kFxOpenFailedText, MB_OK);
        return true;
    }
    return false;
}

// The pointer still belongs to the module and lasts only until its next GetChunk, so BuildFxFile
// copies the bytes before this returns.
std::vector<uint8_t> CUG_with_patches::MakeFxBytes(bool isProgram) {
    void* data = nullptr;
    const int32_t size = GetChunk(&data, isProgram);
    if (size <= 0 || !data) return {};
    return BuildFxFile(isProgram, uint32_t(GetUniqueId()), GetFxVersion(), isProgram ? 1 : GetProgramCount(),
                       isProgram ? GetFxProgramName() : CString(), static_cast<const uint8_t*>(data),
                       size_t(size));
}

void CUG_with_patches::SaveFxFile(bool isProgram, const CString& path) {
    // The chunk is fetched before the file is made, so that a module that
    // gives none leaves an existing file as it was.
    const std::vector<uint8_t> bytes = MakeFxBytes(isProgram);
    if (bytes.empty()) {
        AfxMessageBox(kFxSaveDisabledText, MB_OK);
        return;
    }
    CFile file;
    if (OpenFxFile(file, isProgram ? "fxp" : "fxb", false, path)) return;
    file.Write(bytes.data(), unsigned(bytes.size()));
    file.Close();
}

// The checks that can refuse the file run before the first change to the module. The stored name
// is set ahead of SetChunk, so the old one is kept for putting back if the chunk is refused.
bool CUG_with_patches::LoadFxBytes(bool isProgram, const uint8_t* data, size_t size) {
    FxFileContents contents;
    if (ParseFxFile(data, size, isProgram, contents) != FxParseStatus::kOk) return false;
    if (!FxIdAccepted(contents.fxId, uint32_t(GetUniqueId()))) {
        AfxMessageBox(CString(kFxNotCompatibleText) + FourCCToText(contents.fxId), MB_OK);
        return false;
    }
    if (contents.chunkSize > size_t(std::numeric_limits<int32_t>::max())) return false;
    CString previousName;
    if (isProgram) {
        previousName = GetFxProgramName();
        SetFxProgramName(contents.programName);
    }
    const int32_t result = SetChunk(data + contents.chunkOffset, int32_t(contents.chunkSize), isProgram);
    if (result != 0) {
        // The chunk was refused and changed nothing: neither does the name.
        if (isProgram) SetFxProgramName(previousName);
        return false;
    }
    return true;
}

void CUG_with_patches::LoadFxFile(bool isProgram, const CString& path) {
    CFile file;
    if (OpenFxFile(file, isProgram ? "fxp" : "fxb", true, path)) return;
    const uint64_t length = file.GetLength();
    // This bound keeps the later casts to size_t and unsigned from losing part of the length.
    if (length > uint64_t(std::numeric_limits<int32_t>::max())) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const unsigned read = bytes.empty() ? 0 : file.Read(bytes.data(), unsigned(bytes.size()));
    file.Close();
    // A short read trims the buffer, so the parser judges only bytes that really came from the
    // file. An empty file reaches it with size 0 and is refused as too short.
    bytes.resize(read);
    LoadFxBytes(isProgram, bytes.data(), bytes.size());
}

void CUG_with_patches::SaveFxFileCommand(bool isProgram, const CString& path) {
    if (UsesChunks())
        SaveFxFile(isProgram, path);
    else
        SaveFxFileFallback(isProgram, path);
}

void CUG_with_patches::LoadFxFileCommand(bool isProgram, const CString& path) {
    if (UsesChunks())
        LoadFxFile(isProgram, path);
    else
        LoadFxFileFallback(isProgram, path);
    // Neither load path returns a result, so this runs whatever the outcome, including after a
    // cancel.
    OnProgramChanged();
}

int32_t CUG_with_patches::GetPatchManagerChunk(CPatchManager* manager,
                                               const std::vector<generic_parameter*>& parameters, void** data,
                                               bool isProgram) {
    // Emptying the buffer ends the life of the block handed out before, and asks for its memory
    // back before the manager builds the next chunk.
    chunkBuffer_.clear();
    chunkBuffer_.shrink_to_fit();
    if (manager) chunkBuffer_ = manager->GetChunk(parameters, isProgram);
    if (data) *data = chunkBuffer_.empty() ? nullptr : chunkBuffer_.data();
    return int32_t(chunkBuffer_.size());
}

int32_t CUG_with_patches::SetPatchManagerChunk(CPatchManager* manager,
                                               const std::vector<generic_parameter*>& parameters, const void* data,
                                               int32_t size, bool isProgram) {
    // A negative size has to be stopped here, before the cast to size_t makes it enormous. It
    // answers 0, as a null manager does, so LoadFxBytes counts the load as done.
    if (!manager || size < 0) return 0;
    const ChunkRestoreResult result =
        manager->SetChunk(parameters, static_cast<const uint8_t*>(data), size_t(size), isProgram);
    // Only a refusal maps to 1, which makes LoadFxBytes restore the previous program name; every
    // other result counts as success.
    return result == ChunkRestoreResult::kRefused ? 1 : 0;
}

void RegisterPatchDocumentClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CUG_with_patches));
    RegisterPatchMemoryClasses();
}
