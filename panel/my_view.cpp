/*
 * Shows a container's modules as elements over a background image and keeps them in step with the
 * container. Opening a CMyView makes the elements through each module's CreateVisual; after that,
 * notifications add, replace or rebuild single elements in CMyView_base::OnNotify. CMyView sees
 * each notification first and passes on what it does not finish itself, so an id it returns on
 * early never reaches the base. On a skin change it loads the new image before the base reopens
 * the elements and repaints. CModuleFace is a simple bevelled element that stands in as the frame
 * when no other factory is installed.
 */
#include "panel/my_view.h"

#include <algorithm>

#include "docmodel/container.h"
#include "docmodel/ug.h"
#include "panel/cmenu.h"
#include "panel/sys_colors.h"
#include "panel/wnd_ob.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

namespace panel {
namespace {

// Shared by all views and read at each LoadBackground, so a loader set later has no effect on a
// view until its next load.
BackgroundLoader g_backgroundLoader = nullptr;

// Rounds down to a multiple of step (> 0), also for negative values.
int64_t FloorTo(int64_t v, int64_t step) {
    // Division truncates toward zero, so negative values need one step more: for -5 and 8, q is 0
    // and 0 > -5, which gives -8; for 13 it gives 8.
    const int64_t q = v / step;
    return (q * step > v ? q - 1 : q) * step;
}

// Gives null for a null pointer or an element that is not one of this namespace's, and callers
// then add nothing.
CVisualOb* PanelElement(::CVisualOb* v) { return dynamic_cast<CVisualOb*>(v); }

}  // namespace

void SetBackgroundLoader(BackgroundLoader loader) { g_backgroundLoader = loader; }

// ---------------------------------------------------------------- base

CMyView_base::CMyView_base(CContainer* container) : CPaintObject(nullptr), container_(container) {
    if (container_) container_->Attach(this);
}

CMyView_base::~CMyView_base() { DropContainer(); }

// Clearing the pointer makes a second call harmless, so the destructor can run after the container
// has already gone.
void CMyView_base::DropContainer() {
    if (container_) container_->Detach(this);
    container_ = nullptr;
}

void CMyView_base::OnChildButtonDown(CVisualOb* child, bool takeFocus) {
    if (takeFocus) {
        if (child && child->IsFocusable()) {
            child->SetVisualFocus();
        } else {
            SetVisualFocus();
        }
    }
    if (VisualInputState* s = GetInputState()) s->moved = false;
}

// Compares addresses only and never follows the pointer. The module is cast to CDocOb first
// because notifications carry a CDocOb pointer, and a base class may lie at another address than
// the whole object.
CVisualOb* CMyView_base::FindChildOf(const void* module) {
    if (!module) return nullptr;
    for (CVisualOb* c : children_) {
        if (static_cast<const void*>(static_cast<CDocOb*>(c->GetModule())) == module) return c;
    }
    return nullptr;
}

// The order matters: the element gets its parent first, and opening can set its rectangle (a
// module box takes its size there), so it is constrained only afterwards.
void CMyView_base::AddModuleElement(CDocOb* module) {
    if (!module) return;
    CVisualOb* e = PanelElement(module->CreateVisual(GetViewType()));
    if (!e) return;
    AddOwnedChild(e, false);
    e->Open();
    ConstrainChild(e);
}

void CMyView_base::OnNotify(Notifier* subject, int id, void* arg) {
    // Additions and replacements count only when they come from the own container; from any other
    // subject they are dropped without reaching the base. The container's own end is handled
    // before the switch, so that nothing uses the pointer afterwards.
    Notifier* own = container_ ? static_cast<Notifier*>(container_) : nullptr;
    if (subject && subject == own && (id == kNotifyRemoved || id == kNotifySubjectDestroyed)) {
        DropContainer();
        return;
    }
    switch (id) {
    case kNotifyChildAdded:
        if (subject && subject == own) AddModuleElement(static_cast<CDocOb*>(arg));
        return;
    case kNotifyChildTitleChanged:  // the module was replaced
        if (subject && subject == own) {
            // The same pointer finds the old element and makes the new one. The new element goes
            // to the back, whatever place the old one had.
            if (CVisualOb* old = FindChildOf(arg)) DeleteChild(old);
            AddModuleElement(static_cast<CDocOb*>(arg));
        }
        return;
    case kNotifyModuleChanged:
        // Closing and opening makes the element build itself again; one that is closed is left
        // alone, as it builds when it opens.
        if (CVisualOb* c = FindChildOf(arg); c && c->IsOpen()) {
            c->Close();
            c->Open();
            c->BringToFront();
        }
        return;
    case kNotifySkinChanged: {
        // The open children are copied first, so that the loop does not depend on children_
        // staying unchanged while elements close and open. Closed ones stay closed.
        const std::vector<CVisualOb*> open = [&] {
            std::vector<CVisualOb*> v;
            for (CVisualOb* c : children_)
                if (c->IsOpen()) v.push_back(c);
            return v;
        }();
        for (CVisualOb* c : open) {
            c->Close();
            c->Open();
        }
        InvalidateAll(true);
        return;
    }
    default:
        CPaintObject::OnNotify(subject, id, arg);
        return;
    }
}

// ---------------------------------------------------------------- view

CMyView::CMyView(CContainer* container, int viewKind, PanelViewOptions options)
    : CMyView_base(container), viewKind_(viewKind), options_(std::move(options)) {
    SetFlags(kVisFocusable | kVisGrowsVertically | kVisOwned | kVisGrowsHorizontally | 0x80, true);
    SetSnapToGrid(options_.snapToGrid);
}

CMyView::~CMyView() {
    // Detached before closing, so that closing hears nothing more.
    if (GetContainer()) GetContainer()->Detach(this);
    Close();
}

// Only the panel kind (128) takes the container's own skin; other kinds use what the base finds.
SkinInfo* CMyView::GetSkin() {
    if (viewKind_ == 128 && GetContainer()) return GetContainer()->GetSkin();
    return CMyView_base::GetSkin();
}

void CMyView::BuildContextMenu(CMenu* menu, int x, int y) {
    (void)x, (void)y;
    if (!menu || options_.aboutText.IsEmpty()) return;
    menu->AppendMenu(MF_STRING, UINT_PTR(kAboutCommand), "About...");
    // Makes this view the menu's target, so that the chosen command comes back to
    // HandleMenuCommand.
    if (VisualInputState* s = GetInputState()) s->SetMenuTarget(this);
}

void CMyView::HandleMenuCommand(int id, int x, int y) {
    if (id == kAboutCommand) {
        ShowAbout();
        return;
    }
    CMyView_base::HandleMenuCommand(id, x, y);
}

void CMyView::Open() {
    // Runs only for an empty view, so elements already there are not made twice. Unlike in
    // AddModuleElement, they are not opened one by one; the base Open follows once all are in
    // place and the image is loaded.
    if (Children().empty() && GetContainer()) {
        // In the container's order: its head is in front.
        const CList<CDocOb*>& list = GetContainer()->GetChildren();
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CDocOb* child = list.GetNext(pos);
            CVisualOb* e = child ? PanelElement(child->CreateVisual(viewKind_)) : nullptr;
            if (e) AddOwnedChild(e, false);
        }
    }
    LoadBackground();
    CMyView_base::Open();
}

