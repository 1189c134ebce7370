/*
 * Checks that tessellating a spline shape moves the vertices of the model it drives to the right
 * places. The expected positions come from a separate route: a recursive B-spline function gives
 * the share of each control point, and the sum of the shares is compared with the vertex. The
 * fixture builds the mesh and the shape together and links them, after which a test may alter
 * flags or points before it tessellates. Later tests cover the caps of tubes, snapping to pixels
 * and shapes with absurd numbers.
 */
#include "engine/scene/spline/tessellation.h"

#include <numeric>
#include <random>

#include "engine/scene/camera/projection.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/spline/beta_spline.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

using Points = std::vector<ControlPointRecord>;
using enum ShapeFlag;

/// The B-spline blending function that starts at 0, by the recursion of Cox and de Boor.
double Bump(double t, int degree = 3) {
  // Half open, so that at a whole t exactly one of two neighbouring pieces counts.
  if (degree == 0) return t >= 0 && t < 1;
  // For degree 3 the function is non-zero between 0 and 4, with 1/6, 2/3 and 1/6 at 1, 2 and 3.
  return (t * Bump(t, degree - 1) + (degree + 1 - t) * Bump(t - 1, degree - 1)) / degree;
}

/// The share of control point `index` at `t` segments from the start.
double Share(int index, int count, bool closed, double t) {
  // At t = 0 the points 0, 1 and 2 have the shares 1/6, 2/3 and 1/6. The second term brings the
  // first points round again on a closed curve: with 7 points and t = 5, point 0 gets Bump(1) =
  // 1/6.
  return Bump(t + 3 - index) + (closed ? Bump(t + 3 - index - count) : 0);
}

Points RandomPoints(size_t count) {
  // Seeded with the count, so equal counts give equal points.
  std::mt19937 random(count);
  std::uniform_real_distribution<float> coordinate(-20, 20);
  Points points(count);
  for (auto& point : points) {
    point.position = {coordinate(random), coordinate(random), coordinate(random)};
  }
  return points;
}

class TessellationTest : public CameraTest {
 protected:
  void AddDrivenMesh(SplineShapeRecord record, const Points& points, size_t vertexCount,
                     const std::vector<std::vector<int>>& polygons = {}) {
    // The vertices all start at the origin, so one that the tessellation leaves alone can be told
    // by its zeros.
    object = AddMesh(std::vector<Vec3>(vertexCount), polygons);
    model = GetSceneObject(object).Model();
    record.owner = object;
    record.controlPointCount = points.size();
    // Without this flag the tessellation refuses the shape, as the last test shows.
    record.flags.Set(DrivesModel);
    ASSERT_TRUE(BeginSplineShapeBuild() && WriteSplineShape(kScratchShape, record));
    // The record goes in first, because it carries the count for the points that are copied here.
    std::ranges::copy(points, ControlPoints(kScratchShape).begin());
    shape = GetSceneObject(object).splineShape = CommitSplineShape();
  }

  /// Four vertices around and four along, with both caps.
  void AddCappedTube() {
    Points points;
    // Six rings of four points. Open along the tube, they give 6 - 3 = 3 segments and, with one
    // step each, four rings of vertices.
    for (float z : {0, 6, 12, 18, 24, 30}) {
      for (Vec2 p : {Vec2{9, 0}, {0, 9}, {-9, 0}, {0, -9}}) points.push_back({{p.x, p.y, z}});
    }
    std::vector<std::vector<int>> polygons;
    for (int a = 0; a < 12; ++a) {
      // The next vertex around the same ring, wrapping at its end: 1 follows 0, and 0 follows 3.
      const int b = a / 4 * 4 + (a + 1) % 4;
      polygons.insert(polygons.end(), {{a, b, b + 4}, {a, b + 4, a + 4}});
    }
    // The caps have vertices of their own, 16 to 23, behind the 16 of the side, and their polygons
    // follow the side's 24 triangles.
    polygons.insert(polygons.end(), {{16, 17, 18, 19}, {20, 21, 22, 23}});
    AddDrivenMesh({.pointsPerRow = 4, .steps = 1, .flags = {ClosedRows, StartCap, EndCap}}, points,
                  24, polygons);
    SetBackFaceCulling(object, true);
  }

