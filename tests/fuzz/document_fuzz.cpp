// Feeds arbitrary bytes to the patch-document reader as whole documents.
// A document either loads into a tree or is refused; anything else (a
// crash, an exception escaping, an out-of-bounds access, a leak) is a
// finding. A tree that loads is walked, switched between programs and
// deleted again.
#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/patch_document.h"
#include "params/patch_manager.h"
#include "platform/message_box.h"

#include <cstddef>
#include <cstdint>

namespace {

// Answers every box at once without keeping it.
class SilentSink : public MessageBoxSink {
public:
    int Show(const CString&, unsigned type) override { return DefaultMessageBoxAnswer(type); }
};

void Setup() {
    static SilentSink sink;
    SetMessageBoxSink(&sink);
    InstallDocumentModuleHooks();
    RegisterDocumentClasses();
}

void Exercise(CContainer* root) {
    it_imbedded_doc_ob_recursive it(root);
    int n = 0;
    for (it.First(); !it.IsDone() && n < 100000; it.Next(), ++n) (void)it.Current()->GetTitle();
    (void)root->GetSortedParameters();
    root->SetProgram(1);
    root->SetProgram(0);
    void* chunk = nullptr;
    (void)root->GetChunk(&chunk, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    LoadedPatchDocument document;
    PatchLoadResult result = LoadPatchDocument(data, size, document);
    if (result.ok() && document.root) Exercise(document.root.get());
    return 0;
}
