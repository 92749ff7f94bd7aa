// CVisualOb: the base of every element of the editor's panel: a rectangle in
// a tree of elements, optionally bound to one module of the document, with a
// flag word, a tab index and the virtual operations every element kind
// overrides. Children are reached only through the iterator an element makes
// (visual_iterators.h); the head of a child list is its frontmost child.
//
// Geometry lives in the module when there is one (one rectangle per view
// kind); rectangles are in the parent's coordinates, and an element's own
// coordinates start at its rectangle's top-left corner shifted by its scroll
// offset.
//
// The input state (focus, keyboard sink, capture, menu target, press point,
// last click, moved flag) belongs to the root of a tree, one per editor
// (VisualInputState), so that two editors in one process never share it.
//
// Trees are built in this order: construct, set the module, add to the
// parent, open the parent; an element is closed before it is deleted.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "docmodel/observers.h"
#include "docmodel/panel_services.h"
#include "panel/visual_iterators.h"
#include "platform/cstring.h"
#include "platform/win/win_defs.h"
#include "platform/win_types.h"

class CDC;
class CMenu;
class CUG;
class DocumentHost;
class SkinInfo;
class Wnd;
class generic_parameter;
struct TOOLINFO;
struct TOOLTIPTEXT;

namespace panel {

// Element flags. Bits 0x1, 0x80, 0x8000 and 0x20000 are set by some element
// kinds and carry no behaviour.
enum : uint32_t {
    kVisStructureBackground = 0x2,
    kVisCentred = 0x4,
    kVisOpen = 0x8,
    kVisGrowsHorizontally = 0x10,
    kVisUserSized = 0x20,
    kVisReadOnly = 0x40,
    kVisOwned = 0x100,
    kVisMovable = 0x200,
    kVisSelectionHighlight = 0x400,
    kVisGrowsVertically = 0x800,
    kVisClickThrough = 0x1000,
    kVisParentContextMenu = 0x2000,
    kVisToolTip = 0x4000,
    kVisFocusable = 0x10000,
    kVisRepaintOnMove = 0x40000,
    kVisParentToolTip = 0x80000,
    kVisFixedRoot = 0x100000,
    kVisAutoSize = 0x200000,
};

// Layers: within one parent, wires stay behind frames and frames behind
// everything else.
enum : int { kLayerWire = 0, kLayerGroupFrame = 1, kLayerDefault = 100 };

// Notification ids the base reacts to besides those of observers.h.
enum : int { kNotifyBringToFront = 51, kNotifySendToBack = 55 };

// Menu command ids: commands in this range always go to the parent.
constexpr int kParentCommandFirst = 32908;
constexpr int kParentCommandLast = 33908;
// Program menu items: program i has the id kProgramCommandFirst + i; at
// most kMaxProgramMenuItems programs are offered, so the ids never reach the
// range above 35127.
constexpr int kProgramCommandFirst = 34927;
constexpr int kMaxProgramMenuItems = 201;
// A second press sooner than this after a single press is a double click.
constexpr uint32_t kDoubleClickMs = 200;
// Tooltips wrap at this width.
constexpr int kToolTipWidth = 128;

class CVisualOb;

// The input state of one element tree (one editor). Its root owns it. Every
// element it points at knows it, so that the element's destructor clears the
// references to it, and the state's destructor tells the elements it points
// at that it is gone.
class VisualInputState {
public:
    VisualInputState() = default;
    ~VisualInputState();
    VisualInputState(const VisualInputState&) = delete;
    VisualInputState& operator=(const VisualInputState&) = delete;

    CVisualOb* Focus() const { return focus_; }
    CVisualOb* KeyboardSink() const { return sink_; }
    CVisualOb* Capture() const { return capture_; }
    CVisualOb* MenuTarget() const { return menuTarget_; }
    void SetFocus(CVisualOb* v) { Set(focus_, v); }
    void SetKeyboardSink(CVisualOb* v) { Set(sink_, v); }
    void SetCapture(CVisualOb* v) { Set(capture_, v); }
    void SetMenuTarget(CVisualOb* v) { Set(menuTarget_, v); }

    POINT pressPoint{};
    uint32_t lastClickTime = 0;
    bool hasClicked = false;  // lastClickTime holds a press
    bool moved = false;
    // The text handed to the last tooltip request.
    CString toolTipText;

