/*
 * Does the integer arithmetic of per-pixel lighting. NormalizeVector16 rescales a vector by a
 * length from the integer square roots, and DotProduct16 answers in the same unit. ScreenToEye16
 * stands apart: it undoes depth coding and projection in floating point.
 */
#include "engine/shading/fixed_vector.h"

#include <algorithm>
#include <array>

namespace loomcast {

namespace {

/// First estimates of the square roots of 0..15.
constexpr std::array<uint8_t, 16> kSqrtSeed = {1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4};

/// Squared lengths from 993 << 16 to 1054 << 16 lie within about 1.5% of unit length.
constexpr uint32_t kNearUnitLow = 993;
constexpr uint32_t kNearUnitHigh = 1054;

}  // namespace

uint16_t IntegerSqrt16(uint16_t n) {
  if (n == 0) return 0;
  // The highest nonzero hex digit picks the seed, scaled by the root of its place value: 0x2400
  // starts at 2 << 6 = 128, and the two steps give 100, then 96.
  uint32_t s = n >= 0x1000  ? uint32_t{kSqrtSeed[n >> 12]} << 6
               : n >= 0x100 ? uint32_t{kSqrtSeed[n >> 8]} << 4
               : n >= 0x10  ? uint32_t{kSqrtSeed[n >> 4]} * 4
                            : uint32_t{kSqrtSeed[n]};
  for (int step = 0; step < 2; ++step) s = (n / s + s) >> 1;
  // The steps can end one too high: 15 goes 4, 3, 4 and is set back to 3.
  return static_cast<uint16_t>(s * s > n ? s - 1 : s);
}

uint16_t IntegerSqrt32(int32_t n) {
  if (n <= 0x7FFF) return IntegerSqrt16(static_cast<uint16_t>(std::max(n, 0)));
  const auto u = static_cast<uint32_t>(n);
  const auto seed = [&](int shift, int scale) {
    return static_cast<uint16_t>(uint32_t{kSqrtSeed[u >> shift]} << scale);
  };
  // Since u is below 2^31, the top index is at most 7, and its seed of 3 << 14 still fits 16 bits.
  uint16_t s = (u >> 16) == 0  ? uint16_t{218}
               : u >= 1u << 28 ? seed(28, 14)
               : u >= 1u << 24 ? seed(24, 12)
               : u >= 1u << 20 ? seed(20, 10)
                               : seed(16, 8);
  for (int step = 0; step < 3; ++step) s = static_cast<uint16_t>((u / s + s) >> 1);
  return uint32_t{s} * s > u ? static_cast<uint16_t>(s - 1) : s;
}

void NormalizeVector16(Vector16& v) {
  const auto squared = static_cast<uint32_t>(
      std::min<int64_t>(int64_t{v.x} * v.x + int64_t{v.y} * v.y + int64_t{v.z} * v.z, UINT32_MAX));
  const uint32_t high = squared >> 16;
  const uint32_t length =
      high >= kNearUnitLow && high <= kNearUnitHigh
          ? (squared / kFixedUnit + kFixedUnit) >> 1
          : IntegerSqrt32(static_cast<int32_t>(std::min<uint32_t>(squared, INT32_MAX)));
  if (length == 0) {
    v = {};
    return;
  }
  const auto scale = [&](int16_t c) {
    // The length is made signed, or a negative component would be divided as a huge unsigned
    // number.
    return static_cast<int16_t>(int32_t{c} * kFixedUnit / static_cast<int32_t>(length));
  };
  v = {scale(v.x), scale(v.y), scale(v.z)};
}

int32_t DotProduct16(Vector16 a, Vector16 b) {
  const int64_t sum = int64_t{a.y} * b.y + int64_t{a.z} * b.z + int64_t{a.x} * b.x;
  // The shift divides by 8192 and rounds down, so along an axis opposite unit vectors give -8191
  // but equal ones 8190.
  return static_cast<int32_t>(std::clamp<int64_t>(sum >> 13, -kFixedUnit, kFixedUnit));
}

Vec3 ScreenToEye16(const ScanlineFrame& frame, PixelRecord pixel) {
  const DepthMapping& depth = frame.depth;
  const QuarterProjection& q = frame.quarter;
  const float range = static_cast<float>(depth.farDepth - depth.nearDepth);
  float z = static_cast<float>(pixel.depth - kDepthCodeNear) * range * 3.0517578125e-5f +
            static_cast<float>(depth.nearDepth);
  float x = 0, y = 0;
  if (depth.perspective) {
    // Undoes the -1/z form of perspective depth codes. It comes first because x and y grow with
    // the recovered z.
    z = -(1 / z);
    x = (pixel.x - q.centreX) * z / q.scaleX;
    y = (pixel.y - q.centreY) * z / q.scaleY;
  } else {
    x = (pixel.x - q.centreX) / q.scaleX;
    y = (pixel.y - q.centreY) / q.scaleY;
  }
  const Vec3d& factors = frame.view.projectionFactors;
  return MakeVec3(x * factors.x, y * factors.y, z * factors.z);
}

}  // namespace loomcast
