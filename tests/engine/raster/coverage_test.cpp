#include "engine/raster/coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

using test::Corner;
using test::SamplesOf;
using test::ScanFixture;

TEST(AddCoverageRun, SetsTheQuartersOfOneSubLine) {
  struct Case {
    int subLine;
    int32_t first, end;  // Quarter pixels.
    std::array<uint16_t, 3> masks;
  };
  const Case cases[] = {
      {0, 0, 1, {0x0001, 0, 0}},  // the top-left quarter only
      {2, 1, 3, {0x0600, 0, 0}},  // quarters 1 and 2 of sub-line 2
      {1, 2, 9, {0x00C0, 0x00F0, 0x0010}},
      {3, 4, 8, {0, 0xF000, 0}},  // a whole pixel, and nothing of the next
      {0, 5, 5, {0, 0, 0}},       // empty
  };
  for (const Case& c : cases) {
    std::array<CoverageMask, 3> coverage{};
    PixelRange touched;
    AddCoverageRun(coverage, c.subLine, c.first, c.end, touched);
    EXPECT_EQ(coverage, c.masks) << c.subLine << " " << c.first << ".." << c.end;
  }
}

TEST(FillCoverageRuns, MatchesTheRunsAddedOneByOne) {
  // Runs of every width from empty to a whole buffer, in buffers from narrower than a window to
  // several windows wide: each starts at 0, so that runs reach both ends of the buffer.
  std::mt19937 random(11);
  for (const size_t pixels : {3, 8, 16, 17, 40, 150}) {
    const auto quarters = static_cast<int32_t>(4 * pixels);
    for (int trial = 0; trial < 400; ++trial) {
      // Alike runs in some trials (steep edges), scattered ones in others.
      const int32_t spread = trial % 3 == 0 ? quarters : 1 + trial % 37;
      const int32_t centre = std::uniform_int_distribution<int32_t>(0, quarters)(random);
      std::uniform_int_distribution<int32_t> near(-spread, spread);
      SubLineQuarters from{}, to{};
      std::vector<CoverageMask> expected(pixels);
      PixelRange unused;
      for (size_t k = 0; k < 4; ++k) {
        const int32_t a = std::clamp(centre + near(random), 0, quarters);
        const int32_t b = trial % 11 == 0 ? a : std::clamp(centre + near(random), 0, quarters);
        from[k] = std::min(a, b);
        to[k] = std::max(a, b);
        AddCoverageRun(expected, static_cast<int>(k), from[k], to[k], unused);
      }
      std::vector<CoverageMask> coverage(pixels);
      const PixelRange touched = FillCoverageRuns(coverage, from, to);
      ASSERT_EQ(coverage, expected) << pixels << " pixels, trial " << trial;
      bool any = false;
      for (size_t p = 0; p < pixels; ++p) {
        if (coverage[p] == 0) continue;
        any = true;
        EXPECT_LE(touched.first, static_cast<int32_t>(p)) << pixels << " pixels, trial " << trial;
        EXPECT_GE(touched.last, static_cast<int32_t>(p)) << pixels << " pixels, trial " << trial;
      }
      EXPECT_EQ(touched.IsEmpty(), !any) << pixels << " pixels, trial " << trial;
    }
  }
}

