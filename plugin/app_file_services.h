// The application's file services: the patch's embedded files (module
// libraries extracted beside the plug-in, samples and MIDI files kept in
// memory), finding a data file on disk or among the embedded files,
// completing file names from the module database's default folders, the
// file dialog, the plug-in's folder, string resources and the shared
// lookup tables.
//
// Paths are in document form (backslashes; see platform/file_system.h for
// the mapping to native paths). A path is complete when it names a drive
// (holds a ':') or starts at the root ("\" or "/"): a native absolute path
// in document form starts with "\".
//
// User-interface thread only, except GetLookupTable (any thread but the
// audio thread, see engine/lookup_table.h).
#pragma once

#include "docmodel/imbedded_file.h"
#include "engine/lookup_table.h"
#include "plugin/document_application.h"
#include "platform/cstring.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <string>

class ModuleDatabase;

// The open and save dialogs. Without an installed dialog every request
// answers "cancelled".
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the dialog: `filter` is the filter text (pairs of NUL-terminated
    // description and pattern, ended by a second NUL), `defaultExtension`
    // the type, `folder` the starting folder and `fileName` the starting
    // file. On OK puts the chosen full path into `fileName` and answers true.
    virtual bool Show(bool open, const std::string& filter, const CString& defaultExtension, const CString& folder,
                      CString& fileName) = 0;
};
// Installs a dialog (not owned); null removes it.
void SetFileDialog(FileDialog* dialog);

// The filter text of the file dialog for a type ("bmp" also lists PNG
// files), NUL characters included.
std::string BrowseFileFilter(const CString& fileType, const CString& description);

// The full path of a file name: ".type" is appended when the name has no
// extension; a name that is not complete is joined to the module
// database's default folder for the type.
CString ExpandFilePath(const CString& name, const CString& fileType);

// The plug-in's folder, with a trailing "\".
CString GetModuleFolder();

// A string resource of the plug-in (at most 99 characters). The shared
// object carries no string table, so every id answers the empty text.
CString LoadResString(int32_t id);

// The part of the application (CWavequillAppBase holds one) that keeps the
// embedded files and offers the file services above. On its own it is an
// application with files only (no sound), as documents read outside the
// plug-in need.
class AppFileServices : public DocumentApplication {
public:
    AppFileServices() = default;
    // Uses this database for default folders and the scan of extracted
    // module libraries (tests); the process's database otherwise.
    explicit AppFileServices(ModuleDatabase* database) : database_(database) {}
    ~AppFileServices() override = default;
    AppFileServices(const AppFileServices&) = delete;
    AppFileServices& operator=(const AppFileServices&) = delete;

    // The embedded files of a document just read. Only the first document's
    // files are taken: while files are held, a new list is deleted. Of a list
    // that is taken, "mid", "wav" and "sf2" files stay in memory; every other
    // file is extracted into the database's default folder (never outside
    // it; a name that leads elsewhere is refused with a message box),
    // scanned as a module library and deleted.
    void ExtractEmbeddedFiles(EmbeddedFileList files) override;

    // A disk file (the name completed with ExpandFilePath, opened as bytes
    // with the given flags), else an embedded file held in memory whose file
    // part (after the last "\" or "/") equals the path's, ignoring case, as a
    // read-only memory file; null when neither exists.
    std::unique_ptr<CFile> OpenDataFile(const CString& name, const CString& fileType, unsigned openFlags);

    // The open (true) or save dialog for a type. `fileName` gives the
    // starting folder and file and receives the choice, shortened to a path
    // relative to the type's default folder when it lies inside it (for
    // "bmp" to the file name alone). True when the user chose a file.
    bool BrowseForFile(bool open, const CString& fileType, CString& fileName) override;

    // The shared lookup table of that name, sample-rate tag and kind (see
    // LookupTableRegistry::GetLookupTable). Tables are shared by every
    // instance in the process and live until it ends.
    [[nodiscard]] LookupFillLock GetLookupTable(const CString& name, LookupTable** table, int32_t sampleRateTag,
                                                bool integer);

    const EmbeddedFileList& GetEmbeddedFiles() const { return embeddedFiles_; }

private:
    ModuleDatabase& Database() const;

    ModuleDatabase* database_ = nullptr;
    EmbeddedFileList embeddedFiles_;
};
