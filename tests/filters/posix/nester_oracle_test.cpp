// The nester against Shapely: the area, the winding and the parity of holes of what it builds,
// and how far its simplified contours stray from what was drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/geometry.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "filters/import/polygon_nester.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

// Reads polygons, one to a line as x y pairs; prints the area of the region that an odd number of
// them cover, then for each polygon how many of the others contain it.
constexpr char kOracle[] = R"(
import sys
from functools import reduce
from shapely.geometry import Polygon
polygons = []
for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    polygons.append(Polygon(list(zip(v[0::2], v[1::2]))))
region = reduce(lambda a, b: a.symmetric_difference(b), polygons)
print(region.area)
for i, p in enumerate(polygons):
    print(sum(1 for j, q in enumerate(polygons) if j != i and q.contains(p)))
)";

// Reads two contours, one to a line as x y pairs; prints the area of their symmetric difference
// and the Hausdorff distance between their outlines, taken at the outlines' points.
constexpr char kSimplifyOracle[] = R"(
import sys
from shapely.geometry import Point, Polygon
a, b = [Polygon(list(zip(v[0::2], v[1::2])))
        for v in ([float(t) for t in line.split()] for line in open(sys.argv[1]))]
def reach(p, q):
    return max(q.exterior.distance(Point(c)) for c in p.exterior.coords)
print(a.symmetric_difference(b).area, max(reach(a, b), reach(b, a)), a.length)
)";

struct Built {
  std::vector<Vec3> points;
  bool hole;
};

/// A star-shaped contour around `centre`, between 0.7 and 1 of `radius`, from a random start
/// point, either way round.
std::vector<Vec3> RandomContour(std::mt19937& random, Vec2 centre, float radius, float depth) {
  std::uniform_real_distribution<float> jitter(0.7f, 1.0f);
  const int count = std::uniform_int_distribution(5, 24)(random);
  const double start = std::uniform_real_distribution(0.0, 6.28)(random);
  const bool clockwise = random() % 2 == 0;
  std::vector<Vec3> points;
  for (int i = 0; i < count; ++i) {
    const double angle = start + (clockwise ? -1 : 1) * 2 * kPi * i / count;
    const float r = radius * jitter(random);
    points.push_back(
        {centre.x + r * float(std::cos(angle)), centre.y + r * float(std::sin(angle)), depth});
  }
  return points;
}

/// Contours nested up to four deep: in each one, up to three disjoint smaller ones.
void AddNested(std::mt19937& random, Vec2 centre, float radius, int level,
               std::vector<std::vector<Vec3>>& contours) {
  contours.push_back(RandomContour(random, centre, radius, 0));
  if (level == 3) return;
  const int children = std::uniform_int_distribution(0, 3)(random);
  // Children sit in the cells of a 2 x 2 grid inside the inner circle, so they never touch.
  const float cell = radius * 0.7f / std::sqrt(2.0f);
  for (int c = 0; c < children; ++c) {
    const Vec2 offset{(c % 2 ? 0.5f : -0.5f) * cell, (c / 2 ? 0.5f : -0.5f) * cell};
    AddNested(random, {centre.x + offset.x, centre.y + offset.y}, cell * 0.45f, level + 1,
              contours);
  }
}

