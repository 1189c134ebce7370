// The triangulator and the face converter against integer geometry: each polygon is drawn on an
// integer grid, turned and moved at random in space, converted, and its triangles measured back on
// the grid, where areas and crossings are exact. Faces small enough that the rounding of their
// float corners matters are measured where those corners are, with exact signs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/memory_block.h"
#include "engine/core/pool_table.h"
#include "engine/core/stop_flag.h"
#include "engine/raster/triangulation/face_converter.h"
#include "engine/raster/triangulation/line3.h"
#include "engine/raster/triangulation/plane_grid.h"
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
  /// Turned and moved at random, about `reach` units, or with no seed, left in the plane z = 0 as
  /// drawn. A slope lifts each point off the plane by that much of its distance from the origin,
  /// as on a cone. A grid step is `unit` in space.
  FaceModel(const std::vector<Contour>& contours, std::optional<uint32_t> seed, double slope = 0,
            double unit = 1, double reach = 100) {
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
    if (seed) shift = {normal(random) * reach, normal(random) * reach, normal(random) * reach};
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
            (shift + (u * double(p.x) + v * double(p.y) + Cross(u, v) * lift) * unit).As<float>());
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
/// edges crossing and every corner given back with its own vertex. Each point where a hole
/// touches the outline or another hole, of `pinches`, takes two triangles fewer. With `slivers`,
/// triangles may have no area, where the grid puts corners in a row that in space are not.
void ExpectTiling(const FaceModel& model, const std::vector<Contour>& contours,
                  std::span<const ConvertedTriangle> triangles, int sign, size_t pinches = 0,
                  bool slivers = false) {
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
  ASSERT_EQ(triangles.size(), n + 2 * (contours.size() - 1) - 2 - 2 * pinches);
  int64_t sum = 0;
  for (const ConvertedTriangle& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(model.Mesh().corners[t.corners[k]].vertex, t.vertices[k]);
    }
    const GridPoint a = model.Point(t.vertices[0]), b = model.Point(t.vertices[1]),
                    c = model.Point(t.vertices[2]);
    const int64_t twice = Orientation(a, b, c) * sign;
    if (slivers) {
      EXPECT_GE(twice, 0) << "a triangle of the wrong winding";
    } else {
      EXPECT_GT(twice, 0) << "a triangle of no area or the wrong winding";
    }
    sum += twice;
    edges.push_back({a, b});
    edges.push_back({b, c});
    edges.push_back({c, a});
  }
  EXPECT_EQ(sum, area);
  // Every side of a triangle is met once the other way, by another triangle or by the outline: with
  // every triangle turning one way and the areas adding up, they cover the polygon once. Sides are
  // told apart by their ends' places, as corners at one point are one point of the polygon.
  using Place = std::pair<int64_t, int64_t>;
  std::map<std::pair<Place, Place>, int> sides;
  const auto meet = [&](GridPoint from, GridPoint to) {
    const Place a{from.x, from.y}, b{to.x, to.y};
    sides[{std::min(a, b), std::max(a, b)}] += a < b ? 1 : -1;
  };
  for (const Contour& contour : contours) {
    for (size_t i = 0; i < contour.size(); ++i) meet(contour[(i + 1) % contour.size()], contour[i]);
  }
  for (const ConvertedTriangle& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      // Turned to the outline's way round, as the area is.
      const GridPoint a = model.Point(t.vertices[k]), b = model.Point(t.vertices[(k + 1) % 3]);
      sign > 0 ? meet(a, b) : meet(b, a);
    }
  }
  for (const auto& [side, balance] : sides) {
    ASSERT_EQ(balance, 0) << "side from " << side.first.first << ", " << side.first.second;
  }
  if (edges.size() > 4000) return;
  // The crossing test proper, pair by pair, where that stays quick.
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      ASSERT_FALSE(CrossProperly(edges[i].first, edges[i].second, edges[j].first, edges[j].second));
    }
  }
}

