/*
 * Finds skins by name and supplies their images and fonts, from documents or from folders on disk.
 * InstallSkinServices hooks the manager into the document model: stored skins are then appended to
 * one shared list, and names are resolved by FindSkin, which may append a folder skin. A SkinInfo
 * reads its font table when it is made but loads folder images on first request, and keeps them.
 * Pointers to skins stay good until EnumerateSkins or Reset clears the list.
 */
#include "panel/skins/skin_manager.h"

#include <algorithm>
#include <mutex>

#include "docmodel/container.h"
#include "docmodel/doc_context.h"
#include "docmodel/patch_document.h"
#include "panel/my_view.h"
#include "panel/skins/skin_messages.h"
#include "platform/file_system.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gdi_font.h"
#include "platform/message_box.h"

IMPLEMENT_SERIAL(SkinInfo, CObject, 1)

namespace {

// Hosts may create instances, and so load documents, on several threads at
// once: the skin list, the image caches and the font cache change under
// this lock. Held only while a skin is looked up or filled, never by the
// audio thread.
std::recursive_mutex& SkinLock() {
    // Recursive because calls nest: GetSkinByIndex enters FindSkin, and making a skin under the
    // lock reaches InstalledFamilies.
    static std::recursive_mutex lock;
    return lock;
}
using SkinGuard = std::lock_guard<std::recursive_mutex>;

bool SameNoCase(const CString& a, const char* b) { return a.CompareNoCase(b) == 0; }

// A skin name that can name a folder inside the skins folder: no
// separators, no parent folder, no drive.
bool IsPlainFolderName(const CString& name) {
    if (name.IsEmpty() || name == "." || name == "..") return false;
    return name.FindOneOf("\\/:") < 0;
}

bool FileExists(const CString& path) {
    const std::string native = NativeSkinPath(path);
    return NativeFileExists(native) && !NativeIsDirectory(native);
}

// Copies the skin's "background" image into a bitmap for the panel, with partly transparent pixels
// turned black too. The negative height asks for rows from the top, as in the image. Modes other
// than 0 become 1.
std::shared_ptr<const panel::BackgroundImage> LoadSkinBackground(SkinInfo* skin) {
    if (!skin) return nullptr;
    SkinImageRef image = skin->GetImage("background", kSkinImageColour);
    if (!image || !image->HasPixels()) return nullptr;
    auto out = std::make_shared<panel::BackgroundImage>();
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    if (!out->bitmap.CreateDIBSection(w, -h, 32)) return nullptr;
    const PixelTarget t = out->bitmap.Target();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = image->GetPixel(x, y);
            t.Set(x, y, (p >> 24) != 0 ? 0 : (p & 0xFFFFFFu));
        }
    }
    out->mode = image->mode == 0 ? 0 : 1;
    return out;
}

}  // namespace

// ------------------------------------------------------------ SkinInfo

SkinInfo::SkinInfo(SkinManager* manager, const CString& name, int index)
    : name_(name), index_(index), manager_(manager) {
    // A skin about to be read from a document still has an empty name, so this tries the
    // "global.txt" directly in the skins folder, then the one of "default". Serialize later puts
    // the stored categories in front.
    ReadFontTable();
}

SkinInfo::~SkinInfo() = default;

void SkinInfo::ReadFontTable() {
    const CString folder = manager_ ? manager_->GetSkinsFolder() : CString();
    CString path = folder + name_ + "\\global.txt";
    if (!FileExists(path)) path = folder + "default\\global.txt";
    std::vector<uint8_t> text;
    if (!ReadSkinFile(NativeSkinPath(path), &text, kMaxGlobalTxtBytes)) return;
    SkinManager& families = manager_ ? *manager_ : GetSkinManager();
    ParseGlobalTxt(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                   families.InstalledFamilies(), fonts_);
}

void SkinInfo::Serialize(CArchive& ar) {
    RequireLoading(ar);
    ar >> name_;
    for (;;) {
        // Each record is owned by this skin: a record read before (a back
        // reference) would be owned twice.
        const bool isNew = ArchiveNextObjectIsNew(ar);
        CObject* object = ar.ReadObject(RUNTIME_CLASS(CAnimBitmap));
        if (!object) break;
        if (!isNew) ar.Fail(CArchiveException::badIndex, "a skin image stored twice");
        SkinImageRef image(static_cast<CAnimBitmap*>(object));
        // Being in the cache, a stored image is found by GetImage before any folder is searched.
        images_.push_back(CachedImage{image->GetName(), image->GetKind(), image});
    }
    const uint64_t count = ar.ReadCount();
    // The count is held against the bytes left, two for each record, before the loop runs on it.
    ar.EnsureRemaining(count, 2);
    std::vector<std::unique_ptr<SkinFontInfo>> stored;
    for (uint64_t i = 0; i < count; ++i) {
        const bool isNew = ArchiveNextObjectIsNew(ar);
        CObject* object = ar.ReadObject(RUNTIME_CLASS(SkinFontInfo));
        // A null record is skipped here, while in the image list above it marks the end.
        if (!object) continue;
        if (!isNew) ar.Fail(CArchiveException::badIndex, "a font category stored twice");
        stored.emplace_back(static_cast<SkinFontInfo*>(object));
    }
    // The stored categories are the skin's own; those found in a folder
    // only fill in what they lack.
    stored.insert(stored.end(), std::make_move_iterator(fonts_.begin()), std::make_move_iterator(fonts_.end()));
    fonts_ = std::move(stored);
}

