#include "docmodel/imbedded_file.h"

#include "docmodel/doc_context.h"
#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

#include <limits>

IMPLEMENT_SERIAL(imbedded_file, CObject, 1)

imbedded_file::imbedded_file(const CString& fileName) : name_(fileName) {
    if (fileName.IsEmpty()) return;
    CFile file;
    bool ok = file.Open(fileName, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
    if (ok) {
        const uint64_t length = file.GetLength();
        if (length > uint64_t(std::numeric_limits<int32_t>::max())) {
            ok = false;
        } else {
            data_.resize(size_t(length));
            ok = data_.empty() || file.Read(data_.data(), unsigned(length)) == unsigned(length);
        }
        file.Close();
    }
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
    ar.EnsureRemaining(uint64_t(size));
    data_.resize(size_t(size));
    if (size > 0) ar.ReadExact(data_.data(), size_t(size));
}

CString EmbeddedFileTargetName(const CString& storedName) {
    const std::string& s = storedName.str();
    const size_t sep = s.find_last_of("\\/");
    const std::string name = sep == std::string::npos ? s : s.substr(sep + 1);
    if (name.empty() || name == "." || name == "..") return CString();
    for (unsigned char c : name)
        if (c == ':' || c < 0x20 || c == 0x7F) return CString();
    return CString(name);
}

CString imbedded_file::Extract(const CString& folder, int64_t timeStamp) {
    const CString target = EmbeddedFileTargetName(name_);
    if (target.IsEmpty()) {
        CString text;
        text.Format("Embedded file not extracted, its name is not a plain file name: %s", name_.GetString());
        AfxMessageBox(text, MB_OK);
        return CString();
    }
    const CString path = folder + target;
    const int64_t existing = NativeFileWriteTime(ResolveDocumentPath(path.str()));
    if (timeStamp <= existing) return path;
    try {
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return CString();
        if (!data_.empty()) file.Write(data_.data(), unsigned(data_.size()));
        file.Close();
    } catch (const CFileException&) {
        return CString();
    }
    return path;
}

EmbeddedFileList ExtractEmbeddedFiles(EmbeddedFileList files, ModuleDatabase& database) {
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
        if (!prepared) {
            prepared = true;
            dllTime = NativeFileWriteTime(GetOwnModulePath());
            folder = database.GetDefaultFolder(CString());
            NativeCreateDirectory(ResolveDocumentPath(folder.str()));
        }
        const CString path = file->Extract(folder, dllTime);
        // The file list names the extracted copy by its real folder, so that
        // a hosted plug-in found in the list is loaded from that copy.
        if (!path.IsEmpty()) database.ScanModuleFile(folder.Left(folder.GetLength() - 1), FileNameFromPath(path), path);
        file.reset();
    }
    return kept;
}
