// The browse button beside a file-name field: a small owner-drawn button
// whose face is the built-in bitmap "IDB_BROWSE_BTNU". It follows a text
// parameter (usually one naming a file): the file type comes from the
// parameter, the file name from its value. A click opens the application's
// open-file dialog for that type, starting at that name; OK writes the
// chosen name to the parameter, cancel changes nothing. Without a parameter
// the dialog is for "wav" files and the choice stays in the button.
//
// User-interface thread only.
#pragma once

#include "panel/wnd_ob.h"
#include "params/param_watcher.h"
#include "platform/cstring.h"
#include "platform/gfx/bitmap.h"
#include "platform/win/controls/std_controls.h"

namespace panel {

// WS_CHILD WS_VISIBLE WS_CLIPSIBLINGS WS_TABSTOP BS_OWNERDRAW
constexpr DWORD kBrowseButtonStyle = 0x5401000B;
constexpr UINT kBrowseButtonControlId = 1;

// A bitmap built into the plug-in, by resource name ("IDB_BROWSE_BTNU");
// false (and `out` left empty) for a name it does not hold.
bool LoadBitmapResource(const char* name, CBitmap& out);

class CMyBrowseButton : public Button, public CWndOb, public ParamWatcher {
public:
    CMyBrowseButton();

    // Follows the parameter and takes its file type.
    void Watch(generic_parameter* parameter) override;
    const CString& GetFileType() const { return fileType_; }
    const CString& GetFileName() const { return fileName_; }

    // The open-file dialog of the element's document; on OK the choice
    // becomes the parameter's value text. True on OK.
    bool Browse();

    // Element operations.
    void Open() override;
    SIZE GetPreferredSize() override { return SIZE{20, 20}; }

    // Parameter reports: the file name follows the value.
    void OnValueChanged() override;

    // Window messages: the face is the bitmap; a left press browses (it is
    // not passed on, so the button never holds the mouse).
    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;

private:
    CString fileType_{"wav"};
    CString fileName_;
    CBitmap face_;
};

}  // namespace panel
