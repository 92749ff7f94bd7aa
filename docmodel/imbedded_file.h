// Files carried inside a patch document: module libraries, SoundFont banks,
// WAV and MIDI files, images. Each is a name and the file's bytes.
//
// The document loader reads the list (documents newer than version 82) and
// hands it to the application, which keeps SoundFont, WAV and MIDI files in
// memory and writes every other file into the plug-in's own folder, where
// the module database registers the module libraries among them.
//
// Extraction never writes outside the folder it is given. A relative name is
// reduced to its last component (after any "\" or "/"): "x\filter.dll" is
// written as filter.dll. A name that could lead elsewhere is refused with a
// message box and never followed: one with a ".." component, an absolute
// path ("\..." or "/...") or a drive letter (any ':'). So is a name whose
// last component is not a plain file name ("", ".", control characters).
//
// User-interface thread only.
#pragma once

#include "platform/archive.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class ModuleDatabase;

// The message boxes of a refused name (%s: the stored name).
inline constexpr const char* kEmbeddedNameOutside =
    "Embedded file not extracted, its name leads outside the plug-in's folder (\"..\", an absolute path or a "
    "drive): %s";
inline constexpr const char* kEmbeddedNameNotPlain =
    "Embedded file not extracted, its name is not a plain file name: %s";

class imbedded_file : public CObject {
    DECLARE_SERIAL(imbedded_file)

public:
    // Empty name, no data (dynamic creation while a document is read).
    imbedded_file() = default;
    // Reads the whole file into memory. The name is kept as given; the file
    // is opened under that path. When it cannot be opened a message box says
    // "Can't find/open imbeded file: %s" and the object stays empty.
    explicit imbedded_file(const CString& fileName);

    // Loading only: archive string name, int32 size, size raw bytes. A size
    // below 0 or beyond the bytes left refuses the document.
    void Serialize(CArchive& ar) override;

    // Writes the bytes to folder + the file-name part of the name when
    // timeStamp (seconds, as the file system's write times) is later than
    // the write time of the file already there (0 when there is none). The
    // folder ends with a backslash. Returns the path, written or not; the
    // empty text when the name is refused or the file cannot be written.
    CString Extract(const CString& folder, int64_t timeStamp);

    CString GetFileName() const { return name_; }
    int32_t GetSize() const { return int32_t(data_.size()); }
    const uint8_t* GetData() const { return data_.data(); }
    const std::vector<uint8_t>& GetBytes() const { return data_; }
    // For the application and tests that build files in memory.
    void SetContents(const CString& name, std::vector<uint8_t> bytes) {
        name_ = name;
        data_ = std::move(bytes);
    }

private:
    CString name_;
    std::vector<uint8_t> data_;
};

// The file name an embedded file is extracted under: the part after the
// last "\" or "/"; empty when the name is refused (see above).
CString EmbeddedFileTargetName(const CString& storedName);

using EmbeddedFileList = std::vector<std::unique_ptr<imbedded_file>>;

// The extraction at start-up. Every file whose extension is none of "mid",
// "wav" and "sf2" is extracted into the database's default folder (created
// before the first one, an existing folder is kept) with the write time of
// the plug-in's own file as time stamp (0 when it cannot be found), the
// database scans the extracted path, and the file is deleted; a refused
// name is deleted unscanned. One extraction at a time in the process. The files that
// stay in memory are returned, in list order.
EmbeddedFileList ExtractEmbeddedFiles(EmbeddedFileList files, ModuleDatabase& database);
