/*
 * Reads a whole patch document into settings, embedded files and a container tree, and stores or
 * restores a tree on its own as an in-memory snapshot. LoadPatchDocument wraps bytes in an archive
 * for ReadPatchArchive, which reads the version, the settings and then the root in stream order,
 * so fields that are not kept are still consumed. A DocumentLoadContext attached to the archive
 * carries the version, the refusal text and the old wires. Results grow in locals and are handed
 * over at the end, so a failed read leaves no half-built tree with the caller.
 */
#include "docmodel/patch_document.h"

#include "docmodel/container.h"
#include "docmodel/doc_context.h"
#include "docmodel/line.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <set>

namespace {

// Null until SetEmbeddedSkinReader is called. Process-wide and atomic, so it can be replaced
// without a lock.
std::atomic<EmbeddedSkinReader> g_skinReader{nullptr};

// The blocks of item 4.
constexpr size_t kOldBlocksSize = 3 * 60;

// The text goes into the context before the archive raises its error, because ReadPatchArchive
// prefers it to the exception's own message. Being noreturn, it lets callers use a pointer right
// after testing it.
[[noreturn]] void Refuse(CArchive& ar, DocumentLoadContext& context, const char* text) {
    context.SetFailureText(text);
    ar.Fail(CArchiveException::badClass, text);
}

CString ReadText(CArchive& ar) {
    CString text;
    ar >> text;
    return text;
}

// Also serves to step over a field: callers cast the result to void and the archive still advances
// by four bytes.
int32_t ReadInt(CArchive& ar) {
    int32_t value = 0;
    ar >> value;
    return value;
}

void ReadEmbeddedFiles(CArchive& ar, DocumentLoadContext& context, EmbeddedFileList& files) {
    const uint64_t count = ar.ReadCount();
    // Checked before the loop, so a count that the rest of the archive cannot hold fails at once:
    // 1000 entries need at least 2000 bytes.
    ar.EnsureRemaining(count, 2);  // every element takes at least a tag
    std::set<const imbedded_file*> seen;
    for (uint64_t i = 0; i < count; ++i) {
        auto* file = static_cast<imbedded_file*>(ar.ReadObject(RUNTIME_CLASS(imbedded_file)));
        // A null entry is skipped, so the list can end up shorter than the stored count.
        if (!file) continue;
        // An archive can refer back to an object it has already read and return the same pointer
        // again. Without this test the list would hold one file twice.
        if (!seen.insert(file).second)
            Refuse(ar, context, "The document is damaged: an embedded file is listed twice.");
        files.emplace_back(file);
    }
}

// Reads the root container as a new object.
CContainer* ReadRoot(CArchive& ar, DocumentLoadContext& context) {
    // Must be asked before ReadObject, which moves the archive past the tag that tells a new
    // object from a reference to an earlier one.
    const bool isNew = ArchiveNextObjectIsNew(ar);
    auto* root = static_cast<CContainer*>(ar.ReadObject(RUNTIME_CLASS(CContainer)));
    if (!root) Refuse(ar, context, "The document is damaged: it holds no patch.");
    if (!isNew) Refuse(ar, context, "The document is damaged: its patch is an object read before.");
    return root;
}

// Registers with their plugs the wires that no plug lists: every wire of a
// document whose plugs store no wire lists (below version 36), and the wires
// converted from legacy ones.
void RegisterOldWires(DocumentLoadContext& context) {
    // At version 35 every collected wire is attached here; at version 40 only the converted ones
    // are, since the others are already in their plugs' lists and must not be attached again.
    const bool unlisted = context.GetFileVersion() < kPlugWireListVersion;
    for (CLine2* wire : context.OldWires())
        if (unlisted || wire->IsConvertedFromLegacy()) wire->AttachToPlugs();
}

// The version alone decides which fields are read; editing only decides whether some of them are
// kept. Version 60, for example, has the path name, the flag, a dropped integer, the private-copy
// flag, the unique-id text, flag A with text 3, the panel size and the skins value. The other
// settings keep their defaults, such as canMono true and 16 programs.
void ReadSettings(CArchive& ar, DocumentLoadContext& context, PatchDocumentSettings& s, EmbeddedFileList& files,
                  bool editing) {
    const int32_t v = s.fileVersion;
    if (v > 82) ReadEmbeddedFiles(ar, context, files);
    if (v > 15 && v < 49) (void)ReadText(ar);
    if (v > 20 && v < 48) {
        uint8_t blocks[kOldBlocksSize];
        ar.ReadExact(blocks, sizeof blocks);
    }
    {
        const CString pathName = ReadText(ar);
        if (editing) s.pathName = pathName;
    }
    if (v > 8) {
        const int32_t flag = ReadInt(ar);
        if (editing) s.flagFromFile = flag != 0;
    }
    if (v > 19 && v < 94960) (void)ReadInt(ar);
    if (v > 44) {
        const int32_t flag = ReadInt(ar);
        if (editing) s.privateCopy = flag != 0;
    }
    if (v > 55) {
        s.uniqueIdText = ReadText(ar);
        if (v > 61) {
            const CString text = ReadText(ar);
            if (editing) s.text2 = text;
        }
        if (v > 57) {
            s.flagA = ReadInt(ar) != 0;
            s.text3 = ReadText(ar);
        }
        if (v > 63) s.canMono = ReadInt(ar) != 0;
        if (v > 56) {
            s.panelWidth = ReadInt(ar);
            s.panelHeight = ReadInt(ar);
        }
        if (v > 68) {
            s.flagWord = ReadInt(ar);
            s.programCount = ReadInt(ar);
            if (v > 70) {
                s.vendorText = ReadText(ar);
                if (v > 85) {
                    const CString text = ReadText(ar);
                    if (editing) s.text5 = text;
                }
            }
            if (v < 94400) (void)ReadText(ar);
            const CString product = ReadText(ar);
            if (editing) s.productText = product;
        }
        s.embeddedSkins = ReadInt(ar);
        if (s.embeddedSkins != 0) {
            // Loaded once into a local, so the null test and the call see the same reader even if
            // another is installed in between.
            EmbeddedSkinReader reader = g_skinReader.load();
            if (!reader) Refuse(ar, context, "The document carries skins that cannot be read here.");
            reader(ar);
        }
    }
    if (v > 95272) {
        uint8_t dropped = 0;
        ar >> dropped;
    }
}

// Detaches the context from the archive however the load ends.
struct ContextAttachment {
    // Declare it after the context, so that it detaches the archive before the context is
    // destroyed.
    ContextAttachment(CArchive& ar, DocumentLoadContext& context) : ar(ar) { context.AttachTo(ar); }
    ~ContextAttachment() { DocumentLoadContext::DetachFrom(ar); }
    CArchive& ar;
};

}  // namespace

