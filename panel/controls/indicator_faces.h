// The faces of the indicator modules that are not plain skin images: the
// volt meter's readout, a right-aligned label on black that shows the
// watched control's value text in white. White is the label's unset colour,
// which a label otherwise trades for its font category's colour when it
// opens; the readout keeps it, so that the reading stays legible on its
// black ground whatever colour the skin gives its labels.
//
// User-interface thread only.
#pragma once

#include "panel/controls/text_label.h"

namespace panel {

class CIndicatorReadout : public CMyTextLabel {
public:
    CIndicatorReadout();
    void Open() override;
};

}  // namespace panel
