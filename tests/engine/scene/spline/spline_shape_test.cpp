/*
 * Tests the table of spline shapes and the build that fills it. A build takes a lock, fills the
 * scratch shape with a record and control points, and ends in a commit, a replacement of an
 * existing shape or an explicit end. The lock is shared with model builds, so whatever path a
 * build takes must leave it free. The helpers run that sequence, and the tests compare the tables
 * with a plain copy kept beside them or with a snapshot.
 */
#include "engine/scene/spline/spline_shape.h"

#include <random>

#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/scene.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/scene/attribute_cases.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using Points = std::vector<ControlPointRecord>;

/// Points that no other call gives.
Points FreshPoints(size_t count) {
  // The counter runs on across calls and tests, so a point that turns up in the wrong shape is
  // recognised by its x. A float counts exactly to 2^24, far above the at most 600 * 39 points of
  // the random test.
  static float serial = 0;
  Points points(count);
  for (ControlPointRecord& point : points) point.position.x = ++serial;
  return points;
}

// On success the build is left open and the caller has to commit, replace or end it. On failure
// the lock is already free.
bool BeginWith(const Points& points) {
  if (!BeginSplineShapeBuild()) return false;
  // Assigning a whole record puts the other fields back to their defaults, whatever an earlier
  // build left in the scratch shape.
  GetSplineShape(kScratchShape) = {.controlPointCount = static_cast<uint32_t>(points.size())};
  for (int i = 0; i < std::ssize(points); ++i) {
    if (WriteControlPoint(kScratchShape, i, points[i])) continue;
    EndSplineShapeBuild();
    return false;
  }
  return true;
}

// A build that can't begin and a commit that is refused both give the null id.
ShapeId AddShape(const Points& points) {
  return BeginWith(points) ? CommitSplineShape() : ShapeId();
}

using SplineShapeTest = SceneTest;

TEST_F(SplineShapeTest, EachAttributeCodeHasItsOwnField) {
  const ShapeId shape = AddShape({});
  using enum ShapeFlag;
  static constexpr Vec3 v{1, 2, 3};
  // Each row has a code, a value and the one change it should make to the record. 70000 doesn't
  // fit in 16 bits and 200 not in a signed byte, so a narrower step on the way would show. Code
  // 514 takes 2 for EndCap, where the other flags here take 1.
  ExpectAttributes<ShapeAttribute, SplineShapeRecord>(
      shape, GetSplineShape(shape), GetSplineShapeAttribute, SetSplineShapeAttribute,
      {{501, 7, [](auto& s) { s.owner = ObjectId(7); }},
       {502, 70000, [](auto& s) { s.firstControlPoint = 70000; }},
       {503, 70000, [](auto& s) { s.controlPointCount = 70000; }},
       {504, 70000, [](auto& s) { s.pointsPerRow = 70000; }},
       {505, 200, [](auto& s) { s.steps = 200; }},
       {506, v, [](auto& s) { s.spareVectorA = v; }},
       {507, v, [](auto& s) { s.spareVectorB = v; }},
       {508, v, [](auto& s) { s.minimum = v; }},
       {509, v, [](auto& s) { s.maximum = v; }},
       {510, 5, [](auto& s) { s.kind = ShapeKind::Curve; }},
       {511, 1, [](auto& s) { s.flags = ShowControlNet; }},
       {512, 1, [](auto& s) { s.flags = DrivesModel; }},
       {513, 1, [](auto& s) { s.flags = OtherLayout; }},
       {514, 2, [](auto& s) { s.flags = EndCap; }},
       {515, 1, [](auto& s) { s.flags = ClosedRows; }},
       {516, 1, [](auto& s) { s.flags = ClosedColumns; }},
       {517, v, [](auto& s) { s.spareVectorC = v; }},
       {518, 1, [](auto& s) { s.flags = Unused; }},
       {519, 1, [](auto& s) { s.flags = MarkedForDeletion; }}});
}

TEST_F(SplineShapeTest, RandomEditsLeaveEachObjectWithItsOwnPoints) {
  // A fixed seed makes each run perform the same edits.
  std::mt19937 random(7);
  std::vector<std::pair<ObjectId, Points>> expected;
  const auto shapeOf = [](ObjectId object) { return GetSceneObject(object).splineShape; };
  // Needs a non-empty list. Actions other than adding are drawn only when there are at least three
  // entries.
  const auto pick = [&] { return expected.begin() + random() % expected.size(); };

  for (int step = 0; step < 600; ++step) {
    // Out of eight draws four add an object, and one each rewrites, copies, deletes or purges, so
    // the list tends to grow while slots are freed all along.
    const int action = expected.size() < 3 ? 0 : random() % 8;
    const Points points = FreshPoints(random() % 40);
    if (action < 4) {
      const ObjectId object = AddEmptyMesh();
      const ShapeId shape = AddShape(points);
      GetSceneObject(object).splineShape = shape;
      // The link between object and shape is kept at both ends, and the test sets each by hand.
      GetSplineShape(shape).owner = object;
      expected.emplace_back(object, points);
    } else if (const auto target = pick(); action == 4) {
      ASSERT_TRUE(BeginWith(points) && ReplaceSplineShape(kScratchShape, shapeOf(target->first)));
      target->second = points;
    } else if (const auto source = pick(); action == 5) {
      // Copying from a live shape needs an open build too, although nothing is put in the scratch
      // shape. Source and target may be the same entry.
      ASSERT_TRUE(BeginSplineShapeBuild());
      ASSERT_TRUE(ReplaceSplineShape(shapeOf(source->first), shapeOf(target->first)));
      target->second = source->second;
    } else {
      if (action == 6) {
        DeleteSplineShape(shapeOf(target->first));
      } else {
        // A purge can take two shapes at once, or one when both picks fall on the same entry.
        GetSplineShape(shapeOf(target->first)).flags.Set(ShapeFlag::MarkedForDeletion);
        GetSplineShape(shapeOf(source->first)).flags.Set(ShapeFlag::MarkedForDeletion);
        PurgeMarkedObjects();
        ASSERT_FALSE(shapeOf(source->first));
      }
      ASSERT_FALSE(shapeOf(target->first));
      // The ids are copied out because erase_if moves the entries that the iterators point to. For
      // a plain deletion both ids are the same, so one entry goes.
      const ObjectId first = target->first, second = action == 6 ? first : source->first;
      std::erase_if(expected, [&](auto& e) { return e.first == first || e.first == second; });
    }

    ASSERT_EQ(SplineShapeCount(), std::ssize(expected));
    // All shapes are compared after each step, not just the edited one, since an edit that moves
    // stored points can damage its neighbours.
    for (const auto& [object, own] : expected) {
      ASSERT_TRUE(std::ranges::equal(ControlPoints(shapeOf(object)), own)) << step;
      ASSERT_EQ(GetSplineShape(shapeOf(object)).owner, object);
    }
  }
}

