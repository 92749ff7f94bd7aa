// Logic level of a signal input, with hysteresis: a low level goes high when
// the value rises above 1/3 (3.33 V) and a high level goes low when it falls
// below 1/6 (1.67 V); in between, and for a value that is not a number, the
// level stays as it was.
#pragma once

// The thresholds as the 32-bit floats that the comparisons use.
inline constexpr float kGateHighThreshold = 0.33333334f;
inline constexpr float kGateLowThreshold = 0.16666667f;

// Updates level from value; true when the level changed. Any thread,
// wait-free.
bool UpdateGateState(float value, bool& level);
