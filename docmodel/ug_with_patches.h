// CUG_with_patches: the module class of modules that hold programs (the
// container, the hosted plug-in module). It adds a program header face, a
// request to open the module's editor, the virtual operations through which
// programs are read, named and copied, and bank files (".fxb") and program
// files (".fxp") in the opaque-chunk layout of the VST 2 interface.
//
// Bank and program files: 32-bit big-endian integers. A 60-byte header:
//     0  "CcnK"        4  byte size (0)   8  "FBCh" bank / "FPCh" program
//     12 version 1     16 fx id           20 fx version
//     24 count (bank: GetProgramCount; program: 1)
//     28 program name, 28 bytes (program: the first 20 characters of
//        GetFxProgramName, zero-padded; bank: zero)
//     56 chunk size n (program; bank: 0)
// A program file is the header and the n chunk bytes (from offset 60). A
// bank file is the header, 40 zero bytes, a second 60-byte block that is
// zero but for the chunk size n at its offset 56 (file offset 156), then the
// chunk (from offset 160). The chunk is what GetChunk supplies.
//
// The reading and building of these files work on bytes in memory
// (ParseFxFile, BuildFxFile), so that a damaged file is refused before
// anything of the module changes.
//
// User-interface thread only.
#pragma once

#include "docmodel/ug.h"
#include "platform/vst2.h"
#include "platform/cstring.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPatchManager;
class generic_parameter;

// Menu commands of modules with programs.
enum : int {
    ID_FX_LOAD_BANK = 34909,
    ID_FX_SAVE_BANK = 34910,
    ID_FX_LOAD_PROGRAM = 34911,
    ID_FX_SAVE_PROGRAM = 34912,
};

// Four-character codes of the files (first character in the high byte):
// the record and opaque-chunk magics are platform/vst2.h's kFxChunkMagic,
// kFxChunkBankMagic ("FBCh") and kFxChunkProgramMagic ("FPCh").
inline constexpr uint32_t kFxAnyId = 0x20202020u;         // "    ": loads into any module
inline constexpr uint32_t kFxWildId = 0x57517678u;        // "WQvx"
inline constexpr size_t kFxHeaderSize = 60;
inline constexpr size_t kFxProgramChunkOffset = 60;
inline constexpr size_t kFxBankChunkOffset = 160;
inline constexpr size_t kFxNameOffset = 28;
inline constexpr size_t kFxNameField = 28;     // bytes of the name field
inline constexpr size_t kFxNameWritten = 20;   // at most this many are written

// The default size of the program header face.
inline constexpr int32_t kProgramHeaderWidth = 128;
inline constexpr int32_t kProgramHeaderHeight = 50;

// The message texts of the files.
inline constexpr const char* kFxOpenFailedText = "Couldn't open file.\n";
inline constexpr const char* kFxSaveDisabledText = "Save Disabled by plugin";
inline constexpr const char* kFxNotCompatibleText = "This file not compatible - ";

struct FxFileContents {
    uint32_t chunkMagic = 0;
    uint32_t fxMagic = 0;
    int32_t version = 0;
    uint32_t fxId = 0;
    int32_t fxVersion = 0;
    int32_t count = 0;
    // Program files: the stored name up to its first zero byte (at most 28
    // bytes). Bank files: empty.
    CString programName;
    // Where the chunk lies in the file's bytes.
    size_t chunkOffset = 0;
    size_t chunkSize = 0;
};

enum class FxParseStatus {
    kOk,
    kTooShort,        // shorter than its header(s)
    kBadChunkSize,    // a negative chunk size, or one that reaches past the file
};

// Reads the header(s) of a bank (isProgram false) or program file. The
// magics, version, fx version and count are read but not examined.
FxParseStatus ParseFxFile(const uint8_t* data, size_t size, bool isProgram, FxFileContents& out);
// The whole file: header(s) and chunk.
std::vector<uint8_t> BuildFxFile(bool isProgram, uint32_t fxId, int32_t fxVersion, int32_t count,
                                 const CString& programName, const uint8_t* chunk, size_t chunkSize);
// A file's fx id loads into a module of that id: equal ids, four spaces,
// "WQvx", or any file when the module's own id is "WQvx".
bool FxIdAccepted(uint32_t fileId, uint32_t moduleId);