// Other kinds never get an image, so Paint fills them with the window background.
void CMyView::LoadBackground() {
    if (viewKind_ != 128) return;
    // The previous image is let go when nothing else holds it.
    background_ = g_backgroundLoader ? g_backgroundLoader(GetSkin()) : nullptr;
}

void CMyView::OnNotify(Notifier* subject, int id, void* arg) {
    switch (id) {
    case 4:
        return;
    case 13:
        // Stores the position in the container under this view's kind, so each kind keeps its own;
        // the base does not see this id.
        if (GetContainer() && arg) {
            const POINT* p = static_cast<const POINT*>(arg);
            GetContainer()->SetScrollPosition(viewKind_, p->x, p->y);
        }
        return;
    case kNotifySkinChanged:
        // The image comes first, because the base ends by invalidating everything and that repaint
        // should already show the new one.
        LoadBackground();
        CMyView_base::OnNotify(subject, id, arg);
        return;
    default:
        CMyView_base::OnNotify(subject, id, arg);
        return;
    }
}

void CMyView::Paint(CDC* dc) {
    if (!dc) return;
    if (!background_ || !background_->bitmap.IsValid()) {
        FillWindowBackground(dc);
        return;
    }
    CDC mem;
    mem.CreateCompatibleDC(dc);
    // The bitmap is shared and constant; the cast only satisfies SelectObject, and the bitmap
    // serves purely as a source for copying.
    mem.SelectObject(const_cast<CBitmap*>(&background_->bitmap));
    const int64_t w = background_->bitmap.GetWidth(), h = background_->bitmap.GetHeight();
    RECT c;
    dc->GetClipBox(&c);
    // Drawn once, the image leaves two areas to fill, which do not overlap: with a 640 x 480 image
    // and a clip box of 800 x 600 from 0,0, the lower strip is 800 wide from y 480 and the right
    // one covers x 640 to 800 beside the image.
    if (background_->mode != 0) {
        dc->BitBlt(0, 0, int32_t(w), int32_t(h), &mem, 0, 0, SRCCOPY);
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        const RECT below{c.left, int32_t(h), c.right, c.bottom};
        const RECT right{int32_t(w), 0, c.right, int32_t(h)};
        if (c.bottom > h) dc->FillSolidRect(&below, window);
        if (c.right > w) dc->FillSolidRect(&right, window);
        return;
    }
    // Starts at the tile that holds the clip box's corner, so only tiles touching the box are
    // copied: for width 100 and a box from 250 to 420 they start at 200, 300 and 400.
    for (int64_t y = FloorTo(c.top, h); y < c.bottom; y += h)
        for (int64_t x = FloorTo(c.left, w); x < c.right; x += w)
            dc->BitBlt(int32_t(x), int32_t(y), int32_t(w), int32_t(h), &mem, 0, 0, SRCCOPY);
}

