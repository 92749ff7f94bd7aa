// Finds the faces of indicator modules in an element tree: the skin-image
// control whose parameter mapper drives it from the control, and the
// readout watching it.
#pragma once

#include <vector>

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "panel/controls/indicator_faces.h"
#include "panel/visual_ob.h"

class generic_parameter;

namespace indicatortest {

// Depth first: every element of the kind at or under e.
template <class T>
void Collect(panel::CVisualOb* e, std::vector<T*>& found) {
    if (e == nullptr) return;
    if (auto* t = dynamic_cast<T*>(e)) found.push_back(t);
    auto it = e->CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) Collect(it->Current(), found);
}

inline panel::CMyBmpCtrl* ImageOf(panel::CVisualOb* root, generic_parameter* control) {
    std::vector<panel::CMyBmpCtrl*> all;
    Collect(root, all);
    for (panel::CMyBmpCtrl* c : all)
        if (auto* m = dynamic_cast<panel::control_mapper_bmc_param*>(c->GetMapper());
            m && m->GetWatchedParameter() == control)
            return c;
    return nullptr;
}

inline panel::CIndicatorReadout* ReadoutOf(panel::CVisualOb* root, generic_parameter* control) {
    std::vector<panel::CIndicatorReadout*> all;
    Collect(root, all);
    for (panel::CIndicatorReadout* r : all)
        if (r->GetWatchedParameter() == control) return r;
    return nullptr;
}

}  // namespace indicatortest
