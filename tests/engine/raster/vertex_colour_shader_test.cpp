#include "engine/raster/vertex_colour_shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "engine/raster/line_pixels.h"
#include "engine/raster/span_setup.h"
#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

using test::Corner;
using test::PolygonStyle;
using test::ScanFixture;

std::vector<Corner> Square(double left, double right, double depth,
                           std::array<uint16_t, 4> colour) {
  return {{.x = left, .y = 2, .depth = depth, .colour = colour},
          {.x = right, .y = 2, .depth = depth, .colour = colour},
          {.x = right, .y = 14, .depth = depth, .colour = colour},
          {.x = left, .y = 14, .depth = depth, .colour = colour}};
}

TEST(VertexColourShader, SurfacesOfOneOwnerNeverBlend) {
  // The nearer one replaces the pixel whichever comes first; the farther one, within the depth
  // bias, is skipped.
  for (const bool nearerFirst : {true, false}) {
    ScanFixture fixture(16, 16, true);
    const auto nearer = Square(2, 14, 0.5, {255, 0, 0, 0});
    const auto farther = Square(2, 14, 0.5002, {0, 0, 255, 0});
    fixture.AddPolygon(nearerFirst ? nearer : farther, {.ownerId = 4});
    fixture.AddPolygon(nearerFirst ? farther : nearer, {.ownerId = 4});
    fixture.Render();
    EXPECT_EQ(fixture.Pixel(8, 8), PackLinePixel(255, 0, 0, 0)) << nearerFirst;
  }
}

TEST(VertexColourShader, OtherOwnersWithinTheBiasBlendByDistance) {
  // One square narrower than the other, its sides inside the other's pixels: whichever comes
  // second on a line finds the other at its own depth all along its span, which the depth bias
  // keeps from counting as hidden.
  for (const bool firstIsNarrow : {false, true}) {
    ScanFixture fixture(16, 16, true);
    const double inset = firstIsNarrow ? 0.5 : 0;
    fixture.AddPolygon(Square(2 + inset, 14 - inset, 0.5, {200, 0, 0, 0}), {.ownerId = 1});
    fixture.AddPolygon(Square(2.5 - inset, 13.5 + inset, 0.5, {0, 0, 100, 0}), {.ownerId = 2});
    fixture.Render();
    // Equal depths weigh the two alike, and the pixel stays opaque.
    EXPECT_EQ(fixture.Pixel(8, 8), PackLinePixel(100, 0, 50, 0)) << firstIsNarrow;
  }
}

TEST(VertexColourShader, AHoldOutHidesWhatLiesBehindAndLeavesItClear) {
  ScanFixture fixture(16, 16, true);
  fixture.background = PackLinePixel(9, 9, 9, 0);
  PolygonStyle holdOut{.ownerId = 3};
  holdOut.flags.Set(ScanPolygonFlag::HoldOut);
  fixture.AddPolygon(Square(4.5, 11.5, 0.3, {255, 255, 255, 0}), holdOut);
  fixture.AddPolygon(Square(2, 14, 0.7, {0, 255, 0, 0}), {.ownerId = 1});
  fixture.Render();
  EXPECT_EQ(fixture.Pixel(8, 8), PackLinePixel(0, 0, 0, 255));
  EXPECT_EQ(fixture.Pixel(3, 8), PackLinePixel(0, 255, 0, 0));
  // Half covered by the hold-out: half its green, and half clear.
  const uint32_t edge = fixture.Pixel(4, 8);
  EXPECT_NEAR(LinePixelGreen(edge), 128, 2);
  EXPECT_NEAR(LinePixelTransparency(edge), 128, 2);
}

