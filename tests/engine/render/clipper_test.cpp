// The clipper against geometry: what reaches the screen is the part of each polygon inside the
// view, measured by sampling the screen, and the corners it makes lie where the planes cut.

#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/render/pipeline/clipper.h"

namespace loomcast {
namespace {

constexpr double kSize = 64;  ///< The screen is 64 x 64 pixels.

/// Collects the edges of one polygon.
class EdgeList final : public EdgeSink {
 public:
  void AddEdge(const ScreenCorner& current, const ScreenCorner& previous) override {
    edges.push_back({current, previous});
  }
  bool OutOfMemory() const override { return false; }

  /// The shoelace area of the closed outline, in pixels.
  double Area() const {
    double sum = 0;
    for (const auto& [current, previous] : edges) {
      sum += FromFixed16(previous.x) * FromFixed16(current.y) -
             FromFixed16(current.x) * FromFixed16(previous.y);
    }
    return std::abs(sum) / 2;
  }

  std::vector<std::pair<ScreenCorner, ScreenCorner>> edges;
};

ClipSettings Settings(bool perspective) {
  ClipSettings settings;
  settings.perspective = perspective;
  settings.fullQuality = true;
  settings.nearLimit = 0.5f;
  settings.screen = {
      .centreX = kSize / 2, .centreY = kSize / 2, .scaleX = kSize / 2, .scaleY = kSize / 2};
  return settings;
}

EdgeList Clip(const ClipSettings& settings, const std::vector<Vec3>& corners) {
  EdgeList edges;
  PolygonClipper clipper(settings, {}, edges);
  clipper.BeginPolygon();
  for (const Vec3& position : corners) clipper.AddCorner({.position = position}, false);
  clipper.ClosePolygon(false);
  return edges;
}

Vec2d ToScreen(Vec3 p, bool perspective) {
  const double z = perspective ? p.z : 1.0;
  return {kSize / 2 + kSize / 2 * p.x / z, kSize / 2 + kSize / 2 * p.y / z};
}

bool InsideTriangle(Vec2d p, Vec2d a, Vec2d b, Vec2d c) {
  const double d1 = Cross(b - a, p - a), d2 = Cross(c - b, p - b), d3 = Cross(a - c, p - c);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

/// The area of the projected triangle inside the screen, by sampling every eighth of a pixel.
double SampledArea(const std::vector<Vec3>& corners, bool perspective) {
  const Vec2d a = ToScreen(corners[0], perspective), b = ToScreen(corners[1], perspective),
              c = ToScreen(corners[2], perspective);
  constexpr double kStep = 0.125;
  int inside = 0;
  for (double y = kStep / 2; y < kSize; y += kStep) {
    for (double x = kStep / 2; x < kSize; x += kStep) inside += InsideTriangle({x, y}, a, b, c);
  }
  return inside * kStep * kStep;
}

TEST(Clipper, WhatReachesTheScreenIsThePartInsideTheView) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-2.5f, 2.5f), depth(1.0f, 4.0f);
  for (bool perspective : {true, false}) {
    int clipped = 0;
    for (int i = 0; i < 30; ++i) {
      const std::vector<Vec3> triangle = {{spread(random), spread(random), depth(random)},
                                          {spread(random), spread(random), depth(random)},
                                          {spread(random), spread(random), depth(random)}};
      const EdgeList edges = Clip(Settings(perspective), triangle);
      const double expected = SampledArea(triangle, perspective);
      if (expected < 20) continue;
      clipped += edges.edges.size() != 3;
      EXPECT_NEAR(edges.Area(), expected, 0.01 * expected + 1) << perspective << " " << i;
      for (const auto& [corner, previous] : edges.edges) {
        EXPECT_GE(FromFixed16(corner.x), -0.01);
        EXPECT_LE(FromFixed16(corner.x), kSize + 0.01);
        EXPECT_GE(FromFixed16(corner.y), -0.01);
        EXPECT_LE(FromFixed16(corner.y), kSize + 0.01);
      }
    }
    EXPECT_GT(clipped, 5);
  }
}

TEST(Clipper, ATriangleInsideKeepsItsCornersAndOneAcrossASideGainsOne) {
  const ClipSettings settings = Settings(true);
  const EdgeList inside = Clip(settings, {{-0.5f, -0.5f, 2}, {0.5f, -0.5f, 2}, {0, 0.5f, 2}});
  ASSERT_EQ(inside.edges.size(), 3u);
  std::vector<std::pair<Fixed16, Fixed16>> corners;
  for (const auto& [corner, previous] : inside.edges) corners.push_back({corner.x, corner.y});
  EXPECT_THAT(corners, testing::UnorderedElementsAre(std::pair{ToFixed16(24), ToFixed16(24)},
                                                     std::pair{ToFixed16(40), ToFixed16(24)},
                                                     std::pair{ToFixed16(32), ToFixed16(40)}));
  // A corner exactly on the left plane (x = -z) is inside.
  EXPECT_EQ(Clip(settings, {{-2, 0, 2}, {0.5f, -0.5f, 2}, {0, 0.5f, 2}}).edges.size(), 3u);
  EXPECT_EQ(Clip(settings, {{-3, 0, 2}, {0.5f, -0.5f, 2}, {0, 0.5f, 2}}).edges.size(), 4u);
}

// Each streaming stage passes a polygon's first corner on last, so an outline wholly inside leaves
// the stages turned by one corner per stage. Short outlines take a quicker way to the output and
// must come out in the same order as long ones, which go through every stage, and so must outlines
// handed over whole as known to be inside.
TEST(Clipper, AnOutlineInsideComesOutTurnedByOneCornerPerStage) {
  for (const bool mirror : {false, true}) {
    for (const bool nearTesting : {false, true}) {
      ClipSettings settings = Settings(true);
      settings.mirror = mirror;  // The user plane 0 < 0.0001 keeps everything.
      settings.nearTesting = nearTesting;
      const size_t stages = 4 + size_t{mirror} + size_t{nearTesting};
      for (const size_t count : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7},
                                 size_t{16}, size_t{17}, size_t{23}}) {
        std::vector<Vec3> outline;
        for (size_t i = 0; i < count; ++i) {
          const double angle = 6.283185307179586 * static_cast<double>(i) / count;
          outline.push_back({static_cast<float>(0.9 * std::cos(angle)),
                             static_cast<float>(0.9 * std::sin(angle)), 1});
        }
        const EdgeList edges = Clip(settings, outline);
        ASSERT_EQ(edges.edges.size(), count == 1 ? 1 : count) << count;
        if (count <= PolygonClipper::kMaxInsideCorners) {
          // As projected vertices already on the screen, handed over whole, the outline comes out
          // as it does corner by corner, through the stages or past them for an object inside.
          std::vector<ProjectedScreenPoint> table;
          for (const Vec3& position : outline) {
            const Vec2d point = ToScreen(position, true);
            table.push_back({.x = static_cast<float>(point.x),
                             .y = static_cast<float>(point.y),
                             .depth = position.z});
          }
          for (const bool insideView : {false, true}) {
            EdgeList staged, unused;
            PolygonClipper throughStages(settings, table, staged);
            throughStages.BeginPolygon();
            for (size_t i = 0; i < count; ++i) {
              throughStages.AddCorner({.position = outline[i], .vertex = static_cast<int>(i)},
                                      insideView);
            }
            throughStages.ClosePolygon(insideView);
            PolygonClipper screen(settings, table, unused);
            std::vector<EdgeVertex> ends(count);
            for (size_t i = 0; i < count; ++i) {
              screen.SetVertexEdgeEnd(ends[i], i, {}, {}, nullptr, {});
            }
            std::vector<std::pair<EdgeVertex, EdgeVertex>> whole;
            ForEachOutlineEdge(
                std::span<const EdgeVertex>(ends), screen.InsideTurn(count, insideView),
                [] { return false; },
                [&](const EdgeVertex& current, const EdgeVertex& previous) {
                  whole.push_back({current, previous});
                });
            ASSERT_EQ(whole.size(), staged.edges.size()) << count;
            for (size_t i = 0; i < staged.edges.size(); ++i) {
              const auto& [current, previous] = staged.edges[i];
              EXPECT_EQ(whole[i].first.x, current.x) << count << " " << i;
              EXPECT_EQ(whole[i].first.y, current.y) << count << " " << i;
              EXPECT_EQ(whole[i].second.x, previous.x) << count << " " << i;
              EXPECT_EQ(whole[i].second.y, previous.y) << count << " " << i;
              EXPECT_EQ(whole[i].first.eyeDepth, current.depth) << count << " " << i;
              EXPECT_EQ(whole[i].first.depthCode, current.depthCode) << count << " " << i;
            }
          }
        }
        for (size_t i = 0; i < edges.edges.size(); ++i) {
          const Vec2d previous = ToScreen(outline[(stages + i) % count], true);
          const Vec2d current = ToScreen(outline[(stages + i + 1) % count], true);
          const auto& [gotCurrent, gotPrevious] = edges.edges[i];
          EXPECT_NEAR(FromFixed16(gotPrevious.x), previous.x, 1e-3) << count << " " << i;
          EXPECT_NEAR(FromFixed16(gotPrevious.y), previous.y, 1e-3) << count << " " << i;
          EXPECT_NEAR(FromFixed16(gotCurrent.x), current.x, 1e-3) << count << " " << i;
          EXPECT_NEAR(FromFixed16(gotCurrent.y), current.y, 1e-3) << count << " " << i;
        }
      }
    }
  }
}

