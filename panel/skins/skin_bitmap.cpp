/*
 * Holds a skin image as one of two pixel stores and draws it onto a device context. Colour pixels
 * carry in their high byte how much of the destination shows through: 0 is opaque, 255 draws
 * nothing. Level pixels are single bytes with the opposite sense: 255 paints the full tint, 0
 * nothing. Pixels arrive from a PNG or BMP file, from an archive or from a caller, and each route
 * first goes through Clear, which also drops the cached bitmap. Drawing cuts the rectangle to
 * image and surface once, then blends row by row.
 */
#include "panel/skins/skin_bitmap.h"

#include <algorithm>
#include <fstream>

#include "docmodel/doc_context.h"
#include "docmodel/utilities.h"
#include "panel/skins/skin_messages.h"
#include "platform/file_system.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/bmp_reader.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/png_image.h"
#include "platform/message_box.h"

IMPLEMENT_SERIAL(CSkinBitmap, CObject, 1)

namespace {

// Skin images are small; a file beyond this is not one.
constexpr size_t kMaxSkinImageFileBytes = size_t(64) << 20;

// Takes 64-bit values so that the product cannot overflow; the sides are tested before they are
// multiplied.
bool SizeAcceptable(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kSkinImageMaxSide && height <= kSkinImageMaxSide &&
           width * height <= kSkinImageMaxPixels;
}

// The copy of an image's rectangle into the context's pixels, cut to both.
BlitRect CutBlit(const CDC& dc, const SurfaceView& s, int x, int y, int width, int height, int srcX, int srcY,
                 int32_t imageWidth, int32_t imageHeight) {
    // The viewport origin is added in 64 bits, so extreme coordinates cannot wrap round before
    // they are cut.
    const POINT v = dc.GetViewportOrg();
    return ClampBlit(WritableDeviceRect(dc, s), int64_t(x) + v.x, int64_t(y) + v.y, imageWidth, imageHeight, srcX,
                     srcY, width, height);
}

// The shift picks the byte: 16, 8 or 0 for the three colour channels.
inline int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// Mixes in the table's linear units and converts back to a byte. The weight w is the destination's
// share, from 0 (all source) to 16384 (all destination).
inline uint32_t GammaBlendChannel(const int32_t* g, int s, int d, int32_t w) {
    return uint32_t(LinearToGammaByte(g[s] + ((g[d] - g[s]) * w) / 16384));
}

}  // namespace

std::string NativeSkinPath(const CString& path) { return ResolveDocumentPath(path.str()); }

// A dot before the last separator belongs to a folder name, so "a.b/c" comes back whole, while
// "a/b.c.png" gives "a/b.c". Both kinds of slash count as separators.
CString SkinPathStem(const CString& path) {
    const int dot = path.ReverseFind('.');
    const int sep = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    if (dot < 0 || dot < sep) return path;
    return path.Left(dot);
}

// Follows the same dot rule as SkinPathStem and returns the extension without its dot, or an empty
// string when there is none.
CString SkinPathExtension(const CString& path) {
    const int dot = path.ReverseFind('.');
    const int sep = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    if (dot < 0 || dot < sep) return CString();
    return path.Mid(dot + 1);
}

// True means success here, the reverse of Load. An empty file succeeds with an empty vector. A
// file over the limit is refused before anything is allocated, and the output is then left as it
// was.
bool ReadSkinFile(const std::string& nativePath, std::vector<uint8_t>* out, size_t maxBytes) {
    if (!out || !NativeFileExists(nativePath) || NativeIsDirectory(nativePath)) return false;
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 on failure, so the sign is tested before the cast to unsigned.
    if (size < 0 || uint64_t(size) > maxBytes) return false;
    in.seekg(0, std::ios::beg);
    out->assign(size_t(size), 0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) return false;
    return true;
}

CSkinBitmap::CSkinBitmap(const CString& name, int kind) : name_(name), kind_(kind) {}

CSkinBitmap::~CSkinBitmap() = default;

// Frees the pixels and the bitmap made from them, but keeps the size and the kind. Width and
// height alone therefore do not prove that pixels exist: the readers and drawing methods test the
// pixel vector for empty first.
void CSkinBitmap::Clear() {
    bitmap_.reset();
    colour_.clear();
    colour_.shrink_to_fit();
    levels_.clear();
    levels_.shrink_to_fit();
}

// Picks the store by the image's kind and fills it so that the new image draws nothing: high byte
// 255 for colour, level 0 for levels. A refused size leaves an image of 0 by 0.
void CSkinBitmap::Allocate(int width, int height) {
    Clear();
    if (!SizeAcceptable(width, height)) {
        width_ = height_ = 0;
        return;
    }
    width_ = width;
    height_ = height;
    if (kind_ == kSkinImageLevels)
        levels_.assign(size_t(width) * size_t(height), 0);
    else
        colour_.assign(size_t(width) * size_t(height), 0xFF000000u);
}