    // Clears every reference to the element.
    void Forget(const CVisualOb* v);

private:
    void Set(CVisualOb*& slot, CVisualOb* v);
    void Release(CVisualOb* old);

    CVisualOb* focus_ = nullptr;
    CVisualOb* sink_ = nullptr;
    CVisualOb* capture_ = nullptr;
    CVisualOb* menuTarget_ = nullptr;
};

class CVisualOb : public ::CVisualOb, public Notifiable {
public:
    explicit CVisualOb(CUG* module = nullptr);
    // Clears the input state's references to this element; does not delete
    // the children (owned children are deleted by Close).
    ~CVisualOb() override;
    CVisualOb(const CVisualOb&) = delete;
    CVisualOb& operator=(const CVisualOb&) = delete;

    // Virtual operations.
    void OnNotify(Notifier* subject, int id, void* arg) override;
    virtual POINT GetScrollOffset() { return POINT{0, 0}; }
    virtual CString GetToolTipText();
    virtual int GetGridSize() { return 1; }
    virtual SkinInfo* GetSkin();
    virtual std::unique_ptr<it_visual_ob> CreateChildIterator();
    virtual Wnd* GetHostWindow();
    virtual void OnVisualKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnVisualKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnVisualChar(UINT ch, UINT repeat, UINT flags);
    virtual POINT* MapToScreen(POINT* out, int x, int y);
    virtual void CaptureMouse();
    virtual bool IsFocusable() { return TestFlags(kVisFocusable); }
    virtual bool AcceptsMouse() { return false; }
    virtual void OnVisualKillFocus();
    virtual void ConstrainChild(CVisualOb* child);
    virtual int GetViewType();
    virtual void MoveBy(POINT delta);
    virtual void AdoptSelectedChildren(CVisualOb* from) { (void)from; }
    virtual void OnDropSelection(POINT p);
    virtual void OnChildButtonDown(CVisualOb* child, bool takeFocus);
    virtual void OnChildButtonUp(CVisualOb* child);
    virtual void OnVisualLButtonDown(UINT flags, int x, int y);
    virtual void OnVisualLButtonUp(UINT flags, int x, int y);
    virtual void OnVisualMouseMove(UINT flags, int x, int y);
    virtual void OnVisualLButtonDblClk(UINT flags, int x, int y) { (void)flags, (void)x, (void)y; }
    // The mouse wheel over the element, (x, y) in its coordinates; true
    // when the element used it (otherwise its parent is offered it).
    virtual bool OnVisualMouseWheel(UINT flags, int delta, int x, int y) {
        (void)flags, (void)delta, (void)x, (void)y;
        return false;
    }
    virtual void InvalidateAll(bool erase) = 0;
    virtual void Draw(CDC* dc) = 0;
    virtual void BringToFront();
    virtual void SendToBack();
    virtual void ApplyTopZOrder();
    virtual void ApplyBottomZOrder();
    virtual void SetVisualFocus();
    virtual CUG* GetModule() { return module_; }
    virtual void SetModule(CUG* module) { module_ = module; }
    virtual void SetSelected(bool selected);
    virtual bool IsSelected();
    virtual void BuildContextMenu(CMenu* menu, int x, int y);
    virtual void HandleMenuCommand(int id, int x, int y);
    virtual void OnAncestorMoved(POINT delta);
    virtual void Close();
    virtual void Open();
    virtual void SetRect(const RECT* r);
    virtual void GetRect(RECT* out);
    virtual void GetClientArea(RECT* out) = 0;
    virtual int GetLayer() { return kLayerDefault; }
    virtual bool ContainsPoint(POINT p);
    virtual void InvalidateArea(RECT r) { (void)r; }
    virtual SIZE GetPreferredSize() { return SIZE{10, 10}; }
    virtual void AddChild(CVisualOb* child, bool atFront);
    virtual void RemoveChild(CVisualOb* child);
    virtual void AutoSize(CVisualOb* changedChild);
    // The input state of the tree: the parent's; a root that owns one
    // answers it (null for a tree without one: input then does nothing).
    virtual VisualInputState* GetInputState();
    // A window-backed element answers true and ends the chains of mapping,
    // capture and invalidation.
    virtual bool IsWndOb() const { return false; }

