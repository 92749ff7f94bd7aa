// Skins and the skin manager. A skin is a named set of images (with their
// descriptions) and font categories. Skins come from the patch document
// (stored before its root container) and from skin folders: one folder per
// skin under the skins folder, which lies beside the plug-in ("skins"). A
// name resolves to a known skin ignoring case, else to the folder of that
// name, else to "default"; an image a skin lacks comes from the "default"
// folder.
//
// The manager is process-wide: every instance of the plug-in in a process
// appends the skins of its document, and a stored skin whose name is
// already known is dropped (the first one loaded wins).
//
// User-interface thread, and the threads documents load on: the list, the
// image caches and the font cache change under one process-wide lock.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "panel/skins/anim_bitmap.h"
#include "panel/skins/skin_font.h"
#include "platform/archive.h"
#include "platform/cstring.h"

class SkinManager;

// Document version above which the stored skins start with a count.
constexpr int32_t kSkinCountVersion = 58;
// A document holds a few skins; a count beyond this is damage.
constexpr int32_t kMaxStoredSkins = 1024;

class SkinInfo : public CObject {
    DECLARE_SERIAL(SkinInfo)

public:
    // Without a manager the skins folder counts as empty.
    SkinInfo(SkinManager* manager = nullptr, const CString& name = CString(), int index = 0);
    ~SkinInfo() override;

    // Loading only: the name, the images up to a null reference, then the
    // font categories (stored categories come before any read from a
    // folder, so that they are the ones found).
    void Serialize(CArchive& ar) override;

    // The cached image of that name (extension ignored) and kind; null when
    // it cannot be loaded (reported once, after the open that asked).
    SkinImageRef GetImage(const CString& name, int kind);

    // The first category of that exact name; none: the default record.
    SkinFontInfo* GetFontInfo(const CString& category);
    SkinFontInfo* GetStyleFontInfo(int style);
    CFont* GetCategoryFont(const CString& category);

    const CString& GetName() const { return name_; }
    int GetIndex() const { return index_; }
    const std::vector<std::unique_ptr<SkinFontInfo>>& FontCategories() const { return fonts_; }
    size_t ImageCacheSize() const { return images_.size(); }

private:
    struct CachedImage {
        CString key;
        int kind;
        SkinImageRef image;
    };
    void ReadFontTable();

    CString name_;
    int index_;
    std::vector<CachedImage> images_;
    std::vector<std::unique_ptr<SkinFontInfo>> fonts_;
    SkinManager* manager_;
};

class SkinManager {
public:
    SkinManager() = default;
    ~SkinManager();
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    // A skin by name, ignoring case; then a skin folder of that name; else
    // the last skin named "default" (from the list, else its folder), else
    // the first skin; null when there is none at all.
    SkinInfo* FindSkin(const CString& name);
    // Out of range: FindSkin("default").
    SkinInfo* GetSkinByIndex(int index);
    int GetSkinCount() const { return int(skins_.size()); }
    // Reads the skins a document stores; damaged records raise the
    // archive's exception.
    void LoadEmbeddedSkins(CArchive& ar);
    // Rebuilds the list from the skins folder.
    void EnumerateSkins();

    // The folder prefix (ends with a separator when set); native or in the
    // documents' backslash form.
    CString GetSkinsFolder() const { return skinsFolder_; }
    void SetSkinsFolder(const CString& folder);

    // The font of a category: made once per family, size and style flags.
    FontCache* GetFontCache(SkinFontInfo* info);
    size_t FontCacheSize() const { return fontCache_.size(); }

    // The families "font-family" may name (the font engine's, unless set).
    const std::vector<std::string>& InstalledFamilies();
    void SetInstalledFamilies(std::vector<std::string> families);

    // Empties the list and the font cache (tests).
    void Reset();

private:
    // Appends the skin of a folder, when the folder exists.
    SkinInfo* AddFolderSkin(const CString& name);
    SkinInfo* Find(const CString& name) const;

    std::vector<std::unique_ptr<SkinInfo>> skins_;
    std::list<std::unique_ptr<FontCache>> fontCache_;
    CString skinsFolder_;
    std::vector<std::string> families_;
    bool familiesSet_ = false;
};

SkinManager& GetSkinManager();

// Makes a font cache entry (skin_font.cpp).
std::unique_ptr<FontCache> CreateFontCacheEntry(const SkinFontInfo& info);

// Installs the skins into the document model (lookup by name, the reader
// of stored skins) and the panel views (their background image), and sets
// the skins folder beside the plug-in when none is set. Calling it again
// puts the hooks back.
void InstallSkinServices();
