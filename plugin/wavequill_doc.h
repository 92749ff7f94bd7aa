// The document object: the loaded patch (the root container with every
// module, wire and panel object below it) and the document-wide settings
// that the plug-in reports to the host.
//
// CWavequillDocVST finds the patch of the plug-in: the resource "WQ1" 165
// of the plug-in's own file (the ".wq1.165" section, see
// platform/resource.h), whose bytes are stored scrambled
// (ScrambleResourceBytes), else the data file beside it, named like it with
// the extension ".dat" in place of its own. Reading the document itself is
// docmodel/patch_document.h's; a document that cannot be read makes the
// load fail and never lets an error out. The host is shown nothing for a
// damaged document, but one line on standard error names the document and
// the cause (the archive's error with its byte offset, which names an
// unknown class or module type), so that a refused patch leaves a trace.
//
// User-interface thread only.
#pragma once

#include "docmodel/checkpoint.h"
#include "docmodel/doc_ob.h"
#include "docmodel/iterators.h"
#include "docmodel/container.h"
#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CUG;
class DocumentApplication;

// The scrambling of the embedded patch: every byte at an odd offset is
// exclusive-or'ed with kResourceScrambleKey. Applying it twice gives the
// bytes back, so it both makes the resource and reverses it.
inline constexpr uint8_t kResourceScrambleKey = 0xA7;
void ScrambleResourceBytes(uint8_t* bytes, size_t size);

// The messages of a failed load.
inline constexpr const char* kMissingDataFileFormat = "%s: Can't find plugin data file. (%s)";
// The line on standard error for a damaged patch: the document's path (for
// the embedded patch, the plug-in's path and kEmbeddedPatchSuffix), then
// the cause.
inline constexpr const char* kRefusedPatchFormat = "Wavequill: the patch %s was not loaded: %s\n";
inline constexpr const char* kEmbeddedPatchSuffix = " (embedded patch)";

// Passes each object it visits to the handler installed for hosted
// plug-ins (which makes a hosted plug-in whose file changed reload it);
// without a handler it does nothing.
class vi_OnFileUpdate : public NodeVisitor {
public:
    using Handler = void (*)(CDocOb* object);
    static void SetHandler(Handler handler);
    void Visit(CDocOb* object) override;
};

class CWavequillDocBase : public DocumentHost, public DocumentIdentity, public SnapshotDocument {
public:
    // The application is not owned and may be null (then embedded files are
    // dropped and the sound is never running).
    explicit CWavequillDocBase(DocumentApplication* application = nullptr);
    ~CWavequillDocBase() override;
    CWavequillDocBase(const CWavequillDocBase&) = delete;
    CWavequillDocBase& operator=(const CWavequillDocBase&) = delete;

    // Stops the sound, deletes the root, clears the modified flag.
    virtual void CloseDocument();
    // A new root: a "Main" container of the type "Container", initialised
    // as new. False when that type is not registered.
    virtual bool NewDocument();
    // The base keeps the root and answers false.
    virtual bool DeleteContents();
    virtual void NotifyFileUpdate();

    // Reads the top-level record and the root from a loading archive into
    // `root` (replacing it on success). Outside the editing mode the texts
    // and flags of the editing front end are read and dropped. A newer
    // document is refused with an information box; a damaged one without a
    // message. A storing archive raises the archive's write-only error.
    bool LoadArchive(CArchive& ar, std::unique_ptr<CContainer>& root, bool editingMode);
    // Why the last LoadArchive failed on a damaged document: the archive's
    // error, else the tree's refusal text. Empty after a load that worked
    // or was refused as newer (that refusal has its own box).
    const CString& GetLoadFailure() const { return loadFailure_; }

    // The first child of the root, in child order, that is a module and is
    // not disabled; null when there is none.
    CUG* GetMainModule() const;
    int32_t GetUniqueId() const;

    // SnapshotDocument.
    void StoreSnapshot(CMemFile& file) override;
    void RestoreSnapshot(CMemFile& file) override;

    // DocumentHost (the modified mark and view requests do nothing here).
    bool IsSoundRunning() override;
    void StopSound() override;
    void StartSound() override;
    void AddIdleClient(CDocOb* object) override;
    void RemoveIdleClient(CDocOb* object) override;
    // The application's file chooser.
    bool BrowseForFile(bool open, const CString& fileType, CString& fileName) override;
    // DocumentIdentity.
    CString GetUniqueIdText() override { return uniqueIdText_; }

    int32_t GetFileVersion() const { return fileVersion_; }
    void SetFileVersion(int32_t version) { fileVersion_ = version; }
    CString GetPathName() const { return pathName_; }
    void SetPathName(const CString& path);

    CContainer* GetRoot() const { return root_.get(); }
    DocumentApplication* GetApplication() const { return application_; }
    bool GetCanMono() const { return canMono_; }
    bool GetFlagA() const { return flagA_; }
    const CString& GetText3() const { return text3_; }
    const CString& GetSecondHostText() const { return secondHostText_; }
    const CString& GetProductText() const { return productText_; }
    const CString& GetVendorText() const { return vendorText_; }
    int32_t GetFlagWord() const { return flagWord_; }
    int32_t GetProgramCount() const { return programCount_; }
    int32_t GetEmbeddedSkins() const { return embeddedSkins_; }
    int32_t GetPanelWidth() const { return panelWidth_; }
    int32_t GetPanelHeight() const { return panelHeight_; }

protected:
    std::unique_ptr<CContainer> root_;

private:
    bool flagFromFile_ = false;
    CString uniqueIdText_;
    CString text2_;
    bool flagA_ = false;
    bool canMono_ = true;
    CString text3_;
    CString secondHostText_;
    CString productText_;
    CString vendorText_;
    CString text5_;
    int32_t flagWord_ = 0;
    int32_t programCount_ = 64;
    int32_t embeddedSkins_ = 0;
    int32_t panelWidth_ = 0;
    int32_t panelHeight_ = 0;
    CString pathName_;
    int32_t fileVersion_;
    DocumentApplication* application_ = nullptr;
    CString loadFailure_;
};

class CWavequillDocVST : public CWavequillDocBase {
public:
    using CWavequillDocBase::CWavequillDocBase;

    // Finds, unscrambles and reads the patch of the plug-in at `dllPath`
    // (native or document form). True when a root container was read. A
    // damaged patch writes one line on standard error (kRefusedPatchFormat).
    bool LoadPluginData(const CString& dllPath);

    // Deletes the root; answers false.
    bool DeleteContents() override;
};