    // Non-virtual operations.
    void AddOwnedChild(CVisualOb* child, bool atFront);
    // Closes, removes and deletes the child. Inside an input dispatch of the
    // host window's system the deletion waits for the end of the dispatch
    // (the child may be the element whose handler is running); it leaves
    // the tree at once.
    void DeleteChild(CVisualOb* child);
    void OpenChildren();
    void CloseChildren();
    void DeleteOwnedChildren();
    bool SetFlags(uint32_t bits, bool on) override;
    bool TestFlags(uint32_t bits) const { return (flags_ & bits) != 0; }
    uint32_t GetFlags() const { return flags_; }
    void MoveRectBy(POINT delta);
    void ResizeBy(POINT delta);
    void MoveChildToFront(CVisualOb* child);
    void MoveChildToBack(CVisualOb* child);
    CVisualOb* FindVisualAt(POINT p, bool* hit = nullptr);
    void MapPointTo(CVisualOb* target, POINT* point);
    CVisualOb* FindWndOb();
    // The document of the nearest element with a module; null when no
    // element on the way up has one.
    DocumentHost* GetDocument();
    POINT GetChildrenExtent();
    RECT GetRectInWindow();
    bool IsModuleSelected();
    void ConstrainSelectedChildren();
    void MoveSelectedChildrenBy(POINT delta);

    CVisualOb* GetParent() const { return parent_; }
    // Only AddChild, RemoveChild and the iterators set it.
    void SetParent(CVisualOb* parent) { parent_ = parent; }
    int GetTabIndex() const { return tabIndex_; }
    void SetTabIndex(int index) { tabIndex_ = index; }
    bool IsOpen() const { return TestFlags(kVisOpen); }
    RECT Rect() {
        RECT r;
        GetRect(&r);
        return r;
    }

    // Input routing (non-virtual operations of the element base).
    void DispatchButtonDown(UINT flags, int x, int y);
    void DispatchButtonUp(UINT flags, int x, int y);
    void DispatchDrag(UINT flags, int x, int y);
    void ActivateViaParent();
    CVisualOb* GetCaptureVisual();
    void ReleaseVisualCapture();
    void HandleNavigationChar(UINT ch);
    void FocusNextInTabOrder(bool forward);
    // Offers the programs of an enumerated parameter (0 to its maximum
    // value, at most kMaxProgramMenuItems) at (x, y) in screen coordinates.
    void TrackProgramMenu(int x, int y, generic_parameter* parameter);

    // Routing from the messages of the window that carries this element
    // (a window-backed element, or a root view): p is in the window's client
    // coordinates.
    void RouteLButtonDown(UINT flags, POINT p);
    void RouteMouseMove(UINT flags, POINT p);
    void RouteLButtonUp(UINT flags, POINT p);
    void CancelVisualCapture();
    void RouteKeyDown(UINT key, UINT repeat, UINT flags);
    void RouteKeyUp(UINT key, UINT repeat, UINT flags);
    void RouteChar(UINT ch, UINT repeat, UINT flags);
    // The wheel goes to the element under p (or holding the capture) and up
    // its parents until one uses it.
    bool RouteMouseWheel(UINT flags, int delta, POINT p);
    void ShowContextMenu(POINT screen, POINT p);
    // The window's tooltip hooks (Wnd::OnToolHitTest, Wnd::OnToolTipNeedText).
    INT_PTR ToolHitTest(POINT p, TOOLINFO* info);
    bool OnToolTipNeedText(TOOLTIPTEXT* text);

protected:
    // Detaches from the module's notifier (Close does it).
    void DetachModule();
    // The clock of the host window's system, else the process clock.
    uint32_t NowMs();
    bool ShiftDown();

private:
    friend class VisualInputState;
    // The state that points at this element, if any.
    VisualInputState* referencedBy_ = nullptr;

    RECT rect_{0, 0, 0, 0};
    CUG* module_;
    uint32_t flags_ = 0;
    CVisualOb* parent_ = nullptr;
    int tabIndex_ = -1;
};

}  // namespace panel

namespace panel {
// Draws the open children of an element that the context can show, from the
// back to the front, each with the viewport origin at its top-left corner.
void DrawChildren(CVisualOb* parent, CDC* dc);
}  // namespace panel