  ObjectId object;
  ModelId model;
  ShapeId shape;
};

TEST(BetaSplineTest, SegmentsJoinAsBiasAndTensionPrescribe) {
  // Five points make two segments, 0 to 3 and 1 to 4, and so a single joint.
  Points points = RandomPoints(5);
  for (const auto& [bias, tension] : {std::pair{1.f, 0.f}, {2, 0}, {1, 7}, {0.4f, 3}}) {
    const BetaSplineBasis basis({.tension = tension, .bias = bias});
    const auto at = [&](int segment, double t) {
      Vec3d sum;
      for (int i = 0; i < 4; ++i)
        sum += points[segment + i].position.As<double>() * basis.Weights(t)[i];
      return sum;
    };
    // Central differences. At the joint they step slightly outside 0 to 1, where the weights go on
    // as the same polynomials.
    const double h = 1e-4;
    const auto speed = [&](int s, double t) { return (at(s, t + h) - at(s, t - h)) / (2 * h); };
    const auto bend = [&](int s, double t) {
      return (speed(s, t + h) - speed(s, t - h)) / (2 * h);
    };

    EXPECT_THAT(at(1, 0), IsNear(at(0, 1)));
    // Bias scales the speed across the joint, and the bend by its square plus tension times the
    // speed. With bias 2 and tension 0 the speed doubles and the bend becomes four times as large.
    EXPECT_THAT(speed(1, 0), IsNear(speed(0, 1) * bias));
    EXPECT_THAT(bend(1, 0), IsNear(bend(0, 1) * bias * bias + speed(0, 1) * tension));
    const auto weights = basis.Weights(0.3);
    EXPECT_NEAR(std::reduce(weights.begin(), weights.end()), 1, 1e-12);
  }
}

TEST_F(TessellationTest, CurvesMatchTheBSplineRecursion) {
  const Points points = RandomPoints(7);
  for (const bool closed : {false, true}) {
    // Seven points give 7 segments when closed and 7 - 3 = 4 when open, at five vertices each: 35
    // or 20. The mesh has one vertex more, which must stay at the origin.
    const int count = (closed ? 7 : 4) * 5;
    AddDrivenMesh({.steps = 5, .kind = ShapeKind::Curve}, points, count + 1);
    GetSplineShape(shape).flags.Set(ClosedRows, closed);
    ASSERT_TRUE(TessellateSplineShape(shape));

    for (int i = 0; i < count; ++i) {
      Vec3 expected;
      for (int p = 0; p < 7; ++p) expected += points[p].position * Share(p, 7, closed, i / 5.);
      // A closed curve's vertices start three segments away from the recursion's t = 0. With 35
      // vertices t = 0 is vertex 15, and vertex 0 is reached at i = 20.
      EXPECT_THAT(GetVertex(model, closed ? (i + 15) % count : i), IsNear(expected));
    }
    EXPECT_EQ(GetVertex(model, count), Vec3());
  }
}

TEST_F(TessellationTest, GridsMatchTheBSplineRecursion) {
  const Points points = RandomPoints(5 * 6);
  for (const bool closedRows : {false, true}) {
    for (const bool closedColumns : {false, true}) {
      // Closed, 5 and 6 points give 5 * 3 and 6 * 3 vertices; open, 2 * 3 + 1 and 3 * 3 + 1, the
      // last one for the far edge.
      const int width = closedRows ? 15 : 7, height = closedColumns ? 18 : 10;
      AddDrivenMesh({.pointsPerRow = 5, .steps = 3}, points, width * height);
      GetSplineShape(shape).flags.Set(ClosedRows, closedRows);
      GetSplineShape(shape).flags.Set(ClosedColumns, closedColumns);
      ASSERT_TRUE(TessellateSplineShape(shape));

      for (int i = 0; i < width * height; ++i) {
        Vec3 expected;
        for (int p = 0; p < 30; ++p) {
          // A point's share is the product of its shares along the row and along the column. In i
          // / width / 3. the first division is whole, giving the row number, and the second is
          // not.
          expected += points[p].position * Share(p % 5, 5, closedRows, i % width / 3.) *
                      Share(p / 5, 6, closedColumns, i / width / 3.);
        }
        ASSERT_THAT(GetVertex(model, i), IsNear(expected));
      }
    }
  }

  // A model one vertex short of the grid is left as it was.
  AddDrivenMesh({.pointsPerRow = 5, .steps = 3}, points, 7 * 10 - 1);
  // A model that is too small still counts as success.
  ASSERT_TRUE(TessellateSplineShape(shape));
  EXPECT_TRUE(
      std::ranges::all_of(ModelVertices(model), [](Vec3 vertex) { return vertex == Vec3(); }));
}

