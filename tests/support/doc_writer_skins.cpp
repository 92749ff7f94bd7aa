/*
 * Serialises skin images, skin fonts and the list of stored skins into an archive. The order of
 * the stream operators is the stored format, and the version decides which fields appear in it.
 * WriteStoredSkins hands images and fonts to the archive as objects, while the two Write methods
 * lay out the fields of one object each.
 */
#include "tests/support/doc_writer_skins.h"

namespace docwriter {

WSkinImage::WSkinImage() : DocWriterObject(WriterClass("CAnimBitmap", 1)) {}

void WSkinImage::Write(CArchive& ar, int32_t documentVersion) const {
    const int32_t version = this->version.value_or(documentVersion);
    ar << height << width << CString(name);
    if (version >= 95163) ar << kind;
    if (version >= 94961) {
        ar << pngSize.value_or(int32_t(png.size()));
        // The override changes only the stored number: with pngSize 10 and 4 bytes in png, the
        // stream gets 10 followed by 4 bytes.
        if (!png.empty()) ar.Write(png.data(), unsigned(png.size()));
    } else {
        ar << wordCount.value_or(int32_t(words.size())) << int32_t(0);
        for (uint32_t w : words) ar << w;
    }
    ar << segmentCount << mode << rangeSecond << rangeFirst;
    ar << handleRect.left << handleRect.top << handleRect.right << handleRect.bottom;
    ar << frameSize.cx << frameSize.cy << lastFrame << type;
    if (version >= 95061) ar << paddingLeft << paddingRight << paddingTop << paddingBottom;
}

WSkinFont::WSkinFont() : DocWriterObject(WriterClass("SkinFontInfo", 1)) {}

void WSkinFont::Write(CArchive& ar, int32_t documentVersion) const {
    const int32_t version = this->version.value_or(documentVersion);
    ar << CString(category) << CString(family) << size << colour;
    if (version > 95129) ar << background << flags;
}

void WriteStoredSkins(CArchive& ar, int32_t version, const std::vector<StoredSkin>& skins) {
    if (version > 58) ar << int32_t(skins.size());
    for (const StoredSkin& s : skins) {
        ar << CString(s.name);
        for (const CObject* image : s.images) ar.WriteObject(image);
        // Images have no count in front of them, so a null object marks their end.
        ar.WriteObject(nullptr);
        WriteObjectList(ar, s.fonts);
    }
}

}  // namespace docwriter
