// Colour arithmetic the picture cases work their expected texels out with: the exact sRGB
// curve, saturate, the stored byte of a value, and a per-channel comparison with a tolerance.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tools/content/image.h"

inline double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline double linearToSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
inline double saturate(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }
inline int byteOf(double v) { return int(std::lround(saturate(v) * 255.0)); }

inline std::vector<int> rgba(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Each channel within tolerance of expected.
inline ::testing::AssertionResult near(Rgba actual, std::vector<int> expected, int tolerance) {
  const std::vector<int> got = rgba(actual);
  for (size_t i = 0; i < 4; ++i) {
    if (std::abs(got[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                                           << "), expected (" << expected[0] << ", " << expected[1] << ", "
                                           << expected[2] << ", " << expected[3] << ") within " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}
