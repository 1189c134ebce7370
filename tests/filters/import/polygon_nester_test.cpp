// The nester's limits and awkward inputs, and the simplifier.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "filters/import/polygon_nester.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

std::vector<Vec3> Circle(Vec2 centre, float radius, int count, bool clockwise = false) {
  std::vector<Vec3> points;
  for (int i = 0; i < count; ++i) {
    const double angle = (clockwise ? -2 : 2) * kPi * i / count;
    points.push_back({centre.x + radius * float(std::cos(angle)),
                      centre.y + radius * float(std::sin(angle)), 0});
  }
  return points;
}

class PolygonNesterTest : public SceneTest {
 protected:
  PolygonNesterTest() { ResetSimplifyThreshold(); }
  ~PolygonNesterTest() override { ResetSimplifyThreshold(); }

  void Add(const std::vector<Vec3>& points) {
    ASSERT_EQ(nester_.BeginContour(), NesterStatus::Done);
    for (Vec3 p : points) ASSERT_EQ(nester_.AddPoint(p), NesterStatus::Done);
  }

  NesterStatus Build() {
    return nester_.BuildModel(ModelRecord::kImportedOutlineKind, ModelSplit::OneModel);
  }

  static int MeshCount() {
    int count = 0;
    for (const ObjectId object : ObjectsInUse())
      count += GetSceneObject(object).type == ObjectType::Mesh;
    return count;
  }

  PolygonNester nester_;
};

TEST_F(PolygonNesterTest, ThreeNestedContoursBecomeOutlineHoleAndIsland) {
  Add(Circle({0, 0}, 2, 8));
  Add(Circle({0, 0}, 10, 8));
  Add(Circle({0, 0}, 5, 8, true));
  ASSERT_EQ(Build(), NesterStatus::Done);
  const auto& contours = nester_.Contours();
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_FALSE(contours[0].hole);
  EXPECT_TRUE(contours[1].hole);
  EXPECT_FALSE(contours[2].hole);
  EXPECT_TRUE(IsPolygonXYClockwise(contours[0].points));
  EXPECT_FALSE(IsPolygonXYClockwise(contours[1].points));
  EXPECT_TRUE(IsPolygonXYClockwise(contours[2].points));
  // Turning a contour round keeps its first point first.
  EXPECT_EQ(contours[0].points[0], Circle({0, 0}, 10, 8)[0]);
  EXPECT_EQ(contours[1].points[0], Circle({0, 0}, 5, 8, true)[0]);
  const ModelId model(GetSceneObject(CurrentObject()).typeIndex);
  EXPECT_EQ(ModelPolygons(model).size(), 3u);
  EXPECT_EQ(ModelPolygons(model)[1].flags.Bits() & 0x42, 0x02u);
}

TEST_F(PolygonNesterTest, ContoursThatHoldEachOthersFirstPointsStillNest) {
  // Two overlapping squares, each starting inside the other.
  Add({{0, 0, 0}, {-4, 0, 0}, {-4, 6, 0}, {6, 6, 0}, {6, 0, 0}});
  Add({{2, 2, 0}, {10, 2, 0}, {10, -4, 0}, {-2, -4, 0}, {-2, 2, 0}});
  EXPECT_EQ(Build(), NesterStatus::Done);
  EXPECT_FALSE(IsBuilderLocked());
}

TEST_F(PolygonNesterTest, AShortLastContourStillCommitsTheOthers) {
  Add({{0, 0, 0}, {1, 1, 0}});
  Add(Circle({0, 0}, 10, 8));
  Add(Circle({30, 0}, 10, 8));
  // Nested, the two-point contour comes last.
  ASSERT_EQ(Build(), NesterStatus::Done);
  EXPECT_FALSE(IsBuilderLocked());
  EXPECT_EQ(MeshCount(), 1);
  EXPECT_EQ(ModelPolygons(ModelId(GetSceneObject(CurrentObject()).typeIndex)).size(), 2u);
}