/// A sum of doubles kept exactly, as parts that do not overlap, smallest first (the sum of each
/// pair of doubles is a rounded sum and its exact error): the sign of the sum is that of its
/// largest part.
class ExactSum {
 public:
  void Add(double value) {
    size_t kept = 0;
    for (const double part : parts_) {
      const double sum = value + part, late = sum - value, early = sum - late;
      if (const double error = (value - early) + (part - late); error != 0) parts_[kept++] = error;
      value = sum;
    }
    parts_.resize(kept);
    if (value != 0) parts_.push_back(value);
  }
  /// a x b, with its rounding error found exactly from the halves of each factor's digits.
  void AddProduct(double a, double b) {
    const auto split = [](double x) {
      const double scaled = 134217729.0 * x, high = scaled - (scaled - x);
      return std::pair{high, x - high};
    };
    const auto [aHigh, aLow] = split(a);
    const auto [bHigh, bLow] = split(b);
    const double product = a * b;
    Add(((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow);
    Add(product);
  }
  void AddCross(Vec2d a, Vec2d b) {
    AddProduct(a.x, b.y);
    AddProduct(-a.y, b.x);
  }
  [[nodiscard]] int Sign() const { return parts_.empty() ? 0 : parts_.back() > 0 ? 1 : -1; }

 private:
  std::vector<double> parts_;
};

/// Checks that `triangles` tile the face in space, where the float corners are, by exact
/// signs in the plane across the outline's normal: the n + 2h - 2 triangles all turn as the
/// outline does, or have no area, their areas add up to the face's, and every side of
/// one is met once the other way, by another or by the boundary. Turning one way with their sides
/// so matched, they cover each point of the face once, and no two overlap.
void ExpectTilingInSpace(const MeshView& mesh, std::span<const ConvertedTriangle> triangles) {
  size_t outline = mesh.polygons[0].cornerCount, holes = 0;
  while (holes + 1 < mesh.polygons.size() &&
         mesh.polygons[holes + 1].flags.Has(PolygonFlag::FurtherContour)) {
    ++holes;
  }
  const auto at = [&](size_t corner) { return mesh.vertices[mesh.corners[corner].vertex]; };
  const Vec3d n = Normalized(NewellVector(
      mesh.corners.first(outline), [&](const CornerRecord& c) { return mesh.vertices[c.vertex]; }));
  const Vec3d u = Normalized(Cross(std::abs(n.x) < 0.6 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0}, n));
  const Vec3d v = Cross(n, u), origin = at(0).As<double>();
  const auto seen = [&](Vec3 p) {
    const Vec3d d = p.As<double>() - origin;
    return Vec2d{Dot(d, u), Dot(d, v)};
  };
  double area = 0, covered = 0;
  using Place = std::array<float, 3>;
  std::map<std::pair<Place, Place>, int> sides;
  const auto meet = [&](Vec3 from, Vec3 to) {
    const Place a{from.x, from.y, from.z}, b{to.x, to.y, to.z};
    sides[{std::min(a, b), std::max(a, b)}] += a < b ? 1 : -1;
  };
  size_t corners = 0;
  for (size_t p = 0; p <= holes; ++p) {
    const size_t count = mesh.polygons[p].cornerCount;
    for (size_t k = 0; k < count; ++k) {
      meet(at(corners + (k + 1) % count), at(corners + k));
      area += Cross(seen(at(corners + k)), seen(at(corners + (k + 1) % count)));
    }
    corners += count;
  }
  ASSERT_EQ(triangles.size(), corners + 2 * holes - 2);
  for (const ConvertedTriangle& t : triangles) {
    const std::array<Vec3, 3> p{at(t.corners[0]), at(t.corners[1]), at(t.corners[2])};
    ExactSum turn;
    for (int k = 0; k < 3; ++k) {
      turn.AddCross(seen(p[k]), seen(p[(k + 1) % 3]));
      meet(p[k], p[(k + 1) % 3]);
    }
    EXPECT_GE(turn.Sign(), 0) << "a triangle turned over";
    covered += std::abs(Cross(seen(p[1]) - seen(p[0]), seen(p[2]) - seen(p[0])));
  }
  EXPECT_NEAR(covered, area, 1e-9 * area) << "the areas differ";
  for (const auto& [side, balance] : sides) {
    ASSERT_EQ(balance, 0) << "a side met " << balance << " times more one way";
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

/// Whether `p` lies inside the contour, by the parity of the edges a ray towards +x crosses.
bool Inside(const Contour& contour, GridPoint p) {
  bool inside = false;
  for (size_t i = 0; i < contour.size(); ++i) {
    GridPoint a = contour[i], b = contour[(i + 1) % contour.size()];
    if ((a.y > p.y) == (b.y > p.y)) continue;
    if (a.y > b.y) std::swap(a, b);
    if (Orientation(a, b, p) > 0) inside = !inside;
  }
  return inside;
}

/// Whether the segments are more than `gap` apart.
bool Apart(GridPoint a, GridPoint b, GridPoint c, GridPoint d, double gap) {
  if (CrossProperly(a, b, c, d)) return false;
  const auto toSegment = [](GridPoint p, GridPoint u, GridPoint v) {
    const double ux = double(v.x - u.x), uy = double(v.y - u.y);
    const double t =
        std::clamp(((p.x - u.x) * ux + (p.y - u.y) * uy) / (ux * ux + uy * uy), 0.0, 1.0);
    return std::hypot(p.x - (u.x + t * ux), p.y - (u.y + t * uy));
  };
  return std::min({toSegment(a, c, d), toSegment(b, c, d), toSegment(c, a, b),
                   toSegment(d, a, b)}) > gap;
}

/// Up to `count` triangular holes inside the outline, clockwise, each clear of the outline and of
/// the others; fewer when a bounded number of tries finds no room.
std::vector<Contour> WithRandomHoles(std::mt19937& random, const Contour& outline, int count) {
  std::vector<Contour> contours{outline};
  std::uniform_int_distribution<int> place(-1000, 1000), size(-60, 60);
  for (int tries = 0; tries < 200 && static_cast<int>(contours.size()) <= count; ++tries) {
    const GridPoint centre{place(random), place(random)};
    Contour hole;
    for (int k = 0; k < 3; ++k) hole.push_back({centre.x + size(random), centre.y + size(random)});
    if (Orientation(hole[0], hole[1], hole[2]) == 0) continue;
    if (Orientation(hole[0], hole[1], hole[2]) > 0) std::ranges::reverse(hole);
    bool clear = Inside(outline, hole[0]);
    for (size_t c = 0; c < contours.size(); ++c) {
      const Contour& other = contours[c];
      for (size_t i = 0; clear && i < other.size(); ++i) {
        for (size_t k = 0; clear && k < 3; ++k) {
          clear = Apart(other[i], other[(i + 1) % other.size()], hole[k], hole[(k + 1) % 3], 2);
        }
      }
      // Nor may a hole hold another.
      if (c > 0) clear = clear && !Inside(hole, other[0]) && !Inside(other, hole[0]);
    }
    if (clear) contours.push_back(hole);
  }
  return contours;
}

Contour Reversed(Contour contour) {
  std::ranges::reverse(contour);
  return contour;
}

/// A comb of `teeth` teeth `length` long hanging from a spine whose top lies at `top`: each corner
/// along the spine must wait for the long diagonals to the spine's far corners, after every shorter
/// pair has been tried.
Contour Comb(int teeth, int length = 50, int top = 60) {
  Contour comb;
  for (int tooth = 0; tooth < teeth; ++tooth) {
    for (const GridPoint p : {GridPoint{0, 0}, {2, 0}, {2, length}, {8, length}, {8, 0}}) {
      comb.push_back({tooth * 10 + p.x, p.y});
    }
  }
  comb.insert(comb.end(), {{teeth * 10, 0}, {teeth * 10, top}, {0, top}});
  return comb;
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
  // Each face comes third in its mesh, after a triangle and a dart, as a model holds its faces:
  // every face takes its own corners.
  const std::vector<Contour> before{{{0, 0}, {10, 0}, {0, 10}}, {{0, 0}, {10, 5}, {0, 10}, {3, 5}}};
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<Contour> contours{RandomStar(random, {0, 0}, 5 + trial % 30, 600, 1000)};
    const int holes = trial % 3;
    for (int h = 0; h < holes; ++h) {
      contours.push_back(
          Reversed(RandomStar(random, {h == 0 ? -250 : 250, 0}, 3 + trial % 7, 60, 150)));
    }
    std::vector<Contour> mesh = before;
    mesh.insert(mesh.end(), contours.begin(), contours.end());
    FaceModel model(mesh, trial);
    for (size_t face = 1; face <= before.size(); ++face) {
      model.Polygons()[face].flags.Clear(
          {PolygonFlag::FurtherContour, PolygonFlag::ReversedWinding});
    }
    for (const auto& [winding, sign] :
         {std::pair{FaceWinding::AsGiven, 1}, std::pair{FaceWinding::Reversed, -1}}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " sign " << sign);
      FaceConverter converter;
      for (size_t face = 0; face < before.size(); ++face) {
        ASSERT_TRUE(converter.Convert(model.Mesh(), static_cast<int>(face), winding));
        ExpectTiling(model, {before[face]}, converter.Triangles(), sign);
      }
      ASSERT_TRUE(converter.Convert(model.Mesh(), static_cast<int>(before.size()), winding));
      ExpectTiling(model, contours, converter.Triangles(), sign);
    }
  }
  // Polygons that wind about, with up to three holes, as drawn and turned in space.
  int tiled = 0, holes = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const std::optional<Contour> outline = RandomSimplePolygon(random, 6 + trial % 40);
    if (!outline) continue;
    const std::vector<Contour> contours = WithRandomHoles(random, *outline, trial % 4);
    holes += static_cast<int>(contours.size()) - 1;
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
  EXPECT_GT(holes, 100);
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
  const Contour comb = Comb(12);
  // Short teeth, every fifteenth corner a step higher, a step a ten-thousandth of a unit: where a
  // tooth stands between two raised corners, the sliver over its top has both diagonals pass a
  // corner of the tooth within the touching distance and the rounding of float corners some
  // hundred units off, and is split by its ears.
  Contour raised = Comb(48, 4, 14);
  for (size_t i = 2; i < raised.size(); i += 15) ++raised[i].y;
  // Fewer teeth, every fourth corner raised, at half the step: as drawn, ears of the faces left
  // over the teeth tie in fullness, and the first in the face's order is the one cut.
  Contour raisedOften = Comb(24, 4, 14);
  for (size_t i = 2; i < raisedOften.size(); i += 4) ++raisedOften[i].y;
  Contour grid;
  for (int x = 0; x <= 40; x += 4) grid.push_back({x, 0});
  for (int y = 4; y <= 40; y += 4) grid.push_back({40, y});
  for (int x = 36; x >= 0; x -= 4) grid.push_back({x, 40});
  for (int y = 36; y > 0; y -= 4) grid.push_back({0, y});
  const Contour square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // A long band with a small hole, one corner of which lies on both of the band's diagonals,
  // halfway along: what stops them lies far from either end, among short edges.
  const std::vector<Contour> band{{{0, 0}, {1000, 0}, {1000, 40}, {0, 40}},
                                  Reversed({{500, 20}, {510, 30}, {495, 30}})};
  // A square ring, corners 8 apart: as drawn, its sides lie on the borders of cells as wide as a
  // power of two times 8, at several sizes at once.
  const auto ring = [](int64_t low, int64_t high) {
    Contour contour;
    for (int64_t x = low; x < high; x += 8) contour.push_back({x, low});
    for (int64_t y = low; y < high; y += 8) contour.push_back({high, y});
    for (int64_t x = high; x > low; x -= 8) contour.push_back({x, high});
    for (int64_t y = high; y > low; y -= 8) contour.push_back({low, y});
    return contour;
  };
  // Fans from an apex over a run of corners in a line: taken by length, the diagonals go to one
  // side of the apex and to the other in turn, evenly or not, and its ring grows at both ends.
  Contour evenFan, unevenFan;
  for (int x = -40; x <= 40; x += 2) evenFan.push_back({x, 0});
  for (int x = -39; x < 0; x += 3) unevenFan.push_back({x, 0});
  for (int x = 0; x <= 40; x += 2) unevenFan.push_back({x, 0});
  evenFan.push_back({0, 30});
  unevenFan.push_back({-5, 20});
  // Two holes in a round outline of many corners: the last corner of the first hole and the
  // first of the second, numbered in a row, face each other across many rings of cells, and the
  // diagonal between them is the shortest either has. The holes reach far off to either side, so
  // that the first corner of the second lies alone in the blocks round it, and the other corners
  // of the first are no nearer to it.
  Contour round;
  for (int k = 0; k < 180; ++k) {
    const double angle = 2 * std::numbers::pi * k / 180;
    round.push_back({std::llround(1000 * std::cos(angle)), std::llround(1000 * std::sin(angle))});
  }
  const std::vector<Contour> roundWithHoles{
      round, {{-700, -40}, {-700, 40}, {-300, 0}}, {{300, 0}, {700, 40}, {700, -40}}};
  // A run of corners a unit apart, then after a long gap one more corner on its line and, beside it
  // in the same cell, a corner three units off the line: every corner of the run joins that one,
  // though the cell's first corner lies where the run's own edges refuse everything.
  Contour pastTheGap;
  for (int x = 0; x <= 200; ++x) pastTheGap.push_back({x, 0});
  pastTheGap.insert(pastTheGap.end(), {{280, 0}, {281, 3}, {281, 400}, {0, 400}});
  struct Shape {
    std::vector<Contour> contours;
    double unit = 1;
  };
  const std::vector<Shape> shapes{{{comb}},
                                  {{evenFan}},
                                  {{unevenFan}},
                                  {{grid}},
                                  {TriangleWithHoles()},
                                  {{grid, Reversed({{8, 8}, {32, 8}, {32, 32}, {8, 32}})}},
                                  {{square, Reversed({{1, 1}, {99, 1}, {99, 50}, {1, 50}})}},
                                  {{{{0, 0}, {100, 100}, {100, 0}, {50, 60}, {0, 100}, {20, 40}}}},
                                  {{raised}, 1e-4},
                                  {{raisedOften}, 5e-5},
                                  {band},
                                  {{ring(0, 64), Reversed(ring(16, 48))}},
                                  {roundWithHoles},
                                  {{pastTheGap}}};
  for (size_t s = 0; s < shapes.size(); ++s) {
    // As drawn, lengths tie exactly and edges are exactly parallel.
    for (const std::optional<uint32_t> seed :
         std::array<std::optional<uint32_t>, 5>{std::nullopt, 0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "shape " << s << " seed " << seed.value_or(-1));
      const FaceModel model(shapes[s].contours, seed, 0, shapes[s].unit);
      EXPECT_TRUE(MatchesExhaustiveModel(model, shapes[s].contours));
      ++compared;
    }
  }
  EXPECT_EQ(compared, 240);
}

TEST(Triangulation, AFanAlongAStraightRunReachesAsFarAsItClearsTheCorners) {
  // A band whose lower side is a straight run of corners a unit apart, one of them lifted off the
  // run by a two-hundredth of a unit, and whose upper side is one long edge. The corners of the run
  // join the lifted one as far out as their diagonals to it pass their neighbours by more than the
  // touching distance, about a hundred corners each way; further out, an edge along the run
  // refuses it, and the band's far corners take them.
  constexpr int kStep = 200;
  Contour band;
  for (int x = 0; x <= 260; ++x) band.push_back({x * kStep, x == 180 ? 1 : 0});
  band.insert(band.end(), {{260 * kStep, 4 * kStep}, {0, 4 * kStep}});
  for (const std::optional<uint32_t> seed :
       std::array<std::optional<uint32_t>, 3>{std::nullopt, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed.value_or(-1));
    EXPECT_TRUE(MatchesExhaustiveModel(FaceModel({band}, seed, 0, 1.0 / kStep), {band}));
  }
}

TEST(Triangulation, AwkwardShapesComplete) {
  const Contour comb = Comb(8);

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
  // So far from the origin that the grid's sums are not exact, every edge is tested for every
  // diagonal, with no index of edges over the cells.
  const FaceModel far({star}, std::nullopt, 0, 1e14);
  FaceConverter converter;
  ASSERT_TRUE(converter.Convert(far.Mesh(), 0, FaceWinding::AsGiven));
  ExpectTiling(far, {star}, converter.Triangles(), 1);
}

/// A gear of `teeth` teeth, radius 1000 at the tips and 800 at the roots, on a grid of `step`:
/// each tip and root is an arc cut into `cuts` corners, and each flank `cuts` corners on a ray from
/// the centre, which the grid leaves up to half a step off the ray.
Contour Gear(int teeth, int cuts, double step) {
  Contour contour;
  const double pitch = 2 * std::numbers::pi / teeth;
  const auto at = [&](double radius, double angle) {
    contour.push_back({std::llround(radius * std::cos(angle) / step),
                       std::llround(radius * std::sin(angle) / step)});
  };
  for (int tooth = 0; tooth < teeth; ++tooth) {
    const double start = tooth * pitch, middle = start + pitch / 2;
    for (int k = 0; k < cuts; ++k) at(1000, start + 0.5 * pitch * k / cuts);
    for (int k = 0; k < cuts; ++k) at(1000 - 200.0 * k / cuts, middle);
    for (int k = 0; k < cuts; ++k) at(800, middle + 0.5 * pitch * k / cuts);
    for (int k = 0; k < cuts; ++k) at(800 + 200.0 * k / cuts, start + pitch);
  }
  return contour;
}

TEST(Triangulation, LargeFlatFacesTileWhenTilted) {
  // Turned in space, the corners sit off the face's plane by the rounding of their floats, so
  // the lines of an arc's short edges and of the chords beside them, nearly parallel, come
  // closest within both: that is no crossing. Seen in the plane, they are thousandths apart.
  // On the coarser grid, corners of a flank lie off their ray by about the distance at which
  // edges touch: both diagonals of a sliver between them can touch a corner, and the sliver is
  // split by its own corners. Where the grid puts four of them in a row, a triangle there has no
  // area on the grid. The finer grid is still finer than a float's steps at the tips, and coarse
  // enough that twice the gear's area on it fits in 64 bits.
  for (const double step : {0x1p-19, 1e-3}) {
    for (const auto& [teeth, cuts] : {std::pair{64, 20}, std::pair{128, 10}}) {
      const std::vector<Contour> gear{Gear(teeth, cuts, step)};
      for (uint32_t seed = 0; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message()
                     << "step " << step << ", " << teeth << " teeth, seed " << seed);
        const FaceModel model(gear, seed ? std::optional(seed) : std::nullopt, 0, step);
        FaceConverter converter;
        // A face that fails ends the test: the others, as large, would each take long to fail.
        ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
        ExpectTiling(model, gear, converter.Triangles(), 1, 0, step > 1e-4);
        ExpectTilingInSpace(model.Mesh(), converter.Triangles());
      }
    }
  }
}

