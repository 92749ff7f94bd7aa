// Golden-image comparison for the drawing tests: a surface must equal
// golden/<name>.png pixel for pixel. On a mismatch the actual image and a
// diff image (differing pixels magenta, the rest darkened) are written into
// the build folder and named in the failure. With UPDATE_GOLDEN=1 in the
// environment the golden image is rewritten from the surface instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/surface.h"

::testing::AssertionResult MatchesGolden(const SurfaceView& actual, const std::string& name);