TEST_F(PolygonNesterTest, ModelsStayWithinTheBuildersLimits) {
  Add(Circle({0, 0}, 100, 0x3FFF));
  ASSERT_EQ(Build(), NesterStatus::Done);
  EXPECT_EQ(ModelVertices(ModelId(GetSceneObject(CurrentObject()).typeIndex)).size(), 0x3FFFu);

  ResetWholeScene();
  PolygonNester large;
  static_cast<void>(large.BeginContour());
  for (Vec3 p : Circle({0, 0}, 100, 0x4000)) static_cast<void>(large.AddPoint(p));
  const GeometryCounts before = GetGeometryCounts();
  EXPECT_EQ(large.BuildModel(13, ModelSplit::OneModel), NesterStatus::BuildFailed);
  EXPECT_EQ(GetGeometryCounts(), before);
  EXPECT_EQ(MeshCount(), 0);
  EXPECT_FALSE(IsBuilderLocked());
}

TEST_F(PolygonNesterTest, MemoryRunningShortEndsTheBuildAsOutOfMemory) {
  // A contour that has no room in the scene's tables yet, so that building it must grow them.
  Add(Circle({0, 0}, 100, 12000));
  const int meshes = MeshCount();
  {
    const ScopedAllocationFailure failure(1);
    EXPECT_EQ(Build(), NesterStatus::OutOfMemory);
    ASSERT_TRUE(failure.HasFailed());
  }
  EXPECT_EQ(MeshCount(), meshes);
  EXPECT_FALSE(IsBuilderLocked());
  EngineStopFlag::Clear();

  // A point that cannot be kept leaves the contour as it was.
  const ScopedAllocationFailure failure(1);
  EXPECT_EQ(nester_.AddPoint({1, 2, 3}), NesterStatus::OutOfMemory);
  EXPECT_EQ(nester_.Contours()[0].points.size(), 12000u);
  EngineStopFlag::Clear();
}