// A vertex code claims a plane only when clipping between vertices beyond it cannot come back
// across, so a polygon whose corners share a claim clips to nothing. Triangles hug one plane on its
// outside, from far off down to below a float's resolution, while crossing the others, whose cuts
// make the corners that reach the hugged plane.
TEST(Clipper, APlaneThatEveryCornerIsBeyondLeavesNothing) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  struct Plane {
    ClipStage stage;
    Vec3d normal;  ///< Outward, in perspective: a point is beyond when Dot(normal, p) > 0.
  };
  const Plane planes[] = {{ClipStage::Left, {-1, 0, -1}},
                          {ClipStage::Right, {1, 0, -1}},
                          {ClipStage::Bottom, {0, -1, -1}},
                          {ClipStage::Top, {0, 1, -1}}};
  for (const bool region : {false, true}) {
    ClipSettings settings = Settings(true);
    settings.nearTesting = true;
    settings.regionRender = region;
    // The whole window either way: the region's slopes are those of the full view.
    if (region) settings.window = MakeClipWindowSlopes(0, 0, 63, 63, 64, 64);
    int claimed = 0;
    for (const Plane& plane : planes) {
      for (int i = 0; i < 20000; ++i) {
        // A corner on the plane, pushed out by a distance from 1 down to 1e-8 of its depth.
        std::vector<Vec3> corners;
        for (int k = 0; k < 3; ++k) {
          const double z = 1 + 4 * std::abs(unit(random));
          Vec3d p{3 * unit(random) * z, 3 * unit(random) * z, z};
          const double onPlane = Dot(plane.normal, p);
          const Vec3d along = plane.normal / Dot(plane.normal, plane.normal);
          p = p - along * onPlane + along * (z * std::pow(10.0, -8 * std::abs(unit(random))));
          corners.push_back(p.As<float>());
        }
        uint8_t shared = 0xFF;
        for (const Vec3& corner : corners) {
          shared &= PolygonClipper::ClipCodeOf(settings, corner).beyond;
        }
        if (shared == 0) continue;
        ++claimed;
        EXPECT_TRUE(Clip(settings, corners).edges.empty()) << i;
      }
    }
    // Those pushed out by more than about 1e-4 of their depth are claimed: a third of them.
    EXPECT_GT(claimed, 4 * 20000 / 4);
  }
  // Inside every stage is no claim; behind the near limit is one.
  const ClipSettings settings = Settings(true);
  const VertexClipCode inside = PolygonClipper::ClipCodeOf(settings, {0, 0, 2});
  EXPECT_TRUE(inside.known && inside.insideEveryStage && inside.beyond == 0);
  EXPECT_EQ(PolygonClipper::ClipCodeOf(settings, {0, 0, 0.25f}).beyond,
            1u << static_cast<unsigned>(ClipStage::Near));
  // The user plane's cuts can lie past their ends: with a mirror, only the stage before it claims.
  ClipSettings mirror = settings;
  mirror.mirror = true;
  EXPECT_EQ(PolygonClipper::ClipCodeOf(mirror, {-9, 9, 0.25f}).beyond,
            1u << static_cast<unsigned>(ClipStage::Left));
}