TEST(Triangulation, SmallAndCurvedFacesTileWhereTheirCornersAre) {
  // Gears a fiftieth and a hundredth of a unit across, their flank corners a few times the touching
  // distance apart, so that most diagonals beside a flank touch a corner of it, and a star of that
  // size with holes: they tile. Moved 100 units off, their float corners lie as much as the
  // touching distance off where the grid puts them, so they are measured where they are. So do
  // holes a five-thousandth of a unit across, whose corners lie a tenth of the touching distance
  // apart. Faces with holes on cones, not flat, tile or fail, but never overlap seen along their
  // normal.
  std::mt19937 random(17);
  std::vector<Contour> holed{RandomStar(random, {0, 0}, 60, 600, 1000)};
  for (const GridPoint centre : {GridPoint{-300, 0}, {300, 0}, {0, 300}}) {
    holed.push_back(Reversed(RandomStar(random, centre, 12, 60, 150)));
  }
  std::vector<Contour> tinyHoles{{{-10'000'000, -10'000'000},
                                  {10'000'000, -10'000'000},
                                  {10'000'000, 10'000'000},
                                  {-10'000'000, 10'000'000}}};
  for (const GridPoint centre : {GridPoint{3'000'000, 1'000'000}, {-3'000'000, -2'000'000}}) {
    Contour hole = Gear(32, 10, 0.1);
    for (GridPoint& p : hole) p = {p.x + centre.x, p.y + centre.y};
    tinyHoles.push_back(Reversed(hole));
  }
  struct Face {
    std::vector<Contour> contours;
    double unit = 1;
    double slope = 0;
    bool tiles = true;
    double reach = 100;
  };
  const std::vector<Face> faces{
      {{Gear(32, 10, 1e-3)}, 1e-8}, {{Gear(32, 10, 1e-3)}, 5e-9},
      {{Gear(8, 40, 1e-3)}, 5e-9},  {holed, 1e-5},
      {holed, 1, 0.5, false},       {holed, 1, 1, false},
      {holed, 1, 2, false},         {tinyHoles, 1e-8, 0, true, 1},
  };
  int tiledOnCones = 0;
  for (size_t f = 0; f < faces.size(); ++f) {
    for (uint32_t seed = 0; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << "face " << f << ", seed " << seed);
      const FaceModel model(faces[f].contours, seed ? std::optional(seed) : std::nullopt,
                            faces[f].slope, faces[f].unit, faces[f].reach);
      FaceConverter converter;
      const bool converted = converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven);
      EXPECT_TRUE(converted || !faces[f].tiles);
      if (!converted) continue;
      ExpectTilingInSpace(model.Mesh(), converter.Triangles());
      tiledOnCones += faces[f].slope > 0;
    }
  }
  EXPECT_GT(tiledOnCones, 5);

  // In a face a hundredth across whose shortest edge is fifteen millionths, corners touch within an
  // eighth of that edge: the diagonal that passes three millionths from the corner at (15, 3) is
  // placed, shortest, and cuts off that corner's triangle.
  const std::vector<Contour> cap{{{-10'000, -10'000}, {10'000, -10'000}, {30, 0}, {15, 3}, {0, 0}}};
  for (const std::optional<uint32_t> seed : {std::optional<uint32_t>{}, std::optional(4u)}) {
    SCOPED_TRACE(testing::Message() << "cap, seed " << seed.value_or(-1));
    const FaceModel model(cap, seed, 0, 1e-6, 1e-3);
    FaceConverter converter;
    ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
    ExpectTiling(model, cap, converter.Triangles(), 1);
    EXPECT_TRUE(std::ranges::any_of(converter.Triangles(), [](const ConvertedTriangle& t) {
      return std::ranges::is_permutation(t.vertices, std::array<int32_t, 3>{2, 3, 4});
    }));
  }
}

