// FlushDenormal: keeps recursive filter and follower states out of the
// denormal range, where every operation costs many times the usual.
//
// Any thread; no state.
#pragma once

// Adding and subtracting a tiny number sends values far below audibility to
// 0 (those under about 6e-26, every denormal among them: the sum rounds them
// away) and leaves every other value as it is, or as good as it is.
inline float FlushDenormal(float v) {
    v += 1e-18f;
    v -= 1e-18f;
    return v;
}
