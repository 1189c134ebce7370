// Conversions between numbers that are defined for every input and equal on every build.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

namespace loomcast {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kRadiansPerDegree = 0.0174532925199433;

constexpr double ToRadians(double degrees) { return degrees * kRadiansPerDegree; }
constexpr double ToDegrees(double radians) { return radians / kRadiansPerDegree; }

/// The one way from floating point to an integer: towards zero, saturating, and 0 for a NaN.
template <std::integral Int = int32_t>
constexpr Int Truncate(double x) {
  using Limits = std::numeric_limits<Int>;
  // The common case first: one range test, which a NaN fails as well.
  if (x > static_cast<double>(Limits::min()) && x < static_cast<double>(Limits::max())) {
    return static_cast<Int>(x);
  }
  if (x >= static_cast<double>(Limits::max())) return Limits::max();
  if (x <= static_cast<double>(Limits::min())) return Limits::min();
  return 0;
}

/// `Truncate` for a value that the caller has already shown to lie strictly inside `Int`'s range
/// (a NaN never does): the same result without the range tests, for the innermost loops.
template <std::integral Int = int32_t>
constexpr Int TruncateInRange(double x) {
  assert(x > static_cast<double>(std::numeric_limits<Int>::min()) &&
         x < static_cast<double>(std::numeric_limits<Int>::max()));
  return static_cast<Int>(x);
}

/// `Truncate` after rounding halves away from zero.
template <std::integral Int = int32_t>
constexpr Int Round(double x) {
  return Truncate<Int>(x < 0 ? x - 0.5 : x + 0.5);
}

/// The value of `Int` that is nearest to `value`.
template <std::integral Int>
constexpr Int Saturate(std::integral auto value) {
  using Limits = std::numeric_limits<Int>;
  if (std::cmp_less(value, Limits::min())) return Limits::min();
  return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<Int>(value);
}

/// For values that are not negative and a positive step.
template <std::integral Int>
constexpr Int DivideRoundingUp(Int value, std::type_identity_t<Int> step) {
  return value / step + (value % step != 0);
}
template <std::integral Int>
constexpr Int RoundUp(Int value, std::type_identity_t<Int> step) {
  return DivideRoundingUp(value, step) * step;
}

inline double Hypot(double a, double b) { return std::sqrt(a * a + b * b); }

/// 0..1 as 0..65535.
constexpr uint16_t FractionToU16(double x) { return Truncate<uint16_t>(x * 65535); }

/// The screen coordinate of a point that is out of range.
inline constexpr int16_t kOffScreen = std::numeric_limits<int16_t>::min();

constexpr int16_t ToShortOr8000(double x) {
  return x > -32768 && x < 32767 ? Truncate<int16_t>(x) : kOffScreen;
}

constexpr int32_t RoundToIntOr8000(double x) {
  constexpr double kLimit = 2147385345;
  return x > -kLimit && x < kLimit ? Round(x) : 0x8000;
}

/// From `a` to `b` as the 16.16 fraction `t` goes from 0 to 1. The product wraps at 32 bits.
constexpr int32_t LerpFixed16(int32_t a, int32_t b, int32_t t) {
  const auto start = static_cast<uint32_t>(a);
  const uint32_t product = (static_cast<uint32_t>(b) - start) * static_cast<uint32_t>(t) + 0x8000;
  return static_cast<int32_t>(start + static_cast<uint32_t>(static_cast<int32_t>(product) >> 16));
}

}  // namespace loomcast
