/*
 * Turns a short name and a type into a full path, and opens it from disk or, failing that, from
 * the document's files held in memory. The file dialog works the other way round: BrowseForFile
 * expands the current name into a starting folder and shortens the choice again, so that a
 * document stores a name relative to the default folder.
 */
#include "plugin/app_file_services.h"

#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "platform/file_system.h"

#include <string>
#include <utility>

namespace {

FileDialog* g_fileDialog = nullptr;

bool IsCompletePath(const CString& path) {
    if (path.IsEmpty()) return false;
    return path.Find(':') >= 0 || path[0] == '\\' || path[0] == '/';
}

// An empty prefix counts as no match, so an empty default folder shortens nothing.
bool StartsWithNoCase(const CString& text, const CString& prefix) {
    if (prefix.IsEmpty() || text.GetLength() < prefix.GetLength()) return false;
    return text.Left(prefix.GetLength()).CompareNoCase(prefix.GetString()) == 0;
}

// The file part of a path in either separator's form ("\" in documents, "/"
// in a native path a name may give).
CString FilePart(const CString& path) {
    const size_t sep = path.str().find_last_of("\\/");
    return sep == std::string::npos ? path : CString(path.str().substr(sep + 1));
}

}  // namespace

void SetFileDialog(FileDialog* dialog) { g_fileDialog = dialog; }

// For "bmp" and "Bitmap" the parts are "Bitmap (*.bmp,*.png)", "*.bmp;*.png", "All Files (*.*)"
// and "*.*", each followed by a NUL, with one more NUL closing the list. Callers must use the
// string's size, since a C string would stop at the first part.
std::string BrowseFileFilter(const CString& fileType, const CString& description) {
    const std::string type = fileType.GetString();
    const std::string text = description.GetString();
    std::string filter;
    auto add = [&filter](const std::string& part) {
        filter += part;
        filter += '\0';
    };
    if (fileType == "bmp") {
        add(text + " (*." + type + ",*.png)");
        add("*." + type + ";*.png");
    } else {
        add(text + " (*." + type + ")");
        add("*." + type);
    }
    add("All Files (*.*)");
    add("*.*");
    filter += '\0';
    return filter;
}

CString ExpandFilePath(const CString& name, const CString& fileType) {
    CString path = name;
    // The extension is looked for in the file name alone, so a dot in a folder's name does not
    // count as one.
    if (GetFileExtension(FileNameFromPath(path)).IsEmpty() && !fileType.IsEmpty()) {
        // "song" becomes "song.mid"; a name that already ends in "." keeps it.
        if (path.IsEmpty() || path[path.GetLength() - 1] != '.') path += ".";
        path += fileType;
    }
    if (!IsCompletePath(path)) path = CombinePath(GetModuleDatabase().GetDefaultFolder(fileType), path);
    return path;
}

CString GetModuleFolder() {
    // Worked out on each call: tests move the plug-in's own path.
    const CString path = NativeToDocumentPath(GetOwnModulePath());
    // With no backslash ReverseFind gives -1, and Left(0) answers the empty text; "\opt\wq.so"
    // gives "\opt\".
    return path.Left(path.ReverseFind('\\') + 1);
}

CString LoadResString(int32_t id) {
    (void)id;
    return CString();
}

// ---------------------------------------------------------------------------

ModuleDatabase& AppFileServices::Database() const { return database_ ? *database_ : GetModuleDatabase(); }

void AppFileServices::ExtractEmbeddedFiles(EmbeddedFileList files) {
    if (files.empty()) return;
    // A later document's files are dropped; the first document's stay.
    if (!embeddedFiles_.empty()) return;
    // The free function takes the list over and returns the files that stay in memory. If none
    // stay, the list is still empty and the next document's files are taken.
    embeddedFiles_ = ::ExtractEmbeddedFiles(std::move(files), Database());
}

std::unique_ptr<CFile> AppFileServices::OpenDataFile(const CString& name, const CString& fileType,
                                                     unsigned openFlags) {
    const CString path = ExpandFilePath(name, fileType);
    // Samples and MIDI files are bytes: always opened untranslated.
    const unsigned flags = (openFlags & ~unsigned(CFile::typeText)) | CFile::typeBinary;
    auto file = std::make_unique<CFile>();
    // The disk comes first, so a file there hides an embedded one of the same name.
    if (file->Open(path.GetString(), flags)) return file;

    const CString wanted = FilePart(path);
    for (const auto& embedded : embeddedFiles_) {
        if (FilePart(embedded->GetFileName()).CompareNoCase(wanted.GetString()) == 0)
            return std::make_unique<CMemFile>(embedded->GetData(), unsigned(embedded->GetSize()));
    }
    return nullptr;
}

bool AppFileServices::BrowseForFile(bool open, const CString& fileType, CString& fileName) {
    const FileTypeEntry* type = Database().FindFileType(fileType);
    const CString defaultFolder = Database().GetDefaultFolder(fileType);
    const std::string filter = BrowseFileFilter(fileType, type ? type->description : CString());

    CString folder;
    CString file = fileName;
    const int sep = fileName.ReverseFind('\\');
    if (sep >= 0) {
        folder = fileName.Left(sep);
        file = fileName.Mid(sep + 1);
    }
    if (folder.IsEmpty()) {
        folder = defaultFolder;
    } else if (!IsCompletePath(folder)) {
        CString base = defaultFolder;
        // Relative skin names start from the default skin: "blue\knob.bmp" opens the dialog in
        // skins\default\blue below the default folder, with "knob.bmp" as the file.
        if (fileType == "bmp") base = CombinePath(base, "skins\\default");
        folder = CombinePath(base, folder);
    }

    // Both refusals leave fileName as the caller gave it.
    if (!g_fileDialog) return false;
    CString chosen = file;
    if (!g_fileDialog->Show(open, filter, fileType, folder, chosen)) return false;

    // With default folder "C:\wq\mid", the choice "C:\wq\mid\a\song.mid" loses 9 characters and
    // then its leading backslash, leaving "a\song.mid".
    if (StartsWithNoCase(chosen, defaultFolder)) {
        chosen = fileType == "bmp" ? FileNameFromPath(chosen) : chosen.Mid(defaultFolder.GetLength());
    }
    if (!chosen.IsEmpty() && chosen[0] == '\\') chosen = chosen.Mid(1);
    fileName = chosen;
    return true;
}

LookupFillLock AppFileServices::GetLookupTable(const CString& name, LookupTable** table, int32_t sampleRateTag,
                                               bool integer) {
    return GetLookupTableRegistry().GetLookupTable(name, table, sampleRateTag, integer);
}