TEST(VertexColourShader, InterpolatesVertexColoursAcrossTheSpan) {
  // Red and green at the span's left and right ends; a ramp past 255 saturates where it passes it,
  // whether it starts out of range or leaves it part-way along the span.
  struct Ramp {
    std::array<uint16_t, 4> left, right;
  };
  for (const Ramp& ramp : {Ramp{{0, 0, 0, 0}, {255, 0, 0, 0}}, Ramp{{0, 400, 0, 0}, {400, 0, 0, 0}},
                           Ramp{{0, 90, 0, 0}, {400, 90, 0, 0}}}) {
    ScanFixture fixture(64, 4, true);
    fixture.AddPolygon({{.x = 0, .y = 0, .colour = ramp.left},
                        {.x = 64, .y = 0, .colour = ramp.right},
                        {.x = 64, .y = 4, .colour = ramp.right},
                        {.x = 0, .y = 4, .colour = ramp.left}});
    fixture.Render();
    for (int32_t x = 0; x < 64; ++x) {
      // The colour at the pixel's left boundary, give or take the steppers' rounding.
      const auto expected = [&](size_t c) {
        return std::min(ramp.left[c] + (ramp.right[c] - ramp.left[c]) * x / 64.0, 255.0);
      };
      const uint32_t pixel = fixture.Pixel(x, 2);
      EXPECT_NEAR(LinePixelRed(pixel), expected(0), 1.5) << ramp.right[0] << " at " << x;
      EXPECT_NEAR(LinePixelGreen(pixel), expected(1), 1.5) << ramp.right[0] << " at " << x;
    }
  }
}

TEST(VertexColourShader, WithExactCoverageAnEdgePixelLiesAtTheDepthOfItsCoveredPart) {
  // A red slope whose depth rises 0.5 a pixel from its left edge at x = 4.3, over a flat blue
  // probe. Pixel 4 holds the slope from 4.3 to 5, whose middle, at 4.65, lies at depth
  // 0.1 + 0.35 x 0.5 = 0.275. A probe a little nearer hides the edge pixel's share of the slope;
  // a probe a little farther lets it show. The depth at the covered samples' centre alone lies
  // nearer than either probe.
  constexpr double kEdge = 4.3, kEdgeDepth = 0.1, kRise = 0.5;
  constexpr double kCoveredDepth = kEdgeDepth + (5 - kEdge) / 2 * kRise;
  const std::array<uint16_t, 4> red{255, 0, 0, 0};
  for (const double probe : {kCoveredDepth - 0.004, kCoveredDepth + 0.004}) {
    ScanFixture fixture(16, 16, true);
    fixture.frame.switches.exactCoverage = true;
    fixture.AddPolygon(Square(0, 16, probe, {0, 0, 255, 0}), {.ownerId = 1});
    const double right = kEdge + 1.6;
    fixture.AddPolygon({{.x = kEdge, .y = 2, .depth = kEdgeDepth, .colour = red},
                        {.x = right, .y = 2, .depth = kEdgeDepth + 1.6 * kRise, .colour = red},
                        {.x = right, .y = 14, .depth = kEdgeDepth + 1.6 * kRise, .colour = red},
                        {.x = kEdge, .y = 14, .depth = kEdgeDepth, .colour = red}},
                       {.ownerId = 2});
    ASSERT_EQ(fixture.Render(), RenderResult::Done);
    const uint32_t edge = fixture.Pixel(4, 8);
    if (probe < kCoveredDepth) {
      EXPECT_EQ(edge, PackLinePixel(0, 0, 255, 0));
    } else {
      // The slope's share of the pixel, 0.7, give or take a sample.
      EXPECT_NEAR(LinePixelRed(edge), 0.7 * 255, 16);
      EXPECT_NEAR(LinePixelBlue(edge), 0.3 * 255, 16);
    }
  }
}