// Also turns the image into a colour image. The old pixels are gone even when the new ones are
// refused for a bad size or a count other than width times height.
void CSkinBitmap::SetColourPixels(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
    Clear();
    if (!SizeAcceptable(width, height) || pixels.size() != size_t(width) * size_t(height)) return;
    kind_ = kSkinImageColour;
    width_ = width;
    height_ = height;
    colour_ = std::move(pixels);
}

// The level counterpart of SetColourPixels, under the same rules; the image becomes a level image.
void CSkinBitmap::SetLevelPixels(int32_t width, int32_t height, std::vector<uint8_t> levels) {
    Clear();
    if (!SizeAcceptable(width, height) || levels.size() != size_t(width) * size_t(height)) return;
    kind_ = kSkinImageLevels;
    width_ = width;
    height_ = height;
    levels_ = std::move(levels);
}

// Decodes to one byte per pixel for a level image and to 32-bit pixels for a colour one. When
// nothing is decoded or the size is refused, the size fields stay untouched, which is why
// Serialize zeroes them beforehand.
void CSkinBitmap::DecodePng(const void* data, int length) {
    int w = 0, h = 0;
    void* pixels = nullptr;
    const bool levels = kind_ == kSkinImageLevels;
    ReadPngFromMemory(data, length, &w, &h, &pixels, levels);
    if (!pixels) return;
    if (SizeAcceptable(w, h)) {
        const size_t n = size_t(w) * size_t(h);
        width_ = w;
        height_ = h;
        if (levels) {
            const auto* p = static_cast<const uint8_t*>(pixels);
            levels_.assign(p, p + n);
        } else {
            const auto* p = static_cast<const uint32_t*>(pixels);
            colour_.assign(p, p + n);
        }
    }
    // The decoder's buffer is copied, not kept, so it is released here even when the size was
    // refused.
    FreePngPixels(pixels);
}

// Returns true on failure. A missing file or a directory fails without a message, and the old
// pixels are gone by then. The extension decides the reader, in any letter case: all but "png" is
// read as BMP, and the key pixel applies to BMP alone.
bool CSkinBitmap::Load(CString path, int transparentX, int transparentY) {
    Clear();
    const std::string native = NativeSkinPath(path);
    if (!NativeFileExists(native) || NativeIsDirectory(native)) return true;
    if (SkinPathExtension(path).CompareNoCase("png") == 0) {
        // An unreadable PNG leaves the image without pixels, silently.
        std::vector<uint8_t> bytes;
        if (ReadSkinFile(native, &bytes, kMaxSkinImageFileBytes) && bytes.size() <= size_t(INT32_MAX))
            DecodePng(bytes.data(), int(bytes.size()));
        return false;
    }
    return LoadBmp(path, transparentX, transparentY);
}

bool CSkinBitmap::LoadBmp(const CString& path, int transparentX, int transparentY) {
    // The mask: a file that does not load is ignored.
    BmpImage mask;
    bool haveMask = false;
    {
        std::vector<uint8_t> bytes;
        // For "knob.bmp" the mask is "knob_mask.bmp" in the same folder.
        const std::string maskPath = NativeSkinPath(SkinPathStem(path) + "_mask.bmp");
        if (ReadSkinFile(maskPath, &bytes, kMaxSkinImageFileBytes))
            haveMask = ReadBmpFromMemory(bytes.data(), bytes.size(), &mask);
    }
    // A mask that loads takes precedence over a key pixel.
    enum { kOpaque, kKeyColour, kMask } mode = haveMask ? kMask : transparentX >= 0 ? kKeyColour : kOpaque;

    BmpImage image;
    std::vector<uint8_t> bytes;
    std::string why = "the file cannot be read";
    // The conditions run in order, so the image is decoded only if its bytes were read, and its
    // size is checked only once decoded.
    if (!ReadSkinFile(NativeSkinPath(path), &bytes, kMaxSkinImageFileBytes) ||
        !ReadBmpFromMemory(bytes.data(), bytes.size(), &image, &why) || !SizeAcceptable(image.width, image.height)) {
        CString text;
        text.Format("%s: %s", path.GetString(), why.c_str());
        // The failure text is queued, not shown from here.
        QueueSkinMessage(text, MB_ICONINFORMATION);
        return true;
    }
    width_ = image.width;
    height_ = image.height;
    const size_t n = size_t(width_) * size_t(height_);
    if (kind_ == kSkinImageLevels) {
        levels_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = image.pixels[i];
            // A level is the plain mean of the three channels, so 255, 128 and 1 give 128. Neither
            // mask nor key pixel affects a level image.
            levels_[i] = uint8_t((Channel(p, 16) + Channel(p, 8) + Channel(p, 0)) / 3);
        }
        return false;
    }
    colour_.resize(n);
    // A key pixel outside the image names no colour: the image stays opaque.
    const bool keyInside = transparentX >= 0 && transparentY >= 0 && transparentX < width_ && transparentY < height_;
    // The key is the colour found at the given pixel, not a colour value from the description.
    const uint32_t key = keyInside ? image.pixels[size_t(transparentY) * size_t(width_) + size_t(transparentX)] : 0;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            const size_t i = size_t(y) * size_t(width_) + size_t(x);
            const uint32_t rgb = image.pixels[i] & 0xFFFFFFu;
            uint32_t out = rgb;
            if (mode == kKeyColour) {
                // Each pixel of the key colour, wherever it lies, gets high byte 255 and so is
                // skipped when drawing.
                if (keyInside && rgb == key) out = 0xFF000000u;
            } else if (mode == kMask) {
                // A mask smaller than the image leaves the rest opaque.
                if (x < mask.width && y < mask.height) {
                    const uint32_t m = mask.pixels[size_t(y) * size_t(mask.width) + size_t(x)];
                    // Bits 16 to 23 of the mask pixel become the high byte: a mask value of 0
                    // keeps the pixel opaque, 255 hides it.
                    out = rgb | (uint32_t(Channel(m, 16)) << 24);
                }
            }
            colour_[i] = out;
        }
    }
    return false;
}

