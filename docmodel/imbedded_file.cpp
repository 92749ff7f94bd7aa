/*
 * Brings embedded files into memory, from disk through the constructor or from a document through
 * Serialize, and writes some of them out at start-up. ExtractEmbeddedFiles sorts the list: sound
 * and MIDI files stay in memory, the others go through Extract and then to the database scan.
 * Extract has RefusalOf judge the stored name before it builds a path. A process-wide mutex is
 * held for the whole run.
 */
#include "docmodel/imbedded_file.h"

#include "docmodel/doc_context.h"
#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

#include <limits>
#include <mutex>
#include <string>

IMPLEMENT_SERIAL(imbedded_file, CObject, 1)

imbedded_file::imbedded_file(const CString& fileName) : name_(fileName) {
    if (fileName.IsEmpty()) return;
    CFile file;
    bool ok = file.Open(fileName, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    if (ok) {
        const uint64_t length = file.GetLength();
        // GetSize and the archive use a signed 32-bit size, so anything above 2147483647 bytes
        // counts as a failure.
        if (length > uint64_t(std::numeric_limits<int32_t>::max())) {
            ok = false;
        } else {
            data_.resize(size_t(length));
            // An empty file succeeds without a read; a short read is a failure.
            ok = data_.empty() || file.Read(data_.data(), unsigned(length)) == unsigned(length);
        }
        file.Close();
    }
    // An oversized file or a short read gives the same message as a failed open. The bytes are
    // dropped but the name stays.
    if (!ok) {
        data_.clear();
        CString text;
        text.Format("Can't find/open imbeded file: %s", fileName.GetString());
        AfxMessageBox(text, MB_OK);
    }
}

void imbedded_file::Serialize(CArchive& ar) {
    RequireLoading(ar);
    ar >> name_;
    int32_t size = 0;
    ar >> size;
    if (size < 0) ar.Fail(CArchiveException::endOfFile, "negative embedded file size");
    // Checked before the resize, so a damaged size cannot cause a huge allocation. The negative
    // test must come first, because the cast would turn -1 into an enormous value.
    ar.EnsureRemaining(uint64_t(size));
    data_.resize(size_t(size));
    if (size > 0) ar.ReadExact(data_.data(), size_t(size));
}

namespace {

// Why a stored name is not extracted; null when it may be.
const char* RefusalOf(const std::string& stored) {
    if (stored.empty()) return kEmbeddedNameNotPlain;
    // An absolute path (native, or from the root of a Windows drive) or a
    // drive letter names a place of its own.
    if (stored[0] == '\\' || stored[0] == '/' || stored.find(':') != std::string::npos)
        return kEmbeddedNameOutside;
    size_t start = 0;
    while (start <= stored.size()) {
        size_t end = stored.find_first_of("\\/", start);
        if (end == std::string::npos) end = stored.size();
        // Only a whole component counts: "x\..\y.dll" is refused here, while "a..b.dll" passes.
        if (stored.compare(start, end - start, "..") == 0) return kEmbeddedNameOutside;
        start = end + 1;
    }
    const size_t sep = stored.find_last_of("\\/");
    const std::string name = sep == std::string::npos ? stored : stored.substr(sep + 1);
    if (name.empty() || name == ".") return kEmbeddedNameNotPlain;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and
    // mistaken for control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return kEmbeddedNameNotPlain;
    return nullptr;
}

// Extraction writes into one folder per plug-in file and registers module
// libraries in the process's module database: instances that start on
// several threads at once take turns.
std::mutex& ExtractionMutex() {
    // Created on first use; C++ guarantees that this happens once even when several threads arrive
    // together.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

CString EmbeddedFileTargetName(const CString& storedName) {
    const std::string& s = storedName.str();
    if (RefusalOf(s) != nullptr) return CString();
    const size_t sep = s.find_last_of("\\/");
    return CString(sep == std::string::npos ? s : s.substr(sep + 1));
}

CString imbedded_file::Extract(const CString& folder, int64_t timeStamp) {
    if (const char* refusal = RefusalOf(name_.str())) {
        CString text;
        text.Format(refusal, name_.GetString());
        AfxMessageBox(text, MB_OK);
        return CString();
    }
    const CString path = folder + EmbeddedFileTargetName(name_);
    const int64_t existing = NativeFileWriteTime(ResolveDocumentPath(path.str()));
    // An equal time also keeps the existing file. A written copy carries its time of writing, so
    // later starts leave it alone until the plug-in's own file is newer.
    if (timeStamp <= existing) return path;
    try {
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return CString();
        if (!data_.empty()) file.Write(data_.data(), unsigned(data_.size()));
        // Closed inside the try, so that a file exception raised on closing also counts as a
        // failed write.
        file.Close();
    } catch (const CFileException&) {
        return CString();
    }
    return path;
}

EmbeddedFileList ExtractEmbeddedFiles(EmbeddedFileList files, ModuleDatabase& database) {
    // Held until the function returns, including while Extract shows a message box, so other
    // instances wait that long.
    const std::lock_guard<std::mutex> turn(ExtractionMutex());
    EmbeddedFileList kept;
    bool prepared = false;
    CString folder;
    int64_t dllTime = 0;
    for (std::unique_ptr<imbedded_file>& file : files) {
        if (!file) continue;
        const CString extension = GetFileExtension(file->GetFileName());
        if (extension == "mid" || extension == "wav" || extension == "sf2") {
            kept.push_back(std::move(file));
            continue;
        }
        // Done at the first file to extract, so a list with only sound and MIDI files creates no
        // folder.
        if (!prepared) {
            prepared = true;
            dllTime = NativeFileWriteTime(GetOwnModulePath());
            folder = database.GetDefaultFolder("dll");
            NativeCreateDirectory(ResolveDocumentPath(folder.str()));
        }
        // Empty after a refusal or a failed write, and then nothing is scanned. The scan takes the
        // folder without its trailing backslash.
        const CString path = file->Extract(folder, dllTime);
        // The file list names the extracted copy by its real folder, so that
        // a hosted plug-in found in the list is loaded from that copy.
        if (!path.IsEmpty()) database.ScanModuleFile(folder.Left(folder.GetLength() - 1), FileNameFromPath(path), path);
        // Frees this file's bytes before the next one is handled, whether or not it was written.
        file.reset();
    }
    return kept;
}