void SetEmbeddedSkinReader(EmbeddedSkinReader reader) { g_skinReader.store(reader); }

CString NewerVersionMessage(int32_t version) {
    CString text;
    // The version counts hundredths: 95800 is shown as V958.00.
    text.Format("Load Cancelled.  File created by a newer version of Wavequill (V%.2f). "
                "See Wavequill web site for latest version.",
                double(float(version) / 100.0f));
    return text;
}

PatchLoadResult ReadPatchArchive(CArchive& ar, LoadedPatchDocument& out, DocumentHost* document, bool editingMode) {
    // Stands outside the try block, so the error for a storing archive reaches the caller instead
    // of becoming a result.
    RequireLoading(ar);
    out.root.reset();
    out.embeddedFiles.clear();
    out.settings = PatchDocumentSettings();

    PatchLoadResult result;
    PatchDocumentSettings settings;
    EmbeddedFileList files;
    // A fresh context for every load: its list of old wires starts empty.
    DocumentLoadContext context;
    std::unique_ptr<CContainer> root;
    try {
        ContextAttachment attachment(ar, context);
        settings.fileVersion = ReadInt(ar);
        // Tested before any other field is read, because the layout of a later version is unknown
        // here. The output has already been emptied.
        if (settings.fileVersion > kCurrentDocumentVersion) {
            AfxMessageBox(NewerVersionMessage(settings.fileVersion), MB_ICONINFORMATION | MB_OK);
            result.status = PatchLoadStatus::kNewerVersion;
            return result;
        }
        context.SetFileVersion(settings.fileVersion);
        ReadSettings(ar, context, settings, files, editingMode);
        CContainer* loaded = ReadRoot(ar, context);
        const int32_t v = settings.fileVersion;
        if (v > 10 && v < 16) (void)ReadText(ar);
        context.Commit(ar, loaded);
        // From here root owns the tree, so an exception in the steps below deletes it.
        root.reset(loaded);
        // Document, parents and old wires are in place before Init runs over the tree.
        root->SetDocument(document);
        root->SetParentRecursive(nullptr);
        RegisterOldWires(context);
        root->Init(true);
    } catch (const CException& e) {
        root.reset();
        files.clear();
        result.status = PatchLoadStatus::kDamaged;
        // The context is declared outside the try block, so its text is still there after the
        // archive was detached.
        result.failureText = context.GetFailureText().IsEmpty() ? CString(e.what()) : context.GetFailureText();
        result.archiveError = e.what();
        return result;
    } catch (const std::bad_alloc&) {
        // This handler has to precede the one for std::exception, which would also match
        // bad_alloc.
        root.reset();
        files.clear();
        result.status = PatchLoadStatus::kDamaged;
        result.failureText = "Out of memory while reading the document.";
        result.archiveError = result.failureText;
        return result;
    } catch (const std::exception& e) {
        root.reset();
        files.clear();
        result.status = PatchLoadStatus::kDamaged;
        result.failureText = e.what();
        result.archiveError = e.what();
        return result;
    }
    out.settings = settings;
    out.embeddedFiles = std::move(files);
    out.root = std::move(root);
    result.status = PatchLoadStatus::kLoaded;
    return result;
}