TEST_F(TessellationTest, APatchTakesEachDirectionsTensionFromItsOwnCorner) {
  Points points(16);
  // x is 1 in the second column and y in the second row, so the vertex's coordinates are the
  // weights of that column and row.
  for (int i = 0; i < 16; ++i) points[i].position = MakeVec3(i % 4 == 1, i / 4 == 1, 0);
  points[12].tension = 12;
  points[3].tension = 36;
  AddDrivenMesh({.pointsPerRow = 4, .steps = 1}, points, 4);
  ASSERT_TRUE(TessellateSplineShape(shape));
  // With bias 1 the middle weight at a segment's start is (tension + 8) / (tension + 12). Point
  // 12, the far end of the first column, gives 20 / 24 in x; point 3, the far end of the first
  // row, gives 44 / 48 in y.
  EXPECT_THAT(GetVertex(model, 0), IsNear(MakeVec3(20. / 24, 44. / 48, 0)));
}

TEST_F(TessellationTest, FlatCapsFollowTheirRingsAndEverythingDerivedIsRenewed) {
  AddCappedTube();
  // Set by hand, so that clearing it can be seen.
  GetModel(model).flags.Set(ModelFlag::NormalsValid);
  const uint64_t version = GetModel(model).geometryVersion;
  ASSERT_TRUE(TessellateSplineShape(shape));

  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetVertex(model, 16 + i), GetVertex(model, i));
    EXPECT_EQ(GetVertex(model, 20 + i), GetVertex(model, 12 + i));
  }
  EXPECT_TRUE(GetSceneObject(object).flags.Has(ObjectFlag::CullBackFaces));
  EXPECT_EQ(GetSplineShape(shape).maximum, (Vec3{9, 9, 30}));
  // The first ring's z is (0 + 4 * 6 + 12) / 6 = 6, and its radius shrinks from 9 to 9 * 4 / 6 =
  // 6. The shape's own bounds, in contrast, enclose the control points.
  EXPECT_THAT(GetModel(model).minimum, IsNear(Vec3{-6, -6, 6}));
  EXPECT_FALSE(GetModel(model).flags.Has(ModelFlag::NormalsValid));
  EXPECT_NE(GetModel(model).geometryVersion, version);
}

TEST_F(TessellationTest, BentCapsAreDropped) {
  for (const auto& [bendStart, bendEnd] : {std::pair{true, false}, {false, true}, {true, true}}) {
    AddCappedTube();
    // A bool adds 1 or 0, so one point of the end ring is lifted out of its plane or left there.
    GetControlPoint(shape, 0).position.z += bendStart;
    GetControlPoint(shape, 23).position.z += bendEnd;
    ASSERT_TRUE(TessellateSplineShape(shape));

    const int caps = !bendStart + !bendEnd;
    EXPECT_EQ(GetSplineShape(shape).flags.Has(StartCap), !bendStart);
    EXPECT_EQ(GetSplineShape(shape).flags.Has(EndCap), !bendEnd);
    // One dropped cap is enough to switch culling off, since the inside of the tube can then be
    // seen.
    EXPECT_FALSE(GetSceneObject(object).flags.Has(ObjectFlag::CullBackFaces));
    ASSERT_EQ(GetModel(model).polygonCount, 24 + caps);
    // The side has 24 * 3 = 72 corners; what follows belongs to the caps that remain. If the start
    // cap went, that is the end cap at z = 24, otherwise the start cap at z = 6, and with both
    // gone there is nothing to visit.
    for (const CornerRecord& corner : ModelCorners(model).subspan(72)) {
      EXPECT_NEAR(GetVertex(model, corner.vertex).z, bendStart ? 24 : 6, 1e-4);
    }
  }
}

