// Small elements for the element-framework tests: a list-holding element
// with switchable answers, a root that owns the tree's input state, and a
// module that keeps one rectangle per view kind.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docmodel/ug.h"
#include "panel/paint_object.h"
#include "panel/visual_ob.h"
#include "platform/gfx/dc.h"
#include "platform/win/wnd.h"

namespace panel_test {



class TestElement : public panel::CVisualOb {
public:
    explicit TestElement(std::string name = "", RECT r = RECT{0, 0, 0, 0}, bool accepts = true)
        : name(std::move(name)), accepts(accepts) {
        SetRect(&r);
    }
    ~TestElement() override {
        if (deaths) deaths->push_back(name);
    }

    std::unique_ptr<panel::it_visual_ob> CreateChildIterator() override {
        return std::make_unique<panel::it_visual_ob_list>(children);
    }
    void InvalidateAll(bool) override {}
    void Draw(CDC*) override {}
    void GetClientArea(RECT* out) override {
        RECT r = Rect();
        *out = RECT{0, 0, int32_t(int64_t(r.right) - r.left), int32_t(int64_t(r.bottom) - r.top)};
    }
    bool AcceptsMouse() override { return accepts; }
    int GetLayer() override { return layer; }
    int GetGridSize() override { return grid; }
    CString GetToolTipText() override {
        if (!tip.empty()) return CString(tip.c_str());
        return CVisualOb::GetToolTipText();
    }

    // Names of the children from the front to the back.
    std::string Order();

    std::string name;
    bool accepts;
    int layer = 100;
    int grid = 1;
    std::string tip;
    std::list<panel::CVisualOb*> children;
    std::vector<std::string>* deaths = nullptr;
};

// The root of a tree: it owns the input state and stands for the window.
class TestRoot : public TestElement {
public:
    explicit TestRoot(RECT r = RECT{0, 0, 200, 200}) : TestElement("root", r) {}
    panel::VisualInputState* GetInputState() override { return &state; }
    Wnd* GetHostWindow() override { return host; }
    bool IsWndOb() const override { return true; }
    int GetViewType() override { return viewType; }
    // The window-backed end of every invalidation: the requests are logged.
    void InvalidateArea(RECT r) override { invalidated.push_back(r); }

    panel::VisualInputState state;
    Wnd* host = nullptr;
    int viewType = 128;
    std::vector<RECT> invalidated;
};

// A windowless element with a list of children.
class TestPaint : public panel::CPaintObject {
public:
    explicit TestPaint(std::string name = "", RECT r = RECT{0, 0, 0, 0}, CUG* module = nullptr)
        : panel::CPaintObject(module), name(std::move(name)) {
        SetRect(&r);
    }
    std::unique_ptr<panel::it_visual_ob> CreateChildIterator() override {
        return std::make_unique<panel::it_visual_ob_list>(children);
    }
    bool AcceptsMouse() override { return accepts; }
    SIZE GetPreferredSize() override { return preferred; }
    int GetLayer() override { return layer; }
    CString GetToolTipText() override {
        if (!tip.empty()) return CString(tip.c_str());
        return panel::CPaintObject::GetToolTipText();
    }
    void OnAncestorMoved(POINT delta) override {
        moves.push_back(delta);
        panel::CPaintObject::OnAncestorMoved(delta);
    }
    void Paint(CDC* dc) override;  // fills the client area with `colour` when set

    std::string name;
    bool accepts = true;
    SIZE preferred{10, 10};
    int layer = 100;
    std::string tip;
    int64_t colour = -1;
    std::list<panel::CVisualOb*> children;
    std::vector<POINT> moves;
    std::vector<std::string>* deaths = nullptr;
    ~TestPaint() override {
        if (deaths) deaths->push_back(name);
    }
};

inline std::string TestElement::Order() {
    std::string s;
    for (panel::CVisualOb* c : children) {
        std::string n = "?";
        if (auto* e = dynamic_cast<TestElement*>(c)) n = e->name;
        if (auto* e = dynamic_cast<TestPaint*>(c)) n = e->name;
        s += (s.empty() ? "" : ",") + n;
    }
    return s;
}

// A module with a rectangle per view kind; SetRect reports a change with
// notification 35 as modules do.
class RectModule : public CUG {
public:
    RECT GetRect(int viewKind) override { return rects[viewKind]; }
    void SetRect(int viewKind, const RECT& r) override {
        ++setCalls;
        if (rects[viewKind] == r) return;
        rects[viewKind] = r;
        Notify(kNotifyRectChanged, reinterpret_cast<void*>(intptr_t(viewKind)));
    }
    std::map<int, RECT> rects;
    int setCalls = 0;
};

inline void TestPaint::Paint(CDC* dc) {
    if (colour < 0) return;
    RECT c;
    GetClientArea(&c);
    dc->FillSolidRect(&c, COLORREF(colour));
}

}  // namespace panel_test