// Loading only. Newer documents store a PNG, older ones a word count, one unused value and raw
// 32-bit pixels. CAnimBitmap reads its own fields straight after this, so each path must consume
// exactly what was stored.
void CSkinBitmap::Serialize(CArchive& ar) {
    RequireLoading(ar);
    Clear();
    const int32_t version = GetDocumentVersion(ar);
    int32_t h = 0, w = 0;
    // Height is stored before width.
    ar >> h >> w;
    ar >> name_;
    height_ = h;
    width_ = w;
    if (version >= kSkinImageKindVersion) {
        int32_t kind = 0;
        ar >> kind;
        // Only the two kinds exist; any other value draws as a colour image.
        kind_ = kind == kSkinImageLevels ? kSkinImageLevels : kSkinImageColour;
    }
    if (version >= kSkinImagePngVersion) {
        int32_t n = 0;
        ar >> n;
        // Tested before the casts below, which would turn a negative count into a huge one.
        if (n < 0) ar.Fail(CArchiveException::badIndex, "negative image size");
        // Checks the count against what the archive still holds before memory is set aside for it.
        ar.EnsureRemaining(uint64_t(n));
        std::vector<uint8_t> png(static_cast<size_t>(n));
        if (n > 0) ar.ReadExact(png.data(), png.size());
        // The PNG brings its own size; zeroing the stored one leaves 0 by 0 if decoding fails.
        height_ = width_ = 0;
        DecodePng(png.data(), n);
        return;
    }
    int32_t m = 0, skipped = 0;
    ar >> m >> skipped;
    (void)skipped;
    if (m < 1) {
        height_ = width_ = 0;
        return;
    }
    ar.EnsureRemaining(uint64_t(m), 4);
    std::vector<uint32_t> words(static_cast<size_t>(m));
    // The words are read even if they are then refused, so that the archive stands at the next
    // field. A 10 by 10 image needs exactly 100 of them.
    for (uint32_t& word : words) ar >> word;
    // Words that do not fill the stored size exactly are not an image.
    if (kind_ == kSkinImageColour && SizeAcceptable(w, h) && int64_t(m) == int64_t(w) * h) {
        colour_ = std::move(words);
    } else {
        height_ = width_ = 0;
    }
}

// Returns the stored pixel with its high byte. The answer 0 is ambiguous: outside the image, no
// colour pixels, or an opaque black pixel.
uint32_t CSkinBitmap::GetPixel(int column, int row) const {
    if (colour_.empty() || column < 0 || row < 0 || column >= width_ || row >= height_) return 0;
    return colour_[size_t(row) * size_t(width_) + size_t(column)];
}

// Answers 0, the level that draws nothing, outside the image or when there are no levels.
uint8_t CSkinBitmap::GetLevel(int column, int row) const {
    if (levels_.empty() || column < 0 || row < 0 || column >= width_ || row >= height_) return 0;
    return levels_[size_t(row) * size_t(width_) + size_t(column)];
}

void CSkinBitmap::Blit(CDC* dc, int x, int y, int width, int height, int srcX, int srcY) {
    BlendColour(dc, x, y, width, height, srcX, srcY, Mode::Linear);
}

void CSkinBitmap::BlitGamma(CDC* dc, int x, int y, int width, int height, int srcX, int srcY) {
    BlendColour(dc, x, y, width, height, srcX, srcY, Mode::Gamma);
}