TEST(Triangulation, HolesThatTouchAtAPointTile) {
  // As splitting an outline at a repeated point gives: a hole with a corner on a corner of the
  // outline, on a corner in a straight run of it, on a corner of another hole, or on both; and an
  // outline that touches itself, two lobes joined at a point.
  const Contour square{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}};
  const Contour fromRun = Reversed({{50, 0}, {70, 30}, {30, 30}});
  const Contour fromCorner = Reversed({{0, 0}, {20, 10}, {10, 20}});
  const Contour touching = Reversed({{70, 30}, {90, 60}, {60, 60}});
  const Contour farCorner = Reversed({{100, 100}, {80, 90}, {90, 80}});
  // Diagonals from the point are placed as any other, shortest first: beside a thin hole, the
  // point is nearer a notch of the outline at (20, 30) than (0, 0) is to the hole's corner at
  // (45, 40), so the point joins the notch.
  const Contour notched{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}, {20, 30}};
  const Contour thin = Reversed({{50, 0}, {55, 40}, {45, 40}});
  struct Face {
    std::vector<Contour> contours;
    size_t pinches = 1;
    std::optional<std::pair<GridPoint, GridPoint>> diagonal;
  };
  const std::vector<Face> faces{
      {{square, fromRun}},
      {{square, fromCorner}},
      {{square, fromRun, touching}, 2},
      {{square, fromRun, fromCorner, touching, farCorner}, 4},
      {{{{0, 0}, {50, 20}, {100, 0}, {100, 100}, {50, 20}, {0, 100}}}},
      {{notched, thin}, 1, std::pair{GridPoint{50, 0}, GridPoint{20, 30}}},
  };
  for (size_t f = 0; f < faces.size(); ++f) {
    const Face& face = faces[f];
    for (const std::optional<uint32_t> seed : {std::optional<uint32_t>{}, std::optional(7u)}) {
      SCOPED_TRACE(testing::Message() << "face " << f << " seed " << seed.value_or(-1));
      const FaceModel model(face.contours, seed);
      for (const auto& [winding, sign] :
           {std::pair{FaceWinding::AsGiven, 1}, std::pair{FaceWinding::Reversed, -1}}) {
        FaceConverter converter;
        ASSERT_TRUE(converter.Convert(model.Mesh(), 0, winding));
        ExpectTiling(model, face.contours, converter.Triangles(), sign, face.pinches);
        if (!face.diagonal) continue;
        const auto at = [&](int32_t vertex, GridPoint p) {
          return model.Point(vertex).x == p.x && model.Point(vertex).y == p.y;
        };
        EXPECT_TRUE(std::ranges::any_of(converter.Triangles(), [&](const ConvertedTriangle& t) {
          return std::ranges::any_of(t.vertices,
                                     [&](int32_t v) { return at(v, face.diagonal->first); }) &&
                 std::ranges::any_of(t.vertices,
                                     [&](int32_t v) { return at(v, face.diagonal->second); });
        }));
      }
    }
  }
}