TEST(Clipper, TheNearPlaneCutsWhereTheEdgesCrossIt) {
  ClipSettings settings = Settings(true);
  settings.nearLimit = 1;
  const Vec3 behind{0, 0, 0.25f}, a{-0.6f, -0.4f, 3}, b{0.6f, -0.4f, 3};
  const EdgeList edges = Clip(settings, {behind, a, b});
  ASSERT_EQ(edges.edges.size(), 4u);
  // Where behind-a and b-behind meet z = 1, projected.
  const auto cut = [](Vec3 from, Vec3 to) {
    const double t = (1 - from.z) / (to.z - from.z);
    return Vec3d{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, 1};
  };
  std::vector<double> xs;
  for (const auto& [corner, previous] : edges.edges) xs.push_back(FromFixed16(corner.x));
  const Vec3d left = cut(behind, a), right = cut(b, behind);
  EXPECT_THAT(xs, testing::Contains(testing::DoubleNear(kSize / 2 + kSize / 2 * left.x, 0.01)));
  EXPECT_THAT(xs, testing::Contains(testing::DoubleNear(kSize / 2 + kSize / 2 * right.x, 0.01)));
  settings.nearTesting = false;
  EXPECT_EQ(Clip(settings, {{0, 0, 0.9f}, a, b}).edges.size(), 3u);
}

