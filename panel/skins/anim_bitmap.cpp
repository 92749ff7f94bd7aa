/*
 * Turns a skin image's description into the fields controls read when drawing it, from one of two
 * sources. For a folder skin, Load parses the text beside the image through SplitTextLines, Tokens
 * and ReadNumbers, then lets the base class read the pixels. For a document skin, Serialize reads
 * the same fields from the archive after the base class has read the image. Both end in
 * ClampToImage, which needs the real image size and so must run after the pixels are in.
 */
#include "panel/skins/anim_bitmap.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "docmodel/doc_context.h"

IMPLEMENT_SERIAL(CAnimBitmap, CSkinBitmap, 1)

namespace {

// Padding and segment counts beyond these are not a control's.
constexpr int32_t kMaxPadding = 4096;
constexpr int32_t kMaxSegments = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips tabs as well as spaces, though Tokens splits at spaces and commas alone.
std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

// The tokens of one description line: separated by a blank or a comma; a
// token starting with ";" ends the line.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::string_view rest = line;
    while (!rest.empty()) {
        // A separator at the very front makes all the remaining text one token. So "1,,2" gives
        // "1" and ",2", and an indented line becomes a single token that matches no key.
        const size_t sep = rest.find_first_of(" ,");
        if (sep == std::string_view::npos || sep == 0) {
            // The remaining text is the last token.
            if (rest.front() != ';') out.push_back(rest);
            break;
        }
        const std::string_view token = rest.substr(0, sep);
        // Drops one separator and then any blanks, so "1, 2" gives "1" and "2" with no empty token
        // between.
        rest = TrimLeft(rest.substr(sep + 1));
        if (token.front() == ';') break;
        out.push_back(token);
    }
    return out;
}

// A decimal integer as far as its digits go; false when there is none.
bool ReadInt(std::string_view s, int32_t* out) {
    // Parsed in 64 bits and then clamped, so 5000000000 becomes INT32_MAX. A number too long even
    // for 64 bits counts as no number.
    int64_t v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // std::from_chars accepts a minus sign but no plus sign.
    if (b != e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, v);
    // Text after the digits is ignored: "12px" reads as 12.
    if (r.ec != std::errc() ) return false;
    *out = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

// Reads up to n numbers from tokens[1..]; the count read.
int ReadNumbers(const std::vector<std::string_view>& t, int32_t* values, int n) {
    int got = 0;
    for (int i = 0; i < n && size_t(i + 1) < t.size(); ++i) {
        // Stops at the first token that is no number. Values read before it stay in the array, so
        // callers must check the count.
        if (!ReadInt(t[size_t(i + 1)], &values[i])) break;
        ++got;
    }
    return got;
}

// Looks at the first letter alone, in lower case, and leaves the mode as it was for any other
// letter. Three description keys share this one field, so the last such line in the text wins.
void SetModeFrom(std::string_view word, int32_t* mode) {
    if (word.empty()) return;
    switch (word.front()) {
    case 'f': case 'h': *mode = 1; break;
    case 't': case 'v': *mode = 0; break;
    case 'c': *mode = 2; break;
    case 's': *mode = 4; break;
    case 'r': *mode = 3; break;
    default: break;
    }
}

}  // namespace

// The lines are views into the text and live no longer than it does. Empty lines are kept, but a
// line end at the very end adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string_view> SplitTextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

// Applies the lines in order, so a later line overrides an earlier one, and unknown keys are
// skipped. Sizes, padding and rectangles need all their numbers or leave the fields alone. Values
// are stored unchecked; Load clamps them later.
void ParseAnimDescription(std::string_view text, CAnimBitmap& im, AnimDescriptionExtras& extras) {
    for (std::string_view line : SplitTextLines(text)) {
        const std::vector<std::string_view> t = Tokens(line);
        if (t.empty()) continue;
        const std::string_view key = t[0];
        int32_t v[4] = {0, 0, 0, 0};
        if (key == "type") {
            if (t.size() < 2) continue;
            const std::string_view w = t[1];
            if (w == "slider") im.type = kAnimSlider;
            else if (w == "knob" || w == "animated") im.type = kAnimKnob;
            else if (w == "button") im.type = kAnimButton;
            else if (w == "bargraph") im.type = kAnimBarGraph;
        } else if (key == "frame_size") {
            if (ReadNumbers(t, v, 2) == 2) {
                im.frameSize = SIZE{v[0], v[1]};
                extras.frameSizeGiven = true;
            }
        } else if (key == "padding") {
            // The text order is top, bottom, left, right, unlike the archive order in Serialize.
            if (ReadNumbers(t, v, 4) == 4) {
                im.paddingTop = v[0];
                im.paddingBottom = v[1];
                im.paddingLeft = v[2];
                im.paddingRight = v[3];
            }
        } else if (key == "handle_rect") {
            if (ReadNumbers(t, v, 4) == 4) im.handleRect = RECT{v[0], v[1], v[2], v[3]};
        } else if (key == "handle_range" || key == "segment") {
            // One number is enough here: it sets the first end and keeps the second.
            const int n = ReadNumbers(t, v, 2);
            if (n >= 1) im.rangeFirst = v[0];
            if (n >= 2) im.rangeSecond = v[1];
        } else if (key == "orientation" || key == "tiled" || key == "mouse_response") {
            if (t.size() >= 2) SetModeFrom(t[1], &im.mode);
        } else if (key == "line_end_length" || key == "segment_count") {
            if (ReadNumbers(t, v, 1) == 1) im.segmentCount = v[0];
        } else if (key == "transparent_pixel") {
            const int n = ReadNumbers(t, v, 2);
            if (n >= 1) extras.transparentX = v[0];
            if (n >= 2) extras.transparentY = v[1];
        }
    }
}

