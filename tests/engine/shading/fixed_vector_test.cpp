/*
 * Compares the integer vector arithmetic with the same sums in double precision. Roots and dot
 * products must agree exactly, while normalising and the way back from screen to eye are allowed
 * the rounding that their formats cost. A unit vector has length 8191 here, and dot products are
 * divided by 8192. The generators have fixed seeds, so a failing index can be run again.
 */
#include "engine/shading/fixed_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace loomcast {
namespace {

TEST(IntegerSqrt, IsTheFloorOfTheSquareRoot) {
  // The counter is 32 bits wide because a uint16_t would wrap from 65535 to 0 and never leave the
  // loop.
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    ASSERT_EQ(IntegerSqrt16(static_cast<uint16_t>(n)), std::floor(std::sqrt(double(n)))) << n;
  }
  std::mt19937 random(1);
  std::uniform_int_distribution<int32_t> any(0, INT32_MAX);
  // The root steps at perfect squares: 67108864 is 8192 squared and gives 8192, while 67108863
  // must still give 8191.
  std::vector<int32_t> values = {0x7FFF,   0x8000,        0xFFFF,  0x10000, 67108864,
                                 67108863, (1 << 20) - 1, 1 << 24, 1 << 28, INT32_MAX};
  for (int i = 0; i < 100000; ++i) values.push_back(any(random));
  for (const int32_t n : values) {
    ASSERT_EQ(IntegerSqrt32(n), static_cast<uint16_t>(std::floor(std::sqrt(double(n))))) << n;
  }
}

TEST(NormalizeVector16, GivesTheUnitVector) {
  // The three cases of the text: already unit, short, and zero.
  Vector16 unit{8191, 0, 0}, shortOne{100, 0, 0}, zero{};
  NormalizeVector16(unit);
  NormalizeVector16(shortOne);
  NormalizeVector16(zero);
  EXPECT_EQ(unit, (Vector16{8191, 0, 0}));
  EXPECT_EQ(shortOne, (Vector16{8191, 0, 0}));
  EXPECT_EQ(zero, (Vector16{}));

  std::mt19937 random(2);
  std::uniform_int_distribution<int> component(-15000, 15000);
  std::uniform_real_distribution<double> nearUnit(0.986, 1.014);
  for (int i = 0; i < 20000; ++i) {
    Vector16 v{static_cast<int16_t>(component(random)), static_cast<int16_t>(component(random)),
               static_cast<int16_t>(component(random))};
    if (i % 2) {
      // Close to unit length, where a single Newton step stands for the square root.
      const double length = std::hypot(v.x, v.y, v.z) / (8191 * nearUnit(random));
      // All three components were drawn as zero. Dividing by this length would give NaN, which has
      // no defined conversion to int16_t.
      if (length == 0) continue;
      v = {static_cast<int16_t>(v.x / length), static_cast<int16_t>(v.y / length),
           static_cast<int16_t>(v.z / length)};
    }
    const double length = std::hypot(double(v.x), double(v.y), double(v.z));
    if (length == 0) continue;
    Vector16 n = v;
    NormalizeVector16(n);
    // Truncation, the Newton step near unit length, and the floor of the square root, which
    // lengthens a short vector's result by up to 8191 / length.
    const double tolerance = 2 + 8191 / (length - 1);
    // The tolerance is about 3 at length 8191 but about 85 at length 100, where flooring the root
    // weighs far more.
    EXPECT_NEAR(n.x, v.x * 8191 / length, tolerance) << i;
    EXPECT_NEAR(n.y, v.y * 8191 / length, tolerance) << i;
    EXPECT_NEAR(n.z, v.z * 8191 / length, tolerance) << i;
  }
}

TEST(DotProduct16, IsTheProductInUnitsShiftedAndClamped) {
  // 8191 x 8191 / 8192 is just above 8190, so the product of a unit vector with itself falls one
  // short of 8191.
  EXPECT_EQ(DotProduct16({8191, 0, 0}, {8191, 0, 0}), 8190);
  // The arithmetic shift rounds down: opposite unit vectors give -8191.
  EXPECT_EQ(DotProduct16({8191, 0, 0}, {-8191, 0, 0}), -8191);
  // 16000 x 16000 / 8192 would be 31250, which the clamp cuts to 8191.
  EXPECT_EQ(DotProduct16({16000, 0, 0}, {16000, 0, 0}), 8191);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> component(-8191, 8191);
  for (int i = 0; i < 10000; ++i) {
    const Vector16 a{static_cast<int16_t>(component(random)),
                     static_cast<int16_t>(component(random)),
                     static_cast<int16_t>(component(random))};
    const Vector16 b{static_cast<int16_t>(component(random)),
                     static_cast<int16_t>(component(random)),
                     static_cast<int16_t>(component(random))};
    // Doubles hold these sums exactly and 8192 is a power of two, so the comparison needs no
    // tolerance.
    const double exact = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / 8192;
    EXPECT_EQ(DotProduct16(a, b), std::clamp(std::floor(exact), -8191.0, 8191.0)) << i;
  }
}

TEST(ScreenToEye16, UndoesTheProjectionOfAnEyePoint) {
  FrameArena arena;
  ScanlineFrame frame{arena};
  // Depths are kept as -1/z, which puts the near limit at z = 2 and the far one at z = 40.
  frame.depth = {.nearDepth = -1 / 2.0, .farDepth = -1 / 40.0, .perspective = true};
  frame.quarter = {.centreX = 320, .centreY = 240, .scaleX = 400, .scaleY = 400};
  frame.view.projectionFactors = {1, 1, 1};
  EXPECT_FLOAT_EQ(ScreenToEye16(frame, {0, 0, kDepthCodeNear}).z, 2.0f);

  const double range = frame.depth.farDepth - frame.depth.nearDepth;
  for (const Vec3d eye : {Vec3d{0.3, -0.2, 3}, Vec3d{-4, 2.5, 17}, Vec3d{1, 1, 39}}) {
    // For z = 3 this is 0x4000 + (-1/3 + 1/2) / 0.475 x 32768, about 27881.5, which rounds to
    // 27882.
    const double code = 0x4000 + (-1 / eye.z - frame.depth.nearDepth) / range * 32768;
    const PixelRecord pixel{static_cast<int16_t>(std::lround(320 + 400 * eye.x / eye.z)),
                            static_cast<int16_t>(std::lround(240 + 400 * eye.y / eye.z)),
                            static_cast<DepthCode>(std::lround(code))};
    // A step in -1/z grows by z squared when turned back into z, so one depth code is worth about
    // 0.0001 at z = 3 and 0.022 at z = 39.
    const Vec3 back = ScreenToEye16(frame, pixel);
    // One pixel and one depth code of rounding.
    EXPECT_NEAR(back.z, eye.z, eye.z * eye.z * range / 32768 + 1e-4);
    EXPECT_NEAR(back.x, eye.x, eye.z / 400 + 1e-3);
    EXPECT_NEAR(back.y, eye.y, eye.z / 400 + 1e-3);
  }
}

}  // namespace
}  // namespace loomcast
