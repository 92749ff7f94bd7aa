// The top-level record of a patch document and the reading of a whole
// document: the file version, the embedded files, the document-wide
// settings that the plug-in reports to the host, and the root container.
//
// Layout ("v" is the file version; text is an archive string):
//     1  always            int32 v (refused above 95710)
//     2  v > 82            embedded files: a count, then imbedded_file objects
//     3  15 < v < 49       text, dropped
//     4  20 < v < 48       three blocks of 60 bytes, dropped
//     5  always            text: path name (editing mode only)
//     6  v > 8             int32: flag from the file (editing mode only)
//     7  19 < v < 94960    int32, dropped
//     8  v > 44            int32: private-copy flag (editing mode only)
//     items 9 to 19 only when v > 55:
//     9  v > 55            text: unique-id text
//     10 v > 61            text: text 2 (editing mode only)
//     11 v > 57            int32 flag A (non-zero), then text 3
//     12 v > 63            int32: can mono (non-zero); true when absent
//     13 v > 56            int32 width, int32 height: panel size
//     14 v > 68            int32 flag word, int32 program count (0 and 16
//                          when absent)
//     15 v > 70            text: vendor text
//     16 v > 85            text: text 5 (editing mode only)
//     17 68 < v < 94400    text, dropped
//     18 v > 68            text: product text (editing mode only)
//     19 v > 55            int32: embedded skins; when non-zero the skins
//                          follow at once (read by the panel's skin reader)
//     20 v > 95272         one byte, dropped
//     21 always            the root CContainer object
//     22 10 < v < 16       text, dropped
//
// A damaged or truncated document (any archive, file or memory error, or a
// refusal of the tree's loading code) is refused as a whole: nothing of it
// is kept and no error escapes. User-interface thread only.
#pragma once

#include "docmodel/imbedded_file.h"
#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CContainer;
class DocumentHost;

// The document-wide settings of the top-level record.
struct PatchDocumentSettings {
    int32_t fileVersion = 0;
    // Editing mode only (read and dropped otherwise).
    CString pathName;
    bool flagFromFile = false;
    bool privateCopy = false;
    CString text2;
    CString text5;
    CString productText;
    // Always kept.
    CString uniqueIdText;
    bool flagA = false;
    CString text3;
    bool canMono = true;
    int32_t panelWidth = 0;
    int32_t panelHeight = 0;
    // Bit 1: an instrument; 2: stereo output pairs; 8: answers
    // "sendVstTimeInfo".
    int32_t flagWord = 0;
    int32_t programCount = 16;
    CString vendorText;
    int32_t embeddedSkins = 0;
};

struct LoadedPatchDocument {
    PatchDocumentSettings settings;
    EmbeddedFileList embeddedFiles;
    std::unique_ptr<CContainer> root;
};

enum class PatchLoadStatus {
    kLoaded,
    // Version above 95710: an information box said so; nothing was read.
    kNewerVersion,
    // Damaged or truncated (failureText may say why); nothing was kept.
    kDamaged,
};

struct PatchLoadResult {
    PatchLoadStatus status = PatchLoadStatus::kDamaged;
    // The tree's refusal text, or the archive's error text.
    CString failureText;
    // The error raised while reading (for an archive error: its cause, byte
    // offset and detail, such as the unknown class name); empty when none.
    CString archiveError;
    bool ok() const { return status == PatchLoadStatus::kLoaded; }
};

// The reader of embedded skins (item 19): the panel installs it. Without
// one, a document that carries skins cannot be read past them and is
// refused.
using EmbeddedSkinReader = void (*)(CArchive& ar);
void SetEmbeddedSkinReader(EmbeddedSkinReader reader);

// The text of the box shown for a document of a newer version.
CString NewerVersionMessage(int32_t version);

// Reads a whole document from a loading archive. On success the root's
// parents are set, the wires of documents whose plugs list none are
// registered with their plugs, the root is linked to the document (when
// given) and initialised as loaded. A storing archive raises the archive's
// write-only error; every other failure is reported in the result.
PatchLoadResult ReadPatchArchive(CArchive& ar, LoadedPatchDocument& out, DocumentHost* document = nullptr,
                                 bool editingMode = false);
// The same over a document's bytes.
PatchLoadResult LoadPatchDocument(const uint8_t* data, size_t size, LoadedPatchDocument& out,
                                  DocumentHost* document = nullptr);

// Snapshots of a whole tree (the document's StoreSnapshot and
// RestoreSnapshot). Store rewinds the file (without truncating it) and
// writes the root with the archive's object writer; false when the tree
// cannot be written. Restore, only when a root exists, rewinds the file and
// reads a root container as the current version: on success the new root is
// linked to the document, its parents set, initialised as loaded, given view
// flag 0x100, asked to reopen its views, and the old root is deleted; a
// damaged snapshot changes nothing and gives false.
bool StoreRootSnapshot(CMemFile& file, CContainer* root);
bool RestoreRootSnapshot(CMemFile& file, std::unique_ptr<CContainer>& root, DocumentHost* document);
