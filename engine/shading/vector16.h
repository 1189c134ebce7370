// Arithmetic on `Vector16`s, the 16-bit vectors of unit length 8191 that the pixel stages light
// with: integer square roots, normalisation and the dot product, and the eye point of a pixel.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "engine/shading/fixed_point.h"

namespace loomcast {

struct ScanlineFrame;

/// Floor of the square root.
uint16_t IntegerSqrt16(uint16_t n);
/// Floor of the square root, for 0 <= n < 2^31.
uint16_t IntegerSqrt32(int32_t n);

/// Scales `v` to length `kFixedUnit`; a zero vector stays zero. Components up to about 26,000.
void NormalizeVector16(Vector16& v);

/// (a . b) >> 13, limited to +-`kFixedUnit`: two unit vectors give at most 8190.
int32_t DotProduct16(Vector16 a, Vector16 b);

/// A pixel of the frame and its depth.
struct PixelRecord {
  int16_t x = 0;
  int16_t y = 0;
  DepthCode depth = kDepthCodeNear;
};

/// The eye point under a pixel, scaled by the frame's projection factors into the lighting units.
Vec3 ScreenToEye16(const ScanlineFrame& frame, PixelRecord pixel);

}  // namespace loomcast
