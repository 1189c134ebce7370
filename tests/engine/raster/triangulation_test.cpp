// The triangulator and the face converter against integer geometry: each polygon is drawn on an
// integer grid, turned and moved at random in space, converted, and its triangles measured back on
// the grid, where areas and crossings are exact.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/pool_table.h"
#include "engine/raster/triangulation/face_converter.h"
#include "engine/raster/triangulation/line3.h"
#include "tests/engine/raster/exhaustive_triangulator.h"
#include "tests/support/core/allocation_failure.h"

namespace loomcast {
namespace {

struct GridPoint {
  int64_t x = 0;
  int64_t y = 0;
};
using Contour = std::vector<GridPoint>;

int64_t Orientation(GridPoint a, GridPoint b, GridPoint c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int64_t TwiceArea(const Contour& contour) {
  int64_t sum = 0;
  for (size_t i = 0; i < contour.size(); ++i) {
    const GridPoint a = contour[i], b = contour[(i + 1) % contour.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

/// Whether two segments cross at a point inside both.
bool CrossProperly(GridPoint a, GridPoint b, GridPoint c, GridPoint d) {
  const int64_t o1 = Orientation(a, b, c), o2 = Orientation(a, b, d);
  const int64_t o3 = Orientation(c, d, a), o4 = Orientation(c, d, b);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

/// A model of one face (an anticlockwise outline) and its holes (clockwise), placed in space.
class FaceModel {
 public:
  /// Turned and moved at random, or with no seed, left in the plane z = 0 as drawn. A slope
  /// lifts each point off the plane by that much of its distance from the origin, as on a cone.
  FaceModel(const std::vector<Contour>& contours, std::optional<uint32_t> seed, double slope = 0) {
    std::mt19937 random(seed.value_or(0));
    std::normal_distribution<double> normal;
    // A uniform rotation from a random unit quaternion, and a shift.
    double q[4];
    for (double& c : q) c = seed ? normal(random) : 0;
    if (!seed) q[0] = 1;
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= length;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const Vec3d u{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    const Vec3d v{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    Vec3d shift;
    if (seed) shift = {normal(random) * 100, normal(random) * 100, normal(random) * 100};
    for (size_t c = 0; c < contours.size(); ++c) {
      PolygonRecord polygon{.cornerCount = static_cast<uint16_t>(contours[c].size())};
      // A hole runs clockwise, so its stored winding is reversed to face the way the outline does.
      if (c > 0) polygon.flags.Set({PolygonFlag::FurtherContour, PolygonFlag::ReversedWinding});
      polygons_.push_back(polygon);
      for (const GridPoint p : contours[c]) {
        corners_.push_back({.vertex = static_cast<uint16_t>(points_.size())});
        points_.push_back(p);
        const double lift = slope * std::hypot(double(p.x), double(p.y));
        vertices_.push_back(
            (shift + u * double(p.x) + v * double(p.y) + Cross(u, v) * lift).As<float>());
      }
    }
  }

  MeshView Mesh() const {
    return {.polygons = polygons_, .corners = corners_, .vertices = vertices_};
  }
  std::vector<PolygonRecord>& Polygons() { return polygons_; }
  std::vector<CornerRecord>& Corners() { return corners_; }
  GridPoint Point(int32_t vertex) const { return points_.at(vertex); }

 private:
  std::vector<PolygonRecord> polygons_;
  std::vector<CornerRecord> corners_;
  std::vector<VertexRecord> vertices_;
  std::vector<GridPoint> points_;
};

/// Checks that `triangles` tile the polygon exactly, each wound as `sign` says, with no two
/// edges crossing and every corner given back with its own vertex.
void ExpectTiling(const FaceModel& model, const std::vector<Contour>& contours,
                  std::span<const ConvertedTriangle> triangles, int sign) {
  int64_t area = 0;
  size_t n = 0;
  std::vector<std::pair<GridPoint, GridPoint>> edges;
  for (const Contour& contour : contours) {
    area += TwiceArea(contour);
    n += contour.size();
    for (size_t i = 0; i < contour.size(); ++i) {
      edges.push_back({contour[i], contour[(i + 1) % contour.size()]});
    }
  }
  ASSERT_EQ(triangles.size(), n + 2 * (contours.size() - 1) - 2);
  int64_t sum = 0;
  for (const ConvertedTriangle& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(model.Mesh().corners[t.corners[k]].vertex, t.vertices[k]);
    }
    const GridPoint a = model.Point(t.vertices[0]), b = model.Point(t.vertices[1]),
                    c = model.Point(t.vertices[2]);
    const int64_t twice = Orientation(a, b, c) * sign;
    EXPECT_GT(twice, 0) << "a triangle of no area or the wrong winding";
    sum += twice;
    edges.push_back({a, b});
    edges.push_back({b, c});
    edges.push_back({c, a});
  }
  EXPECT_EQ(sum, area);
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      ASSERT_FALSE(CrossProperly(edges[i].first, edges[i].second, edges[j].first, edges[j].second));
    }
  }
}

/// A star-shaped contour about `centre` with radii in [minimum, maximum], anticlockwise.
Contour RandomStar(std::mt19937& random, GridPoint centre, int count, double minimum,
                   double maximum) {
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(minimum, maximum);
  Contour contour;
  for (int i = 0; i < count; ++i) {
    const double angle = (i + jitter(random)) * 2 * std::numbers::pi / count;
    const double r = radius(random);
    contour.push_back({centre.x + std::llround(r * std::cos(angle)),
                       centre.y + std::llround(r * std::sin(angle))});
  }
  return contour;
}

/// A simple polygon through `count` random points, anticlockwise: crossing edges are untangled by
/// reversing the run between them until none cross. Unlike a star it can wind about, so long
/// diagonals leave corners at slivers of an angle beside short edges. Nothing when three corners
/// in a row lie on one line.
std::optional<Contour> RandomSimplePolygon(std::mt19937& random, int count) {
  std::uniform_int_distribution<int> coordinate(-1000, 1000);
  Contour contour;
  for (int i = 0; i < count; ++i) contour.push_back({coordinate(random), coordinate(random)});
  const size_t n = contour.size();
  for (bool untangled = false; !untangled;) {
    untangled = true;
    for (size_t i = 0; i < n && untangled; ++i) {
      for (size_t j = i + 2; j < n && untangled; ++j) {
        if (i == 0 && j == n - 1) continue;
        if (CrossProperly(contour[i], contour[i + 1], contour[j], contour[(j + 1) % n])) {
          std::reverse(contour.begin() + i + 1, contour.begin() + j + 1);
          untangled = false;
        }
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (Orientation(contour[i], contour[(i + 1) % n], contour[(i + 2) % n]) == 0) {
      return std::nullopt;
    }
  }
  if (TwiceArea(contour) < 0) std::ranges::reverse(contour);
  return contour;
}

Contour Reversed(Contour contour) {
  std::ranges::reverse(contour);
  return contour;
}

/// A triangle round three triangular holes: its outline is three edges in a row that ring the
/// holes before any diagonal joins them to it.
std::vector<Contour> TriangleWithHoles() {
  return {{{0, 0}, {120, 0}, {0, 120}},
          Reversed({{10, 10}, {30, 10}, {10, 30}}),
          Reversed({{50, 10}, {70, 10}, {50, 30}}),
          Reversed({{10, 50}, {30, 50}, {10, 70}})};
}

TEST(Triangulation, RandomPolygonsAndHolesTileExactly) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<Contour> contours{RandomStar(random, {0, 0}, 5 + trial % 30, 600, 1000)};
    const int holes = trial % 3;
    for (int h = 0; h < holes; ++h) {
      contours.push_back(
          Reversed(RandomStar(random, {h == 0 ? -250 : 250, 0}, 3 + trial % 7, 60, 150)));
    }
    const FaceModel model(contours, trial);
    for (const auto& [winding, sign] :
         {std::pair{FaceWinding::AsGiven, 1}, std::pair{FaceWinding::Reversed, -1}}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " sign " << sign);
      FaceConverter converter;
      ASSERT_TRUE(converter.Convert(model.Mesh(), 0, winding));
      ExpectTiling(model, contours, converter.Triangles(), sign);
    }
  }
  // Polygons that wind about, as drawn and turned in space.
  int tiled = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const std::optional<Contour> outline = RandomSimplePolygon(random, 6 + trial % 40);
    if (!outline) continue;
    const std::vector<Contour> contours{*outline};
    for (const std::optional<uint32_t> seed :
         {std::optional<uint32_t>{}, std::optional<uint32_t>(trial)}) {
      SCOPED_TRACE(testing::Message()
                   << "winding trial " << trial << " seed " << seed.value_or(-1));
      const FaceModel model(contours, seed);
      FaceConverter converter;
      ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
      ExpectTiling(model, contours, converter.Triangles(), 1);
      ++tiled;
    }
  }
  EXPECT_GT(tiled, 300);
}

/// Gives the same polygon to the triangulator and to the exhaustive model, as the face converter
/// does: contours in turn, each edge from a corner to the next, the normal the one that runs the
/// half-edges clockwise. True when both fail or both give the same triangles in the same order.
bool MatchesExhaustiveModel(const FaceModel& model, const std::vector<Contour>& contours) {
  const MeshView mesh = model.Mesh();
  Vec3d newell;
  for (size_t i = 0; i < contours[0].size(); ++i) {
    const Vec3d a = mesh.vertices[i].As<double>();
    const Vec3d b = mesh.vertices[(i + 1) % contours[0].size()].As<double>();
    newell +=
        Vec3d{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
  }
  const Vec3 normal = (-newell / Length(newell)).As<float>();
  const auto n = static_cast<uint32_t>(mesh.corners.size());
  const auto holes = static_cast<uint32_t>(contours.size() - 1);
  Triangulator fast(normal);
  ExhaustiveTriangulator exhaustive(normal, n, holes);
  if (fast.Reserve(n, holes) != TriangulationStatus::Done) return false;
  uint32_t first = 0;
  for (const Contour& contour : contours) {
    for (uint32_t k = first; k < first + contour.size(); ++k) {
      const TriangulationVertex vertex{.modelVertex = mesh.corners[k].vertex,
                                       .corner = static_cast<int32_t>(k),
                                       .position = mesh.vertices[mesh.corners[k].vertex]};
      if (!fast.AddVertex(vertex)) return false;
      exhaustive.AddVertex(vertex);
    }
    for (uint32_t k = first; k < first + contour.size(); ++k) {
      const uint32_t next = k + 1 == first + contour.size() ? first : k + 1;
      const bool added =
          fast.AddBoundaryEdge(k, next, EdgeCheck::None) == TriangulationStatus::Done;
      if (added != exhaustive.AddBoundaryEdge(k, next)) return false;
    }
    first += static_cast<uint32_t>(contour.size());
  }
  RecordPool<ConvertedTriangle> triangles;
  const bool done = fast.Triangulate(triangles) == TriangulationStatus::Done;
  const std::optional<std::vector<ConvertedTriangle>> expected = exhaustive.Triangulate();
  if (done != expected.has_value()) return false;
  if (!done) return true;
  return std::ranges::equal(triangles, *expected, [](const auto& x, const auto& y) {
    return x.vertices == y.vertices && x.corners == y.corners;
  });
}

TEST(Triangulation, ChoosesTheDiagonalsOfTheExhaustiveSearch) {
  std::mt19937 random(11);
  int compared = 0;
  // Smooth and jagged outlines with up to three holes, and spiky ones where many diagonals of a
  // vertex are tried before its last one fits.
  for (int trial = 0; trial < 150; ++trial) {
    const bool jagged = trial % 2 == 1;
    const int corners = 5 + (trial * 7) % 110;
    std::vector<Contour> contours{RandomStar(random, {0, 0}, corners, jagged ? 850 : 600, 1000)};
    const int holes = trial % 4;
    for (int h = 0; h < holes; ++h) {
      const GridPoint centre{h == 1 ? 250 : -250, h == 2 ? 300 : 0};
      contours.push_back(Reversed(RandomStar(random, centre, 3 + trial % 9, 40, 130)));
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    EXPECT_TRUE(MatchesExhaustiveModel(FaceModel(contours, 1000 + trial), contours));
    ++compared;
  }
  // Faces that are not flat, their corners on a cone: there the lines of edges far apart pass
  // close in space, and only edges near a diagonal in the face's plane may stop it.
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<Contour> contours{RandomStar(random, {0, 0}, 20 + 5 * trial, 800, 1000),
                                  Reversed(RandomStar(random, {0, 0}, 3 + trial % 5, 240, 300))};
    SCOPED_TRACE(testing::Message() << "cone " << trial);
    EXPECT_TRUE(MatchesExhaustiveModel(FaceModel(contours, 2000 + trial, 0.25), contours));
    ++compared;
  }
  // The awkward shapes: comb teeth and collinear runs give equal lengths and touching candidates.
  Contour comb;
  for (int tooth = 0; tooth < 12; ++tooth) {
    for (const GridPoint p : {GridPoint{0, 0}, {2, 0}, {2, 50}, {8, 50}, {8, 0}}) {
      comb.push_back({tooth * 10 + p.x, p.y});
    }
  }
  comb.insert(comb.end(), {{120, 0}, {120, 60}, {0, 60}});
  Contour grid;
  for (int x = 0; x <= 40; x += 4) grid.push_back({x, 0});
  for (int y = 4; y <= 40; y += 4) grid.push_back({40, y});
  for (int x = 36; x >= 0; x -= 4) grid.push_back({x, 40});
  for (int y = 36; y > 0; y -= 4) grid.push_back({0, y});
  const Contour square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const std::vector<std::vector<Contour>> shapes{
      {comb},
      {grid},
      TriangleWithHoles(),
      {grid, Reversed({{8, 8}, {32, 8}, {32, 32}, {8, 32}})},
      {square, Reversed({{1, 1}, {99, 1}, {99, 50}, {1, 50}})},
      {{{0, 0}, {50, 20}, {100, 0}, {100, 100}, {50, 20}, {0, 100}}},
      {{{0, 0}, {100, 100}, {100, 0}, {50, 60}, {0, 100}, {20, 40}}}};
  for (size_t s = 0; s < shapes.size(); ++s) {
    // As drawn, lengths tie exactly and edges are exactly parallel.
    for (const std::optional<uint32_t> seed :
         std::array<std::optional<uint32_t>, 5>{std::nullopt, 0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "shape " << s << " seed " << seed.value_or(-1));
      EXPECT_TRUE(MatchesExhaustiveModel(FaceModel(shapes[s], seed), shapes[s]));
      ++compared;
    }
  }
  EXPECT_EQ(compared, 205);
}

TEST(Triangulation, AwkwardShapesComplete) {
  Contour comb;
  for (int tooth = 0; tooth < 8; ++tooth) {
    comb.push_back({tooth * 10, 0});
    comb.push_back({tooth * 10 + 2, 0});
    comb.push_back({tooth * 10 + 2, 50});
    comb.push_back({tooth * 10 + 8, 50});
    comb.push_back({tooth * 10 + 8, 0});
  }
  comb.push_back({80, 0});
  comb.push_back({80, 60});
  comb.push_back({0, 60});

  // A corridor 20 wide winding three times round, out along one wall and back along the other.
  Contour spiral;
  const int steps = 94;
  for (int k = 0; k <= steps; ++k) {
    const double angle = 0.2 * k, r = 100 + 40 * angle / (2 * std::numbers::pi) + 20;
    spiral.push_back({std::llround(r * std::cos(angle)), std::llround(r * std::sin(angle))});
  }
  for (int k = steps; k >= 0; --k) {
    const double angle = 0.2 * k, r = 100 + 40 * angle / (2 * std::numbers::pi);
    spiral.push_back({std::llround(r * std::cos(angle)), std::llround(r * std::sin(angle))});
  }

  Contour star;
  for (int i = 0; i < 24; ++i) {
    const double r = i % 2 ? 100 : 1000, angle = i * std::numbers::pi / 12;
    star.push_back({std::llround(r * std::cos(angle)), std::llround(r * std::sin(angle))});
  }

  const Contour square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const Contour nearHole = Reversed(Contour{{1, 1}, {99, 1}, {99, 50}, {1, 50}});

  const Contour collinear{{0, 0},   {10, 0},  {20, 0},  {30, 0}, {40, 0},
                          {40, 10}, {40, 20}, {20, 20}, {0, 20}, {0, 10}};

  const std::vector<std::vector<Contour>> shapes{
      {comb}, {spiral}, {star}, {square, nearHole}, {collinear}, TriangleWithHoles()};
  for (size_t s = 0; s < shapes.size(); ++s) {
    SCOPED_TRACE(testing::Message() << "shape " << s);
    const FaceModel model(shapes[s], 100 + s);
    FaceConverter converter;
    ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
    ExpectTiling(model, shapes[s], converter.Triangles(), 1);
  }

  // Two corners at one point, not in a row: the outline pinches there, and the face fails rather
  // than give part of itself.
  const std::vector<Contour> pinched{{{0, 0}, {50, 20}, {100, 0}, {100, 100}, {50, 20}, {0, 100}}};
  for (const std::optional<uint32_t> seed : {std::optional<uint32_t>{}, std::optional(106u)}) {
    const size_t pools = PoolsInUse();
    const FaceModel model(pinched, seed);
    FaceConverter converter;
    EXPECT_FALSE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
    EXPECT_FALSE(converter.IsReady());
    EXPECT_TRUE(converter.Triangles().empty());
    EXPECT_EQ(PoolsInUse(), pools);
  }
}

TEST(Triangulation, TrianglesAndQuadsSplitDirectly) {
  const std::vector<Contour> triangle{{{0, 0}, {10, 0}, {0, 10}}};
  // Not convex: the diagonal from corner 0 to corner 2 lies outside, and is kept.
  const std::vector<Contour> dart{{{0, 0}, {10, 5}, {0, 10}, {3, 5}}};
  FaceModel model(triangle, 1);
  FaceConverter converter;
  ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
  ASSERT_EQ(converter.Triangles().size(), 1u);
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{0, 1, 2}));
  ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::Reversed));
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{2, 1, 0}));
  // A face stored reversed turns round once more.
  model.Polygons()[0].flags.Set(PolygonFlag::ReversedWinding);
  ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::Reversed));
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{0, 1, 2}));

  const FaceModel quad(dart, 2);
  ASSERT_TRUE(converter.Convert(quad.Mesh(), 0, FaceWinding::AsGiven));
  ASSERT_EQ(converter.Triangles().size(), 2u);
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{0, 1, 2}));
  EXPECT_EQ(converter.Triangles()[1].corners, (std::array<int32_t, 3>{0, 2, 3}));
  ASSERT_TRUE(converter.Convert(quad.Mesh(), 0, FaceWinding::Reversed));
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{2, 1, 0}));
  EXPECT_EQ(converter.Triangles()[1].corners, (std::array<int32_t, 3>{3, 2, 0}));

  converter.Reset();
  EXPECT_FALSE(converter.IsReady());
  EXPECT_TRUE(converter.Triangles().empty());
}

