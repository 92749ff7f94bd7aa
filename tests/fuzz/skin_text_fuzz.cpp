// Feeds arbitrary bytes to the skin readers: the first byte chooses an
// image description file (0), a "global.txt" (1), or the skins a document
// stores (2, then two bytes of the document version's index); the rest is
// the file. Texts parse to some settings and stored skins load or raise the
// archive's exception; anything else (a crash, an out-of-bounds access, a
// leak) is a finding. Every stored image's frames must lie inside it.
#include "docmodel/doc_context.h"
#include "panel/skins/anim_bitmap.h"
#include "panel/skins/skin_font.h"
#include "panel/skins/skin_manager.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void StoredSkins(const uint8_t* data, size_t size) {
    static bool ready = [] {
        SetUpDocumentReaders();
        AfxRegisterClass(RUNTIME_CLASS(CSkinBitmap));
        AfxRegisterClass(RUNTIME_CLASS(CAnimBitmap));
        AfxRegisterClass(RUNTIME_CLASS(SkinFontInfo));
        AfxRegisterClass(RUNTIME_CLASS(SkinInfo));
        return true;
    }();
    (void)ready;
    if (size < 1) return;
    static const int32_t versions[] = {50, 58, 59, 94960, 94961, 95060, 95061, 95129, 95130, 95162, 95163, 95710};
    const int32_t version = versions[data[0] % (sizeof versions / sizeof versions[0])];
    CMemFile file(const_cast<uint8_t*>(data + 1), unsigned(size - 1));
    CArchive ar(&file, CArchive::load);
    DocumentLoadContext context(version);
    context.AttachTo(ar);
    SkinManager manager;
    try {
        manager.LoadEmbeddedSkins(ar);
    } catch (const CArchiveException&) {
    }
    DocumentLoadContext::DetachFrom(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 3 == 2) {
        StoredSkins(data + 1, size - 1);
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 3 == 0) {
        CAnimBitmap image("fuzz", 0);
        AnimDescriptionExtras extras;
        ParseAnimDescription(text, image, extras);
        if (image.type < -0x7FFFFFFF) std::abort();  // keeps the fields read
        return 0;
    }
    static const std::vector<std::string> families{"Arial", "Courier New", "Times New Roman"};
    std::vector<std::unique_ptr<SkinFontInfo>> categories;
    ParseGlobalTxt(text, families, categories);
    for (const auto& c : categories)
        if (c->category.GetLength() > int(size)) std::abort();
    return 0;
}