TEST(AdvanceEdgeColours, MovesEachChannelByItsStepOverTheWalk) {
  // Each channel against its own exact product: steps of either sign up to the extremes, walks
  // of a fraction of a sub-line, of whole sub-lines and of both, up to the longest an edge takes.
  const std::array<Fixed16, 4> steps[] = {
      {0x00012345, -0x00012345, 0, 1},
      {INT32_MIN, INT32_MAX, -1, 0x7FFF0000},
      {-0x40000000, 0x3FFFFFFF, -0x00000003, 0x00010000},
  };
  const std::array<Fixed16, 4> values = {0, -0x10000, INT32_MAX, INT32_MIN};
  const uint32_t walks[] = {1, 0x8000, 0xFFFF, 0x10000, 0x10001, 0x3A8F1, 0x7FFF8000, 0x7FFFFFFF};
  for (const auto& step : steps) {
    for (const uint32_t walk : walks) {
      ActiveEdge edge;
      for (size_t c = 0; c < 4; ++c) edge.colour[c] = {.value = values[c], .step = step[c]};
      AdvanceEdgeColours(edge, walk);
      for (size_t c = 0; c < 4; ++c) {
        const int64_t change = int64_t{step[c]} * walk / 65536;
        const auto expected =
            static_cast<Fixed16>(static_cast<uint32_t>(values[c]) + static_cast<uint32_t>(change));
        EXPECT_EQ(edge.colour[c].value, expected) << step[c] << " x " << walk;
        EXPECT_EQ(edge.colour[c].step, step[c]);
      }
    }
  }
}

/// Area by the shoelace formula.
double Area(const std::vector<Corner>& corners) {
  double twice = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Corner& a = corners[i];
    const Corner& b = corners[(i + 1) % corners.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

/// Covered samples of every pixel, from a white polygon drawn over black.
std::vector<int> SampleCounts(const ScanFixture& fixture) {
  std::vector<int> counts;
  for (int32_t y = 0; y < fixture.Height(); ++y) {
    for (int32_t x = 0; x < fixture.Width(); ++x) {
      counts.push_back(SamplesOf(LinePixelRed(fixture.Pixel(x, y))));
    }
  }
  return counts;
}

/// A convex polygon of `n` corners around (cx, cy), in random order of angle steps.
std::vector<Corner> RandomConvexPolygon(std::mt19937& random, int n, double cx, double cy,
                                        double radius) {
  std::uniform_real_distribution<double> jitter(0.3, 1.0);
  std::vector<double> angles;
  double angle = 0;
  for (int i = 0; i < n; ++i) angles.push_back(angle += jitter(random));
  std::vector<Corner> corners;
  for (double a : angles) {
    const double t = a / angle * 2 * std::numbers::pi;
    corners.push_back({.x = cx + radius * std::cos(t), .y = cy + radius * std::sin(t)});
  }
  return corners;
}

TEST(PolygonCoverage, SumsToTheAnalyticAreaWithinOnePercent) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> centre(20, 44), radius(6, 18);
  for (int trial = 0; trial < 40; ++trial) {
    ScanFixture fixture(64, 64, true);
    const std::vector<Corner> corners =
        RandomConvexPolygon(random, 3 + trial % 6, centre(random), centre(random), radius(random));
    ASSERT_NE(fixture.AddPolygon(corners), nullptr);
    ASSERT_EQ(fixture.Render(), RenderResult::Done);
    double samples = 0;
    for (int count : SampleCounts(fixture)) samples += count;
    EXPECT_NEAR(samples / 16, Area(corners), Area(corners) * 0.01) << trial;
  }
}

TEST(PolygonCoverage, SharedEdgesNeitherGapNorOverlap) {
  // Fans of triangles around a point, each drawn alone: inside the fan every pixel's samples add
  // up to exactly 16.
  std::mt19937 random(3);
  for (int trial = 0; trial < 10; ++trial) {
    const std::vector<Corner> rim = RandomConvexPolygon(random, 7 + trial, 32.3, 30.7, 20);
    const Corner hub{.x = 31.13 + trial * 0.37, .y = 29.71 - trial * 0.29};
    std::vector<int> total(64 * 64);
    for (size_t i = 0; i < rim.size(); ++i) {
      ScanFixture fixture(64, 64, true);
      ASSERT_NE(fixture.AddPolygon({hub, rim[i], rim[(i + 1) % rim.size()]}), nullptr);
      ASSERT_EQ(fixture.Render(), RenderResult::Done);
      const std::vector<int> counts = SampleCounts(fixture);
      for (size_t p = 0; p < total.size(); ++p) total[p] += counts[p];
    }
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        // Pixels whose every corner lies well inside the rim: 12 pixels of the centre.
        const double dx = x + 0.5 - 32.3, dy = y + 0.5 - 30.7;
        if (std::hypot(dx, dy) > 12) continue;
        EXPECT_EQ(total[static_cast<size_t>(y * 64 + x)], 16) << trial << ": " << x << ", " << y;
      }
    }
  }
}