TEST(VertexColourShader, AnEdgePixelOfASpanThatCrossesTheSurfaceShowsWhereItLiesInFront) {
  // A red triangle, its apex (8, 2) deepest at 0.9, so that it is listed, and drawn, after a flat
  // blue surface at 0.5. Its plane, depth = 0.9 + 0.0648 (x - 8) - 0.0615 (y - 2), puts line 8's
  // left crossings near 0.2 and its right ones near 0.8: the span's depths straddle the
  // surface's. The left edge pixel, 3, lies in front and shows the triangle's share of it, the
  // area right of the edge from x = 3.725 to 3.0125 across the line, 0.631; the right edge
  // pixel, 12, lies behind and shows the surface alone. A surface at 0.1 lies in front of the
  // whole line and hides both. Either owner: the same, or another beyond the depth bias.
  constexpr double kB = 0.0648, kC = -0.0615;
  const auto corner = [&](double x, double y) {
    return Corner{
        .x = x, .y = y, .depth = 0.9 + kB * (x - 8) + kC * (y - 2), .colour = {255, 0, 0, 0}};
  };
  const uint32_t blue = PackLinePixel(0, 0, 255, 0);
  for (const uint16_t triangleOwner : {1, 2}) {
    for (const double surface : {0.5, 0.1}) {
      ScanFixture fixture(16, 16, true);
      fixture.AddPolygon(Square(0, 16, surface, {0, 0, 255, 0}), {.ownerId = 1});
      fixture.AddPolygon({corner(8, 2), corner(13.7, 10), corner(2.3, 10)},
                         {.ownerId = triangleOwner});
      ASSERT_EQ(fixture.Render(), RenderResult::Done);
      const uint32_t leftEdge = fixture.Pixel(3, 8);
      if (surface > 0.2) {
        EXPECT_NEAR(LinePixelRed(leftEdge), 0.631 * 255, 20) << triangleOwner;
        EXPECT_NEAR(LinePixelBlue(leftEdge), 0.369 * 255, 20) << triangleOwner;
      } else {
        EXPECT_EQ(leftEdge, blue) << triangleOwner;
      }
      EXPECT_EQ(fixture.Pixel(12, 8), blue) << triangleOwner << " at " << surface;
    }
  }
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(DivideBySampleCount, TruncatesAsTheIntegerDivide) {
  // Multiples of every count and their neighbours, where a short reciprocal would slip, the
  // extremes of the range, and a spread of others of both signs.
  std::mt19937 random(5);
  std::vector<int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1};
  for (int32_t n = 1; n <= 16; ++n) {
    for (const int64_t k : {int64_t{1}, int64_t{7}, int64_t{65536}, int64_t{INT32_MAX / n}}) {
      for (const int64_t off : {-1, 0, 1}) {
        for (const int64_t sign : {-1, 1}) {
          const int64_t v = sign * (k * n + off);
          if (v >= INT32_MIN && v <= INT32_MAX) values.push_back(static_cast<int32_t>(v));
        }
      }
    }
  }
  for (int i = 0; i < 20000; ++i) {
    const auto v = static_cast<int32_t>(random());
    values.insert(values.end(), {v, v >> 16});
  }
  for (int32_t n = 1; n <= 16; ++n) {
    for (const int32_t v : values) {
      ASSERT_EQ(DivideBySampleCount(v, n), v / n) << v << " / " << n;
    }
  }
}

TEST(SampleSumWords, SumEveryMaskAsItsSamplesDo) {
  // Every mask against a count of its samples one by one: sample k in row k / 4, column k % 4.
  for (uint32_t mask = 0; mask <= 0xFFFF; ++mask) {
    uint32_t count = 0, rows = 0, columns = 0;
    for (uint32_t k = 0; k < 16; ++k) {
      if ((mask >> k & 1) == 0) continue;
      ++count, rows += k / 4, columns += k % 4;
    }
    const uint32_t sums =
        kSampleSumWords.lowByte[mask & 0xFF] + kSampleSumWords.highByte[mask >> 8];
    ASSERT_EQ(SampleSumWords::Count(sums), count) << mask;
    ASSERT_EQ(SampleSumWords::Rows(sums), rows) << mask;
    ASSERT_EQ(SampleSumWords::Columns(sums), columns) << mask;
  }
}

