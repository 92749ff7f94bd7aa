// CAnimBitmap: the image a skin hands out, with the description of how a
// control uses it: its type, the frames stacked vertically in it, padding,
// a slider's handle and travel, bar-graph segments, a mouse mode and a
// transparent key pixel. Folder skins describe an image in a text file
// beside it (same name, ".txt"); document skins store the description with
// the image.
//
// The skin's image cache and every element drawing the image share it
// through SkinImageRef.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string_view>

#include "panel/skins/skin_bitmap.h"

// Image types.
enum : int32_t { kAnimSlider = 0, kAnimKnob = 1, kAnimButton = 2, kAnimBarGraph = 3 };

// Document version from which the padding is stored.
constexpr int32_t kAnimPaddingVersion = 95061;

// Description files are a few lines; longer files are not read past this.
constexpr size_t kMaxAnimDescriptionBytes = 64 * 1024;

class CAnimBitmap : public CSkinBitmap {
    DECLARE_SERIAL(CAnimBitmap)

public:
    explicit CAnimBitmap(const CString& name = CString(), int kind = kSkinImageColour);

    // Reads the description beside the image, then the image; true on
    // failure.
    bool Load(const CString& path);
    // Loading only.
    void Serialize(CArchive& ar) override;

    void GetHandleRange(int* first, int* second) const;
    SIZE GetPaddedFrameSize() const;
    POINT GetFrameOrigin() const;

    // Fields read by the controls that draw the image.
    int32_t segmentCount = 5;
    int32_t mode = -1;
    int32_t rangeSecond = 50;
    int32_t rangeFirst = 0;
    RECT handleRect{0, 0, 10, 10};
    SIZE frameSize{10, 10};
    int32_t lastFrame = -1;
    int32_t type = kAnimKnob;
    int32_t paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;

private:
    // Keeps frames, padding and the handle inside the image.
    void ClampToImage();
};

using SkinImageRef = std::shared_ptr<CAnimBitmap>;

// What a description file says beyond the image's own fields.
struct AnimDescriptionExtras {
    int transparentX = -1;
    int transparentY = -1;
    bool frameSizeGiven = false;
};
// Applies a description text (Windows or Unix line ends) to the image.
void ParseAnimDescription(std::string_view text, CAnimBitmap& image, AnimDescriptionExtras& extras);

// The lines of a text file without their line ends (LF, CR LF or CR).
std::vector<std::string_view> SplitTextLines(std::string_view text);