TEST(PolygonCoverage, SlantedEdgesCoverTheSamplesTheyEnclose) {
  // Quadrilaterals with flat tops and bottoms and slanted sides, leaning either way, steep and
  // shallow, from sub-pixel and whole-line starts: their inner lines go the fast way down whole
  // lines. A pixel's 16 samples sit at the centres of its quarters across and its sub-lines down;
  // each covered sample lies inside, and only samples within 1/64 pixel of a side may differ.
  struct Quad {
    double top, bottom;  // pixels, y down
    double leftTop, leftBottom, rightTop, rightBottom;
  };
  const Quad quads[] = {
      {3.3, 44.6, 10.2, 22.59, 50.55, 38.16},   // lean 0.3 px a line, towards each other
      {2.85, 40.1, 40.4, 5.1, 60.13, 70.9},     // left back 0.95, right forward 0.29
      {5.07, 29.4, 8.6, 70.3, 20.3, 90.1},      // about 2.5 and 2.9 px a line
      {4.0, 36.0, 50.7, 3.3, 88.2, 60.45},      // from a line's top, leaning back
      {1.61, 46.93, 30.03, 30.7, 31.9, 33.8},   // nearly upright and narrow
      {2.3, 40.7, -20.4, 30.2, 60.5, 130.8},    // out of the frame on the left, then the right
      {6.1, 20.9, -40.2, -10.5, 120.3, 150.6},  // across the frame, sides beyond both edges
  };
  constexpr double kMargin = 1.0 / 64;
  for (const Quad& q : quads) {
    ScanFixture fixture(96, 48, true);
    ASSERT_NE(fixture.AddPolygon({{.x = q.leftTop, .y = q.top},
                                  {.x = q.rightTop, .y = q.top},
                                  {.x = q.rightBottom, .y = q.bottom},
                                  {.x = q.leftBottom, .y = q.bottom}}),
              nullptr);
    ASSERT_EQ(fixture.Render(), RenderResult::Done);
    const auto along = [&](double top, double bottom, double y) {
      return top + (bottom - top) * (y - q.top) / (q.bottom - q.top);
    };
    for (int32_t y = 0; y < fixture.Height(); ++y) {
      for (int32_t x = 0; x < fixture.Width(); ++x) {
        int surely = 0, maybe = 0;
        for (int k = 0; k < 4; ++k) {
          const double sy = y + (k + 0.5) / 4;
          const double left = along(q.leftTop, q.leftBottom, sy);
          const double right = along(q.rightTop, q.rightBottom, sy);
          for (int i = 0; i < 4; ++i) {
            const double sx = x + (i + 0.5) / 4;
            const double inside = std::min({sy - q.top, q.bottom - sy, sx - left, right - sx});
            surely += inside > kMargin;
            maybe += std::abs(inside) <= kMargin;
          }
        }
        const int samples = SamplesOf(LinePixelRed(fixture.Pixel(x, y)));
        EXPECT_GE(samples, surely) << q.top << ": " << x << ", " << y;
        EXPECT_LE(samples, surely + maybe) << q.top << ": " << x << ", " << y;
      }
    }
  }
}

