// The number widths of the software renderer: 16.16 interpolants, 16-bit depth codes and 16-bit
// vectors whose unit length is 8191.
//
// Each width has one defined conversion from floating point (through `Truncate`, so NaN and
// overflow give defined values) and named accessors for its parts. Shifts that could move a bit
// into or out of the sign go through unsigned arithmetic.
#pragma once

#include <cstdint>

#include "engine/core/numeric.h"
#include "engine/core/vector.h"

namespace loomcast {

// ---------------------------------------------------------------------------------------------
// 16.16 fixed point.

/// Signed 16.16 fixed point: the integer part in the high half, the fraction in the low half.
using Fixed16 = int32_t;

inline constexpr Fixed16 kFixedOne = 1 << 16;
inline constexpr Fixed16 kFixedHalf = 1 << 15;

/// The one conversion from floating point: towards zero, saturating, 0 for a NaN.
constexpr Fixed16 ToFixed16(double x) { return Truncate<int32_t>(x * 65536.0); }
constexpr double FromFixed16(Fixed16 x) { return x / 65536.0; }

/// `i` << 16, wrapping as two's complement where the value does not fit.
constexpr Fixed16 IntToFixed16(int32_t i) {
  return static_cast<Fixed16>(static_cast<uint32_t>(i) << 16);
}
/// The integer part, rounded towards minus infinity.
constexpr int32_t FixedFloor(Fixed16 x) { return x >> 16; }
constexpr uint16_t FixedFraction(Fixed16 x) { return static_cast<uint16_t>(x & 0xFFFF); }

/// A value and its change per step, both 16.16: what every edge interpolant is.
struct FixedStepper {
  Fixed16 value = 0;
  Fixed16 step = 0;

  /// Wrapping addition: long walks of out-of-range values stay defined.
  constexpr void Advance() {
    value = static_cast<Fixed16>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step));
  }
};

/// The edge stepper: starts at `a` << 16 biased by 0x800 and steps towards `b` over `n` steps.
/// The step is 0 when `a` and `b` are equal as 16-bit values or `n` is 0; it is computed on the
/// magnitude of the difference and signed towards `b`.
/// A stepper's start at whole value `a`: `a` in 16.16 with the edge steppers' 0x800 bias.
constexpr uint32_t StepperStart(int32_t a) { return (static_cast<uint32_t>(a) << 16) | 0x800; }

constexpr FixedStepper SetupEdgeStep(int32_t a, int32_t b, int32_t n) {
  FixedStepper s;
  s.value = static_cast<Fixed16>(StepperStart(a));
  if (static_cast<int16_t>(a) == static_cast<int16_t>(b) || n == 0) return s;
  const int64_t difference = int64_t{b} - a;
  const int64_t magnitude = (difference < 0 ? -difference : difference) * 65536 / n;
  s.step = Saturate<int32_t>(difference < 0 ? -magnitude : magnitude);
  return s;
}

/// The linear stepper: starts at `from` and steps by (to - from) / n. n = 0 keeps the raw
/// difference; for 0 < n <= 1 a difference of at least n x 0x7FFFFFFF saturates the step.
constexpr FixedStepper SetupLinearStep(Fixed16 from, Fixed16 to, double n) {
  const double difference = static_cast<double>(to) - from;
  FixedStepper s{from, 0};
  if (n == 0) {
    s.step = Truncate<int32_t>(difference);
  } else if (n > 0 && n <= 1 && (difference >= n * 0x7FFFFFFF || -difference >= n * 0x7FFFFFFF)) {
    s.step = difference < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
  } else {
    s.step = Truncate<int32_t>(difference / n);
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// Depth codes.

/// The renderer's 16-bit depth: larger codes are farther. Eye depths between the frame's near and
/// far limits map onto `kDepthCodeNear` .. `kDepthCodeFar`; `kDepthCodeEmpty` marks a pixel that
/// nothing covers.
using DepthCode = uint16_t;

inline constexpr DepthCode kDepthCodeNear = 0x4000;
inline constexpr DepthCode kDepthCodeFar = 0xBFFF;
inline constexpr DepthCode kDepthCodeEmpty = 0xFFFF;

/// What turns a depth into a depth code for one frame. Depths are scaled depths: view z divided by
/// the projection distance, growing away from the eye.
struct DepthMapping {
  double nearDepth = 0;  ///< After the frame's widening; in the transformed depth (see below).
  double farDepth = 0;
  double depthScale = 1;     ///< 2 x (far - near) x 1.000015259254738, or 1 when they are equal.
  bool perspective = false;  ///< Depths are handled as -1/z.

  /// A scaled depth to its code. Under perspective the depth is mapped through -1/z first, so the
  /// limits are in that form too (far is negative).
  constexpr DepthCode Code(double eyeZ) const {
    const double d = perspective ? -(1.0 / eyeZ) : eyeZ;
    if (d < nearDepth) return kDepthCodeNear;
    if (d > farDepth) return kDepthCodeFar;
    return static_cast<DepthCode>(kDepthCodeNear +
                                  Truncate<int32_t>((d - nearDepth) / depthScale * 65535));
  }
};

/// A depth code as a 16.16 interpolant (code << 16), computed unsigned: codes from 0x8000 up
/// would pass 2^31 as a signed shift.
constexpr uint32_t DepthCodeToFixed(DepthCode code) { return static_cast<uint32_t>(code) << 16; }
constexpr DepthCode DepthCodeFromFixed(uint32_t fixed) {
  return static_cast<DepthCode>(fixed >> 16);
}

// ---------------------------------------------------------------------------------------------
// 16-bit vectors.

/// A unit float vector to a `Vector16`, component by component (x 8191, truncated).
constexpr Vector16 ToVector16(double x, double y, double z) {
  return {Truncate<int16_t>(x * kFixedUnit), Truncate<int16_t>(y * kFixedUnit),
          Truncate<int16_t>(z * kFixedUnit)};
}

}  // namespace loomcast