// How a path is asked of the user when a command gives none: the
// application installs its file dialog; true with the path chosen. Until
// then (and in the plug-in without an editor) the request is cancelled.
using FxFileBrowser = bool (*)(bool forReading, const char* extension, CString& path);
void SetFxFileBrowser(FxFileBrowser browser);

class CUG_with_patches : public CUG {
    DECLARE_SERIAL(CUG_with_patches)

public:
    explicit CUG_with_patches(Module_Info* type = nullptr);
    ~CUG_with_patches() override;

    // After CUG::Init, a module created new (not from an archive) takes the
    // header's default size (128 x 50, plus 16 pixels of height) as its
    // panel and structure rectangles.
    void Init(bool fromArchive) override;
    // 34909 load bank, 34910 save bank, 34911 load program, 34912 save
    // program, each asking for the file; other commands go to CUG.
    void OnCommand(int viewKind, int commandId) override;

    // New virtual operations; the defaults are those of a module without
    // programs of its own.
    virtual void OnProgramChanged() {}
    virtual bool UsesChunks() { return true; }
    // Asks the document for the module's editor view (nothing in the
    // plug-in).
    virtual void OpenEditor();
    virtual void CopyProgramRange(int32_t first, int32_t last) { (void)first, (void)last; }
    virtual void SaveFxFileFallback(bool isProgram, const CString& path) { (void)isProgram, (void)path; }
    virtual void LoadFxFileFallback(bool isProgram, const CString& path) { (void)isProgram, (void)path; }
    virtual int32_t GetUniqueId() { return 0; }
    virtual int32_t GetFxVersion() { return 0; }
    virtual void SetFxProgramName(const CString& name) { (void)name; }
    virtual CString GetFxProgramName() { return CString(); }
    virtual int32_t GetProgramCount() { return 128; }
    // The chunk's bytes through *data (valid until the next call or the
    // module's end; the caller does not free them); the size, 0 for none.
    virtual int32_t GetChunk(void** data, bool isProgram);
    // Restores from the bytes; 0 (the default ignores them). Modules that
    // can refuse a damaged chunk answer non-zero then, having changed
    // nothing.
    virtual int32_t SetChunk(const void* data, int32_t size, bool isProgram);
    virtual int GetEditorViewKind() { return VIEW_PANEL; }

    // Notification 28 (program changed), no argument.
    void NotifyProgramChanged();
    // Opens the file of that extension; a path without one gets it, an empty
    // path asks the user (a cancel ends quietly). True when it failed; a
    // file that cannot be opened shows "Couldn't open file.\n".
    bool OpenFxFile(CFile& file, const char* extension, bool forReading, const CString& path);
    void SaveFxFile(bool isProgram, const CString& path);
    void LoadFxFile(bool isProgram, const CString& path);
    // Loads from the bytes of a file; false when it was refused (a foreign
    // fx id shows "This file not compatible - " and the id).
    bool LoadFxBytes(bool isProgram, const uint8_t* data, size_t size);
    // The file's bytes, empty when the module gives no chunk.
    std::vector<uint8_t> MakeFxBytes(bool isProgram);
    void SaveFxFileCommand(bool isProgram, const CString& path);
    void LoadFxFileCommand(bool isProgram, const CString& path);

    static SIZE GetDefaultSize() { return SIZE{kProgramHeaderWidth, kProgramHeaderHeight}; }

protected:
    // The chunk operations of a module whose chunk is a patch memory (the
    // container): GetChunk and SetChunk over the manager and the module's
    // sorted parameters. A null manager gives an empty chunk and ignores
    // the bytes. The restore never throws: a damaged chunk changes nothing
    // and answers 1.
    int32_t GetPatchManagerChunk(CPatchManager* manager, const std::vector<generic_parameter*>& parameters,
                                 void** data, bool isProgram);
    int32_t SetPatchManagerChunk(CPatchManager* manager, const std::vector<generic_parameter*>& parameters,
                                 const void* data, int32_t size, bool isProgram);

private:
    // The block handed out by the last GetChunk of a patch memory.
    std::vector<uint8_t> chunkBuffer_;
};

// Registers the archive classes of modules with programs and of patch
// memory (CUG_with_patches, CPatchManager, the patch parameter types).
void RegisterPatchDocumentClasses();