TEST_F(SplineShapeTest, ABuildSharesTheLockWithModels) {
  EXPECT_FALSE(ReadSplineShape(kScratchShape));
  ASSERT_TRUE(BeginModelBuild());
  EXPECT_FALSE(BeginSplineShapeBuild());
  EXPECT_FALSE(CommitSplineShape());
  // The refused shape build and commit must not release a lock that the model build holds.
  EXPECT_TRUE(IsBuilderLocked());
  EndModelBuild();

  ASSERT_TRUE(BeginSplineShapeBuild());
  EXPECT_FALSE(BeginModelBuild());
  // The last index that the scratch shape has room for; the next one is refused without ending the
  // build.
  EXPECT_TRUE(WriteControlPoint(kScratchShape, kScratchControlPoints - 1, {}));
  EXPECT_FALSE(WriteControlPoint(kScratchShape, kScratchControlPoints, {}));
  EndSplineShapeBuild();
  EXPECT_FALSE(IsBuilderLocked());

  // A shape build that lost the lock does not come back with the next model build.
  ASSERT_TRUE(BeginSplineShapeBuild());
  // Ending a model build frees the lock even though a shape build took it, which leaves the shape
  // build without one.
  EndModelBuild();
  ASSERT_TRUE(BeginModelBuild());
  EXPECT_FALSE(CommitSplineShape());
  EXPECT_TRUE(IsBuilderLocked());
  EndModelBuild();
}

TEST_F(SplineShapeTest, WhatIsRefusedChangesNothingAndFreesTheLock) {
  SplineTableSnapshot before;
  // Runs anew before each attempt, so that a failure is measured against a fresh table of 48
  // shapes with the ids 0 to 47.
  const auto prepare = [&] {
    ResetWholeScene();
    for (int i = 0; i < 48; ++i) AddShape(FreshPoints(2));
    before = SaveSplineTables();
  };
  const auto expectUnchanged = [&](bool done) {
    EXPECT_FALSE(done);
    EXPECT_TRUE(SaveSplineTables() == before);
    EXPECT_FALSE(IsBuilderLocked());
  };
  const Points many = FreshPoints(500);
  const auto commit = [&] { return !!AddShape(many); };
  const auto replace = [&] {
    return BeginWith(many) && ReplaceSplineShape(kScratchShape, ShapeId(3));
  };
  // The lower bounds keep this from passing when no allocation was there to fail.
  EXPECT_GE(FailEachAllocation(prepare, commit, expectUnchanged), 3);
  EXPECT_GE(FailEachAllocation(prepare, replace, expectUnchanged), 2);

  prepare();
  ASSERT_TRUE(BeginWith({}));
  // Set directly, because BeginWith would already have stopped at the first point beyond the
  // scratch room. Here the commit has to notice.
  GetSplineShape(kScratchShape).controlPointCount = kScratchControlPoints + 1;
  expectUnchanged(!!CommitSplineShape());
  // One past the last shape, the scratch shape as its own target, and the null id.
  for (const ShapeId bad : {ShapeId(48), kScratchShape, ShapeId()}) {
    expectUnchanged(BeginWith(many) && ReplaceSplineShape(kScratchShape, bad));
    DeleteSplineShape(bad);
    // DeleteSplineShape reports nothing, so just the tables and the lock are looked at.
    expectUnchanged(false);
  }
  // Shape 0 has two points, so index 2 is the first beyond its end.
  expectUnchanged(WriteControlPoint(ShapeId(0), 2, {}));
}

TEST_F(SplineShapeTest, ShapesMatchByLayoutAlone) {
  // The two shapes have the same count but no coordinate x in common, so a match can't depend on
  // positions.
  const ShapeId a = AddShape(FreshPoints(8)), b = AddShape(FreshPoints(8));
  EXPECT_FALSE(SplineShapesMatch(a, AddShape(FreshPoints(9))));
  using enum ShapeFlag;
  for (const ShapeFlag flag : {ClosedRows, ClosedColumns, OtherLayout, EndCap, Unused}) {
    // Assigned rather than added, so each flag is tried by itself.
    GetSplineShape(b).flags = flag;
    EXPECT_EQ(SplineShapesMatch(a, b), flag == EndCap || flag == Unused);
  }
  // The flags still hold Unused from the loop, which doesn't prevent a match; the row length alone
  // makes the difference.
  GetSplineShape(b).pointsPerRow = 4;
  EXPECT_FALSE(SplineShapesMatch(a, b));
}

}  // namespace
}  // namespace loomcast
