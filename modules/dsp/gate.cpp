// Logic level with hysteresis.
#include "modules/dsp/gate.h"

bool UpdateGateState(float value, bool& level) {
    // Both comparisons are false for a value that is not a number.
    if (level) {
        if (value < kGateLowThreshold) {
            level = false;
            return true;
        }
    } else if (value > kGateHighThreshold) {
        level = true;
        return true;
    }
    return false;
}