TEST(Clipper, ARegionWindowGivesTheSlopesOfItsSides) {
  const ClipWindowSlopes window = MakeClipWindowSlopes(0, 0, 319, 239, 640, 480);
  EXPECT_DOUBLE_EQ(window.left, 1);
  EXPECT_DOUBLE_EQ(window.right, 0);
  EXPECT_DOUBLE_EQ(window.bottom, 1);
  EXPECT_DOUBLE_EQ(window.top, 0);
  // In that window only the left half of the view shows.
  ClipSettings settings = Settings(false);
  settings.regionRender = true;
  settings.window = window;
  const EdgeList half =
      Clip(settings, {{-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0.5f, 0.5f, 1}, {-0.5f, 0.5f, 1}});
  EXPECT_NEAR(half.Area(), 16 * 16, 0.5);
}

TEST(Clipper, ColoursAreInterpolatedAlongTheCutEdge) {
  // A triangle from a black corner at (x0, 0), outside the left side x = -1, to two coloured ones
  // at x = 1: its bottom edge is cut a fraction (-1 - x0) / (1 - x0) of the way from the black
  // corner, and takes that fraction of the colour.
  const struct {
    float x0;
    double fraction;
  } cuts[] = {{-3, 0.5}, {-9, 0.8}, {-1.5f, 0.2}};
  for (const auto& [x0, fraction] : cuts) {
    ClipSettings settings = Settings(false);
    EdgeList edges;
    PolygonClipper clipper(settings, {}, edges);
    clipper.BeginPolygon();
    clipper.AddCorner({.position = {x0, 0, 1}, .colour = {0, 0, 0, 0}}, false);
    clipper.AddCorner({.position = {1, 0, 1}, .colour = {200, 100, 40, 0}}, false);
    clipper.AddCorner({.position = {1, 1, 1}, .colour = {200, 100, 40, 0}}, false);
    clipper.ClosePolygon(false);
    int found = 0;
    for (const auto& [corner, previous] : edges.edges) {
      if (corner.x != 0 || corner.y != ToFixed16(kSize / 2)) continue;
      ++found;
      EXPECT_NEAR(corner.colour[0], 200 * fraction, 1) << x0;
      EXPECT_NEAR(corner.colour[1], 100 * fraction, 1) << x0;
      EXPECT_NEAR(corner.colour[2], 40 * fraction, 1) << x0;
    }
    EXPECT_EQ(found, 1) << x0;
  }
}

}  // namespace
}  // namespace loomcast