double SignedArea(const std::vector<Vec3>& points) {
  double sum = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec3 a = points[i];
    const Vec3 b = points[(i + 1) % points.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum / 2;
}

std::vector<Built> ReadBuiltModel(ModelId model) {
  std::vector<Built> built;
  const auto polygons = ModelPolygons(model);
  const auto corners = ModelCorners(model);
  const auto vertices = ModelVertices(model);
  size_t corner = 0;
  for (const PolygonRecord& polygon : polygons) {
    Built contour{{}, polygon.flags.Has(PolygonFlag::FurtherContour)};
    for (int i = 0; i < polygon.cornerCount; ++i) {
      contour.points.push_back(vertices[corners[corner++].vertex]);
    }
    EXPECT_EQ(polygon.flags.Has(PolygonFlag::ReversedWinding), !contour.hole);
    built.push_back(std::move(contour));
  }
  return built;
}

class NesterOracleTest : public SceneTest {
 protected:
  struct Oracle {
    double area;
    std::vector<int> depths;
  };

  /// Runs `script` on the contours, one to a line, and opens its answer.
  std::ifstream RunScript(std::string_view script,
                          const std::vector<const std::vector<Vec3>*>& contours) {
    std::ofstream input(folder_.NativePathOf("contours"));
    input.precision(9);
    for (const std::vector<Vec3>* contour : contours) {
      for (Vec3 p : *contour) input << p.x << ' ' << p.y << ' ';
      input << '\n';
    }
    input.close();
    folder_.Write("oracle.py", script);
    const std::string command = "cd '" + folder_.NativePathOf("") +
                                "' && /usr/bin/python3 oracle.py contours >answer 2>errors";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return std::ifstream(folder_.NativePathOf("answer"));
  }

  Oracle AskShapely(const std::vector<Built>& built) {
    std::vector<const std::vector<Vec3>*> contours;
    for (const Built& contour : built) contours.push_back(&contour.points);
    std::ifstream answer = RunScript(kOracle, contours);
    Oracle oracle{};
    answer >> oracle.area;
    for (int depth; answer >> depth;) oracle.depths.push_back(depth);
    return oracle;
  }

  TempFolder folder_;
};

TEST_F(NesterOracleTest, RandomNestedContoursBuildTheirEvenOddRegion) {
  std::mt19937 random(1616);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    ResetWholeScene();
    std::vector<std::vector<Vec3>> contours;
    const int roots = std::uniform_int_distribution(1, 3)(random);
    for (int r = 0; r < roots; ++r) AddNested(random, {r * 30.0f, 0}, 12, 0, contours);
    std::shuffle(contours.begin(), contours.end(), random);

    PolygonNester nester;
    for (const auto& contour : contours) {
      ASSERT_EQ(nester.BeginContour(), NesterStatus::Done);
      for (Vec3 p : contour) ASSERT_EQ(nester.AddPoint(p), NesterStatus::Done);
    }
    ASSERT_EQ(nester.BuildModel(ModelRecord::kImportedOutlineKind, ModelSplit::OneModel),
              NesterStatus::Done);
    EXPECT_FALSE(IsBuilderLocked());

    const ModelId model(GetSceneObject(CurrentObject()).typeIndex);
    ASSERT_TRUE(model);
    EXPECT_EQ(GetModel(model).kind, ModelRecord::kImportedOutlineKind);
    const std::vector<Built> built = ReadBuiltModel(model);
    ASSERT_EQ(built.size(), contours.size());
    const Oracle oracle = AskShapely(built);
    ASSERT_EQ(oracle.depths.size(), built.size());

    double area = 0;
    for (size_t i = 0; i < built.size(); ++i) {
      const bool hole = oracle.depths[i] % 2 == 1;
      EXPECT_EQ(built[i].hole, hole) << "contour " << i;
      EXPECT_EQ(IsPolygonXYClockwise(built[i].points), !hole) << "contour " << i;
      area -= SignedArea(built[i].points);
    }
    EXPECT_NEAR(area, oracle.area, 1e-3 * oracle.area);
    // The region of what went in, which a nester that moved points would no longer cover.
    std::vector<Built> given;
    for (const auto& contour : contours) given.push_back({contour, false});
    const double inputArea = AskShapely(given).area;
    EXPECT_NEAR(area, inputArea, 1e-3 * inputArea);
  }
}

