// Ctl_Text: the document side of "Text Entry", one text per program. Its
// twin (ug_text_entry) puts the current program's text out on "Text Out";
// every program's text reaches it in "pval" messages (CControl). On the
// panel the text is edited in an edit box; while "Text Out" is wired to a
// file-name input a browse button stands beside the box.
//
// Titled "Program Name" the control also serves as the list of program
// names: its enum list is "=0," followed by every program's text.
//
// User-interface thread only.
#pragma once

#include "docmodel/control.h"
#include "platform/cstring.h"

class Ctl_Text : public CControl {
    DECLARE_SERIAL(Ctl_Text)

public:
    // The file type before any wire gave one (no plug reports it).
    static constexpr const char* kNoFileType = "xxx";

    explicit Ctl_Text(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);

    // The stored record is the control's; the file type is not stored.
    void Serialize(CArchive& ar) override { CControl::Serialize(ar); }

    // A file type other than the one last adopted rebuilds the face.
    void SetSizeText(const CString& text) override;
    const CString& GetSizeText() const { return fileType_; }

    // Through the plug at the far end of the first wire of "Text Out";
    // false and empty while it is not wired.
    bool IsFilename() override;
    CString GetFileType() override;
    CString GetEnumList() override;
    int32_t GetMaxValue() override;

    // The edit box, or a group of the edit box and the browse button.
    void PopulateVisual(CVisualOb* visual) override;

private:
    CPlug2* ConnectedPlug();
    bool IsProgramNameList();

    CString fileType_{kNoFileType};
};

void RegisterTextEntryClasses();
