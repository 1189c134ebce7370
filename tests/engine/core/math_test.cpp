/*
 * Pins down the numeric edge cases of the core math: saturating conversions, fixed point,
 * matrices, range-checked vectors, polygon winding and pixel rectangles. Exact comparison is used
 * where the result must be free of rounding error, and IsNear where rounding is expected.
 * Functions that can fail are tested on both sides of their limit, and for what they leave behind
 * after a failure. The matrix failures also report through the host, so a RecordingHost has to be
 * alive before the calls whose messages are checked.
 */
#include <random>

#include "engine/core/checked_vector.h"
#include "engine/core/geometry.h"
#include "engine/core/matrix.h"
#include "engine/core/numeric.h"
#include "engine/core/pixel_rect.h"
#include "tests/support/core/matchers.h"
#include "tests/support/core/recording_host.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

TEST(Numeric, ConversionsAreDefinedEverywhere) {
  EXPECT_EQ(Truncate(NAN), 0);
  EXPECT_EQ(Truncate(-2.9), -2);
  EXPECT_EQ(Truncate(1e300), INT32_MAX);
  EXPECT_EQ(Truncate<int64_t>(-INFINITY), INT64_MIN);
  // 2^63 is one more than INT64_MAX and exactly representable as a double, so it must already
  // saturate.
  EXPECT_EQ(Truncate<int64_t>(0x1p63), INT64_MAX);
  EXPECT_EQ(Truncate<uint8_t>(-1), 0);
  // At and just inside the limits, where the in-range test hands over to the saturation.
  EXPECT_EQ(Truncate(2147483646.9), INT32_MAX - 1);
  EXPECT_EQ(Truncate(2147483647.0), INT32_MAX);
  EXPECT_EQ(Truncate(-2147483647.9), INT32_MIN + 1);
  EXPECT_EQ(Truncate(-2147483648.0), INT32_MIN);
  EXPECT_EQ(Truncate<uint16_t>(-0.5), 0);
  EXPECT_EQ(Truncate<uint16_t>(65534.99), 65534);
  EXPECT_EQ(Truncate<uint16_t>(65535.0), 65535);
  EXPECT_EQ(Saturate<int16_t>(40000u), INT16_MAX);
  // The upper limit is exclusive here: 32767 itself counts as off screen, while -32767.9 is
  // truncated to -32767 and kept.
  EXPECT_EQ(ToShortOr8000(32767), kOffScreen);
  EXPECT_EQ(ToShortOr8000(-32767.9), -32767);
  EXPECT_EQ(RoundToIntOr8000(-2.5), -3);
  EXPECT_EQ(RoundToIntOr8000(NAN), 0x8000);
  // 0x4000 is a quarter of 0x10000, so the result is 200 - 100 / 4 = 175. The next line lands on
  // 1.5 and rounds up to 2.
  EXPECT_EQ(LerpFixed16(200, 100, 0x4000), 175);
  EXPECT_EQ(LerpFixed16(0, 3, 0x8000), 2);
  EXPECT_THAT(FloatToFixed16Triple({-1, 0.5, 0}), ElementsAre(0x7FFF0000, 0x8000, 0));
  // Bit 31 is ignored and bit 30 carries the sign. The high half 0x7FFF is therefore 32767 - 32768
  // = -1, 0x4000 is 16384 - 32768 = -16384, and 0x80008000 loses its top bit and reads as 0.5.
  EXPECT_EQ(Fixed16TripleToFloat({0x7FFF0000, 0x40000000, 0x80008000}), (Vec3{-1, -16384, 0.5}));
}

TEST(Matrix, QuarterAndHalfTurnsAreExactAndRightHanded) {
  // The comparison is exact, so the cosine of 90 degrees must be a true zero and not the tiny
  // remainder that pi / 2 in floating point gives.
  EXPECT_EQ(Matrix4::RotationX(90).TransformPoint(Vec3{1, 2, 3}), (Vec3{1, -3, 2}));
  EXPECT_EQ(Matrix4::RotationY(90).TransformPoint(Vec3{1, 2, 3}), (Vec3{3, 2, -1}));
  EXPECT_EQ(Matrix4::RotationZ(90).TransformPoint(Vec3{1, 2, 3}), (Vec3{-2, 1, 3}));
  EXPECT_EQ(Matrix4::RotationZ(-180), Matrix4::Scaling({-1, -1, 1}));
  // About the upright through (1, 0): the origin swings round it to (1, -1).
  EXPECT_THAT(Matrix4::RotationAboutLine(90, {1, 0, 0}, {1, 0, 5}).TransformPoint(Vec3{0, 0, 2}),
              IsNear(Vec3{1, -1, 2}));
}

