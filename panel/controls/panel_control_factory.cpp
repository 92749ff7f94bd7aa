/*
 * Builds skin-image controls for parameters and registers the one factory object that hands them
 * out.
 */
#include "panel/controls/panel_control_factory.h"

#include "panel/controls/bmp_ctrl.h"
#include "params/param_controls.h"

#include <mutex>

namespace panel {

::CVisualOb* PanelControlFactory::CreateBmpCtrl(const CString& image, generic_parameter* mapped) {
    return CreateParamBmpCtrl(image, mapped);
}

void InstallPanelControlFactory() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, because only its address is handed over and must stay valid afterwards.
        static PanelControlFactory factory;
        SetParamControlFactory(&factory);
    });
}

}  // namespace panel
