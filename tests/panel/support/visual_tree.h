// Finding elements in an open panel's element tree, and where a window
// lies on the headless screen.
#pragma once

#include "panel/visual_ob.h"
#include "platform/win/wnd.h"

#include <functional>
#include <vector>

namespace paneltest {

// Every element from `root` down, depth first, each before its children.
inline void Walk(panel::CVisualOb* root, const std::function<void(panel::CVisualOb*)>& visit) {
    if (root == nullptr) return;
    visit(root);
    auto it = root->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) Walk(it->Current(), visit);
}

// The elements of type T in walking order.
template <class T>
std::vector<T*> FindAll(panel::CVisualOb* root) {
    std::vector<T*> found;
    Walk(root, [&](panel::CVisualOb* e) {
        if (auto* t = dynamic_cast<T*>(e)) found.push_back(t);
    });
    return found;
}

// The first element of type T that `wanted` accepts (any, without it).
template <class T>
T* FindFirst(panel::CVisualOb* root, const std::function<bool(T*)>& wanted = nullptr) {
    for (T* t : FindAll<T>(root))
        if (!wanted || wanted(t)) return t;
    return nullptr;
}

// The middle of a window, in the screen's (the surface's) coordinates.
inline POINT Middle(const Wnd& w) {
    RECT r;
    w.GetWindowRect(&r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace paneltest
