// The faces of the indicator modules that are not plain skin images: the
// volt meter's readout, a right-aligned label on black that shows the
// watched control's value text in white. White is the label's unset colour,
// which a label otherwise trades for its font category's colour when it
// opens; the readout keeps it, so that the reading stays legible on its
// black ground whatever colour the skin gives its labels. It is sized for
// a reading as wide as "-888.888" (its text when it opens is only the first
// reading), so that a negative reading keeps its sign.
//
// User-interface thread only.
#pragma once

#include "panel/controls/text_label.h"

namespace panel {

class CIndicatorReadout : public CMyTextLabel {
public:
    CIndicatorReadout();
    void Open() override;
    SIZE GetPreferredSize() override;
};

}  // namespace panel
