/*
 * Checks how the text of a skin's global.txt becomes font categories, and how these turn into
 * fonts and drawing state. The grammar tests hand strings to the parser with a fixed family list,
 * while the lookup and scope tests write a scratch folder and go through SkinManager and SkinInfo.
 * The cache test uses no text and compares the font pointers that equal and differing settings
 * give. In the scope test each scope is restored before the next starts, because the later checks
 * rely on the context values set at the beginning.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/skins/skin_font.h"
#include "panel/skins/skin_manager.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "support/skin_test_support.h"

namespace {

// The parser chooses a font-family from this list, so the results don't hang on the machine's own
// fonts. A match ignores case and yields the spelling given here.
const std::vector<std::string> kFamilies{"Arial", "Courier New", "Times New Roman"};

std::vector<std::unique_ptr<SkinFontInfo>> Parse(const std::string& text) {
    std::vector<std::unique_ptr<SkinFontInfo>> out;
    ParseGlobalTxt(text, kFamilies, out);
    return out;
}

// The one category of a text "FONT_CATEGORY c" + lines.
SkinFontInfo One(const std::string& lines) {
    auto all = Parse("FONT_CATEGORY c\r\n" + lines);
    SkinFontInfo out;
    // The entries die with the vector, so the settings are copied out one by one. A text that
    // gives no category, or several, returns a default-built SkinFontInfo.
    if (all.size() == 1) {
        out.category = all[0]->category;
        out.family = all[0]->family;
        out.size = all[0]->size;
        out.colour = all[0]->colour;
        out.background = all[0]->background;
        out.flags = all[0]->flags;
    }
    return out;
}

}  // namespace

TEST(SkinFontGrammar, SettingsOfACategory) {
    struct Case {
        const char* line;
        const char* family;
        int32_t size;
        COLORREF colour;
        int32_t background;
        uint32_t flags;
    };
    // A line that sets nothing leaves Arial, 12, white, no background (-1) and no flags. Of the
    // numeric weights, 600 sets bold, 300 light and 400 neither. A semicolon starts a comment, so
    // "font-size ; 20" has no value and the size stays 12.
    const Case cases[] = {
        {"font-size 14;", "Arial", 14, 0xFFFFFF, -1, 0},
        {"font-size:14", "Arial", 12, 0xFFFFFF, -1, 0},  // a colon makes another key
        {"font-color #FF0000", "Arial", 12, 0xFF0000, -1, 0},  // blue as a COLORREF
        {"font-color 255", "Arial", 12, 0x0000FF, -1, 0},      // red
        {"background-color #102030", "Arial", 12, 0xFFFFFF, 0x102030, 0},
        {"font-family 'Not Here' \"courier new\"", "Courier New", 12, 0xFFFFFF, -1, 0},
        {"font-family Nothing serif", "Arial", 12, 0xFFFFFF, -1, 0},
        {"font-weight 600", "Arial", 12, 0xFFFFFF, -1, kFontBold},
        {"font-weight 400", "Arial", 12, 0xFFFFFF, -1, 0},
        {"font-weight 300", "Arial", 12, 0xFFFFFF, -1, kFontLight},
        {"font-weight light", "Arial", 12, 0xFFFFFF, -1, kFontLight},
        {"font-weight bold", "Arial", 12, 0xFFFFFF, -1, kFontBold},
        {"text-align Right", "Arial", 12, 0xFFFFFF, -1, kFontRight},
        {"text-align centre", "Arial", 12, 0xFFFFFF, -1, kFontCentred},
        {"text-decoration underline", "Arial", 12, 0xFFFFFF, -1, kFontUnderline},
        {"font-style italic", "Arial", 12, 0xFFFFFF, -1, kFontItalic},
        {"font-style italic\r\nfont-style normal", "Arial", 12, 0xFFFFFF, -1, kFontItalic},  // never cleared
        {"; font-size 20", "Arial", 12, 0xFFFFFF, -1, 0},
        {"font-size ; 20", "Arial", 12, 0xFFFFFF, -1, 0},
        {"font-size", "Arial", 12, 0xFFFFFF, -1, 0},
        {"unknown-key 5", "Arial", 12, 0xFFFFFF, -1, 0},
    };
    for (const Case& c : cases) {
        const SkinFontInfo f = One(c.line);
        EXPECT_EQ(f.family, c.family) << c.line;
        EXPECT_EQ(f.size, c.size) << c.line;
        EXPECT_EQ(f.colour, c.colour) << c.line;
        EXPECT_EQ(f.background, c.background) << c.line;
        EXPECT_EQ(f.flags, c.flags) << c.line;
    }
}

TEST(SkinFontGrammar, CategoriesAreLowerCaseAndSettingsBeforeTheFirstAreLost) {
    // The 40 comes before any category and is lost, so the first category keeps 12. The keyword
    // itself is case-sensitive: "font_category lower" opens no third category.
    auto all = Parse("font-size 40\nFONT_CATEGORY Control_Label\nFONT_CATEGORY \"Heading 1\"\r\nfont-size 20\r\n"
                     "font_category lower\n");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->category, "control_label");
    EXPECT_EQ(all[0]->size, 12);
    EXPECT_EQ(all[1]->category, "heading 1");
    EXPECT_EQ(all[1]->size, 20);

    // Lookups by exact name; the styles map to their categories.
    skintest::ScratchFolder dir;
    dir.Write("s/global.txt", std::string("FONT_CATEGORY Control_Label\r\nfont-size 15\r\nFONT_CATEGORY "
                                          "\"user 2\"\r\nfont-size 17\r\n"));
    GetSkinManager().SetInstalledFamilies(kFamilies);
    SkinManager local;
    local.SetSkinsFolder(dir.Prefix());
    SkinInfo skin(&local, "s", 1);
    EXPECT_EQ(skin.GetFontInfo("control_label")->size, 15);
    // Names are lowered when parsed but not when looked up, so a caller has to ask in lower case
    // or it gets the default info.
    EXPECT_EQ(skin.GetFontInfo("Control_Label"), DefaultFontInfo());
    // Style 5 is the sixth name of GetFontStyleList, User 2. Style 9 lies past the seven names and
    // falls back to the default.
    EXPECT_EQ(skin.GetStyleFontInfo(5)->size, 17);
    EXPECT_EQ(skin.GetStyleFontInfo(0), DefaultFontInfo());  // no "normal"
    EXPECT_EQ(skin.GetStyleFontInfo(9), DefaultFontInfo());
    EXPECT_EQ(DefaultFontInfo()->family, "Arial");
    EXPECT_EQ(DefaultFontInfo()->colour, 0xFFFFFFu);
    // A skin without its own file reads the default folder's.
    dir.Write("default/global.txt", std::string("FONT_CATEGORY tty\nfont-size 11\n"));
    SkinInfo other(&local, "other", 2);
    EXPECT_EQ(other.GetFontInfo("tty")->size, 11);
}

TEST(SkinFontCache, FontsAreKeyedByStyleAndKeptWhileTheProcessLives) {
    SkinFontInfo plain("a"), bold("b"), plainAgain("c");
    bold.flags = kFontBold;
    plain.size = bold.size = plainAgain.size = 23;
    CFont* p = plain.GetFont();
    CFont* b = bold.GetFont();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, b);  // a bold and a plain category get their own fonts
    // The category name is no part of the key: "a" and "c" have the same settings and so share one
    // font.
    EXPECT_EQ(plainAgain.GetFont(), p);
    LOGFONT lf;
    ASSERT_NE(b->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // In a LOGFONT a negative height asks for a character height instead of a cell height, so size
    // 23 becomes -23.
    EXPECT_EQ(lf.lfHeight, -23);
    EXPECT_GT(plain.GetCellSize().cy, 0);

    // Many more fonts: none made earlier goes away.
    std::vector<std::unique_ptr<SkinFontInfo>> many;
    // Sizes 30 to 44 are fifteen new keys, none equal to the 23 above. A cache that dropped or
    // reused early entries would fail the checks on p that follow.
    for (int i = 0; i < 15; ++i) {
        many.push_back(std::make_unique<SkinFontInfo>("m"));
        many.back()->size = 30 + i;
        many.back()->GetFont();
    }
    EXPECT_EQ(plain.GetFont(), p);
    EXPECT_EQ(p->GetLogFont(&lf) != 0, true);
    EXPECT_EQ(lf.lfHeight, -23);
}

TEST(SkinTextScopes, ScopesSelectTheCategoryAndRestoreTheContext) {
    skintest::ScratchFolder dir;
    dir.Write("s/global.txt", std::string("FONT_CATEGORY label\nfont-color 255\nFONT_CATEGORY \"heading 1\"\n"
                                          "background-color #00FF00\ntext-align right\n"));
    SkinManager local;
    local.SetSkinsFolder(dir.Prefix());
    SkinInfo skin(&local, "s", 1);
    Surface s(4, 4);
    CDC dc;
    dc.SelectSurface(s.View());
    // Starting values that differ from what the first scope sets, so a setting that isn't changed
    // or isn't put back shows up.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(0x123456);
    dc.SetTextColor(0x654321);
    dc.SetTextAlign(TA_CENTER);

    SkinTextScope byName(&skin, &dc, "label", -1);
    EXPECT_EQ(dc.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(dc.GetTextAlign(), TA_LEFT);
    EXPECT_EQ(dc.GetBkColor(), 0x123456u);
    EXPECT_NE(dc.GetCurrentFont(), nullptr);
    byName.Restore(&dc);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetBkColor(), 0x123456u);
    EXPECT_EQ(dc.GetTextColor(), 0x654321u);
    EXPECT_EQ(dc.GetTextAlign(), TA_CENTER);
    EXPECT_EQ(dc.GetCurrentFont(), nullptr);

    SkinTextScope byStyle(&skin, &dc, 1, -1);
    EXPECT_EQ(dc.GetTextAlign(), TA_RIGHT);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetBkColor(), 0x00FF00u);
    byStyle.Restore(&dc);
    EXPECT_EQ(dc.GetBkColor(), 0x123456u);
    SkinTextScope plain(&skin, &dc, 0, -1);  // no "normal": transparent, white background
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    // The default info does set the background colour, unlike "label", which left the context's
    // own in place.
    EXPECT_EQ(dc.GetBkColor(), 0xFFFFFFu);
    plain.Restore(&dc);
    EXPECT_EQ(GetFontStyleList(), "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3");
}