TEST(HiddenFrom, IsTheNearestDepthThatTheMeetingHides) {
  // Own and other owners, with and without a bias, at the ends of the depth range: every depth
  // from the nearest to the farthest is hidden exactly from the bound on.
  for (const int32_t stored : {0, 1, 0x4000, int32_t{kDepthCodeEmpty}}) {
    for (const int32_t bias : {0, 1, 40}) {
      for (const uint16_t storedOwner : {uint16_t{7}, uint16_t{8}}) {
        const int32_t bound = HiddenFrom(stored, storedOwner, bias, 7);
        for (int32_t z = 0; z <= kDepthCodeEmpty; ++z) {
          const bool hidden = MeetPixel(stored, storedOwner, bias, static_cast<DepthCode>(z), 7) ==
                              PixelMeeting::Hidden;
          ASSERT_EQ(hidden, z >= bound) << stored << " " << bias << " " << storedOwner << " " << z;
        }
      }
    }
  }
}

TEST(RunSteps, StepEachLaneAsTheEdgeStepperDoes) {
  // Whole parts (the stepper values are 16.16) at exact multiples of the width and their
  // neighbours, where a rounded quotient would slip, the extremes of the range and of the
  // saturation, values level as whole numbers, and a spread of others, four lanes at a time.
  std::mt19937 random(11);
  for (const int32_t width :
       {INT32_MIN, -7, -1, 0, 1, 2, 3, 7, 640, 4093, 32767, 1 << 20, INT32_MAX}) {
    std::vector<std::pair<int32_t, int32_t>> pairs = {{0, 0},     {0, 1},          {1, 0},
                                                      {-1, -1},   {-32768, 32767}, {32767, -32768},
                                                      {0, 32767}, {-32768, 0}};
    for (const int64_t k : {1, 2, 3, 1000, 65535}) {
      for (const int64_t off : {-1, 0, 1}) {
        const int64_t d = k * width + off;
        if (d >= -32768 && d <= 32767) pairs.emplace_back(0, static_cast<int32_t>(d));
      }
    }
    for (int i = 0; i < 2000; ++i) {
      const auto a = static_cast<int32_t>(random()), b = static_cast<int32_t>(random());
      pairs.emplace_back(a >> 16, b >> 16);
      pairs.emplace_back(a >> 26, b >> 26);
    }
    for (size_t first = 0; first < pairs.size(); first += 4) {
      FourWords from{}, to{};
      std::array<int32_t, 4> expected{};
      for (size_t lane = 0; lane < 4 && first + lane < pairs.size(); ++lane) {
        // Random fractions under the whole parts, which the steps ignore.
        const uint32_t fraction = random() & 0xFFFF;
        from[lane] = static_cast<uint32_t>(pairs[first + lane].first) << 16 | fraction;
        to[lane] = static_cast<uint32_t>(pairs[first + lane].second) << 16 | (fraction ^ 0x8000);
        expected[lane] =
            SetupEdgeStep(pairs[first + lane].first, pairs[first + lane].second, width).step;
      }
      const FourWords steps = RunSteps(from, to, width);
      for (size_t lane = 0; lane < 4; ++lane) {
        ASSERT_EQ(static_cast<int32_t>(steps[lane]), expected[lane])
            << pairs[std::min(first + lane, pairs.size() - 1)].first << " over " << width;
      }
    }
  }
}