/// A slab from y = 5.75 down with `spikes` narrow spikes up to y = 0.5 on top. Line 5 holds the
/// spikes' bases on sub-lines 0 to 2 and the slab's top on sub-line 3, so the slab's sides keep
/// sub-line 3 odd and the whole line is one span group of 2 x spikes crossings per sub-line.
std::vector<Corner> Comb(int spikes) {
  std::vector<Corner> corners = {{.x = 0.5, .y = 20}, {.x = 0.5, .y = 5.75}};
  for (int i = 0; i < spikes; ++i) {
    const double x = 2 + 3.0 * i;
    corners.push_back({.x = x, .y = 5.75});
    corners.push_back({.x = x + 0.5, .y = 0.5});
    corners.push_back({.x = x + 1, .y = 5.75});
  }
  const double right = 3 + 3.0 * spikes;
  corners.push_back({.x = right, .y = 5.75});
  corners.push_back({.x = right, .y = 20});
  return corners;
}

TEST(PolygonCoverage, HoldsOneHundredAndTwentyEightCrossingsPerSubLine) {
  for (const int spikes : {64, 65}) {
    ScanFixture fixture(200, 24, true);
    const std::vector<Corner> comb = Comb(spikes);
    ASSERT_NE(fixture.AddPolygon(comb), nullptr);
    // A second polygon behind it, to the right, on the same lines.
    const std::vector<Corner> square = {{.x = 196, .y = 2, .depth = 0.9},
                                        {.x = 199, .y = 2, .depth = 0.9},
                                        {.x = 199, .y = 22, .depth = 0.9},
                                        {.x = 196, .y = 22, .depth = 0.9}};
    ASSERT_NE(fixture.AddPolygon(square, {.ownerId = 2}), nullptr);
    const RenderResult result = fixture.Render();
    double samples = 0;
    for (int count : SampleCounts(fixture)) samples += count;
    if (spikes == 64) {
      EXPECT_EQ(result, RenderResult::Done);
      EXPECT_NEAR(samples / 16, Area(comb) + Area(square), 0.01 * Area(comb));
    } else {
      // The line with 130 crossings loses the comb; the square, and the comb on later lines, are
      // still stepped and drawn whole.
      EXPECT_EQ(result, RenderResult::TooManyCrossings);
      EXPECT_EQ(SamplesOf(LinePixelRed(fixture.Pixel(100, 5))), 0);
      for (int32_t y = 2; y < 22; ++y) {
        EXPECT_EQ(SamplesOf(LinePixelRed(fixture.Pixel(197, y))), 16) << y;
      }
      for (int32_t x = 1; x < 190; ++x) {
        EXPECT_EQ(SamplesOf(LinePixelRed(fixture.Pixel(x, 15))), 16) << x;
        EXPECT_EQ(SamplesOf(LinePixelRed(fixture.Pixel(x, 6))), 16) << x;
      }
    }
  }
}

TEST(PolygonCoverage, ReachesTheRightEdgeOfAFrame8192PixelsWide) {
  ScanFixture fixture(kMaxLineWidth, 3, true);
  // From beyond pixel 4,096, where the sums of two quarter-pixel x values pass 31 bits, to the
  // frame's right edge, where x itself is as large as 16.16 quarter pixels go.
  const std::vector<Corner> slab = {{.x = 4000.3, .y = 0.25},
                                    {.x = 8192, .y = 0.25},
                                    {.x = 8192, .y = 2.75},
                                    {.x = 3990.6, .y = 2.75}};
  ASSERT_NE(fixture.AddPolygon(slab), nullptr);
  ASSERT_EQ(fixture.Render(), RenderResult::Done);
  double samples = 0;
  for (int count : SampleCounts(fixture)) samples += count;
  EXPECT_NEAR(samples / 16, Area(slab), Area(slab) * 0.001);
  EXPECT_EQ(SamplesOf(LinePixelRed(fixture.Pixel(8191, 1))), 16);
  EXPECT_EQ(SamplesOf(LinePixelRed(fixture.Pixel(5000, 1))), 16);
}