// Does the work for Blit and BlitGamma, which differ in how partly covered pixels are mixed. A
// level image has no colour pixels and draws nothing here.
void CSkinBitmap::BlendColour(CDC* dc, int x, int y, int width, int height, int srcX, int srcY, Mode mode) {
    if (!dc || colour_.empty()) return;
    const SurfaceView s = dc->SelectedSurface();
    if (s.Empty()) return;
    // After this cut the rows and columns in the loops lie inside both image and surface, so they
    // need no further checks.
    const BlitRect b = CutBlit(*dc, s, x, y, width, height, srcX, srcY, width_, height_);
    if (b.Empty()) return;
    const int32_t* g = GammaTable();
    for (int32_t i = 0; i < b.h; ++i) {
        const uint32_t* src = colour_.data() + size_t(b.sy + i) * size_t(width_) + size_t(b.sx);
        uint32_t* dst = s.Row(b.dy + i) + b.dx;
        for (int32_t j = 0; j < b.w; ++j) {
            const uint32_t sp = src[j];
            // The destination's share: 0 copies the source and 255 leaves the destination alone,
            // both without blending.
            const int t = int(sp >> 24);
            if (t == 0) {
                dst[j] = sp & 0xFFFFFFu;
                continue;
            }
            if (t == 0xFF) continue;
            const uint32_t dp = dst[j];
            uint32_t out = 0;
            if (mode == Mode::Linear) {
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int sc = Channel(sp, shift), dc8 = Channel(dp, shift);
                    // Source 200 over destination 100 with t = 128 gives 200 + ((-100 * 128) >> 8)
                    // = 150.
                    out |= uint32_t((sc + (((dc8 - sc) * t) >> 8)) & 0xFF) << shift;
                }
            } else {
                // Rescales 0..255 to 0..16384, rounded to nearest: 128 becomes 8224.
                const int32_t w = (t * 16384 + 127) / 255;
                for (int shift = 0; shift <= 16; shift += 8)
                    out |= GammaBlendChannel(g, Channel(sp, shift), Channel(dp, shift), w) << shift;
            }
            dst[j] = out;
        }
    }
}

// Paints one colour through the levels, mixing in linear units as BlitGamma does. A colour image
// has no levels and draws nothing here.
void CSkinBitmap::BlitTinted(CDC* dc, int x, int y, int width, int height, int srcX, int srcY, COLORREF colour) {
    if (!dc || levels_.empty()) return;
    const SurfaceView s = dc->SelectedSurface();
    if (s.Empty()) return;
    const BlitRect b = CutBlit(*dc, s, x, y, width, height, srcX, srcY, width_, height_);
    if (b.Empty()) return;
    // COLORREF keeps red in its low byte, so the colour is converted to the surface's pixel form
    // once, before the loops.
    const uint32_t c = PixelFromColorref(colour);
    const int32_t* g = GammaTable();
    for (int32_t i = 0; i < b.h; ++i) {
        const uint8_t* src = levels_.data() + size_t(b.sy + i) * size_t(width_) + size_t(b.sx);
        uint32_t* dst = s.Row(b.dy + i) + b.dx;
        for (int32_t j = 0; j < b.w; ++j) {
            const int o = src[j];
            if (o == 0) continue;
            if (o == 255) {
                dst[j] = c;
                continue;
            }
            // A level is the tint's share, so it is inverted to get the destination's: level 64
            // gives (191 * 16384 + 127) / 255 = 12272, about three quarters destination.
            const int32_t w = ((255 - o) * 16384 + 127) / 255;
            const uint32_t dp = dst[j];
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8)
                out |= GammaBlendChannel(g, Channel(c, shift), Channel(dp, shift), w) << shift;
            dst[j] = out;
        }
    }
}

// Built on first use and kept until Clear or the image's end; the image owns it, so callers must
// not delete it or hold it past either. Null when there are no colour pixels or the bitmap cannot
// be created.
CBitmap* CSkinBitmap::GetBitmap() {
    if (bitmap_) return bitmap_.get();
    if (colour_.empty()) return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateDIBSection(width_, height_, 24)) return nullptr;
    const PixelTarget t = bitmap->Target();
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            const uint32_t p = colour_[size_t(y) * size_t(width_) + size_t(x)];
            // A 24-bit bitmap has no room for the high byte, so any pixel that is not fully opaque
            // becomes black, even one that is nearly opaque.
            t.Set(x, y, (p >> 24) != 0 ? 0 : (p & 0xFFFFFFu));
        }
    }
    // Stored once it is filled, so a failed creation leaves no cache and the next call tries
    // again.
    bitmap_ = std::move(bitmap);
    return bitmap_.get();
}
