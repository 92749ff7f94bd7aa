/*
 * Holds the loaded patch as a tree of document objects under root_, together with the settings
 * read beside it. Loading runs from the plug-in path through LoadPluginData, which picks the byte
 * source, to LoadArchive, which fills the settings and hands over the root. Calls about sound,
 * idle clients and file browsing are passed on to the application object, and without one they do
 * nothing or return false. The engine is built from this tree, so the sound has to be stopped
 * before root_ is freed or replaced.
 */
#include "plugin/wavequill_doc.h"

#include "docmodel/doc_context.h"
#include "docmodel/module_database.h"
#include "docmodel/patch_document.h"
#include "docmodel/ug.h"
#include "docmodel/utilities.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/resource.h"
#include "plugin/document_application.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

// One handler shared by every document in the process; while it is null, visits have no effect.
vi_OnFileUpdate::Handler g_fileUpdateHandler = nullptr;

// The resource that holds the patch.
constexpr const char* kPatchResourceType = "WQ1";
constexpr int32_t kPatchResourceId = 165;

}  // namespace

// Changes only the bytes at odd positions: with size 5, bytes 1 and 3. XOR undoes itself, so a
// second call with the same key restores the data. Sizes 0 and 1 change nothing.
void ScrambleResourceBytes(uint8_t* bytes, size_t size) {
    for (size_t i = 1; i < size; i += 2) bytes[i] ^= kResourceScrambleKey;
}

void vi_OnFileUpdate::SetHandler(Handler handler) { g_fileUpdateHandler = handler; }

void vi_OnFileUpdate::Visit(CDocOb* object) {
    if (g_fileUpdateHandler && object) g_fileUpdateHandler(object);
}

// ---------------------------------------------------------------------------

CWavequillDocBase::CWavequillDocBase(DocumentApplication* application)
    : fileVersion_(kCurrentDocumentVersion), application_(application) {}

CWavequillDocBase::~CWavequillDocBase() = default;

void CWavequillDocBase::CloseDocument() {
    // Must come before the reset, because the running engine is the DSP twin of this root.
    StopSound();
    root_.reset();
    SetModifiedFlag(false);
}

// The new root is fully set up before it replaces the old one, so a missing "Container" type
// leaves the current document untouched.
bool CWavequillDocBase::NewDocument() {
    Module_Info* type = GetModuleDatabase().FindModule("Container");
    if (!type) return false;
    auto root = std::make_unique<CContainer>(type);
    root->SetTitle("Main");
    root->SetDocument(this);
    root->Init(false);
    root_ = std::move(root);
    SetModifiedFlag(false);
    return true;
}

bool CWavequillDocBase::DeleteContents() { return false; }

void CWavequillDocBase::NotifyFileUpdate() {
    if (!root_) return;
    vi_OnFileUpdate visitor;
    root_->AcceptVisitor(&visitor);
}

// The settings and the root change only on success; the file version and failure text are reset on
// either outcome.
bool CWavequillDocBase::LoadArchive(CArchive& ar, std::unique_ptr<CContainer>& root, bool editingMode) {
    LoadedPatchDocument loaded;
    // Raises the write-only error for a storing archive; reports every other
    // failure in the result (a newer document after its information box).
    const PatchLoadResult result = ReadPatchArchive(ar, loaded, this, editingMode);
    fileVersion_ = kCurrentDocumentVersion;
    loadFailure_.Empty();
    // Only a damaged document gets a failure text. Other refusals leave it empty, which
    // LoadPluginData takes as nothing to report.
    if (result.status == PatchLoadStatus::kDamaged) {
        loadFailure_ = result.archiveError.IsEmpty() ? result.failureText : result.archiveError;
        if (loadFailure_.IsEmpty()) loadFailure_ = "the document is damaged";
    }
    if (!result.ok()) return false;

    const PatchDocumentSettings& s = loaded.settings;
    // Outside editing mode these five fields keep their earlier values, even though the rest is
    // replaced.
    if (editingMode) {
        pathName_ = s.pathName;
        flagFromFile_ = s.flagFromFile;
        text2_ = s.text2;
        text5_ = s.text5;
        productText_ = s.productText;
    }
    uniqueIdText_ = s.uniqueIdText;
    flagA_ = s.flagA;
    text3_ = s.text3;
    canMono_ = s.canMono;
    panelWidth_ = s.panelWidth;
    panelHeight_ = s.panelHeight;
    flagWord_ = s.flagWord;
    programCount_ = s.programCount;
    vendorText_ = s.vendorText;
    embeddedSkins_ = s.embeddedSkins;

    if (application_) application_->ExtractEmbeddedFiles(std::move(loaded.embeddedFiles));
    root = std::move(loaded.root);
    SetModifiedFlag(false);
    return root != nullptr;
}