TEST(Matrix, LaterTransformsApplyLater) {
  Matrix4 matrix;
  matrix.Translate(1, 0, 0);
  matrix.RotateZ(90);
  matrix.Scale(1, 3, 1);
  // The point goes from (1, 0, 5) to (2, 0, 5) by the translation, to (0, 2, 5) by the turn and to
  // (0, 6, 5) by the scaling.
  EXPECT_EQ(matrix.TransformPoint(Vec3{1, 0, 5}), (Vec3{0, 6, 5}));
  // A vector ignores the translation: (1, 0, 5) turns to (0, 1, 5), is scaled to (0, 3, 5), and
  // then has its z negated.
  EXPECT_EQ(RotateVectorMirrorZ(matrix, {1, 0, 5}), (Vec3{0, 3, -5}));
  EXPECT_THAT(TransformIntPoint({3, -3, 1}, Matrix4::Scaling({0.5, 0.5, 1e20f})),
              ElementsAre(1, -1, INT32_MAX));

  const Matrix4 turn = Matrix4::RotationX(30), tiny = Matrix4::Scaling({1e-20f, 1, 1});
  EXPECT_EQ(MultiplyFlushingTinyTerms(turn, matrix), turn * matrix);
  // The product 1e-40 lies below the smallest normal float. This multiplication drops it to zero,
  // while the plain operator keeps it as a subnormal number.
  EXPECT_EQ(MultiplyFlushingTinyTerms(tiny, tiny)(0, 0), 0);
  EXPECT_GT((tiny * tiny)(0, 0), 0);
}

TEST(Matrix, InversesUndoRandomTransforms) {
  // The fixed seed makes each run try the same matrices. The scaling has determinant -3 and the
  // other steps keep volume, so each matrix has an inverse.
  std::mt19937 random(1);
  for (int trial = 0; trial < 200; ++trial) {
    // Multiples of 15 degrees often put a zero on the diagonal, which forces a row swap.
    Matrix4 matrix = Matrix4::Translation(MakeVec3(random() % 9, -2, 3));
    matrix.RotateX(15.0 * (random() % 12));
    matrix.Scale(0.5, 2, -3);
    matrix.RotateZ(15.0 * (random() % 12));
    ASSERT_THAT(matrix.GetInverse() * matrix, IsNear(Matrix4()));
    // The product is identity only if a successful inversion leaves its argument as it was.
    ASSERT_THAT(InvertOrResetToIdentity(matrix).value() * matrix, IsNear(Matrix4()));
  }
}

TEST(Matrix, TheTwoInvertersDifferOnNearlySingularMatrices) {
  RecordingHost host;
  Matrix4 thin = Matrix4::Scaling({5e-7f, 1, 1});
  // The scale 5e-7 is too small for GetInverse, which reports a bad matrix and gives identity, yet
  // the other function inverts it to 2e6 without a message.
  EXPECT_TRUE(thin.GetInverse().IsIdentity());
  EXPECT_FLOAT_EQ(InvertOrResetToIdentity(thin).value()(0, 0), 2e6f);

  Matrix4 flat = Matrix4::Scaling({1, 0, 1});
  EXPECT_FALSE(flat.Invert());
  // This fails only because the failed Invert above left the matrix singular. After this call it
  // has become identity.
  EXPECT_FALSE(InvertOrResetToIdentity(flat));
  EXPECT_TRUE(flat.IsIdentity());
  EXPECT_THAT(host.debugMessages, ElementsAre("Bad matrix", "Bad matrix", "Bad matrix"));
}