/// A picture pass that the fixture never hands a line: with one set, every line of every polygon
/// takes the general walk, with its crossing table and span trackers.
class UnusedPicturePass : public PicturePass {
 public:
  void FillLine(ScanlineFrame&, int32_t, int32_t, int32_t, bool) override {}
  bool DeliverLine(ScanlineFrame&, int32_t, int32_t, int32_t) override { return true; }
};

/// The pixels of a 48 x 48 frame of `polygons`, drawn with their `styles`; through the general
/// walk alone when `general`.
std::vector<uint32_t> Picture(const std::vector<std::vector<Corner>>& polygons,
                              const std::vector<test::PolygonStyle>& styles, bool general) {
  UnusedPicturePass pass;
  ScanFixture fixture(48, 48, true);
  if (general) fixture.frame.output.picturePass = &pass;
  for (size_t i = 0; i < polygons.size(); ++i) {
    EXPECT_NE(fixture.AddPolygon(polygons[i], styles[i]), nullptr) << i;
  }
  EXPECT_EQ(fixture.Render(), RenderResult::Done);
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < fixture.Height(); ++y) {
    for (int32_t x = 0; x < fixture.Width(); ++x) pixels.push_back(fixture.Pixel(x, y));
  }
  return pixels;
}

/// A star of `n` corners around (cx, cy) at radii up to `radius`, concave where a corner falls
/// inside its neighbours: its lines hold two to `n` edges, some starting or ending on them. With
/// `convex`, every corner lies at `radius`, as a triangle's middle corner cuts a line into three
/// edges.
std::vector<Corner> RandomStar(std::mt19937& random, int n, double cx, double cy, double radius,
                               bool convex = false) {
  std::vector<Corner> corners = RandomConvexPolygon(random, n, cx, cy, radius);
  std::uniform_real_distribution<double> reach(convex ? 1.0 : 0.25, 1.0), depth(0.1, 0.9);
  std::uniform_int_distribution<int> level(0, 255);
  const auto colour = [&] { return static_cast<uint16_t>(level(random)); };
  const auto seeThrough = static_cast<uint16_t>(level(random) < 64 ? 128 : 0);
  // Colours and depths vary over the star, so that a span drawn between other edges shows.
  const double z = depth(random);
  std::uniform_real_distribution<double> tilt(-0.08, 0.08);
  for (Corner& c : corners) {
    const double r = reach(random);
    c = {.x = cx + (c.x - cx) * r,
         .y = cy + (c.y - cy) * r,
         .depth = z + tilt(random),
         .colour = {colour(), colour(), colour(), seeThrough}};
  }
  return corners;
}

TEST(PolygonCoverage, ShortWalksMatchTheGeneralWalk) {
  // Lines with two or three edges take walks of their own; drawn again through the general walk,
  // overlapping stars and convex polygons of every size, some seen through, give the same picture
  // bit for bit. Three edges on a line close a span group of two of them or all three, or none.
  // The stars' kinds set up their walks differently: plain vertex colours, highlight channels
  // that step the normals, and hold-outs.
  std::mt19937 random(29);
  std::uniform_real_distribution<double> size(0.4, 14), place(0, 1);
  const std::array<ScanPolygonFlags, 3> kinds{
      ScanPolygonFlags{}, ScanPolygonFlag::HighlightChannels, ScanPolygonFlag::HoldOut};
  for (int trial = 0; trial < 30; ++trial) {
    // Beside them, triangles whose middle corner lies below the last sub-line's centre, where
    // the edge that starts there crosses nothing: it comes first on the line, last, or between.
    const auto triangle = [](Corner top, Corner middle, Corner bottom) {
      top.colour = {255, 40, 0, 0};
      middle.colour = {0, 255, 90, 0};
      bottom.colour = {30, 0, 255, 0};
      top.depth = 0.3, middle.depth = 0.5, bottom.depth = 0.7;
      return std::vector<Corner>{top, middle, bottom};
    };
    std::vector<std::vector<Corner>> stars = {
        triangle({.x = 10, .y = 0.2}, {.x = 2, .y = 3.9}, {.x = 8, .y = 8}),
        triangle({.x = 30, .y = 0.2}, {.x = 46, .y = 3.9}, {.x = 40, .y = 8}),
        triangle({.x = 20, .y = 40.1}, {.x = 14, .y = 43.9}, {.x = 26, .y = 47})};
    for (int i = 0; i < 9; ++i) {
      // Within the frame, as the polygon pipeline clips them: an edge starts on a visible line.
      const double radius = i < 2 ? size(random) / 8 : size(random);
      const auto centre = [&] { return radius + 0.5 + place(random) * (47 - 2 * radius); };
      const double cx = centre(), cy = centre();
      stars.push_back(RandomStar(random, 3 + (trial + i) % 4, cx, cy, radius, i % 3 == 0));
      // Highlights that differ from corner to corner, for the stars that step them.
      std::uniform_int_distribution<int16_t> highlight(0, 255);
      for (Corner& c : stars.back())
        c.normal = {highlight(random), highlight(random), highlight(random)};
    }
    std::vector<test::PolygonStyle> styles;
    for (size_t i = 0; i < stars.size(); ++i)
      styles.push_back({.flags = kinds[(static_cast<size_t>(trial) + i) % 3]});
    ASSERT_EQ(Picture(stars, styles, false), Picture(stars, styles, true)) << trial;
  }
}

