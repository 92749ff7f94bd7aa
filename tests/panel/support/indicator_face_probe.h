// Finds the faces of indicator modules in an element tree: the skin-image
// control whose parameter mapper drives it from the control, and the
// readout watching it.
#pragma once

#include <vector>

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "panel/controls/indicator_faces.h"
#include "panel/visual_ob.h"
#include "tests/panel/support/visual_tree.h"

class generic_parameter;

namespace indicatortest {

inline panel::CMyBmpCtrl* ImageOf(panel::CVisualOb* root, generic_parameter* control) {
    for (panel::CMyBmpCtrl* c : paneltest::FindAll<panel::CMyBmpCtrl>(root))
        if (auto* m = dynamic_cast<panel::control_mapper_bmc_param*>(c->GetMapper());
            m && m->GetWatchedParameter() == control)
            return c;
    return nullptr;
}

inline panel::CIndicatorReadout* ReadoutOf(panel::CVisualOb* root, generic_parameter* control) {
    for (panel::CIndicatorReadout* r : paneltest::FindAll<panel::CIndicatorReadout>(root))
        if (r->GetWatchedParameter() == control) return r;
    return nullptr;
}

}  // namespace indicatortest