TEST_F(NesterOracleTest, SimplifiedContoursStayWithinTheirFitOfTheDrawing) {
  // Finely drawn closed curves: wavy circles and a random star, thousands of points each.
  std::mt19937 random(4942);
  const auto wavy = [](double radius, double amplitude, int waves) {
    std::vector<Vec3> points;
    const int count = 4000;
    for (int i = 0; i <= count; ++i) {
      const double angle = 2 * kPi * i / count;
      const double r = radius + amplitude * std::sin(angle * waves);
      points.push_back({float(r * std::cos(angle)), float(r * std::sin(angle)), 0});
    }
    return points;
  };
  std::vector<Vec3> star;
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  for (int i = 0; i <= 3000; ++i) {
    const double angle = 2 * kPi * i / 3000;
    const double r = 300 + 60 * std::sin(angle * 7) + jitter(random);
    star.push_back({float(r * std::cos(angle)), float(r * std::sin(angle)), 0});
  }
  star.back() = star.front();

  for (const std::vector<Vec3>& drawn : {wavy(400, 0.5, 150), wavy(250, 0.2, 40), star}) {
    ResetSimplifyThreshold();
    PolygonNester nester;
    ASSERT_EQ(nester.BeginContour(), NesterStatus::Done);
    for (Vec3 p : drawn) ASSERT_EQ(nester.AddPoint(p), NesterStatus::Done);
    ASSERT_TRUE(nester.SimplifyAll());
    const std::vector<Vec3> kept(nester.Contours()[0].points.begin(),
                                 nester.Contours()[0].points.end());
    EXPECT_LE(kept.size(), size_t(PolygonNester::kMaxSimplifiedPoints));

    std::ifstream answer = RunScript(kSimplifyOracle, {&drawn, &kept});
    double difference = 0, hausdorff = 0, perimeter = 0;
    answer >> difference >> hausdorff >> perimeter;
    // A kept run's points lie within the threshold of its line in x and in y, and each of the
    // two smoothing passes moves a kept point by at most one unit in x and in y.
    const double reach = (SimplifyThreshold() + 2) * std::sqrt(2.0);
    EXPECT_LE(hausdorff, reach);
    // What lies between the outlines is a strip along the drawing no wider than their distance.
    EXPECT_GT(hausdorff, 0);
    EXPECT_LE(difference, perimeter * hausdorff);
  }
}

TEST_F(NesterOracleTest, EachOutlineCanHaveAModelOfItsOwn) {
  std::mt19937 random(16);
  std::vector<std::vector<Vec3>> contours;
  AddNested(random, {0, 0}, 12, 2, contours);
  AddNested(random, {40, 0}, 12, 2, contours);
  PolygonNester nester;
  for (const auto& contour : contours) {
    ASSERT_EQ(nester.BeginContour(), NesterStatus::Done);
    for (Vec3 p : contour) ASSERT_EQ(nester.AddPoint(p), NesterStatus::Done);
  }
  const int before = ObjectCount();
  ASSERT_EQ(nester.BuildModel(ModelRecord::kImportedOutlineKind, ModelSplit::ModelPerOutline),
            NesterStatus::Done);
  const ObjectId group = CurrentObject();
  EXPECT_EQ(GetSceneObject(group).type, ObjectType::Group);

  // One model for every contour that is not a hole, each holding its own holes.
  int outlines = 0;
  double area = 0;
  for (const ObjectId child : CollectSubtree(group)) {
    if (GetSceneObject(child).type != ObjectType::Mesh) continue;
    const std::vector<Built> built = ReadBuiltModel(ModelId(GetSceneObject(child).typeIndex));
    ASSERT_FALSE(built.empty());
    EXPECT_FALSE(built.front().hole);
    for (size_t i = 1; i < built.size(); ++i) EXPECT_TRUE(built[i].hole);
    ++outlines;
    for (const Built& contour : built) area -= SignedArea(contour.points);
  }
  int expectedOutlines = 0;
  for (const NestedContour& contour : nester.Contours()) expectedOutlines += !contour.hole;
  EXPECT_EQ(outlines, expectedOutlines);
  EXPECT_GT(ObjectCount(), before);

  std::vector<Built> all;
  for (const NestedContour& contour : nester.Contours())
    all.push_back({{contour.points.begin(), contour.points.end()}, contour.hole});
  EXPECT_NEAR(area, AskShapely(all).area, 1e-3 * area);
}

}  // namespace
}  // namespace loomcast