CAnimBitmap::CAnimBitmap(const CString& name, int kind) : CSkinBitmap(name, kind) {}

// The description comes first because it names the key pixel that the image load needs. A missing
// description is no failure: the defaults stay in force.
bool CAnimBitmap::Load(const CString& path) {
    AnimDescriptionExtras extras;
    std::vector<uint8_t> text;
    if (ReadSkinFile(NativeSkinPath(SkinPathStem(path) + ".txt"), &text, kMaxAnimDescriptionBytes))
        ParseAnimDescription(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), *this, extras);
    if (CSkinBitmap::Load(path, extras.transparentX, extras.transparentY)) return true;
    if (extras.frameSizeGiven) {
        // Frames are stacked vertically: an image 100 high with frames 20 high has last frame 4. A
        // frame taller than the image gives -1, which ClampToImage raises to 0.
        lastFrame = frameSize.cy < 1 ? 0 : GetHeight() / frameSize.cy - 1;
    } else {
        // With no frame size given, the whole image is one frame.
        frameSize = SIZE{GetWidth(), GetHeight()};
        lastFrame = 0;
    }
    ClampToImage();
    return false;
}

// The order matters: the frame height is limited to the image before the last frame is derived
// from it, and left and top before right and bottom. That keeps each lower bound at or below its
// upper one, as std::clamp requires.
void CAnimBitmap::ClampToImage() {
    const int32_t w = GetWidth(), h = GetHeight();
    frameSize.cx = std::clamp<int32_t>(frameSize.cx, 0, w);
    frameSize.cy = std::clamp<int32_t>(frameSize.cy, 0, h);
    // No frame may start below the image.
    lastFrame = frameSize.cy > 0 ? std::clamp<int32_t>(lastFrame, 0, h / frameSize.cy - 1) : 0;
    paddingLeft = std::clamp<int32_t>(paddingLeft, 0, kMaxPadding);
    paddingRight = std::clamp<int32_t>(paddingRight, 0, kMaxPadding);
    paddingTop = std::clamp<int32_t>(paddingTop, 0, kMaxPadding);
    paddingBottom = std::clamp<int32_t>(paddingBottom, 0, kMaxPadding);
    segmentCount = std::clamp<int32_t>(segmentCount, 0, kMaxSegments);
    handleRect.left = std::clamp<int32_t>(handleRect.left, 0, w);
    // Bounded below by the clamped left edge, so a handle lying wholly to the right of the image
    // ends up empty, not reversed.
    handleRect.right = std::clamp<int32_t>(handleRect.right, handleRect.left, w);
    handleRect.top = std::clamp<int32_t>(handleRect.top, 0, h);
    handleRect.bottom = std::clamp<int32_t>(handleRect.bottom, handleRect.top, h);
}

// The read order is the stored format: the second range value precedes the first. Documents older
// than the padding version keep the padding the object already has.
void CAnimBitmap::Serialize(CArchive& ar) {
    CSkinBitmap::Serialize(ar);
    ar >> segmentCount >> mode >> rangeSecond >> rangeFirst;
    ar >> handleRect.left >> handleRect.top >> handleRect.right >> handleRect.bottom;
    ar >> frameSize.cx >> frameSize.cy;
    ar >> lastFrame >> type;
    if (GetDocumentVersion(ar) >= kAnimPaddingVersion) ar >> paddingLeft >> paddingRight >> paddingTop >> paddingBottom;
    ClampToImage();
}

void CAnimBitmap::GetHandleRange(int* first, int* second) const {
    // Either pointer may be null when the caller wants one end.
    if (first) *first = rangeFirst;
    if (second) *second = rangeSecond;
}

SIZE CAnimBitmap::GetPaddedFrameSize() const {
    // A frame 10 wide with left padding 2 and right padding 3 takes up 15.
    return SIZE{frameSize.cx + paddingLeft + paddingRight, frameSize.cy + paddingTop + paddingBottom};
}

// Where the frame's top left corner lies within the padded area.
POINT CAnimBitmap::GetFrameOrigin() const { return POINT{paddingLeft, paddingTop}; }
