// The state of one document load: the file version that every loading
// routine of the document tree tests, the old wires that need their plugs
// fixed up afterwards, and the bookkeeping that lets a failed load delete
// everything it made, exactly once.
//
// A load attaches its DocumentLoadContext to the archive (CArchive's
// m_pDocument) for as long as the tree is read; the loading routines reach
// it through the archive. An archive without a context reads the layout of
// the current version and tracks nothing.
//
// Ownership while a load runs. The archive creates objects wherever they
// first appear in the stream: a wire may first appear inside a plug's wire
// list, a plug inside a wire, long before the object that owns them has been
// read. Until its owner takes it, an object read under a context belongs to
// the context:
//  - every Serialize of a tree class opens a DocLoadScope first; the first
//    scope of an object tracks it (the object is "being read" while any of
//    its scopes is open);
//  - an owner that takes a read object into a list it owns (a module its
//    plugs, a container its children, ...) calls Adopt, which refuses an
//    object that is already owned or still being read (a hostile document
//    could otherwise make two owners of one object, or a cycle);
//  - objects that a loading routine creates itself (for example a converted
//    legacy object) are handed to the context with Track, then adopted;
//  - while an object belongs to an uncommitted load
//    (DocLoadTracked::IsInUncommittedLoad) its destructor deletes what it
//    owns and touches nothing else: the objects it merely points to may be
//    gone already;
//  - when the load succeeds, the loader calls Commit at once, before
//    SetParentRecursive and Init: every object is checked (a document object
//    must have a module type), then leaves the load; from then on the
//    ordinary owners and destructors rule. Until Commit the loader holds the
//    root in a plain pointer: when Commit or anything before it throws, the
//    context's destructor deletes the root with everything else.
//
// User-interface thread only, like the archive it is attached to.
#pragma once

#include "platform/cstring.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CArchive;
class CLine2;
class DocumentLoadContext;

// The current document file version: what a document stores today, and
// what the loading routines read when no load context is attached.
inline constexpr int32_t kCurrentDocumentVersion = 95710;

// Mix-in of every object of the document tree that a load can create
// (document objects, plugs, wires).
class DocLoadTracked {
public:
    DocLoadTracked() = default;
    DocLoadTracked(const DocLoadTracked&) = delete;
    DocLoadTracked& operator=(const DocLoadTracked&) = delete;
    // Leaves the load that still tracks the object.
    virtual ~DocLoadTracked();

    // True while the object belongs to a load that has not been committed.
    // Destructors then delete only what the object owns.
    bool IsInUncommittedLoad() const { return loadContext_ != nullptr; }
    DocumentLoadContext* GetLoadContext() const { return loadContext_; }

    // Called by Commit for every object of the load: false refuses the
    // whole document, with a text saying why. The base accepts.
    virtual bool CheckLoaded(CString& why) const;

private:
    friend class DocumentLoadContext;
    friend class DocLoadScope;
    DocumentLoadContext* loadContext_ = nullptr;
    int readDepth_ = 0;     // open DocLoadScopes of this object
    bool adopted_ = false;  // an owner took it
};

class DocumentLoadContext {
public:
    explicit DocumentLoadContext(int32_t fileVersion = kCurrentDocumentVersion);
    // An uncommitted load is abandoned: every object that no owner took is
    // deleted, newest first; owners delete what they adopted.
    ~DocumentLoadContext();
    DocumentLoadContext(const DocumentLoadContext&) = delete;
    DocumentLoadContext& operator=(const DocumentLoadContext&) = delete;

    // Points the archive at this context (m_pDocument) / clears it again.
    void AttachTo(CArchive& ar);
    static void DetachFrom(CArchive& ar);

    int32_t GetFileVersion() const { return fileVersion_; }
    void SetFileVersion(int32_t version) { fileVersion_ = version; }

    // Wires read from documents whose plugs store no wire lists (version
    // below 37): the loader registers them with their plugs once the tree is
    // read. Not owned.
    std::vector<CLine2*>& OldWires() { return oldWires_; }

    // The text of the refusal when the document was refused by a loading
    // routine of the tree (an unknown module type, a typeless module, an
    // object owned twice); empty otherwise. Archive errors of the format
    // itself leave it empty: their exception says what happened.
    const CString& GetFailureText() const { return failureText_; }
    void SetFailureText(const CString& text) { failureText_ = text; }

    // Bookkeeping (see the file comment). Track of an object already tracked
    // does nothing; after Commit nothing is tracked any more.
    void Track(DocLoadTracked* object);
    // An owner takes the object. Untracked objects (read without a context,
    // or after Commit) pass. Throws the archive's badIndex error, and records
    // the failure text, when the object already has an owner or is still
    // being read.
    void Adopt(CArchive& ar, DocLoadTracked* object);
    bool IsTracked(const DocLoadTracked* object) const;
    bool IsBeingRead(const DocLoadTracked* object) const;
    bool IsAdopted(const DocLoadTracked* object) const;
    // Objects made by this load that are still alive.
    size_t GetLiveObjectCount() const { return index_.size(); }

    // The load succeeded: checks every object (CheckLoaded), and that every
    // object other than the root has been adopted (an object that belongs
    // to nothing means a damaged document); a refusal throws the archive's
    // badClass error through ar, with the failure text set, and the load
    // stays uncommitted. Then lets every object go.
    void Commit(CArchive& ar, const DocLoadTracked* root);
    bool IsCommitted() const { return committed_; }
    // Deletes every object that no owner took (what the destructor does for
    // an uncommitted load). An owner deletes what it adopted, so every owner
    // of tracked objects must delete them in its destructor.
    void Abandon();

private:
    friend class DocLoadTracked;
    void Forget(DocLoadTracked* object);

    int32_t fileVersion_;
    bool committed_ = false;
    CString failureText_;
    std::vector<CLine2*> oldWires_;
    std::vector<DocLoadTracked*> objects_;                // creation order; null once gone
    std::unordered_map<const DocLoadTracked*, size_t> index_;  // object -> slot
};

// Opened at the top of every Serialize of a tree class: tracks the object
// in the archive's load context (if any) and marks it as being read until
// the scope closes. Harmless without a context.
class DocLoadScope {
public:
    DocLoadScope(CArchive& ar, DocLoadTracked* object);
    ~DocLoadScope();
    DocLoadScope(const DocLoadScope&) = delete;
    DocLoadScope& operator=(const DocLoadScope&) = delete;

    DocumentLoadContext* Context() const { return context_; }

private:
    DocumentLoadContext* context_;
    DocLoadTracked* object_;
};

// The load context attached to the archive, or null.
DocumentLoadContext* GetLoadContext(CArchive& ar);
// The file version of the document being read through this archive: the
// context's, else the current version.
int32_t GetDocumentVersion(CArchive& ar);
// Another name for GetDocumentVersion.
inline int32_t GetFileVersion(CArchive& ar) { return GetDocumentVersion(ar); }
// Adopt through the archive's context; nothing without one.
void AdoptLoadedObject(CArchive& ar, DocLoadTracked* object);
// Every loading routine of the tree starts with this: a storing archive
// raises the archive's write-only error (the tree's classes only load).
void RequireLoading(CArchive& ar);