TEST(PolygonCoverage, ThreeEdgeLinesTakeTheSpanSidesThatTheGeneralWalkTakes) {
  // Where an outline turns on a line, the two edges that meet there can have the same sum of x
  // before and after the line's walk: the general walk then takes the first of them for the
  // span's left and the last for its right. Their colours differ, so the other choice shows.
  // Each pair meets halfway down line 2 at x +-2 from their far ends, one pixel a line.
  const auto corner = [](double x, double y, uint16_t red, uint16_t blue) {
    return Corner{.x = x, .y = y, .colour = {red, 90, blue, 0}};
  };
  const std::vector<std::vector<Corner>> outlines = {
      // A right side turning out and back; the left side leans, so that the span's run takes
      // its bottom pair, which ends at the corner or below it as the choice goes.
      {corner(6, 0.5, 0, 0), corner(22, 0.5, 255, 0), corner(24, 2.5, 128, 128),
       corner(22, 4.5, 0, 255), corner(2, 4.5, 0, 0)},
      // A left side turning out and back, below it.
      {corner(4, 6.5, 255, 0), corner(24, 6.5, 0, 0), corner(24, 10.5, 0, 0),
       corner(4, 10.5, 0, 255), corner(2, 8.5, 128, 128)},
  };
  for (const bool highlights : {false, true}) {
    const test::PolygonStyle style{
        .flags =
            highlights ? ScanPolygonFlags{ScanPolygonFlag::HighlightChannels} : ScanPolygonFlags{}};
    const std::vector<test::PolygonStyle> styles(outlines.size(), style);
    EXPECT_EQ(Picture(outlines, styles, false), Picture(outlines, styles, true)) << highlights;
  }
}

/// The part of a polygon where `inside` (a signed distance, linear in x and y) is at least 0.
std::vector<Corner> ClipBy(const std::vector<Corner>& corners,
                           const std::function<double(const Corner&)>& inside) {
  std::vector<Corner> kept;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Corner& a = corners[i];
    const Corner& b = corners[(i + 1) % corners.size()];
    const double da = inside(a), db = inside(b);
    if (da >= 0) kept.push_back(a);
    if ((da < 0) != (db < 0)) {
      const double t = da / (da - db);
      kept.push_back({.x = a.x + (b.x - a.x) * t, .y = a.y + (b.y - a.y) * t});
    }
  }
  return kept;
}

