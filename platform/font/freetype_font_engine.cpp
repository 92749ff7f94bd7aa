/*
 * Draws Windows-1252 text from FreeType outlines, with faces found through fontconfig or handed in
 * by the caller. The engine keeps a list of face records; Create resolves the requested name,
 * tries that family's records from the nearest style on, and wraps the first face that opens in a
 * font. The font measures and draws through one table of 256 glyphs filled on demand, so both use
 * the same advances. An open face shares ownership of the library and of its font bytes, which
 * lets a font outlive the engine.
 */
#include "platform/font/freetype_font_engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/font/font_aliases.h"
#include "platform/text_encoding.h"

namespace {

// Glyph bitmaps larger than this on either side are not drawn: a hostile
// font cannot make one glyph allocate more than 4096 x 4096 bytes.
constexpr int32_t kMaxGlyphSide = 4096;
// Bitmaps up to this many bytes stay in a font's glyph cache; larger ones
// (very large sizes) are rendered again each time they are drawn, so one
// font's cache holds at most 256 such bitmaps' worth (16 MiB).
constexpr size_t kMaxCachedGlyphBytes = 64 * 1024;

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Rounds halves away from zero for both signs: 5/2 gives (5 + 1) / 2 = 3, and -5/2 gives -3. A
// zero or negative divisor gives 0, and results beyond 32 bits are clamped.
int32_t RoundDiv(int64_t num, int64_t den) {
    if (den <= 0) return 0;
    const int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// Owns one FreeType instance. A failed start leaves `ft` null, which Impl::Open tests. Copying is
// deleted because two owners would shut the same instance down twice.
struct Library {
    FT_Library ft = nullptr;
    Library() {
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
    ~Library() {
        if (ft) FT_Done_FreeType(ft);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct FaceRecord {
    std::string family;
    bool bold = false;
    bool italic = false;
    std::string path;
    int index = 0;
    // The font's own version (fontconfig's fontversion, 16.16): of two
    // installed versions of a family the newest is used.
    int version = 0;
    std::shared_ptr<const std::vector<unsigned char>> data;  // null: read `path`
};

// One opened face at one size; the font holds it with the library and the
// font data it reads from, so it outlives the engine if need be.
struct OpenFace {
    // The destructor body closes the face before these members are released, so the library and
    // the bytes are still there when FT_Done_Face runs. Closing a face after its library is gone
    // would free it twice.
    std::shared_ptr<Library> library;
    std::shared_ptr<const std::vector<unsigned char>> data;
    FT_Face face = nullptr;
    ~OpenFace() {
        if (face) FT_Done_Face(face);
    }
};

struct Glyph {
    // Set before the first render and kept even when that fails, so a glyph that cannot be loaded
    // stays blank and is not tried again.
    bool loaded = false;
    int32_t advance = 0;
    int32_t left = 0;  // bitmap's left edge from the pen position
    int32_t top = 0;   // bitmap's top row above the baseline
    int32_t width = 0;
    int32_t rows = 0;
    bool transient = false;         // too large to keep: `coverage` is empty
    std::vector<uint8_t> coverage;  // rows x width
};

// Expects a face whose pixel size is already set to `em`, as TryFamily does. The const methods
// still change state: they fill the glyph table and reuse the face's single glyph slot, so two
// threads must not use one font at once.
class FreeTypeFont final : public Font {
public:
    FreeTypeFont(std::unique_ptr<OpenFace> face, std::string family, const LogFont& request, int32_t em, bool embolden,
                 bool slant)
        : face_(std::move(face)), family_(std::move(family)), request_(request), em_(em), embolden_(embolden),
          slant_(slant) {
        FT_Face f = face_->face;
        const int64_t upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
        int64_t asc = f->ascender, desc = -int64_t(f->descender), avg = 0;
        // The OS/2 table's Windows figures win over the face's own, since they define the cell GDI
        // uses. Version 0xFFFF marks an absent table. usWinDescent counts downwards as a positive
        // number, while the face's descender is negative and was negated above.
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
            avg = std::max<int64_t>(0, os2->xAvgCharWidth);
        }
        // Ascent and descent are rounded separately and the height is their sum, so rows add up
        // exactly. With 2048 units per em, ascent 1800, descent 434 and em 16, they come to 14 and
        // 3, giving height 17 and internal leading 1.
        metrics_.ascent = std::max(0, RoundDiv(asc * em_, upem));
        metrics_.descent = std::max(0, RoundDiv(desc * em_, upem));
        metrics_.height = std::max(1, metrics_.ascent + metrics_.descent);
        metrics_.internal_leading = std::max(0, metrics_.height - em_);
        // FreeType gives the underline's centre; the cell keeps it.
        const int32_t thickness = std::max(1, RoundDiv(int64_t(f->underline_thickness) * em_, upem));
        const int32_t centre = RoundDiv(-int64_t(f->underline_position) * em_, upem);
        // The thickness is capped first so that the clamp below can keep the whole line inside the
        // descent. With centre 2, thickness 1 and descent 3 the top row is 2. The inner max keeps
        // the clamp's upper bound from falling below 0, which std::clamp requires.
        metrics_.underline_thickness = std::min(thickness, std::max(1, metrics_.descent));
        metrics_.underline_top = std::clamp(centre - metrics_.underline_thickness / 2, 0,
                                            std::max(0, metrics_.descent - metrics_.underline_thickness));
        // TEXTMETRIC's average width: the OS/2 table's, else the advance of "x".
        metrics_.ave_char_width = avg > 0 ? RoundDiv(avg * em_, upem) : GlyphFor('x').advance;
    }

    const std::string& FamilyName() const override { return family_; }
    const LogFont& Request() const override { return request_; }
    const FontMetrics& Metrics() const override { return metrics_; }

    SIZE Measure(std::string_view text) const override {
        int64_t width = 0;
        // The unsigned type matters: a plain char above 127 could turn negative and index outside
        // the glyph table. Advances are whole pixels, so the sum equals the distance the pen
        // travels in DrawRun.
        for (unsigned char c : text) width += GlyphFor(c).advance;
        return {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), metrics_.height};
    }

    void DrawRun(const TextTarget& target, int32_t x, int32_t y, std::string_view text) const override {
        const SurfaceView& s = target.surface;
        if (s.Empty() || text.empty()) return;
        // The writable area: the clip rectangle within the surface.
        const int64_t cl = std::max<int64_t>(0, target.clip.left), ct = std::max<int64_t>(0, target.clip.top);
        const int64_t cr = std::min<int64_t>(s.width, target.clip.right);
        const int64_t cb = std::min<int64_t>(s.height, target.clip.bottom);
        if (cl >= cr || ct >= cb) return;
        // Positions are held in 64 bits so that large coordinates plus the origin cannot overflow
        // before they are clipped.
        const int64_t left = int64_t(x) + target.origin.x;
        const int64_t baseline = int64_t(y) + target.origin.y + metrics_.ascent;
        int64_t pen = left;
        Glyph scratch;
        for (unsigned char c : text) {
            const Glyph& cached = GlyphFor(c);
            // Intersects the glyph's box with the writable area. With the pen at 10, left 1, width
            // 5 and a right limit of 12, the box starts at 11 and only column 11 is drawn, from
            // coverage column 0.
            const int64_t gx = pen + cached.left, gy = baseline - cached.top;
            const int64_t x0 = std::max(cl, gx), x1 = std::min(cr, gx + cached.width);
            const int64_t y0 = std::max(ct, gy), y1 = std::min(cb, gy + cached.rows);
            // Must come before the skip below: blank and clipped glyphs still move the pen for the
            // text after them and for the underline's length.
            pen += cached.advance;
            if (x0 >= x1 || y0 >= y1) continue;
            const Glyph* g = &cached;
            // The table holds only the box of such a glyph, so its coverage is rendered again into
            // `scratch`. The box was clipped with the cached size; if the new render fails or
            // differs in size, the glyph is skipped rather than read out of bounds.
            if (cached.transient) {
                scratch = Glyph{};
                Render(Cp1252ToUtf16(c), scratch, true);
                if (scratch.width != cached.width || scratch.rows != cached.rows) continue;
                g = &scratch;
            }
            for (int64_t py = y0; py < y1; ++py) {
                uint32_t* row = s.Row(static_cast<int32_t>(py));
                const uint8_t* cov = g->coverage.data() + size_t(py - gy) * size_t(g->width);
                for (int64_t px = x0; px < x1; ++px)
                    row[px] = BlendCoverage(row[px], target.colour, cov[px - gx]);
            }
        }
        // Runs from the start of the text to the final pen position, so spaces are underlined too.
        // The rows are solid colour, written over the glyphs without blending.
        if (request_.lfUnderline) {
            const int64_t top = baseline + metrics_.underline_top;
            const int64_t x0 = std::max(cl, left), x1 = std::min(cr, pen);
            const int64_t y0 = std::max(ct, top), y1 = std::min(cb, top + metrics_.underline_thickness);
            const uint32_t pixel = PixelFromColorref(target.colour);
            for (int64_t py = y0; py < y1; ++py) {
                uint32_t* row = s.Row(static_cast<int32_t>(py));
                for (int64_t px = x0; px < x1; ++px) row[px] = pixel;
            }
        }
    }

private:
    // The table is a fixed array, so the reference stays valid while other glyphs are loaded.
    const Glyph& GlyphFor(unsigned char byte) const {
        Glyph& g = glyphs_[byte];
        if (!g.loaded) {
            g.loaded = true;
            Render(Cp1252ToUtf16(byte), g, false);
        }
        return g;
    }

    // Loads and renders one glyph; `keep_large` keeps the coverage of a
    // bitmap too large for the cache.
    void Render(char32_t code_point, Glyph& g, bool keep_large) const {
        FT_Face f = face_->face;
        const FT_UInt index = FT_Get_Char_Index(f, code_point);
        // Embedded bitmaps are refused because the shear and the emboldening below need an
        // outline. A character the face lacks has index 0 and draws the font's own missing-glyph
        // shape.
        if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
        FT_GlyphSlot slot = f->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
        int64_t advance = slot->advance.x;  // 26.6
        // Each point moves right by about 0.21 of its height, so one 10 pixels above the baseline
        // shifts by about 2 while the baseline stays put. The advance is left alone.
        if (slant_) {
            // The oblique shear FreeType's own synthesis uses (about 12 degrees).
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (embolden_) {
            // The strength is em/24 pixels in 26.6 units, but at least half a pixel: em 12 gives
            // 32 units, em 48 gives 128, or two pixels. Only the horizontal direction grows, so
            // the line height holds, and the advance widens by the same amount if FreeType
            // succeeds.
            const FT_Pos strength = std::max<FT_Pos>(64 / 2, FT_Pos(em_) * 64 / 24);
            if (FT_Outline_EmboldenXY(&slot->outline, strength, 0) == 0) advance += strength;
        }
        // Stored before rendering so that a space, or a glyph whose bitmap is rejected below,
        // still takes up its width. From 26.6 units, 455 becomes 7 pixels.
        g.advance = std::max(0, RoundDiv(advance, 64));
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.buffer == nullptr) return;
        if (bm.width == 0 || bm.rows == 0 || bm.width > unsigned(kMaxGlyphSide) || bm.rows > unsigned(kMaxGlyphSide))
            return;
        const unsigned pitch = static_cast<unsigned>(std::abs(bm.pitch));
        if (pitch < bm.width) return;
        g.width = static_cast<int32_t>(bm.width);
        g.rows = static_cast<int32_t>(bm.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // A 256 x 256 bitmap is exactly at the limit and is kept; a 300 x 300 one leaves only its
        // box and the flag, and DrawRun renders it again with `keep_large`.
        if (!keep_large && size_t(g.width) * size_t(g.rows) > kMaxCachedGlyphBytes) {
            g.transient = true;
            return;
        }
        g.coverage.resize(size_t(g.width) * size_t(g.rows));
        // Brings bitmaps with fewer grey levels up to the 0 to 255 range BlendCoverage expects:
        // with 17 levels, a value of 8 becomes 8 * 255 / 16 = 127.
        const int grey_max = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
        for (int32_t r = 0; r < g.rows; ++r) {
            // A negative pitch stores the rows bottom-up; buffer points at
            // the top row either way in FreeType's convention.
            const unsigned char* src = bm.buffer + (bm.pitch >= 0 ? ptrdiff_t(r) * bm.pitch
                                                                  : ptrdiff_t(g.rows - 1 - r) * ptrdiff_t(pitch));
            for (int32_t c = 0; c < g.width; ++c)
                g.coverage[size_t(r) * g.width + c] = static_cast<uint8_t>(grey_max == 255 ? src[c]
                                                                          : std::min(255, src[c] * 255 / grey_max));
        }
    }

    std::unique_ptr<OpenFace> face_;
    std::string family_;
    LogFont request_;
    int32_t em_;
    bool embolden_;
    bool slant_;
    FontMetrics metrics_;
    mutable std::array<Glyph, 256> glyphs_{};
};

// The faces of the free families fontconfig knows, in a stable order.
std::vector<FaceRecord> ListSystemFaces() {
    std::vector<FaceRecord> out;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return out;
    FcPattern* pattern = FcPatternCreate();
    // The list of arguments is variadic, so its end marker must be a null of pointer type.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_OUTLINE, FC_FONTVERSION,
                                            static_cast<char*>(nullptr));
    FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcBool outline = FcFalse;
        if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
        // These defaults stand when a property is missing, because a failed lookup leaves its
        // variable untouched; a face without a weight counts as regular.
        int width = FC_WIDTH_NORMAL, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, index = 0, version = 0;
        FcPatternGetInteger(p, FC_FONTVERSION, 0, &version);
        FcPatternGetInteger(p, FC_WIDTH, 0, &width);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        // Only the plain width, regular or bold: condensed and light faces
        // of a family are left out.
        if (width != FC_WIDTH_NORMAL) continue;
        if (weight != FC_WEIGHT_REGULAR && weight != FC_WEIGHT_BOOK && weight != FC_WEIGHT_MEDIUM &&
            weight != FC_WEIGHT_BOLD)
            continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        FcChar8* family = nullptr;
        // One face may carry several family names, so each is tried. The record takes the spelling
        // of the free-family table, not fontconfig's.
        for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            const std::string name(reinterpret_cast<const char*>(family));
            for (std::string_view free : FreeFontFamilies()) {
                if (!EqualNoCase(name, free)) continue;
                FaceRecord r;
                r.family = std::string(free);
                // Book and medium weights count as regular, and an oblique face counts as italic.
                r.bold = weight >= FC_WEIGHT_BOLD;
                r.italic = slant != FC_SLANT_ROMAN;
                r.path = reinterpret_cast<const char*>(file);
                r.index = index;
                r.version = version;
                out.push_back(std::move(r));
            }
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // The versions are swapped between the two tuples, which sorts them in descending order while
    // the other keys ascend. Path and index settle ties, so the chosen face does not depend on the
    // order fontconfig lists them in.
    std::sort(out.begin(), out.end(), [](const FaceRecord& a, const FaceRecord& b) {
        // Newest version first (fonts-liberation beside fonts-liberation2).
        return std::tie(a.family, a.bold, a.italic, b.version, a.path, a.index) <
               std::tie(b.family, b.bold, b.italic, a.version, b.path, b.index);
    });
    return out;
}

}  // namespace

// The constructors fill `faces`, and afterwards it is only read. The order of the records matters,
// since TryFamily takes the first usable one of a style.
struct FreeTypeFontEngine::Impl {
    std::shared_ptr<Library> library = std::make_shared<Library>();
    std::vector<FaceRecord> faces;

    // Returns null on any failure, and the OpenFace destructor closes a face rejected by the later
    // checks. FreeType does not copy the bytes of a memory face, so `data` is stored in the result
    // to keep them alive.
    std::unique_ptr<OpenFace> Open(const FaceRecord& r) const {
        if (!library->ft) return nullptr;
        auto open = std::make_unique<OpenFace>();
        open->library = library;
        open->data = r.data;
        FT_Error error = r.data ? FT_New_Memory_Face(library->ft, r.data->data(), FT_Long(r.data->size()), r.index,
                                                     &open->face)
                                : FT_New_Face(library->ft, r.path.c_str(), r.index, &open->face);
        if (error != 0) {
            open->face = nullptr;
            return nullptr;
        }
        // The units per em divide the metrics later, so zero is refused here. The Unicode map is
        // required because Render looks glyphs up by Unicode code point.
        if (!FT_IS_SCALABLE(open->face) || open->face->units_per_EM == 0) return nullptr;
        if (FT_Select_Charmap(open->face, FT_ENCODING_UNICODE) != 0) return nullptr;
        return open;
    }

    // The pixel em size for lfHeight on this face.
    static int32_t EmSize(FT_Face f, int32_t lf_height) {
        int64_t em = 12;
        if (lf_height < 0) {
            // Widened before negating, because the lowest 32-bit value has no positive
            // counterpart.
            em = -int64_t(lf_height);
        } else if (lf_height > 0) {
            int64_t cell = int64_t(f->ascender) - f->descender;
            if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
                os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0)
                cell = int64_t(os2->usWinAscent) + os2->usWinDescent;
            // Inverts the font's height calculation, using the same ascent and descent source as
            // its constructor. For height 20, 2048 units per em and a cell of 1854 + 434 = 2288
            // units, the em is 40960 / 2288, rounded to 18; that em gives ascent 16 and descent 4,
            // which is 20 again.
            em = cell > 0 ? RoundDiv(int64_t(lf_height) * f->units_per_EM, cell) : lf_height;
        }
        return static_cast<int32_t>(std::clamp<int64_t>(em, 1, kMaxPixelSize));
    }

    FontHandle TryFamily(std::string_view family, const LogFont& request) const {
        const bool bold = request.lfWeight >= 550;
        const bool italic = request.lfItalic != 0;
        // Candidates: the exact style first, then the nearer ones (style
        // kept over weight), each synthesised to what was asked.
        std::vector<const FaceRecord*> order;
        // A bold italic request tries bold italic, bold upright, regular italic, then regular
        // upright. Within a pass the records keep their list order.
        for (int pass = 0; pass < 4; ++pass) {
            const bool want_bold = pass == 0 || pass == 1 ? bold : !bold;
            const bool want_italic = pass == 0 || pass == 2 ? italic : !italic;
            for (const FaceRecord& r : faces)
                if (EqualNoCase(r.family, family) && r.bold == want_bold && r.italic == want_italic) order.push_back(&r);
        }
        for (const FaceRecord* r : order) {
            std::unique_ptr<OpenFace> open = Open(*r);
            if (!open) continue;
            const int32_t em = EmSize(open->face, request.lfHeight);
            // A width of 0 means the same as the height. A face that refuses the size is dropped
            // and the next candidate is tried.
            if (FT_Set_Pixel_Sizes(open->face, 0, FT_UInt(em)) != 0) continue;
            // Bold and slant are synthesised only where the record lacks them. Nothing is taken
            // away: a bold face chosen for a regular request is drawn bold.
            return std::make_shared<FreeTypeFont>(std::move(open), r->family, request, em, bold && !r->bold,
                                                  italic && !r->italic);
        }
        return nullptr;
    }
};

FreeTypeFontEngine::FreeTypeFontEngine() : impl_(std::make_unique<Impl>()) { impl_->faces = ListSystemFaces(); }

// Works from the caller's faces alone, without fontconfig. Among faces of equal style, the order
// given decides.
FreeTypeFontEngine::FreeTypeFontEngine(std::vector<FontFaceSource> faces) : impl_(std::make_unique<Impl>()) {
    for (FontFaceSource& s : faces) {
        FaceRecord r;
        r.family = std::move(s.family);
        r.bold = s.bold;
        r.italic = s.italic;
        r.path = std::move(s.path);
        // Non-empty bytes take precedence over the path. They sit behind a shared pointer so that
        // open faces share them with the record instead of copying.
        if (!s.data.empty()) r.data = std::make_shared<const std::vector<unsigned char>>(std::move(s.data));
        impl_->faces.push_back(std::move(r));
    }
}

FreeTypeFontEngine::~FreeTypeFontEngine() = default;

// A Windows name is listed only when the family it maps to has a face here, and faces outside the
// free families are not listed. The set does the sorting and drops duplicates.
std::vector<std::string> FreeTypeFontEngine::EnumFamilies() const {
    std::set<std::string> names;
    auto present = [&](std::string_view family) {
        return std::any_of(impl_->faces.begin(), impl_->faces.end(),
                           [&](const FaceRecord& r) { return EqualNoCase(r.family, family); });
    };
    for (const FontAlias& alias : FontAliasTable())
        if (present(alias.family)) names.insert(std::string(alias.windows_name));
    for (std::string_view family : FreeFontFamilies())
        if (present(family)) names.insert(std::string(family));
    return {names.begin(), names.end()};
}

// The fallback is tried only if it was not the family that just failed. Null therefore means that
// neither the resolved family nor the fallback has a face that opens and takes the size.
FontHandle FreeTypeFontEngine::Create(const LogFont& request) {
    const std::string face = request.FaceName();
    const std::string_view family = ResolveFontFamily(face, request.lfPitchAndFamily);
    if (FontHandle font = impl_->TryFamily(family, request)) return font;
    if (family != kFallbackFontFamily) return impl_->TryFamily(kFallbackFontFamily, request);
    return nullptr;
}
