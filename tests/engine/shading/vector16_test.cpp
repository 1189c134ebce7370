// The 16-bit vectors against the integer mathematics: square roots are floors, unit length is 8191.

#include <gmock/gmock.h>

#include <cmath>

#include "engine/shading/vector16.h"

namespace loomcast {
namespace {

/// The floor of the square root, by bisection on exact integer squares.
int64_t Isqrt(int64_t n) {
  int64_t low = 0, high = 1 << 16;
  while (high - low > 1) {
    const int64_t middle = (low + high) / 2;
    (middle * middle <= n ? low : high) = middle;
  }
  return low;
}

TEST(Vector16, SquareRootsAreFloors) {
  for (int n = 0; n <= 65535; ++n) {
    ASSERT_EQ(IntegerSqrt16(static_cast<uint16_t>(n)), Isqrt(n)) << n;
    ASSERT_EQ(IntegerSqrt32(n), Isqrt(n)) << n;
  }
  // Either side of every square below 2^31.
  for (int64_t root = 1; root * root < (int64_t{1} << 31); ++root) {
    const int64_t square = root * root;
    ASSERT_EQ(IntegerSqrt32(static_cast<int32_t>(square)), root) << square;
    ASSERT_EQ(IntegerSqrt32(static_cast<int32_t>(square - 1)), root - 1) << square - 1;
  }
  EXPECT_EQ(IntegerSqrt32(INT32_MAX), Isqrt(INT32_MAX));
}

TEST(Vector16, NormalisingGivesUnitLengthAndDotsAreCosines) {
  struct Case {
    Vector16 v;
    Vector16 expected;
  };
  for (const Case& c : {Case{{8191, 0, 0}, {8191, 0, 0}}, Case{{100, 0, 0}, {8191, 0, 0}},
                        Case{{0, 0, 0}, {0, 0, 0}}, Case{{-3, 0, 4}, {-4914, 0, 6552}}}) {
    Vector16 v = c.v;
    NormalizeVector16(v);
    EXPECT_EQ(v, c.expected);
  }
  Vector16 odd{1234, -5678, 910};
  NormalizeVector16(odd);
  EXPECT_NEAR(std::hypot(odd.x, odd.y, odd.z), 8191, 3);

  EXPECT_EQ(DotProduct16({8191, 0, 0}, {8191, 0, 0}), 8190);
  // The arithmetic shift rounds down: -8190.0001 becomes -8191.
  EXPECT_EQ(DotProduct16({8191, 0, 0}, {-8191, 0, 0}), -8191);
  EXPECT_EQ(DotProduct16({16000, 0, 0}, {16000, 0, 0}), 8191);
  const double angle = 1.1;
  const Vector16 a = ToVector16(std::cos(angle), std::sin(angle), 0);
  EXPECT_NEAR(DotProduct16(a, {8191, 0, 0}), 8191 * std::cos(angle), 2);
}

}  // namespace
}  // namespace loomcast