TEST(Triangulation, ACornerOnASideTouchesIt) {
  // A hole's corner on a side of the outline where the outline has no corner: every diagonal from
  // it touches the side, and touching counts as crossing, so as drawn the face fails. Turned in
  // space, the rounding moves the corner off the side: outside, the face crosses itself and fails;
  // inside, it tiles, or fails where the corner still touches the side. No triangles overlap.
  const std::vector<Contour> face{{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                  Reversed({{50, 0}, {70, 30}, {30, 30}})};
  int tiled = 0;
  for (uint32_t seed = 0; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const FaceModel model(face, seed ? std::optional(seed) : std::nullopt);
    FaceConverter converter;
    const bool converted = converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven);
    if (seed == 0) {
      EXPECT_FALSE(converted);
    }
    if (!converted) continue;
    ExpectTilingInSpace(model.Mesh(), converter.Triangles());
    ++tiled;
  }
  EXPECT_GT(tiled, 3);
}

TEST(Triangulation, TrianglesAndQuadsSplitDirectlyAQuadFromItsNotch) {
  const std::vector<Contour> triangle{{{0, 0}, {10, 0}, {0, 10}}};
  // Not convex: its notch is corner 3, and the diagonal from corner 0 to corner 2 lies outside.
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

  // The notch at each corner in turn: the split runs from it, and covers the quad once.
  for (size_t notch = 0; notch < 4; ++notch) {
    std::vector<Contour> turned = dart;
    std::ranges::rotate(turned[0], turned[0].begin() + (3 + 4 - notch) % 4);
    SCOPED_TRACE(testing::Message() << "notch at corner " << notch);
    for (const std::optional<uint32_t> seed : {std::optional<uint32_t>{}, std::optional(2u)}) {
      const FaceModel quad(turned, seed);
      ASSERT_TRUE(converter.Convert(quad.Mesh(), 0, FaceWinding::AsGiven));
      ExpectTiling(quad, turned, converter.Triangles(), 1);
      ASSERT_TRUE(converter.Convert(quad.Mesh(), 0, FaceWinding::Reversed));
      ExpectTiling(quad, turned, converter.Triangles(), -1);
    }
  }
  // A convex quad keeps the split from corner 0 to corner 2.
  const FaceModel square({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 2);
  ASSERT_TRUE(converter.Convert(square.Mesh(), 0, FaceWinding::AsGiven));
  ASSERT_EQ(converter.Triangles().size(), 2u);
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{0, 1, 2}));
  EXPECT_EQ(converter.Triangles()[1].corners, (std::array<int32_t, 3>{0, 2, 3}));
  ASSERT_TRUE(converter.Convert(square.Mesh(), 0, FaceWinding::Reversed));
  EXPECT_EQ(converter.Triangles()[0].corners, (std::array<int32_t, 3>{2, 1, 0}));
  EXPECT_EQ(converter.Triangles()[1].corners, (std::array<int32_t, 3>{3, 2, 0}));

  converter.Reset();
  EXPECT_FALSE(converter.IsReady());
  EXPECT_TRUE(converter.Triangles().empty());
}