SkinImageRef SkinInfo::GetImage(const CString& name, int kind) {
    SkinGuard guard(SkinLock());
    const CString key = SkinPathStem(name);
    for (const CachedImage& c : images_) {
        // An entry without pixels is kept from a load that failed: it answers null at once, with
        // no second try and no second message.
        if (c.kind == kind && c.key == key) return c.image && c.image->HasPixels() ? c.image : nullptr;
    }
    auto image = std::make_shared<CAnimBitmap>(key, kind);
    const CString folder = manager_ ? manager_->GetSkinsFolder() : CString();
    CString skinFolder = name_;
    CString path;
    // At most two passes: the skin's own folder, then "default". For skin "blue" and name "knob"
    // this tries blue\knob.png, or .bmp without a PNG, then the same in default. "global" has no
    // folder of its own, and a name with a colon is used without a prefix. Load answers true on
    // failure, so success leaves the loop.
    for (;;) {
        CString prefix = folder;
        if (skinFolder != "global") prefix += skinFolder + "\\";
        path = name.Find(':') >= 0 ? name : prefix + name;
        if (SkinPathExtension(path).IsEmpty() || !FileExists(path)) {
            const CString stem = SkinPathStem(path);
            path = FileExists(stem + ".png") ? stem + ".png" : stem + ".bmp";
        }
        if (!image->Load(path)) break;
        if (skinFolder == "default") {
            CString text;
            text.Format("Error Loading Image.  Check this file exists: %s", path.GetString());
            QueueSkinMessage(text, MB_OK);
            break;
        }
        skinFolder = "default";
    }
    images_.push_back(CachedImage{key, kind, image});
    return image->HasPixels() ? image : nullptr;
}

// Never null. The record keeps its address while the skin lives, as the vector holds pointers.
SkinFontInfo* SkinInfo::GetFontInfo(const CString& category) {
    for (const auto& f : fonts_)
        if (f->category == category) return f.get();
    return DefaultFontInfo();
}

SkinFontInfo* SkinInfo::GetStyleFontInfo(int style) { return GetFontInfo(StyleCategoryName(style)); }

CFont* SkinInfo::GetCategoryFont(const CString& category) { return GetFontInfo(category)->GetFont(); }

// ------------------------------------------------------------ SkinManager

SkinManager& GetSkinManager() {
    static SkinManager manager;
    return manager;
}

SkinManager::~SkinManager() {
    fontCache_.clear();
    skins_.clear();
}

// Frees skins and fonts that callers may still point to, so no earlier pointer may be used
// afterwards.
void SkinManager::Reset() {
    SkinGuard guard(SkinLock());
    skins_.clear();
    fontCache_.clear();
}

void SkinManager::SetSkinsFolder(const CString& folder) {
    SkinGuard guard(SkinLock());
    skinsFolder_ = folder;
    // The ending separator lets callers append a name directly; an empty folder stays empty and
    // means not set. Skins ask for the folder when they load an image, but their font table was
    // read when they were made.
    if (!skinsFolder_.IsEmpty()) {
        const char last = skinsFolder_[skinsFolder_.GetLength() - 1];
        if (last != '/' && last != '\\') skinsFolder_ += "/";
    }
}

const std::vector<std::string>& SkinManager::InstalledFamilies() {
    SkinGuard guard(SkinLock());
    // The engine is asked once. A list set later affects skins made from then on, since families
    // are resolved while "global.txt" is parsed.
    if (!familiesSet_) {
        families_ = ProcessFontEngine().EnumFamilies();
        familiesSet_ = true;
    }
    return families_;
}

void SkinManager::SetInstalledFamilies(std::vector<std::string> families) {
    SkinGuard guard(SkinLock());
    families_ = std::move(families);
    familiesSet_ = true;
}

SkinInfo* SkinManager::Find(const CString& name) const {
    for (const auto& s : skins_)
        if (s->GetName().CompareNoCase(name) == 0) return s.get();
    return nullptr;
}

SkinInfo* SkinManager::AddFolderSkin(const CString& name) {
    if (skinsFolder_.IsEmpty() || !IsPlainFolderName(name)) return nullptr;
    const std::string native = NativeSkinPath(skinsFolder_ + name);
    if (!NativeIsDirectory(native)) return nullptr;
    skins_.push_back(std::make_unique<SkinInfo>(this, name, int(skins_.size())));
    return skins_.back().get();
}

