/*
 * Returns timeGetTime's milliseconds, which wrap to zero after about 49.7 days.
 */
#include <cstdint>
#include <windows.h>
#include <mmsystem.h>

uint32_t WqSystemTimeGetTime() { return uint32_t(::timeGetTime()); }