/// Area of the part of a polygon inside x0 <= x <= x1, y0 <= y <= y1.
double AreaWithin(std::vector<Corner> corners, double x0, double y0, double x1, double y1) {
  corners = ClipBy(corners, [&](const Corner& c) { return c.x - x0; });
  corners = ClipBy(corners, [&](const Corner& c) { return x1 - c.x; });
  corners = ClipBy(corners, [&](const Corner& c) { return c.y - y0; });
  corners = ClipBy(corners, [&](const Corner& c) { return y1 - c.y; });
  return corners.size() < 3 ? 0 : Area(corners);
}

TEST(PolygonCoverage, EdgesFromAboveTheFrameCoverOnlyWhatLiesInIt) {
  // One triangle reaching three lines above the frame, drawn with its left side split by corners
  // that lie on it: in line 0, so that the line has three edges, and above the frame, so that an
  // edge ends before the first line. Edges from above start on line 0 and are walked down to it;
  // what they cross on the way covers nothing, whatever else shares the line.
  const Corner top{.x = 10, .y = -3}, right{.x = 30, .y = 5}, left{.x = 0, .y = 5};
  const Corner inLineZero{.x = 5.625, .y = 0.5}, aboveFrame{.x = 7.5, .y = -1};
  const std::vector<std::vector<Corner>> outlines = {
      {top, right, left},
      {top, right, left, inLineZero},
      {top, right, left, inLineZero, aboveFrame},
  };
  for (const std::vector<Corner>& outline : outlines) {
    ScanFixture fixture(40, 8, true);
    ASSERT_NE(fixture.AddPolygon(outline), nullptr);
    ASSERT_EQ(fixture.Render(), RenderResult::Done);
    const std::vector<int> counts = SampleCounts(fixture);
    for (int32_t y = 0; y < fixture.Height(); ++y) {
      int samples = 0;
      for (int32_t x = 0; x < fixture.Width(); ++x)
        samples += counts[static_cast<size_t>(y * 40 + x)];
      // Each of a line's four runs may gain or lose a quarter where its ends round.
      EXPECT_NEAR(samples, 16 * AreaWithin(outline, 0, y, 40, y + 1), 4)
          << outline.size() << " corners, line " << y;
    }
  }
}

TEST(PlainPath, FillsWholePixelsBetweenEdgePairs) {
  ScanFixture fixture(32, 16, false);
  const std::vector<Corner> square = {
      {.x = 4, .y = 3}, {.x = 12, .y = 3}, {.x = 12, .y = 9}, {.x = 4, .y = 9}};
  ASSERT_NE(fixture.AddPolygon(square), nullptr);
  // An equal depth does not overwrite: the first polygon keeps its pixels.
  std::vector<Corner> second = square;
  for (Corner& c : second) c.colour = {0, 255, 0, 0};
  ASSERT_NE(fixture.AddPolygon(second, {.ownerId = 2}), nullptr);
  fixture.Render();
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 3 && y < 9;
      EXPECT_EQ(fixture.Pixel(x, y), inside ? PackLinePixel(255, 255, 255, 0) : fixture.background)
          << x << ", " << y;
    }
  }
}

TEST(PlainPath, StopsAtTheRenderRectangleAndStepsEdgesThatFillNothing) {
  ScanFixture fixture(32, 16, false);
  fixture.frame.renderRect.right = 19;
  // A triangle whose apex line has both edges at the same x, reaching past the rectangle.
  ASSERT_NE(fixture.AddPolygon({{.x = 10, .y = 2}, {.x = 30, .y = 12}, {.x = 10, .y = 12}}),
            nullptr);
  fixture.Render();
  EXPECT_EQ(fixture.Pixel(10, 2), fixture.background);  // apex: nothing between the edges
  EXPECT_EQ(fixture.Pixel(19, 11), PackLinePixel(255, 255, 255, 0));
  EXPECT_EQ(fixture.Pixel(20, 11), fixture.background);
  // Every edge ran out and the polygon left the frame.
  EXPECT_EQ(fixture.frame.activePolygons, nullptr);
}

}  // namespace
}  // namespace loomcast
