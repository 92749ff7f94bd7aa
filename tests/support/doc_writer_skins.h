// Test-side writer of the skins a patch document stores before its root
// container: skin images with their descriptions, font categories and the
// skin records, gated by the same document versions as the loaders.
#pragma once

#include "platform/archive.h"
#include "platform/win_types.h"
#include "tests/support/doc_writer_core.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace docwriter {

// One stored image ("CAnimBitmap").
class WSkinImage : public DocWriterObject {
public:
    WSkinImage();
    void Write(CArchive& ar, int32_t version) const override;

    int32_t height = 0, width = 0;
    std::string name;
    int32_t kind = 0;              // from 95163
    std::vector<uint8_t> png;      // from 94961: a whole PNG file
    std::optional<int32_t> pngSize;  // default: png.size()
    std::vector<uint32_t> words;   // below 94961
    std::optional<int32_t> wordCount;  // default: words.size()
    int32_t segmentCount = 5, mode = -1, rangeSecond = 50, rangeFirst = 0;
    RECT handleRect{0, 0, 10, 10};
    SIZE frameSize{10, 10};
    int32_t lastFrame = 0, type = 1;
    int32_t paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;  // from 95061
    // Written for this version instead of the document's (bytes written
    // outside a document).
    std::optional<int32_t> version;
};

// One font category ("SkinFontInfo").
class WSkinFont : public DocWriterObject {
public:
    WSkinFont();
    void Write(CArchive& ar, int32_t version) const override;

    std::string category, family = "Arial";
    int32_t size = 12, colour = 0xFFFFFF;
    int32_t background = -1, flags = 0;  // above 95129
    std::optional<int32_t> version;       // as WSkinImage's
};

struct StoredSkin {
    std::string name;
    std::vector<const CObject*> images;
    std::vector<const CObject*> fonts;
};
// The stored skins: above version 58 a count, then each skin.
void WriteStoredSkins(CArchive& ar, int32_t version, const std::vector<StoredSkin>& skins);

}  // namespace docwriter
