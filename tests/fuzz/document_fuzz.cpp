// Feeds arbitrary bytes to the patch-document reader as whole documents.
// A document either loads into a tree or is refused; anything else (a
// crash, an exception escaping, an out-of-bounds access, a leak) is a
// finding. A tree that loads is walked (every plug's value written back,
// every bool plug pressed and released, so that the modules' own classes
// answer), switched between programs and deleted again. The setup registers
// every document class, so any class a document may name can be reached.
#include "docmodel/container.h"
#include "docmodel/patch_document.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "params/patch_manager.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Plugs written per document, at most.
constexpr int kMaxPlugWrites = 4096;

void WritePlugs(CUG* module, int& writes) {
    for (POSITION pos = module->GetPlugList().GetHeadPosition(); pos && writes < kMaxPlugWrites; ++writes) {
        CPlug2* plug = module->GetPlugList().GetNext(pos);
        plug->SetValueText(plug->GetValueText());
        if (plug->GetDatatype() == DT_BOOL) {
            plug->SetValueText("1");
            plug->SetValueText("0");
        }
    }
}

void Exercise(CContainer* root) {
    it_imbedded_doc_ob_recursive it(root);
    int n = 0, writes = 0;
    std::vector<CUG*> modules;
    for (it.First(); !it.IsDone() && n < 100000; it.Next(), ++n) {
        (void)it.Current()->GetTitle();
        if (auto* module = dynamic_cast<CUG*>(it.Current())) modules.push_back(module);
    }
    for (CUG* module : modules) WritePlugs(module, writes);
    (void)root->GetSortedParameters();
    root->SetProgram(1);
    root->SetProgram(0);
    void* chunk = nullptr;
    (void)root->GetChunk(&chunk, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (SetUpDocumentReaders(), true);
    (void)ready;
    LoadedPatchDocument document;
    PatchLoadResult result = LoadPatchDocument(data, size, document);
    if (result.ok() && document.root) Exercise(document.root.get());
    return 0;
}
