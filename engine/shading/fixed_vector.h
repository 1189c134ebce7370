// Arithmetic on 16-bit vectors of unit length `kFixedUnit` (8191): integer square roots, the
// normalisation and the dot product that the per-pixel lighting works with, and the turning of a
// pixel back into an eye-space point.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// A pixel being lit: its column and line (y downwards) and its depth code.
struct PixelRecord {
  int16_t x = 0;
  int16_t y = 0;
  DepthCode depth = kDepthCodeNear;
};

/// floor(sqrt(n)).
[[nodiscard]] uint16_t IntegerSqrt16(uint16_t n);
/// floor(sqrt(n)) for 0 <= n < 2^31; 0 for a negative n.
[[nodiscard]] uint16_t IntegerSqrt32(int32_t n);

/// Scales `v` to length `kFixedUnit`. Vectors already within about 1.5% of unit length take one
/// Newton step from the unit instead of a square root. A zero vector stays zero. Defined for
/// squared lengths below 2^31 (components up to about 26,000).
void NormalizeVector16(Vector16& v);

/// The dot product of two vectors in units of `kFixedUnit`, clamped to +-8191: two unit vectors
/// give at most 8190.
[[nodiscard]] int32_t DotProduct16(Vector16 a, Vector16 b);

/// The eye-space point of a pixel, scaled by the frame's projection factors into the lighting
/// code's position units.
[[nodiscard]] Vec3 ScreenToEye16(const ScanlineFrame& frame, PixelRecord pixel);

}  // namespace loomcast