PatchLoadResult LoadPatchDocument(const uint8_t* data, size_t size, LoadedPatchDocument& out,
                                  DocumentHost* document) {
    static const uint8_t kNothing = 0;
    // The file takes an unsigned length, so a larger size would be cut short by the cast below.
    // The result keeps its default status, kDamaged.
    if (size > UINT32_MAX) {
        PatchLoadResult tooLong;
        tooLong.failureText = "The document is too long.";
        return tooLong;
    }
    // Null data becomes an empty file over a valid address; reading the version then fails and
    // gives kDamaged.
    CMemFile file(data ? data : &kNothing, data ? unsigned(size) : 0u);
    CArchive ar(&file, CArchive::load);
    return ReadPatchArchive(ar, out, document, false);
}

bool StoreRootSnapshot(CMemFile& file, CContainer* root) {
    if (!root) return false;
    // A shorter snapshot leaves older bytes behind it. They do no harm, since RestoreRootSnapshot
    // reads one root object from the start.
    file.SeekToBegin();
    try {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(root);
        // Closed inside the try block, so that an error while flushing gives false.
        ar.Close();
    } catch (const CException&) {
        return false;
    }
    return true;
}

bool RestoreRootSnapshot(CMemFile& file, std::unique_ptr<CContainer>& root, DocumentHost* document) {
    if (!root) return false;
    std::unique_ptr<CContainer> restored;
    try {
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        // A snapshot holds no version number, so the context keeps the version it starts with.
        DocumentLoadContext context;
        ContextAttachment attachment(ar, context);
        CContainer* loaded = ReadRoot(ar, context);
        context.Commit(ar, loaded);
        restored.reset(loaded);
    } catch (const CException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    restored->SetDocument(document);
    restored->SetParentRecursive(nullptr);
    restored->Init(true);
    restored->SetViewFlags(restored->GetViewFlags() | CVF_STRUCTURE_OPEN);
    restored->RestoreOpenViews();
    // After the swap restored holds the old tree and deletes it on return, so pointers into that
    // tree must not be used afterwards.
    root.swap(restored);
    return true;
}
