/*
 * Shows a fixed 20 by 20 folder picture and turns a left press into a file dialog whose result
 * goes to the watched parameter. Open creates the child window and builds the picture from the
 * character table; OnPaint then copies it. The file type and name held here link the two sides:
 * Watch and OnValueChanged fill them from the parameter, and Browse hands them to the document's
 * dialog and writes the name back.
 */
#include "panel/controls/browse_button.h"

#include <cstring>
#include <iterator>

#include "docmodel/doc_ob.h"
#include "params/generic_parameter.h"
#include "platform/gfx/dc.h"

namespace panel {

namespace {

// "IDB_BROWSE_BTNU": a raised button face with a folder over an ellipsis,
// one character a pixel.
constexpr int kBrowseSide = 20;
constexpr const char* kBrowseFace[kBrowseSide] = {
    "WWWWWWWWWWWWWWWWWWWk",  //
    "W.................gk",  //
    "W.................gk",  //
    "W.................gk",  //
    "W...oooo..........gk",  //
    "W..oyyyyo.........gk",  //
    "W..oooooooooooo...gk",  //
    "W..oyyyyyyyyyyo...gk",  //
    "W..oyyyyyyyyyyo...gk",  //
    "W..oyyyyyyyyyyo...gk",  //
    "W..oyyyyyyyyyyo...gk",  //
    "W..oyyyyyyyyyyo...gk",  //
    "W..oooooooooooo...gk",  //
    "W.................gk",  //
    "W.................gk",  //
    "W...bb..bb..bb....gk",  //
    "W...bb..bb..bb....gk",  //
    "W.................gk",  //
    "Wggggggggggggggggggk",  //
    "kkkkkkkkkkkkkkkkkkkk",  //
};

uint32_t FacePixel(char c) {
    switch (c) {
    case 'W': return 0xFFFFFF;
    case 'g': return 0x808080;
    case 'k': return 0x404040;
    case 'o': return 0x806000;
    case 'y': return 0xFFD040;
    case 'b': return 0x000000;
    default: return 0xD4D0C8;  // the button face
    }
}

Wnd* HostingWindow(CVisualOb& element) {
    CVisualOb* parent = element.GetParent();
    return parent ? parent->GetHostWindow() : nullptr;
}

}  // namespace

bool LoadBitmapResource(const char* name, CBitmap& out) {
    out.DeleteObject();
    if (name == nullptr || std::strcmp(name, "IDB_BROWSE_BTNU") != 0) return false;
    // The negative height asks for a top-down bitmap, so that y = 0 is the top row, as in the
    // character table.
    if (!out.CreateDIBSection(kBrowseSide, -kBrowseSide, 32)) return false;
    const PixelTarget pixels = out.Target();
    for (int y = 0; y < kBrowseSide; ++y)
        for (int x = 0; x < kBrowseSide && kBrowseFace[y][x] != '\0'; ++x) pixels.Set(x, y, FacePixel(kBrowseFace[y][x]));
    return true;
}

CMyBrowseButton::CMyBrowseButton() = default;

void CMyBrowseButton::Watch(generic_parameter* parameter) {
    ParamWatcher::Watch(parameter);
    // A null parameter leaves the type as it was: "wav" at first, or the type of the last
    // parameter watched.
    if (parameter) fileType_ = parameter->GetFileType();
}

void CMyBrowseButton::OnValueChanged() {
    if (generic_parameter* p = GetWatchedParameter()) fileName_ = p->GetValueText();
}

bool CMyBrowseButton::Browse() {
    DocumentHost* document = GetDocument();
    if (document == nullptr || !document->BrowseForFile(true, fileType_, fileName_)) return false;
    if (generic_parameter* p = GetWatchedParameter()) p->SetValueText(fileName_);
    return true;
}

void CMyBrowseButton::Open() {
    Wnd* host = HostingWindow(*this);
    // The window is created only once and only under a parent with a host window. The picture is
    // loaded only after that succeeds, while the element itself opens either way.
    if (host && !IsWindow() && Create("BUTTON", "", kBrowseButtonStyle, GetRectInWindow(), host, kBrowseButtonControlId))
        LoadBitmapResource("IDB_BROWSE_BTNU", face_);
    CVisualOb::Open();
    if (generic_parameter* p = GetWatchedParameter()) fileName_ = p->GetValueText();
}

void CMyBrowseButton::OnPaint(PaintContext& pc) {
    CDC dc;
    BeginDraw(dc, pc);
    RECT r;
    GetClientRect(&r);
    // The one image serves every state, as a bitmap button with only its
    // normal image shows it.
    if (!face_.IsValid()) {
        dc.FillSolidRect(&r, stdctl::kFace);
        return;
    }
    CDC source;
    source.CreateCompatibleDC(&dc);
    source.SelectObject(&face_);
    // Copied without scaling: a client area larger than 20 by 20 is not filled by stretching.
    dc.BitBlt(0, 0, r.right - r.left, r.bottom - r.top, &source, 0, 0, SRCCOPY);
}

void CMyBrowseButton::OnLButtonDown(UINT, POINT) {
    ActivateViaParent();
    Browse();
}

}  // namespace panel
