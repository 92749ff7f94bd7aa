// CSkinBitmap: one image of a skin as plain pixels, loaded from a PNG or
// BMP file or from the patch document, and blended by its own routines into
// the pixels selected into a device context (the panel's 128 x 128 tile).
//
// Colour images (kind 0) hold 0xTTRRGGBB words, TT being transparency:
// 0 opaque, 0xFF not drawn, other values the weight of what lies behind.
// Single-channel images (kind 1) hold 8-bit levels and draw as a tint mask.
// Rows run from the top.
//
// Every blit cuts its rectangle to the image and to the context's clip and
// pixels, so no size or offset from a skin file or a document reads or
// writes outside either.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/win_types.h"

class CBitmap;
class CDC;

// Image kinds.
enum : int { kSkinImageColour = 0, kSkinImageLevels = 1 };

// Document versions of the stored image.
enum : int32_t {
    kSkinImagePngVersion = 94961,   // from here: a PNG file; below: raw words
    kSkinImageKindVersion = 95163,  // from here: the kind
};

// The largest image a skin file or a document may hold.
constexpr int32_t kSkinImageMaxSide = 16384;
constexpr int64_t kSkinImageMaxPixels = int64_t(1) << 24;

class CSkinBitmap : public CObject {
    DECLARE_SERIAL(CSkinBitmap)

public:
    explicit CSkinBitmap(const CString& name = CString(), int kind = kSkinImageColour);
    ~CSkinBitmap() override;

    // Loads a file (a path as skins name it: backslashes, any case); true on
    // failure. transparentX < 0: no key colour.
    bool Load(CString path, int transparentX, int transparentY);
    // Loading only.
    void Serialize(CArchive& ar) override;

    CString GetName() const { return name_; }
    int GetKind() const { return kind_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    bool HasPixels() const { return !colour_.empty() || !levels_.empty(); }

    // Linear blending of a colour image.
    void Blit(CDC* dc, int x, int y, int width, int height, int srcX, int srcY);
    // Blending in gamma-2.2 light space.
    void BlitGamma(CDC* dc, int x, int y, int width, int height, int srcX, int srcY);
    // A single-channel image as a tint mask of the colour (a COLORREF).
    void BlitTinted(CDC* dc, int x, int y, int width, int height, int srcX, int srcY, COLORREF colour);

    // The colour pixel; 0 without pixels or outside the image.
    uint32_t GetPixel(int column, int row) const;
    // The level of a single-channel image; 0 without pixels or outside.
    uint8_t GetLevel(int column, int row) const;
    // The image as a 24-bit bitmap, every pixel with any transparency
    // black; made once. Null without colour pixels.
    CBitmap* GetBitmap();

    // New pixels of width x height (colour: transparent black; levels: 0).
    void Allocate(int width, int height);
    void Clear();

    // Direct access for the loaders and the tests.
    void SetColourPixels(int32_t width, int32_t height, std::vector<uint32_t> pixels);
    void SetLevelPixels(int32_t width, int32_t height, std::vector<uint8_t> levels);

protected:
    CString name_;

private:
    enum class Mode { Linear, Gamma };
    void BlendColour(CDC* dc, int x, int y, int width, int height, int srcX, int srcY, Mode mode);
    bool LoadBmp(const CString& path, int transparentX, int transparentY);
    void DecodePng(const void* data, int length);

    int32_t height_ = 0;
    int32_t width_ = 0;
    int kind_;
    std::vector<uint32_t> colour_;  // kind 0
    std::vector<uint8_t> levels_;   // kind 1
    std::unique_ptr<CBitmap> bitmap_;
};

// Whole-file reading for the skin loaders (a native path); false when the
// file cannot be read or is larger than maxBytes.
bool ReadSkinFile(const std::string& nativePath, std::vector<uint8_t>* out, size_t maxBytes);
// A skin path (backslashes, any case) as a native one.
std::string NativeSkinPath(const CString& path);
// The path without its extension: the text before the last "." when that
// dot lies after the last path separator.
CString SkinPathStem(const CString& path);
// The extension after that dot, or empty.
CString SkinPathExtension(const CString& path);