// The first enabled module in iteration order wins; children that are not modules are skipped.
// Null when there is none.
CUG* CWavequillDocBase::GetMainModule() const {
    if (!root_) return nullptr;
    it_doc_ob it(root_.get());
    for (it.First(); !it.IsDone(); it.Next()) {
        auto* module = dynamic_cast<CUG*>(it.Current());
        if (module && !module->IsDisabled()) return module;
    }
    return nullptr;
}

int32_t CWavequillDocBase::GetUniqueId() const { return int32_t(TextToFourCC(uniqueIdText_.GetString())); }

void CWavequillDocBase::StoreSnapshot(CMemFile& file) { (void)StoreRootSnapshot(file, root_.get()); }

void CWavequillDocBase::RestoreSnapshot(CMemFile& file) { (void)RestoreRootSnapshot(file, root_, this); }

bool CWavequillDocBase::BrowseForFile(bool open, const CString& fileType, CString& fileName) {
    return application_ && application_->BrowseForFile(open, fileType, fileName);
}

bool CWavequillDocBase::IsSoundRunning() { return application_ && application_->IsSoundRunning(); }

void CWavequillDocBase::StopSound() {
    if (application_) application_->StopSound();
}

void CWavequillDocBase::StartSound() {
    if (application_) application_->StartSound();
}

void CWavequillDocBase::AddIdleClient(CDocOb* object) {
    if (application_) application_->AddIdleClient(object);
}

void CWavequillDocBase::RemoveIdleClient(CDocOb* object) {
    if (application_) application_->RemoveIdleClient(object);
}

void CWavequillDocBase::SetPathName(const CString& path) {
    // Setting the same path again must not mark the document as modified.
    if (path == pathName_) return;
    pathName_ = path;
    SetModifiedFlag(true);
}

// ---------------------------------------------------------------------------

bool CWavequillDocVST::DeleteContents() {
    // Unlike CloseDocument, this does not stop the sound, so the caller must have done so.
    root_.reset();
    return false;
}

namespace {

void ReportRefusedPatch(const std::string& documentPath, const CString& cause) {
    std::fprintf(stderr, kRefusedPatchFormat, documentPath.c_str(), cause.GetString());
}

}  // namespace

bool CWavequillDocVST::LoadPluginData(const CString& dllPath) {
    DeleteContents();
    const std::string modulePath = ResolveDocumentPath(dllPath.GetString());
    // The document being read, for the line of a refusal.
    std::string documentPath = modulePath + kEmbeddedPatchSuffix;
    CString cause;
    try {
        std::unique_ptr<CFile> source;
        std::vector<uint8_t> bytes;
        if (auto resource = LoadModuleResource(modulePath, kPatchResourceType, kPatchResourceId)) {
            bytes = std::move(*resource);
            ScrambleResourceBytes(bytes.data(), bytes.size());
            // The memory file takes an unsigned length, and a larger size would be cut by the
            // cast. root_ is already empty here.
            if (bytes.size() > UINT32_MAX) return false;
            source = std::make_unique<CMemFile>(bytes.data(), unsigned(bytes.size()));
        } else {
            // The same path with ".dat" in place of the extension.
            const size_t slash = modulePath.find_last_of("/\\");
            const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
            const size_t dot = modulePath.find_last_of('.');
            // The dot counts only inside the file name: "/a/plug.dll" gives "/a/plug", while
            // "/a.b/plug" and "/a/.plug" stay whole.
            const std::string stem =
                dot != std::string::npos && dot > nameStart ? modulePath.substr(0, dot) : modulePath;
            const std::string dataPath = stem + ".dat";
            documentPath = dataPath;
            auto file = std::make_unique<CFile>();
            if (!file->Open(dataPath.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
                CString text;
                text.Format(kMissingDataFileFormat, stem.substr(nameStart).c_str(), dataPath.c_str());
                AfxMessageBox(text.GetString(), MB_ICONWARNING | MB_OK);
                return false;
            }
            source = std::move(file);
        }
        // Declared after source and bytes, so the archive is destroyed before the data it reads
        // from.
        CArchive ar(source.get(), CArchive::load, 4096);
        const bool loaded = LoadArchive(ar, root_, false);
        if (loaded && root_ != nullptr) return true;
        cause = GetLoadFailure();
    } catch (const std::exception& e) {
        cause = e.what();
    }
    // Whatever went wrong, nothing of the document stays; the host is told
    // nothing (a newer document had its box), standard error is.
    root_.reset();
    // An exception while reading skips the same reset in LoadArchive, so it is repeated here.
    SetFileVersion(kCurrentDocumentVersion);
    if (!cause.IsEmpty()) ReportRefusedPatch(documentPath, cause);
    return false;
}
