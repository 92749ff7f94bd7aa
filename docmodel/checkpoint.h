// A named snapshot of a whole document tree kept in memory: the root
// container written into a memory file, so that the tree can later be put
// back into that saved state (an undo step of an editing front end). The
// document writes and reads the root (StoreSnapshot, RestoreSnapshot; see
// StoreRootSnapshot and RestoreRootSnapshot in patch_document.h); the
// checkpoint owns the bytes.
//
// A checkpoint can be restored and captured again any number of times.
// User-interface thread only.
#pragma once

#include "platform/cstring.h"
#include "platform/file.h"

#include <memory>

// What a checkpoint asks of its document.
class SnapshotDocument {
public:
    virtual ~SnapshotDocument() = default;
    // Rewinds the file (without truncating it) and writes the root into it.
    virtual void StoreSnapshot(CMemFile& file) = 0;
    // When the document has a root: reads a new root from the file's start
    // and puts it in place of the old one.
    virtual void RestoreSnapshot(CMemFile& file) = 0;
};

class Checkpoint {
public:
    // Keeps the name and the document (null allowed); with a document the
    // first snapshot is taken at once.
    Checkpoint(SnapshotDocument* document, const CString& name);
    virtual ~Checkpoint();
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;

    virtual bool SpareQuery() { return false; }

    // Takes the snapshot again; nothing without a document.
    void Capture();
    // Hands the bytes to the document; nothing without one.
    void Restore();

    const CString& GetName() const { return name_; }
    CMemFile& GetFile() { return *file_; }
    SnapshotDocument* GetDocument() const { return document_; }

private:
    std::unique_ptr<CMemFile> file_;
    CString name_;
    SnapshotDocument* document_;
};