TEST_F(PolygonNesterTest, NothingToBuild) {
  EXPECT_EQ(Build(), NesterStatus::NoContour);
  EXPECT_EQ(nester_.AddPoint({}), NesterStatus::NoContour);
  Add({{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(Build(), NesterStatus::Done);
  EXPECT_EQ(MeshCount(), 0);
  // A busy builder refuses.
  Add(Circle({0, 0}, 10, 8));
  ASSERT_TRUE(TryLockBuilder());
  EXPECT_EQ(Build(), NesterStatus::BuildFailed);
  UnlockBuilder();
}

TEST_F(PolygonNesterTest, ThePointQueries) {
  Add({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(nester_.GetPoint(1), (Vec3{4, 5, 6}));
  EXPECT_EQ(nester_.GetPoint(2), std::nullopt);
  EXPECT_TRUE(nester_.ContainsPoint({1.005f, 2, 3}, 0.01f));
  EXPECT_FALSE(nester_.ContainsPoint({1.005f, 2, 3}, 0));
  EXPECT_FALSE(nester_.ContainsPoint({1, 2.5f, 3}, 0.01f));
  EXPECT_FALSE(nester_.ContainsPoint({1, 2, 3.5f}, 0.01f));
  EXPECT_EQ(nester_.CopyContour(1), std::nullopt);
  nester_.RemoveContour();
  EXPECT_EQ(nester_.ContourCount(), 0);
}

TEST_F(PolygonNesterTest, SimplifyingThinsClosedContoursToTheLimit) {
  // Closed, finely drawn wavy circles.
  const auto wavy = [](double amplitude) {
    std::vector<Vec3> points;
    const int count = 4000;
    for (int i = 0; i <= count; ++i) {
      const double angle = 2 * kPi * i / count;
      const double radius = 400 + amplitude * std::sin(angle * 150);
      points.push_back({float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0});
    }
    return points;
  };
  Add(wavy(0.5));
  ASSERT_TRUE(nester_.SimplifyAll());
  const size_t kept = nester_.Contours()[0].points.size();
  EXPECT_LE(kept, size_t(PolygonNester::kMaxSimplifiedPoints));
  EXPECT_GT(kept, 8u);

  // Waves too deep to thin enough: the threshold has risen past its limit, and stays there.
  PolygonNester deep;
  static_cast<void>(deep.BeginContour());
  for (Vec3 p : wavy(3)) static_cast<void>(deep.AddPoint(p));
  EXPECT_FALSE(deep.SimplifyAll());
  EXPECT_EQ(deep.Contours()[0].points.size(), 4001u);
  EXPECT_GT(SimplifyThreshold(), 2.1f);

  // Not closed: left alone.
  PolygonNester open;
  static_cast<void>(open.BeginContour());
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{5, 0, 0}, Vec3{10, 0, 0}, Vec3{3.5f, 0, 0}}) {
    static_cast<void>(open.AddPoint(p));
  }
  EXPECT_FALSE(open.SimplifyAll());
  EXPECT_EQ(open.Contours()[0].points.size(), 4u);
}

TEST_F(PolygonNesterTest, ARunsDeviationsAddUpOverEveryLengthItIsTried) {
  // A shallow wave, well inside the threshold, whose deviations from each trial line are small
  // but lean the same way for many lengths in a row: summed since the run's anchor they pass
  // their bound after a few lengths, so the wave keeps eleven points (worked out by hand from the
  // rule); summed afresh for each length, only eight.
  std::vector<Vec3> wave;
  for (int i = 0; i <= 48; ++i) wave.push_back({float(i), 0.4f * float(std::sin(kPi * i / 12)), 0});
  for (const Vec3 p : {Vec3{48, 10, 0}, Vec3{0, 10, 0}, Vec3{0, 0, 0}}) wave.push_back(p);
  Add(wave);
  ASSERT_TRUE(nester_.SimplifyAll());
  EXPECT_EQ(nester_.Contours()[0].points.size(), 11u);
}

TEST_F(PolygonNesterTest, SmallContoursKeepTheirCornersMovedOntoTheirRuns) {
  // Rough closed rectangles, thinned at threshold 1 and then smoothed twice: worked out from the
  // rules with a model of our own. In the first the last point is kept, as its run is longer than
  // two, and is never moved, and a run along a horizontal line measures its points' distances in
  // y; in the second a point whose trial positions fit equally well keeps the first one tried.
  const std::pair<std::vector<Vec3>, std::vector<Vec3>> cases[] = {
      {{{0, 0, 0},     {1, -0.5f, 0}, {2, 0.25f, 0}, {3, 0.25f, 0}, {4, 0.5f, 0},  {5, -0.5f, 0},
        {5.75f, 0, 0}, {6.5f, 1, 0},  {6, 2, 0},     {6.5f, 3, 0},  {6, 4.75f, 0}, {5, 4.5f, 0},
        {4, 4, 0},     {3, 4.5f, 0},  {2, 4, 0},     {1, 4, 0},     {0.5f, 4, 0},  {0, 3, 0},
        {0, 2, 0},     {0.75f, 1, 0}, {1, 0, 0}},
       {{1, 0, 0},
        {3, 0.25f, 0},
        {6, 0.5f, 0},
        {6.5f, 1, 0},
        {6.5f, 3, 0},
        {6, 4.75f, 0},
        {5, 4.5f, 0},
        {1, 4, 0},
        {-1, 5, 0},
        {1, 0, 0}}},
      {{{0, -0.25f, 0}, {1, 0, 0},     {2, 0.25f, 0}, {3, 0.75f, 0}, {4, -0.25f, 0}, {5, -0.5f, 0},
        {6.25f, 0, 0},  {5.75f, 1, 0}, {6.75f, 2, 0}, {6.75f, 3, 0}, {6, 4.5f, 0},   {5, 3.5f, 0},
        {4, 3.75f, 0},  {3, 4.25f, 0}, {2, 3.5f, 0},  {1, 4.5f, 0},  {0.5f, 4, 0},   {0.25f, 3, 0},
        {-0.5f, 2, 0},  {-0.5f, 1, 0}, {1, 0, 0}},
       {{1, -0.25f, 0},
        {3, 0.75f, 0},
        {5, -0.5f, 0},
        {5.25f, -2, 0},
        {6.75f, 3, 0},
        {7, 5.5f, 0},
        {5, 3.75f, 0},
        {1, 4.5f, 0},
        {-0.5f, 2, 0}}},
  };
  for (const auto& [contour, expected] : cases) {
    PolygonNester nester;
    ASSERT_EQ(nester.BeginContour(), NesterStatus::Done);
    for (Vec3 p : contour) ASSERT_EQ(nester.AddPoint(p), NesterStatus::Done);
    ASSERT_TRUE(nester.SimplifyAll());
    EXPECT_EQ(nester.CopyContour(0), expected) << contour.size();
  }
}

TEST_F(PolygonNesterTest, TheThresholdStartsAgainAfterAReset) {
  EXPECT_EQ(SimplifyThreshold(), 1.0f);
}

}  // namespace
}  // namespace loomcast