SkinInfo* SkinManager::FindSkin(const CString& name) {
    SkinGuard guard(SkinLock());
    if (SkinInfo* s = Find(name)) return s;
    if (SkinInfo* s = AddFolderSkin(name)) return s;
    SkinInfo* fallback = skins_.empty() ? nullptr : skins_.front().get();
    bool haveDefault = false;
    for (const auto& s : skins_) {
        if (SameNoCase(s->GetName(), "default")) {
            fallback = s.get();
            haveDefault = true;
        }
    }
    // Tried only when the list has no "default", which would otherwise be added twice. A request
    // for "blue" without such a folder thus appends and returns "default" if that folder exists,
    // else the first skin.
    if (!haveDefault)
        if (SkinInfo* s = AddFolderSkin("default")) return s;
    return fallback;
}

SkinInfo* SkinManager::GetSkinByIndex(int index) {
    SkinGuard guard(SkinLock());
    if (index < 0 || index >= int(skins_.size())) return FindSkin("default");
    return skins_[size_t(index)].get();
}

void SkinManager::LoadEmbeddedSkins(CArchive& ar) {
    SkinGuard guard(SkinLock());
    // Documents up to version 58 hold one skin and no count.
    int32_t count = 1;
    if (GetDocumentVersion(ar) > kSkinCountVersion) {
        ar >> count;
        if (count < 1) return;
    }
    if (count > kMaxStoredSkins) ar.Fail(CArchiveException::badIndex, "too many stored skins");
    for (int32_t i = 0; i < count; ++i) {
        auto skin = std::make_unique<SkinInfo>(this, CString(), 0);
        // A skin is read to its end even when its name turns out to be known, because the next one
        // starts there. Skins added before a damaged one stay in the list.
        skin->Serialize(ar);
        if (!Find(skin->GetName())) skins_.push_back(std::move(skin));
    }
}

void SkinManager::EnumerateSkins() {
    SkinGuard guard(SkinLock());
    // Earlier skin pointers die here. "global" takes index 0, and its images lie directly in the
    // skins folder; sub-folders count from 1, so two of them make three skins. An index still at 1
    // after the loop means none was found.
    skins_.clear();
    skins_.push_back(std::make_unique<SkinInfo>(this, "global", 0));
    int index = 1;
    const std::string folder = NativeSkinPath(skinsFolder_.IsEmpty() ? CString(".") : skinsFolder_);
    for (const std::string& entry : NativeListDirectory(folder)) {
        if (!NativeIsDirectory(folder + "/" + entry)) continue;
        skins_.push_back(std::make_unique<SkinInfo>(this, CString(entry), index++));
    }
    if (index == 1) {
        CString text = "Error: Can't find the default skin directory.  You may need to re-install Wavequill.  ";
        text += skinsFolder_ + "*.*";
        QueueSkinMessage(text, MB_ICONEXCLAMATION);
    }
}

FontCache* SkinManager::GetFontCache(SkinFontInfo* info) {
    if (!info) return nullptr;
    SkinGuard guard(SkinLock());
    // Colours are not compared, as they don't shape the font. The flags are compared whole, so a
    // centred and a left category get separate entries, as do sizes 2000 and 3000, though both
    // fonts are made at 512.
    for (const auto& c : fontCache_)
        if (c->family == info->family && c->size == info->size && c->flags == info->flags) return c.get();
    // Every font stays while the process lives: elements may hold one.
    fontCache_.push_front(CreateFontCacheEntry(*info));
    return fontCache_.front().get();
}

// ------------------------------------------------------------ installation

void InstallSkinServices() {
    AfxRegisterClass(RUNTIME_CLASS(CSkinBitmap));
    AfxRegisterClass(RUNTIME_CLASS(CAnimBitmap));
    AfxRegisterClass(RUNTIME_CLASS(SkinFontInfo));
    AfxRegisterClass(RUNTIME_CLASS(SkinInfo));
    SetSkinFinder([](const CString& name) { return GetSkinManager().FindSkin(name); });
    SetEmbeddedSkinReader([](CArchive& ar) { GetSkinManager().LoadEmbeddedSkins(ar); });
    panel::SetBackgroundLoader(LoadSkinBackground);
    SkinManager& m = GetSkinManager();
    // A folder set earlier is kept. For a module at /a/b/plug.so the folder becomes /a/b/skins/;
    // if that doesn't exist the setting stays empty and AddFolderSkin finds nothing.
    if (m.GetSkinsFolder().IsEmpty()) {
        std::string dir = GetOwnModulePath();
        const size_t slash = dir.find_last_of('/');
        dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
        if (NativeIsDirectory(dir + "/skins")) m.SetSkinsFolder(CString(dir + "/skins/"));
    }
}