TEST(CheckedVector, RefusesWhatAFloatCannotHold) {
  const Vec3 huge{3e38f, 0, 0};
  // Twice 3e38 is 6e38, beyond the largest float of about 3.4e38.
  EXPECT_FALSE(Vec3Add(huge, huge));
  EXPECT_FALSE(Vec3Subtract(huge, -huge));
  EXPECT_FALSE(Vec3Scale({1, 0, 0}, NAN));
  EXPECT_FALSE(Vec3Cross(huge, {0, 2, 0}));
  EXPECT_FALSE(Vec3Normalize({1e-21f, 0, 0}));
  EXPECT_EQ(Vec3Normalize(huge), (Vec3{1, 0, 0}));
  // The terms 6e38 and -6e38 each exceed a float but cancel, so only the final sum may be range
  // checked.
  EXPECT_EQ(Vec3Combine3(2, huge, -2, huge, 3, {0, 1, 0}), (Vec3{0, 3, 0}));
  // Added to the large term one by one, the two small terms would vanish.
  EXPECT_EQ(Vec3Dot({0x1p53f, 1, 1}, {1, 1, 1}), 0x1p53 + 2);
  EXPECT_EQ(Vec3Dot({1, 0x1p53f, 1}, {1, 1, 1}), 0x1p53 + 2);
}

TEST(CheckedVector, ReflectsAndRefractsBySnellsLaw) {
  const Vec3 up{0, 1, 0}, ray{0.6f, -0.8f, 0};
  EXPECT_THAT(Vec3Reflect(ray, up).value(), IsNear(Vec3{0.6f, 0.8f, 0}));
  // The normal may point to either side of the surface. The sine 0.6 shrinks to 0.6 / 1.5 = 0.4,
  // which leaves a cosine of sqrt(1 - 0.16).
  for (const Vec3 normal : {up, -up}) {
    EXPECT_THAT(Vec3Refract(ray, normal, 1, 1.5).direction,
                IsNear(MakeVec3(0.4, -std::sqrt(0.84), 0)));
  }
  // Going from index 2 to 1 would need a sine of 1.2, so no refracted ray exists and the incoming
  // direction is returned unchanged.
  const Refraction grazing = Vec3Refract(ray, up, 2, 1);
  EXPECT_EQ(grazing.status, RefractionStatus::TotalReflection);
  EXPECT_EQ(grazing.direction, ray);
  EXPECT_EQ(Vec3Refract(ray, up, 1, 0).status, RefractionStatus::ZeroIndex);
}

TEST(Geometry, JudgesTrianglesAndWinding) {
  EXPECT_EQ(TriangleUnitEdgeCross({}, {5, 0, 0}, {5, 2, 0}), (Vec3{0, 0, 1}));
  EXPECT_FALSE(IsTriangleNonDegenerate({}, {0.0005f, 0, 0}, {0, 1, 0}));
  EXPECT_TRUE(IsTriangleNonDegenerate({}, {1, 0, 0}, {2, 0.1f, 0}));
  EXPECT_FALSE(IsTriangleWellShaped({}, {1, 0, 0}, {2, 0.1f, 0}));
  EXPECT_TRUE(IsTriangleWellShaped({}, {1, 0, 0}, {2, 1, 0}));

  const Vec2 anticlockwise[] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  const Vec3 clockwise[] = {{1, 2, 9}, {2, 2, 0}, {2, 1, 0}};
  // Far from the x axis the closing edge carries the sign.
  const Vec2 clockwiseHigh[] = {{1, 11}, {1, 10}, {0, 10}};
  EXPECT_FALSE(IsPolygon2DClockwise(anticlockwise));
  EXPECT_TRUE(IsPolygonXYClockwise(clockwise));
  // Summing (x2 - x1) * (y2 + y1) gives 0 - 20 for the first two edges and +21 for the closing
  // one. The total of 1 means clockwise, but without the last edge it would be -20.
  EXPECT_TRUE(IsPolygon2DClockwise(clockwiseHigh));
  EXPECT_FALSE(IsPolygon2DClockwise({}));
}

TEST(PixelRect, CombinesWithoutLookingAtEmptiness) {
  const PixelRect square{0, 0, 10, 10};
  PixelRect overlap;
  // Right and bottom edges are exclusive, so rectangles that merely share the edge x = 10 do not
  // overlap.
  EXPECT_FALSE(overlap.SetIntersection(square, {10, 0, 20, 10}));
  EXPECT_TRUE(overlap.SetIntersection(square, {5, -5, 20, 7}));
  EXPECT_EQ(overlap, (PixelRect{5, 0, 10, 7}));
  // The second rectangle is empty, but its corner still stretches the union.
  EXPECT_EQ(square.Union({20, 20, 20, 20}), (PixelRect{0, 0, 20, 20}));
  // The true width is 2^32 - 1, which saturates instead of wrapping to -1.
  EXPECT_EQ((PixelRect{INT32_MIN, 0, INT32_MAX, 1}).Width(), INT32_MAX);
}

}  // namespace
}  // namespace loomcast