TEST_F(TessellationTest, SnappedVerticesLieOnPixels) {
  AddDrivenMesh({.pointsPerRow = 4, .steps = 2}, RandomPoints(16), 9);
  SkewCamera();
  UpdateCameraMatrices();
  ASSERT_TRUE(TessellateSplineShape(shape));
  // Copied, because the second tessellation writes over the same vertices.
  const std::vector<Vec3> exact(ModelVertices(model).begin(), ModelVertices(model).end());
  ASSERT_TRUE(TessellateSplineShape(shape, PixelSnap::On));
  for (int i = 0; i < 9; ++i) {
    const ScreenPixel pixel = ProjectWorldPointToScreen(exact[i]);
    EXPECT_THAT(ProjectWorldPointToScreenFloat(GetVertex(model, i)),
                IsNear(Vec2{1.f * pixel.x, 1.f * pixel.y}, 1e-2));
    EXPECT_THAT(GetVertex(model, i), IsNear(exact[i], 0.3));
  }
}

TEST_F(TessellationTest, ACapWithTheModelsOnlyCornersIsNotDropped) {
  // The two polygons ahead of the cap have no corners, so dropping the cap would leave the model
  // without a single one.
  AddDrivenMesh({.pointsPerRow = 4, .steps = 1, .flags = StartCap}, RandomPoints(16), 4,
                {{}, {}, {0, 1, 2}});
  ASSERT_TRUE(TessellateSplineShape(shape));
  EXPECT_TRUE(IsObjectInUse(object));
}

TEST_F(TessellationTest, NoShapeFromAFileCanHarmTheScene) {
  std::mt19937 random(1);
  const auto oneOf = [&](std::initializer_list<float> values) {
    return values.begin()[random() % values.size()];
  };
  for (int trial = 0; trial < 500; ++trial) {
    Points points = RandomPoints(oneOf({0, 1, 2, 4, 16, 17}));
    for (ControlPointRecord& point : points) {
      // The weights divide by tension + 12 when the bias is 1, so -12 gives zero and the next
      // value almost zero.
      point.tension = oneOf({0, -12, -11.99999f, 3e38f});
      point.bias = oneOf({1, 1, -1, 0, 3e38f});
      // Coordinates reach 2e38, still finite in a float, but sums and products of them may
      // overflow.
      point.position *= oneOf({1, 1, 1e37f});
    }
    const int vertexCount = oneOf({3, 4, 90});
    AddDrivenMesh({.pointsPerRow = static_cast<uint32_t>(oneOf({0, 1, 4, 4e9})),
                   .steps = static_cast<uint8_t>(oneOf({0, 1, 2, 255})),
                   .kind = random() % 2 ? ShapeKind::Curve : ShapeKind::Patches,
                   .flags = Flags<ShapeFlag>::FromBits(random() % 16 << 7)},
                  points, vertexCount, std::vector<std::vector<int>>(1 + random() % 9, {0, 1, 2}));
    ASSERT_TRUE(TessellateSplineShape(shape));
    ASSERT_TRUE(IsObjectInUse(object));
    for (const Vec3 vertex : ModelVertices(model)) ASSERT_TRUE(IsFinite(vertex));
  }

  // Works on the shape left by the last trial; a shape that drives no model and the null id are
  // both refused.
  GetSplineShape(shape).flags.Clear(DrivesModel);
  EXPECT_FALSE(TessellateSplineShape(shape));
  EXPECT_FALSE(TessellateSplineShape({}));
}

}  // namespace
}  // namespace loomcast