TEST(Triangulation, AnAbortStopsALargeFace) {
  const std::vector<Contour> comb{Comb(256)};
  const FaceModel model(comb, 9);
  const size_t pools = PoolsInUse();
  FaceConverter converter;
  for (const int nth : {1, 3}) {
    {
      ScopedAbortAtPoll abort(nth);
      EXPECT_FALSE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
      EXPECT_TRUE(abort.HasAborted());
    }
    EXPECT_FALSE(converter.IsReady());
    EXPECT_TRUE(converter.Triangles().empty());
    EXPECT_EQ(PoolsInUse(), pools);
    EngineStopFlag::Clear();
  }
  // Left to run, it tiles.
  ASSERT_TRUE(converter.Convert(model.Mesh(), 0, FaceWinding::AsGiven));
  ExpectTiling(model, comb, converter.Triangles(), 1);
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
  // Running out raised the stop flag, which later faces would take for an abort.
  EngineStopFlag::Clear();

  // A face that crosses itself leaves faces that are not triangles: it fails, and keeps nothing.
  // So does one that crosses itself at a corner it passes twice, looping round inside itself:
  // the two visits are no pinch that opens, as the wedge of one does not hold the outside of
  // the other.
  // Nor does a face whose second contour lies beside it, wound the same way: each part tiles
  // on its own, but no edge joins them.
  const std::vector<Contour> apart{{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                   {{200, 0}, {300, 0}, {300, 100}, {200, 100}}};
  EXPECT_FALSE(converter.Convert(FaceModel(apart, 4).Mesh(), 0, FaceWinding::AsGiven));
  EXPECT_TRUE(converter.Triangles().empty());
  EXPECT_EQ(PoolsInUse(), pools);
  const std::vector<Contour> bowTie{{{0, 0}, {100, 100}, {100, 0}, {50, 60}, {0, 100}, {20, 40}}};
  const std::vector<Contour> curl{
      {{0, 0}, {100, 0}, {100, 100}, {50, 80}, {40, 50}, {60, 50}, {50, 80}, {0, 100}}};
  // Faces that cross themselves whose every face the diagonals leave is a triangle, one of them
  // turned over.
  const std::vector<Contour> folded{{{-31, 25}, {93, -57}, {21, 73}, {69, 70}, {-68, -6}}};
  const std::vector<Contour> foldedTwice{
      {{12, -14}, {-17, -9}, {34, 83}, {-95, 7}, {76, -54}, {-59, -11}, {37, 5}}};
  for (const std::vector<Contour>& face : {bowTie, curl, folded, foldedTwice}) {
    for (const std::optional<uint32_t> seed : {std::optional<uint32_t>{}, std::optional(5u)}) {
      const FaceModel crossing(face, seed);
      EXPECT_FALSE(converter.Convert(crossing.Mesh(), 0, FaceWinding::AsGiven));
      EXPECT_TRUE(converter.Triangles().empty());
      EXPECT_EQ(PoolsInUse(), pools);
    }
  }
  EXPECT_FALSE(converter.Convert(FaceModel(bowTie, 5).Mesh(), 7, FaceWinding::AsGiven));

  // A face of five corners whose area is below 0.00005 fails, having no normal; twice as wide, it
  // tiles.
  const std::vector<Contour> pentagon{{{0, 0}, {10, 0}, {20, 5}, {10, 10}, {0, 10}}};
  EXPECT_FALSE(
      converter.Convert(FaceModel(pentagon, 3, 0, 5e-4, 1).Mesh(), 0, FaceWinding::AsGiven));
  const FaceModel wider(pentagon, 3, 0, 1e-3, 1);
  ASSERT_TRUE(converter.Convert(wider.Mesh(), 0, FaceWinding::AsGiven));
  ExpectTiling(wider, pentagon, converter.Triangles(), 1);
  // The area that counts is the outline's, however much of it the holes take: a square a hundredth
  // across round a hole that leaves a rim a hundredth as wide.
  const std::vector<Contour> rim{{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                 Reversed({{1, 1}, {99, 1}, {99, 99}, {1, 99}})};
  const FaceModel smallRim(rim, std::nullopt, 0, 1e-4);
  ASSERT_TRUE(converter.Convert(smallRim.Mesh(), 0, FaceWinding::AsGiven));
  ExpectTiling(smallRim, rim, converter.Triangles(), 1);

  // A mesh whose corners or vertices end short of what a face names, where the model goes on: a
  // quad and a larger face, each with its last corner past the corners, or naming the vertex past
  // the vertices.
  for (const std::vector<Contour>& face :
       {std::vector<Contour>{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        std::vector<Contour>{{{0, 0}, {10, 0}, {20, 5}, {10, 10}, {0, 10}}}}) {
    const FaceModel whole(face, 6);
    MeshView shortCorners = whole.Mesh(), shortVertices = whole.Mesh();
    shortCorners.corners = shortCorners.corners.first(shortCorners.corners.size() - 1);
    shortVertices.vertices = shortVertices.vertices.first(shortVertices.vertices.size() - 1);
    EXPECT_FALSE(converter.Convert(shortCorners, 0, FaceWinding::AsGiven));
    EXPECT_FALSE(converter.Convert(shortVertices, 0, FaceWinding::AsGiven));
    EXPECT_TRUE(converter.Triangles().empty());
  }
}

TEST(PlaneGrid, AWalkOverRingsPassesOverTheBlocksItIsToldTo) {
  // Each cell from the first ring to the last once, but none within a block that is passed over,
  // against every cell of the grid measured on its own; and only blocks that meet the rings are
  // asked about. Grids square and thin, centres inside and on the border.
  struct Case {
    Vec2d high;
    PlaneGrid::Cell centre;
    int32_t first, last;
  };
  const std::vector<Case> cases{{{37, 23}, {5, 7}, 0, 3},    {{37, 23}, {5, 7}, 4, 40},
                                {{37, 23}, {36, 0}, 9, 17},  {{200, 3}, {90, 1}, 30, 61},
                                {{1, 64}, {0, 63}, 0, 1000}, {{0, 0}, {0, 0}, 0, 0}};
  for (const Case& c : cases) {
    const PlaneGrid grid(2, {0, 0}, c.high, 1, 1 << 20);
    // Which cell each index is, and which blocks hold it, level by level.
    std::vector<PlaneGrid::Cell> cells(grid.CellCount());
    for (int32_t row = 0; row < grid.LevelRows(0); ++row) {
      for (int32_t column = 0; column < grid.LevelColumns(0); ++column) {
        cells[grid.IndexOf({column, row})] = {column, row};
      }
    }
    const auto ring = [&](PlaneGrid::Cell cell) {
      return std::max(std::abs(cell.column - c.centre.column), std::abs(cell.row - c.centre.row));
    };
    const auto passedOver = [](int level, uint32_t index) {
      return level > 0 && (index * 2654435761u) % 7 == 0;
    };
    for (const bool passing : {false, true}) {
      SCOPED_TRACE(testing::Message() << "to " << c.high.x << ", " << c.high.y << " rings "
                                      << c.first << " to " << c.last << " passing " << passing);
      std::vector<int> visits(grid.CellCount());
      bool askedOutside = false;
      grid.ForEachCellInRings(
          c.centre, c.first, c.last,
          [&](int level, uint32_t index) {
            // The block's cells, found by what holds them.
            bool meets = false;
            for (const PlaneGrid::Cell cell : cells) {
              const PlaneGrid::Cell block{cell.column >> level, cell.row >> level};
              meets = meets || (grid.BlockIndex(level, block) == index && ring(cell) >= c.first &&
                                ring(cell) <= c.last);
            }
            askedOutside = askedOutside || !meets;
            return !(passing && passedOver(level, index));
          },
          [&](uint32_t index) { ++visits[index]; });
      EXPECT_FALSE(askedOutside);
      for (uint32_t index = 0; index < grid.CellCount(); ++index) {
        const PlaneGrid::Cell cell = cells[index];
        bool expected = ring(cell) >= c.first && ring(cell) <= c.last;
        for (int level = 1; passing && level < grid.Levels(); ++level) {
          expected =
              expected &&
              !passedOver(level, grid.BlockIndex(level, {cell.column >> level, cell.row >> level}));
        }
        ASSERT_EQ(visits[index], expected ? 1 : 0) << "cell " << cell.column << ", " << cell.row;
      }
    }
  }
}

TEST(PlaneGrid, EachLevelsBlocksAreItsCellsShiftedDown) {
  // Worked out from the cells alone: a level's blocks are the cells' numbers shifted down, one
  // numbering runs over the blocks of every level, and a segment's walk on a level meets every
  // block with a cell near it. Grids odd and even across, thin, and of one cell, off the origin.
  const Vec2d low{-3.5, 2};
  const double size = 0.75;
  std::mt19937 random(7);
  for (const Vec2d extent :
       {Vec2d{37, 23}, Vec2d{64, 1}, Vec2d{65, 33}, Vec2d{200, 3}, Vec2d{1, 129}, Vec2d{0, 0}}) {
    const Vec2d high = low + extent * size;
    const PlaneGrid grid(2, low, high, size, 1 << 20);
    SCOPED_TRACE(testing::Message() << grid.Columns() << " by " << grid.Rows() << " cells");
    ASSERT_GE(grid.Levels(), 2);
    EXPECT_EQ(grid.LevelColumns(grid.Levels() - 1), 1);
    EXPECT_EQ(grid.LevelRows(grid.Levels() - 1), 1);
    std::vector<int> numbered(grid.BlockCount());
    for (int level = 0; level < grid.Levels(); ++level) {
      EXPECT_EQ(grid.BlockSize(level), std::ldexp(size, level));
      if (level + 2 < grid.Levels()) {
        EXPECT_GT(std::max(grid.LevelColumns(level + 1), grid.LevelRows(level + 1)), 1) << level;
      }
      for (int32_t row = 0; row < grid.LevelRows(level); ++row) {
        for (int32_t column = 0; column < grid.LevelColumns(level); ++column) {
          const uint32_t index = grid.BlockIndex(level, {column, row});
          ASSERT_LT(index, numbered.size());
          ++numbered[index];
          if (level == 0) {
            EXPECT_EQ(index, grid.IndexOf({column, row}));
          }
        }
      }
      // Points inside the box and past each side of it: the blocks of the level are as many as the
      // cells' numbers shifted down give, across and along.
      for (double x = low.x - 2; x <= high.x + 2; x += 0.37 * size) {
        for (double y = low.y - 2; y <= high.y + 2; y += 0.41 * size) {
          const PlaneGrid::Cell cell = grid.CellOf({x, y}), block = grid.BlockOf(level, {x, y});
          ASSERT_EQ(block.column, cell.column >> level) << level << " at " << x << ", " << y;
          ASSERT_EQ(block.row, cell.row >> level) << level << " at " << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(std::count(numbered.begin(), numbered.end(), 1), std::ssize(numbered));

    // A cell is near a segment when the segment enters its square widened by the margin.
    std::uniform_real_distribution<double> across(low.x, high.x), along(low.y, high.y);
    for (int k = 0; k < 30; ++k) {
      const Vec2d a{across(random), along(random)}, b{across(random), along(random)};
      const double margin = 0.3 * size * (k % 3);
      const auto near = [&](PlaneGrid::Cell cell) {
        const Vec2d c0 = low + Vec2d{cell.column * size, cell.row * size};
        const Vec2d c1 = c0 + Vec2d{size, 0}, c2 = c0 + Vec2d{size, size}, c3 = c0 + Vec2d{0, size};
        const bool inside = a.x >= c0.x && a.x <= c2.x && a.y >= c0.y && a.y <= c2.y;
        return inside || std::min({SegmentDistance(a, b, c0, c1), SegmentDistance(a, b, c1, c2),
                                   SegmentDistance(a, b, c2, c3), SegmentDistance(a, b, c3, c0)}) <
                             0.99 * margin;
      };
      for (int level = 0; level < grid.Levels(); ++level) {
        std::vector<int> visits(grid.BlockCount());
        grid.ForEachBlockNear(level, a, b, margin, [&](PlaneGrid::Cell block) {
          EXPECT_LT(block.column, grid.LevelColumns(level));
          EXPECT_LT(block.row, grid.LevelRows(level));
          ++visits[grid.BlockIndex(level, block)];
          return true;
        });
        for (int32_t row = 0; row < grid.Rows(); ++row) {
          for (int32_t column = 0; column < grid.Columns(); ++column) {
            if (!near({column, row})) continue;
            const PlaneGrid::Cell block{column >> level, row >> level};
            ASSERT_EQ(visits[grid.BlockIndex(level, block)], 1)
                << "level " << level << " cell " << column << ", " << row;
            ASSERT_TRUE(grid.MayPassNear(level, block, a, b, margin));
          }
        }
      }
    }
  }
}

TEST(LinesInSpace, MeetAndMeasure) {
  const auto line = [](Vec3 point, Vec3 direction) { return *MakeLine3(point, direction); };
  EXPECT_FALSE(MakeLine3({}, {0, 0, 0}));
  // A tie between y and z measures on z.
  const Line3 diagonal = line({0, 0, 0}, {0, 1, 1});
  EXPECT_NEAR(LineParameterOf(diagonal, {0, 3, 2}), 2 * std::numbers::sqrt2, 1e-6);

  // A tie between x and z measures on z, one between x and y on y.
  EXPECT_NEAR(LineParameterOf(line({0, 0, 0}, {1, 0, 1}), {3, 0, 2}), 2 * std::numbers::sqrt2,
              1e-6);
  EXPECT_NEAR(LineParameterOf(line({0, 0, 0}, {1, 1, 0}), {3, 2, 0}), 2 * std::numbers::sqrt2,
              1e-6);
  // Shorter than 1e-20, a direction has no length.
  EXPECT_FALSE(MakeLine3({}, {1e-21f, 0, 0}));

  // Crossing at a right angle and at 45 degrees, 3 and 5 along the first line, at (0, 0, 0) and
  // (2, 0, 0).
  const std::optional<LineIntersection> crossing =
      IntersectLines(line({-3, 0, 0}, {1, 0, 0}), line({0, -2, 0}, {0, 1, 0}));
  ASSERT_TRUE(crossing);
  EXPECT_EQ(crossing->kind, LineIntersectionKind::Meeting);
  EXPECT_DOUBLE_EQ(crossing->t, 3);
  const std::optional<LineIntersection> slanted =
      IntersectLines(line({-3, 0, 0}, {1, 0, 0}), line({0, -2, 0}, {1, 1, 0}));
  ASSERT_TRUE(slanted);
  EXPECT_EQ(slanted->kind, LineIntersectionKind::Meeting);
  EXPECT_NEAR(slanted->t, 5, 1e-6);
  EXPECT_NEAR(slanted->point.x, 2, 1e-6);
  EXPECT_NEAR(slanted->point.y, 0, 1e-6);

  const std::optional<LineIntersection> same =
      IntersectLines(line({0, 0, 0}, {1, 0, 0}), line({5, 0, 0}, {1, 0, 0}));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->kind, LineIntersectionKind::Same);
  EXPECT_DOUBLE_EQ(same->t, 5);
  const std::optional<LineIntersection> apart =
      IntersectLines(line({0, 0, 0}, {1, 0, 0}), line({5, 1, 0}, {1, 0, 0}));
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->kind, LineIntersectionKind::Parallel);
  // Directions whose cross product is shorter than 1e-10 are parallel.
  const std::optional<LineIntersection> nearlyParallel =
      IntersectLines(line({0, 0, 0}, {1, 0, 0}), line({5, 1, 0}, {1, 1e-11f, 0}));
  ASSERT_TRUE(nearlyParallel);
  EXPECT_EQ(nearlyParallel->kind, LineIntersectionKind::Parallel);
  EXPECT_DOUBLE_EQ(nearlyParallel->t, 5);

  EXPECT_FALSE(LinePointAt(line({0, 0, 0}, {1, 0, 0}), 1e39));
}

}  // namespace
}  // namespace loomcast
