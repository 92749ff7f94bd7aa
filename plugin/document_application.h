// What the document asks of the application that owns it: taking the
// embedded files of a document just read, and the sound engine and idle
// list and file chooser that document objects reach through their document.
// Every operation but the first does nothing unless overridden.
// User-interface thread only.
#pragma once

#include "docmodel/imbedded_file.h"
#include "platform/cstring.h"

class CDocOb;

class DocumentApplication {
public:
    virtual ~DocumentApplication() = default;
    // The embedded files of the document just read (ownership passes).
    virtual void ExtractEmbeddedFiles(EmbeddedFileList files) = 0;
    virtual bool IsSoundRunning() { return false; }
    virtual void StopSound() {}
    virtual void StartSound() {}
    virtual void AddIdleClient(CDocOb* object) { (void)object; }
    virtual void RemoveIdleClient(CDocOb* object) { (void)object; }
    // The file chooser (DocumentHost::BrowseForFile); false: cancelled, or
    // no chooser.
    virtual bool BrowseForFile(bool open, const CString& fileType, CString& fileName) {
        (void)open, (void)fileType, (void)fileName;
        return false;
    }
};