void CMyView::ShowAbout() {
    // The text goes by value: nothing is left for a later About to change.
    const CString text = options_.aboutText;
    if (text.IsEmpty()) return;
    // Without a host window or its window system nothing is shown.
    Wnd* w = GetHostWindow();
    if (w && w->GetWindowSystem()) w->GetWindowSystem()->ShowAboutDialog(text);
}

// ---------------------------------------------------------------- faces

CModuleFace::CModuleFace(CUG* module) : CPaintObject(module) { SetFlags(kVisMovable, true); }

// Listens to the module from the first opening on; the test keeps a reopened face from attaching
// twice.
void CModuleFace::Open() {
    if (CUG* m = GetModule()) {
        Notifier* n = m;
        if (!n->IsAttached(this)) n->Attach(this);
    }
    CPaintObject::Open();
}

void CModuleFace::Paint(CDC* dc) {
    if (!dc) return;
    RECT c;
    GetClientArea(&c);
    dc->FillSolidRect(&c, GetSysColor(COLOR_BTNFACE));
    CPen light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const CPen* old = dc->SelectObject(&light);
    // Light along the left and top, dark along the right and bottom, which makes the face look
    // raised. The rectangle's right and bottom lie just outside it, hence the -1 for the dark
    // lines.
    const POINT upper[] = {{c.left, c.bottom - 1}, {c.left, c.top}, {c.right, c.top}};
    dc->Polyline(upper, 3);
    dc->SelectObject(&dark);
    const POINT lower[] = {{c.right - 1, c.top + 1}, {c.right - 1, c.bottom - 1}, {c.left, c.bottom - 1}};
    dc->Polyline(lower, 3);
    dc->SelectObject(old);
    if (CUG* m = GetModule()) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        RECT t{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
        dc->DrawText(m->GetTitle().GetString(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

namespace {
::CVisualOb* MakeModuleFace(CUG* module) { return new CModuleFace(module); }
}  // namespace

// An existing frame factory is kept, so this one takes effect only if it finds the slot empty.
void InstallModuleFaces() {
    ModuleVisualServices services = GetModuleVisualServices();
    if (!services.createFrame) services.createFrame = MakeModuleFace;
    SetModuleVisualServices(services);
}

}  // namespace panel
