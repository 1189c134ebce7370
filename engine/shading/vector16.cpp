/*
 * Does the integer vector arithmetic of the pixel stages. The square roots take a table seed
 * scaled to the size of the input, refine it with a fixed number of Newton steps and correct the
 * last unit; normalisation builds on the 32-bit one. The eye point of a pixel is worked out in
 * floating point from the frame's projection.
 */
#include "engine/shading/vector16.h"

#include <algorithm>
#include <array>

#include "engine/shading/frame_state.h"

namespace loomcast {

namespace {

/// First estimates of the square root of 0..15.
constexpr std::array<uint8_t, 16> kSqrtSeed = {1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4};

}  // namespace

uint16_t IntegerSqrt16(uint16_t n) {
  // Zero must leave here: its seed 1 would become 0 after one step, and the next step would divide
  // by it.
  if (n == 0) return 0;
  uint32_t s;
  if (n >= 0x1000) {
    s = uint32_t{kSqrtSeed[n >> 12]} << 6;
  } else if (n >= 0x100) {
    s = uint32_t{kSqrtSeed[n >> 8]} << 4;
  } else if (n >= 0x10) {
    s = uint32_t{kSqrtSeed[n >> 4]} * 4;
  } else {
    s = kSqrtSeed[n];
  }
  for (int step = 0; step < 2; ++step) {
    s = (static_cast<uint16_t>(n / s) + s) >> 1;
  }
  // The steps can end one too high. For n = 3 the seed 2 goes to 1 and back to 2; 2 * 2 exceeds 3,
  // so the result is 1.
  return static_cast<uint16_t>(s * s > n ? s - 1 : s);
}

uint16_t IntegerSqrt32(int32_t n) {
  if (n <= 0x7FFF) return IntegerSqrt16(static_cast<uint16_t>(std::max(n, 0)));
  const auto u = static_cast<uint32_t>(n);
  uint16_t s;
  if ((u >> 16) == 0) {
    s = 218;
  } else if (u >= 1u << 28) {
    // With n below 2^31 the index is at most 7, so the largest seed is 3 << 14 = 49152, which
    // still fits 16 bits.
    s = static_cast<uint16_t>(kSqrtSeed[u >> 28] << 14);
  } else if (u >= 1u << 24) {
    s = static_cast<uint16_t>(kSqrtSeed[u >> 24] << 12);
  } else if (u >= 1u << 20) {
    s = static_cast<uint16_t>(kSqrtSeed[u >> 20] << 10);
  } else {
    s = static_cast<uint16_t>(kSqrtSeed[u >> 16] << 8);
  }
  for (int step = 0; step < 3; ++step) {
    s = static_cast<uint16_t>((u / s + s) >> 1);
  }
  return static_cast<uint64_t>(s) * s > u ? static_cast<uint16_t>(s - 1) : s;
}

void NormalizeVector16(Vector16& v) {
  const int64_t d64 = int64_t{v.x} * v.x + int64_t{v.y} * v.y + int64_t{v.z} * v.z;
  // Squares beyond 31 bits are longer than the routines take: such a vector is halved first.
  Vector16 w = v;
  int64_t d = d64;
  // (30000, 30000, 30000) has a square sum of 2.7e9, so it is halved to 15000 each. The length is
  // then 25980 and each component ends as 4729.
  while (d > INT32_MAX) {
    w = {static_cast<int16_t>(w.x / 2), static_cast<int16_t>(w.y / 2),
         static_cast<int16_t>(w.z / 2)};
    d = int64_t{w.x} * w.x + int64_t{w.y} * w.y + int64_t{w.z} * w.z;
  }
  const auto d32 = static_cast<uint32_t>(d);
  // Within about 1.5% of unit length one Newton step from the unit is enough.
  const uint32_t band = d32 >> 16;
  // A vector of length 8100 has d32 = 65610000 and band 1001; the step gives (8010 + 8191) >> 1 =
  // 8100.
  const int32_t length = band >= 993 && band <= 1054
                             ? static_cast<int32_t>((d32 / 8191 + 8191) >> 1)
                             : IntegerSqrt32(static_cast<int32_t>(d32));
  if (length == 0) {
    v = {};
    return;
  }
  const auto scale = [length](int16_t c) {
    return static_cast<int16_t>(int32_t{c} * kFixedUnit / length);
  };
  v = {scale(w.x), scale(w.y), scale(w.z)};
}

int32_t DotProduct16(Vector16 a, Vector16 b) {
  // Summed in 64 bits, so that vectors longer than unit length are clamped rather than wrapped.
  const int64_t sum = int64_t{a.y} * b.y + int64_t{a.z} * b.z + int64_t{a.x} * b.x;
  // The shift rounds down, so a sum of -1 gives -1 while a sum of 1 gives 0.
  return static_cast<int32_t>(std::clamp<int64_t>(sum >> 13, -kFixedUnit, kFixedUnit));
}

Vec3 ScreenToEye16(const ScanlineFrame& frame, PixelRecord pixel) {
  const DepthMapping& depth = frame.depth;
  const double range = depth.farDepth - depth.nearDepth;
  // The factor is 1/32768: a code equal to `kDepthCodeNear` gives `nearDepth`, and one 32768 above
  // it would give `farDepth`.
  float z = static_cast<float>((int32_t{pixel.depth} - kDepthCodeNear) * range * 3.0517578125e-5 +
                               depth.nearDepth);
  const QuarterProjection& q = frame.quarter;
  float x, y;
  if (depth.perspective) {
    // In perspective the interpolated value is a reciprocal, so 0.01 becomes z = -100. The offsets
    // from the centre are then multiplied by that z, which the parallel case does not need.
    z = -(1 / z);
    x = (pixel.x - q.centreX) * z / q.scaleX;
    y = (pixel.y - q.centreY) * z / q.scaleY;
  } else {
    x = (pixel.x - q.centreX) / q.scaleX;
    y = (pixel.y - q.centreY) / q.scaleY;
  }
  const LightingProjection& p = frame.lighting;
  return MakeVec3(x * p.factorX, y * p.factorY, z * p.factorZ);
}

}  // namespace loomcast
