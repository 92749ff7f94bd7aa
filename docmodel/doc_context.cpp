/*
 * Tracks the objects made while a document is read, so that a failed load can delete them and a
 * completed one has an owner for every object but the root. DocLoadScope registers an object and
 * counts its open reads, owners claim their children through Adopt, and Commit checks the whole
 * set before letting it go. A context destroyed without a commit goes through Abandon instead. The
 * archive's document pointer carries the context, so AttachTo must come before the first scope is
 * opened.
 */
#include "docmodel/doc_context.h"

#include "platform/archive.h"
#include "platform/exceptions.h"

DocLoadTracked::~DocLoadTracked() {
    // An object that dies during the load takes itself off the list, so Abandon does not meet a
    // dangling pointer.
    if (loadContext_) loadContext_->Forget(this);
}

bool DocLoadTracked::CheckLoaded(CString& why) const {
    (void)why;
    return true;
}

DocumentLoadContext::DocumentLoadContext(int32_t fileVersion) : fileVersion_(fileVersion) {}

DocumentLoadContext::~DocumentLoadContext() {
    if (!committed_) Abandon();
}

void DocumentLoadContext::AttachTo(CArchive& ar) { ar.m_pDocument = this; }

void DocumentLoadContext::DetachFrom(CArchive& ar) { ar.m_pDocument = nullptr; }

void DocumentLoadContext::Track(DocLoadTracked* object) {
    // An object that already has a context is left alone, so nested scopes on one object register
    // it once.
    if (!object || committed_ || object->loadContext_) return;
    object->loadContext_ = this;
    index_.emplace(object, objects_.size());
    objects_.push_back(object);
}

void DocumentLoadContext::Forget(DocLoadTracked* object) {
    auto it = index_.find(object);
    if (it != index_.end()) {
        // The slot is emptied, not erased, because index_ holds positions: when the second of
        // three objects goes, the third must still be found at 2. It also lets Abandon walk the
        // list while objects leave it.
        objects_[it->second] = nullptr;
        index_.erase(it);
    }
    object->loadContext_ = nullptr;
}

bool DocumentLoadContext::IsTracked(const DocLoadTracked* object) const { return index_.count(object) != 0; }

bool DocumentLoadContext::IsBeingRead(const DocLoadTracked* object) const {
    return IsTracked(object) && object->readDepth_ > 0;
}

bool DocumentLoadContext::IsAdopted(const DocLoadTracked* object) const {
    return IsTracked(object) && object->adopted_;
}

void DocumentLoadContext::Adopt(CArchive& ar, DocLoadTracked* object) {
    if (!object || !IsTracked(object)) return;
    if (object->adopted_) {
        failureText_ = "The document is damaged: an object is owned twice.";
        ar.Fail(CArchiveException::badIndex, "object owned twice");
    }
    // A read depth above 0 means the object's own reading is still open, so whoever claims it now
    // is being read inside it, or is the object itself.
    if (object->readDepth_ > 0) {
        failureText_ = "The document is damaged: an object contains itself.";
        ar.Fail(CArchiveException::badIndex, "object taken while it is read");
    }
    object->adopted_ = true;
}

void DocumentLoadContext::Commit(CArchive& ar, const DocLoadTracked* root) {
    if (committed_) return;
    for (DocLoadTracked* object : objects_) {
        if (!object) continue;
        CString why;
        // This check comes before the ownership test, so an object's own explanation is reported
        // ahead of the general one.
        if (!object->CheckLoaded(why)) {
            failureText_ = why;
            ar.Fail(CArchiveException::badClass, why.GetString());
        }
        if (object != root && !object->adopted_) {
            failureText_ = "The document is damaged: it holds an object that belongs to nothing.";
            ar.Fail(CArchiveException::badClass, "object that belongs to nothing");
        }
    }
    // Set only once every object has passed; until then the destructor still abandons the load.
    // The back pointers are cleared next, since the objects outlive the context and their
    // destructors would otherwise call Forget on it.
    committed_ = true;
    for (DocLoadTracked* object : objects_)
        if (object) object->loadContext_ = nullptr;
    objects_.clear();
    index_.clear();
}

void DocumentLoadContext::Abandon() {
    // The objects that no owner took, newest first; each deletes what it
    // owns, and every object leaves its slot as it goes. Adopted objects
    // belong to their owners.
    for (size_t i = objects_.size(); i-- > 0;) {
        // The slot is read afresh at each step because an earlier delete can take other objects
        // with it and empty their slots.
        DocLoadTracked* object = objects_[i];
        if (object && !object->adopted_) delete object;
    }
    // The objects left here are adopted ones that are still alive; they must not call back into
    // this context when they are deleted later.
    for (DocLoadTracked* object : objects_)
        if (object) object->loadContext_ = nullptr;
    objects_.clear();
    index_.clear();
}

DocLoadScope::DocLoadScope(CArchive& ar, DocLoadTracked* object) : context_(GetLoadContext(ar)), object_(object) {
    if (context_ && object_ && !context_->IsCommitted()) {
        context_->Track(object_);
        // Track refuses an object that belongs to another context. Clearing object_ then keeps the
        // destructor from lowering a count this scope did not raise.
        if (context_->IsTracked(object_))
            ++object_->readDepth_;
        else
            object_ = nullptr;
    } else {
        object_ = nullptr;
    }
}

DocLoadScope::~DocLoadScope() {
    // A half-read object is deleted by the archive while the exception
    // passes through its Serialize, after its scopes have closed.
    if (object_) --object_->readDepth_;
}

// The cast is unchecked, so m_pDocument may hold nothing but a DocumentLoadContext or null.
DocumentLoadContext* GetLoadContext(CArchive& ar) { return static_cast<DocumentLoadContext*>(ar.m_pDocument); }

int32_t GetDocumentVersion(CArchive& ar) {
    DocumentLoadContext* context = GetLoadContext(ar);
    // An archive without a context is taken to be of the current version.
    return context ? context->GetFileVersion() : kCurrentDocumentVersion;
}

void AdoptLoadedObject(CArchive& ar, DocLoadTracked* object) {
    if (DocumentLoadContext* context = GetLoadContext(ar)) context->Adopt(ar, object);
}

void RequireLoading(CArchive& ar) {
    if (ar.IsStoring()) ar.Fail(CArchiveException::writeOnly, "the document tree is only read");
}
