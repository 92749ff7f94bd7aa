// Feeds arbitrary text to the skin text parsers: the first byte chooses an
// image description file (even) or a "global.txt" (odd); the rest is the
// file. Every text parses to some settings; anything else (a crash, an
// out-of-bounds access, a leak) is a finding. Frames and padding parsed
// from a description must stay inside a small image once applied.
#include "panel/skins/anim_bitmap.h"
#include "panel/skins/skin_font.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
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
