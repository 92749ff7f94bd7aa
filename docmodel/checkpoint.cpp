/*
 * Lets the document store into and restore from one memory file that each capture overwrites; the
 * document pointer is borrowed and must stay valid for both calls.
 */
#include "docmodel/checkpoint.h"

// The memory file grows in steps of this many bytes.
static constexpr unsigned kCheckpointGrowBytes = 1024;

Checkpoint::Checkpoint(SnapshotDocument* document, const CString& name)
    : file_(std::make_unique<CMemFile>(kCheckpointGrowBytes)), name_(name), document_(document) {
    if (document_) document_->StoreSnapshot(*file_);
}

Checkpoint::~Checkpoint() {
    if (file_) file_->Close();
}

void Checkpoint::Capture() {
    if (document_) document_->StoreSnapshot(*file_);
}

void Checkpoint::Restore() {
    if (document_) document_->RestoreSnapshot(*file_);
}
