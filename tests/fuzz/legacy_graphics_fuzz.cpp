// Feeds arbitrary bytes to the readers of the window-based panel objects of
// old documents (CGraphicObject, CPanelBox, CLine) and of the containers
// that convert them. The first byte picks the document version the rest is
// read at (around the gates of the legacy layouts); the rest is one root
// object. A load either commits, and a container's legacy objects are then
// converted and released, or is refused; anything else (a crash, an
// exception escaping, an out-of-bounds access, a leak) is a finding.
#include "docmodel/container.h"
#include "docmodel/doc_context.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Versions on both sides of the gates: the legacy number (8), the old
// object list (10), the plugs' wire lists (36) and the last legacy wire (44).
constexpr int32_t kVersions[] = {1, 7, 8, 9, 10, 35, 36, 44, 45};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (SetUpDocumentReaders(), true);
    (void)ready;
    if (size < 1) return 0;
    const int32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    CMemFile file(data + 1, unsigned(size - 1));
    CArchive ar(&file, CArchive::load);
    DocumentLoadContext context(version);
    context.AttachTo(ar);
    std::unique_ptr<CObject> untracked;
    try {
        CObject* root = ar.ReadObject(nullptr);
        auto* tracked = dynamic_cast<DocLoadTracked*>(root);
        if (!tracked) untracked.reset(root);
        context.Commit(ar, tracked);
        std::unique_ptr<CObject> owned(untracked ? untracked.release() : root);
        if (auto* container = dynamic_cast<CContainer*>(owned.get())) container->Init(true);
    } catch (const CException&) {
        // Refused: the context deletes what the load made.
    }
    return 0;
}