TEST(Triangulation, FailuresKeepNothing) {
  const size_t pools = PoolsInUse();
  // A corner repeated in a row makes an edge without length.
  const std::vector<Contour> repeated{{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const FaceModel model(repeated, 3);
  FaceConverter converter;
  EXPECT_FALSE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
  EXPECT_FALSE(converter.IsReady());
  EXPECT_EQ(PoolsInUse(), pools);

  // Every allocation of a conversion with a hole failing in turn.
  const std::vector<Contour> holed{{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                   Reversed({{40, 40}, {60, 40}, {60, 60}, {40, 60}})};
  const FaceModel withHole(holed, 4);
  for (int nth = 1;; ++nth) {
    ASSERT_LE(nth, kMaxFailureRuns) << "every run met a failure";
    ScopedAllocationFailure failure(nth);
    const bool converted = converter.Convert(withHole.Mesh(), 0, FaceWinding::AsGiven);
    if (!failure.HasFailed()) {
      ASSERT_TRUE(converted);
      break;
    }
    EXPECT_FALSE(converted);
    EXPECT_EQ(PoolsInUse(), pools);
  }
  converter.Reset();
  EXPECT_EQ(PoolsInUse(), pools);

  // A face that crosses itself leaves faces that are not triangles: it fails, and keeps nothing.
  const std::vector<Contour> bowTie{{{0, 0}, {100, 100}, {100, 0}, {50, 60}, {0, 100}, {20, 40}}};
  for (const std::optional<uint32_t> seed : {std::optional<uint32_t>{}, std::optional(5u)}) {
    const FaceModel crossing(bowTie, seed);
    EXPECT_FALSE(converter.Convert(crossing.Mesh(), 0, FaceWinding::AsGiven));
    EXPECT_TRUE(converter.Triangles().empty());
    EXPECT_EQ(PoolsInUse(), pools);
    EXPECT_FALSE(converter.Convert(crossing.Mesh(), 7, FaceWinding::AsGiven));
  }
}

TEST(LinesInSpace, MeetAndMeasure) {
  const auto line = [](Vec3 point, Vec3 direction) { return *MakeLine3(point, direction); };
  EXPECT_FALSE(MakeLine3({}, {0, 0, 0}));
  // A tie between y and z measures on z.
  const Line3 diagonal = line({0, 0, 0}, {0, 1, 1});
  EXPECT_NEAR(LineParameterOf(diagonal, {0, 3, 2}), 2 * std::numbers::sqrt2, 1e-6);

  const std::optional<LineIntersection> crossing =
      IntersectLines(line({-3, 0, 0}, {1, 0, 0}), line({0, -2, 0}, {0, 1, 0}));
  ASSERT_TRUE(crossing);
  EXPECT_EQ(crossing->kind, LineIntersectionKind::Meeting);
  EXPECT_DOUBLE_EQ(crossing->t, 3);

  const std::optional<LineIntersection> same =
      IntersectLines(line({0, 0, 0}, {1, 0, 0}), line({5, 0, 0}, {1, 0, 0}));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->kind, LineIntersectionKind::Same);
  EXPECT_DOUBLE_EQ(same->t, 5);
  const std::optional<LineIntersection> apart =
      IntersectLines(line({0, 0, 0}, {1, 0, 0}), line({5, 1, 0}, {1, 0, 0}));
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->kind, LineIntersectionKind::Parallel);

  EXPECT_FALSE(LinePointAt(line({0, 0, 0}, {1, 0, 0}), 1e39));
}

}  // namespace
}  // namespace loomcast
