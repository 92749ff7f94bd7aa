/*
 * Shows the main module's panel in the host's window, or renders it without a screen into pixels
 * or a PNG file. Both routes set module and size with SetUpEditorView and run DecorateEditorView
 * before the view opens. The free functions use a view of their own, while wq_vst_editor keeps one
 * view for its whole life and opens and closes it as the host asks.
 */
#include "plugin/wq_vst_editor.h"

#include "docmodel/ug.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/gfx/png_image.h"
#include "platform/surface.h"
#include "platform/win/headless.h"
#include "plugin/wq_vst.h"

#include <cstdint>

namespace {

// Keeps the low 16 bits, the width of the host's rectangle fields: 600 stays 600, while 40000
// would become -25536.
int16_t Cut16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Opens a closed view without a screen, paints it once and copies its
// pixels; the view is closed again afterwards.
bool RenderViewHeadless(CWavequillViewVST& view, Surface& pixels, CString& error) {
    // Rendering closes the view at the end, which would take an open editor away from the user.
    if (view.IsOpen()) {
        error = "the editor is open";
        return false;
    }
    view.SetParentWindow(nullptr);
    if (!view.Open(&error)) return false;
    {
        // The inner block ends the driver before view.Close(), while the window system it works on
        // still belongs to an open view.
        HeadlessDriver driver(*view.GetWindowSystem());
        driver.Pump();
        const SurfaceView s = driver.Surface();
        pixels.Resize(s.width, s.height);
        const SurfaceView out = pixels.View();
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) out.SetPixel(x, y, s.Pixel(x, y));
    }
    view.Close();
    return true;
}

}  // namespace

void SetUpEditorView(CWavequillViewVST& view, CWavequillDocBase* doc) {
    // Without a document the view gets no module and an empty rectangle.
    view.SetModule(doc != nullptr ? doc->GetMainModule() : nullptr);
    const int32_t width = doc != nullptr ? doc->GetPanelWidth() : 0;
    const int32_t height = doc != nullptr ? doc->GetPanelHeight() : 0;
    view.SetRect(RECT{0, 0, width, height});
}

void DecorateEditorView(CWavequillViewVST& view, CWavequillDocBase* doc) {
    // The main module again, from the document of the module the view shows.
    if (CUG* main = doc != nullptr ? doc->GetMainModule() : nullptr) main->DecorateView(&view);
}

bool RenderEditorHeadless(CWavequillDocBase* doc, Surface& pixels, CString& error) {
    CWavequillViewVST view;
    SetUpEditorView(view, doc);
    DecorateEditorView(view, doc);
    return RenderViewHeadless(view, pixels, error);
}

bool WriteEditorPng(CWavequillDocBase* doc, const CString& path, CString& error) {
    Surface pixels;
    // Rendered before the file is opened, so a failed rendering neither creates a file nor
    // truncates an existing one.
    if (!RenderEditorHeadless(doc, pixels, error)) return false;
    const int width = pixels.Width(), height = pixels.Height();
    try {
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
            error = "cannot write " + path;
            return false;
        }
        WritePngToStream(&file, &width, &height, pixels.Pixels().data(), false);
        // Closed inside the try, so that a CException at closing is reported like a failed write.
        file.Close();
    } catch (const CException&) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

wq_vst_editor::wq_vst_editor(WqVst* effect) : AEffEditor(effect), vst(effect) {
    SetUpEditorView(view, vst->GetApplication().GetDocument());
    // Taken once from the document's panel size, so getRect can answer before the editor is ever
    // opened.
    const RECT& r = view.GetRect();
    rect.top = 0;
    rect.left = 0;
    rect.bottom = Cut16(r.bottom);
    rect.right = Cut16(r.right);
}

wq_vst_editor::~wq_vst_editor() { view.Close(); }

// The host receives a pointer to a member; it stays valid as long as the editor and is not the
// host's to free.
bool wq_vst_editor::getRect(ERect** out) {
    *out = &rect;
    return true;
}

bool wq_vst_editor::open(void* ptr) {
    // A second open succeeds but keeps the first window; ptr is ignored until close.
    if (view.IsOpen()) return true;
    systemWindow = ptr;
    view.SetParentWindow(ptr);
    DecorateEditorView(view, vst->GetApplication().GetDocument());
    openError.Empty();
    if (!view.Open(&openError)) {
        systemWindow = nullptr;
        return false;
    }
    return true;
}

void wq_vst_editor::close() {
    view.Close();
    systemWindow = nullptr;
}

void wq_vst_editor::idle() {
    // While the view is open, fxIdle leaves this work to the editor, so it must be done here.
    vst->ServiceIdle();
    view.Idle();
}

bool wq_vst_editor::RenderHeadless(Surface& pixels, CString& error) {
    // Uses the editor's own view, so the call fails while the editor is open. The null parent set
    // for rendering does no harm, as open sets the window again.
    DecorateEditorView(view, vst->GetApplication().GetDocument());
    return RenderViewHeadless(view, pixels, error);
}