TEST(DifferenceQuotients, TruncateAsTheIntegerDivideAndSaturateAtTheWordRange) {
  // 16.16 divisors (as sub-line counts are), word pairs whose difference wraps 32 bits, quotients
  // on either side of both ends of the word range, and a spread of others, against the 64-bit
  // integer divide of 65536 times the difference by 65536 times the divisor, saturated.
  std::mt19937 random(5);
  for (const int64_t divisor :
       {int64_t{1}, int64_t{65536}, int64_t{2 * 65536 + 1}, int64_t{3 * 65536}, int64_t{-65536},
        int64_t{640 * 65536 + 12345}, int64_t{INT32_MAX}}) {
    std::vector<std::pair<int32_t, int32_t>> pairs = {
        {0, 0},         {0, INT32_MAX},         {-1, INT32_MAX},        {0, INT32_MIN},
        {1, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {7, -7}};
    for (int i = 0; i < 500; ++i) {
      pairs.emplace_back(static_cast<int32_t>(random()), static_cast<int32_t>(random()));
      pairs.emplace_back(static_cast<int32_t>(random()) >> 12,
                         static_cast<int32_t>(random()) >> 12);
    }
    for (size_t first = 0; first + 4 <= pairs.size(); first += 4) {
      FourInts from{}, to{};
      std::array<int32_t, 4> expected{};
      for (size_t lane = 0; lane < 4; ++lane) {
        const auto [a, b] = pairs[first + lane];
        from[lane] = a;
        to[lane] = b;
        expected[lane] = Saturate<int32_t>((int64_t{b} - a) * 65536 / divisor);
      }
      const double d = static_cast<double>(divisor) / 65536;
      const FourInts four = DifferenceQuotients(from, to, d);
      const FourInts two = DifferenceQuotients<2>(from, to, d);
      for (size_t lane = 0; lane < 4; ++lane) {
        ASSERT_EQ(four[lane], expected[lane]) << from[lane] << " to " << to[lane] << " over " << d;
        ASSERT_EQ(two[lane], lane < 2 ? expected[lane] : 0) << lane;
      }
    }
  }
}

TEST(ClipPolygonToRow, KeepsTheSideOfTheRowWithValuesAtTheCrossings) {
  // A square from 2 to 6 whose value grows with the coordinate, clipped at 4.
  const std::array<RowVertex, 4> square = {
      RowVertex{ToFixed16(2), 200}, RowVertex{ToFixed16(6), 600}, RowVertex{ToFixed16(6), 600},
      RowVertex{ToFixed16(2), 200}};
  std::array<RowVertex, 8> out;
  ASSERT_EQ(ClipPolygonToRow(4, square, out, RowSide::AtOrAbove), 4u);
  EXPECT_EQ(out[0].coordinate, ToFixed16(4));
  EXPECT_EQ(out[0].value, 400);
  EXPECT_EQ(out[1].coordinate, ToFixed16(6));
  // A corner on the row is inside on both sides (and its crossing is itself); nothing beyond
  // the square is kept.
  EXPECT_EQ(ClipPolygonToRow(6, square, out, RowSide::AtOrAbove), 4u);
  EXPECT_EQ(out[0].coordinate, ToFixed16(6));
  EXPECT_EQ(out[3].coordinate, ToFixed16(6));
  EXPECT_EQ(ClipPolygonToRow(7, square, out, RowSide::AtOrAbove), 0u);
  EXPECT_EQ(ClipPolygonToRow(9, square, out, RowSide::AtOrBelow), 4u);
}

TEST(ExactCoverageDepth, IsTheMeanOfTheOutlineClippedToThePixel) {
  // An outline from quarter 10 to 30 whose depth grows from 0x5000 to 0x6000 across it. Pixel 2
  // (quarters 8 to 12) holds its part from 10 to 12: corners of depth 0x5000 and 0x5000 + 2/20 of
  // the rise, twice each.
  ActiveEdge left, right;
  left.x.value = ToFixed16(10);
  left.depth.value = DepthCodeToFixed(0x5000);
  right.x.value = ToFixed16(30);
  right.depth.value = DepthCodeToFixed(0x6000);
  const SpanEdges edges{left, left, right, right};
  const double expected = 0x5000 + 4096 * 2 / 20.0 / 2;
  ASSERT_TRUE(ExactCoverageDepth(edges, 2).has_value());
  EXPECT_NEAR(*ExactCoverageDepth(edges, 2), expected, 1);
  // A pixel beyond the outline holds none of it.
  EXPECT_FALSE(ExactCoverageDepth(edges, 9).has_value());
}

}  // namespace
}  // namespace loomcast
