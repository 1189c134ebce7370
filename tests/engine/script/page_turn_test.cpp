/*
 * Bends flat sheets with the page-turn effect and compares the resulting meshes with geometry
 * worked out separately. The helpers read a bent model back corner by corner: the first texture
 * layer tells where a corner lay on the flat page, its vertex where it lies now. The checks of
 * shape, rigidity, area and cover are built on such pairs. Progress runs from 0 for flat to 1 for
 * wholly turned, and is either passed in directly or derived from a script's frame.
 */
#include "engine/script/effect/page_turn.h"

#include <gmock/gmock.h>

#include <random>

#include "engine/core/numeric.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/object/current_object.h"
#include "engine/script/effect/effect.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/script/pages.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using Contours = std::vector<PageContour>;

/// 200 by 100, with the first corner at its upper right.
const PageContour kSheet = {{100, 50}, {-100, 50}, {-100, -50}, {100, -50}};
/// The angle at which that sheet turns from right to left.
const float kFromTheRight = -std::atan2(50.0f, 100.0f);

// Equal radii keep the curl the same size throughout. The second angle is an amount added during
// the turn, not a final direction, so 0 keeps the crease upright from start to finish, as
// OnCylinder needs.
PageTurnParams FromTheRight(float radius, PageEffect effect = PageEffect::Turn) {
  return {radius, radius, kFromTheRight, 0, -1, effect};
}

/// A corner of the turned page, and where it lay on the flat one.
struct PagePoint {
  Vec2 flat;
  Vec3 bent;
};

PagePoint PointOf(ModelId model, const CornerRecord& corner) {
  return {PagePointOf(GetTextureCoord(model, corner.firstTextureCoord).ToVec3()),
          GetVertex(model, corner.vertex)};
}

std::vector<PagePoint> PointsOf(ObjectId page) {
  const ModelId model = GetSceneObject(page).Model();
  std::vector<PagePoint> points;
  for (const CornerRecord& corner : ModelCorners(model)) points.push_back(PointOf(model, corner));
  return points;
}

std::vector<Vec3> VerticesOf(ObjectId page) {
  const auto vertices = ModelVertices(GetSceneObject(page).Model());
  return {vertices.begin(), vertices.end()};
}

// A hole is stored as a face of its own that follows the outline it cuts; CoverOf depends on that
// order.
bool IsHole(const Face& face) { return face.polygon.flags.Has(PolygonFlag::FurtherContour); }

double AreaOf(ObjectId page) {
  const ModelId model = GetSceneObject(page).Model();
  double area = 0;
  for (const Face face : ModelFaces(model)) {
    const auto position = [&](const CornerRecord& corner) { return PointOf(model, corner).bent; };
    // A Newell vector is twice as long as its polygon's area: 40000 for the flat sheet, hence
    // 20000. Its length does not tell the winding, so holes are subtracted by their flag.
    area += Length(NewellVector(face.corners, position)) / (IsHole(face) ? -2 : 2);
  }
  return area;
}

/// How many faces hold this point of the flat page, each with its holes taken out.
int CoverOf(ObjectId page, Vec2 point) {
  const ModelId model = GetSceneObject(page).Model();
  int cover = 0;
  bool isInOutline = false;
  for (const Face face : ModelFaces(model)) {
    // Seen from the point, the signed angles of the edges add up to a full turn either way if it
    // lies inside, and to zero if outside. Half a turn separates the two, for concave outlines
    // too.
    double angle = 0;
    Vec2 from = PointOf(model, face.corners.back()).flat - point;
    for (const CornerRecord& corner : face.corners) {
      const Vec2 to = PointOf(model, corner).flat - point;
      angle += std::atan2(Cross(from, to), Dot(from, to));
      from = to;
    }
    const bool isInside = std::abs(angle) > kPi;
    // Remembered for the holes that follow: a hole takes cover away only where its outline gave
    // some, so a point within both counts 1 - 1 = 0.
    if (!IsHole(face)) isInOutline = isInside;
    if (isInside && isInOutline) cover += IsHole(face) ? -1 : 1;
  }
  return cover;
}

/// Every polygon is a rigid piece of the flat page, and carries both its texture layers along.
void ExpectUnstretched(ObjectId page) {
  const ModelId model = GetSceneObject(page).Model();
  for (const Face face : ModelFaces(model)) {
    for (const CornerRecord& corner : face.corners) {
      const PagePoint a = PointOf(model, corner);
      ASSERT_THAT(GetTextureCoord(model, corner.firstTextureCoord + 1).ToVec3(),
                  IsNear(PageTextureCoord(a.flat, 1), 0.005));
      // Comparing all pairs, diagonals included, also catches shear; edge lengths alone would let
      // a rectangle lean into a parallelogram.
      for (const CornerRecord& other : face.corners) {
        const PagePoint b = PointOf(model, other);
        ASSERT_NEAR(Length(a.bent - b.bent), Length(a.flat - b.flat), 0.01);
      }
    }
  }
}

/// Where the sheet's point lies when it is wrapped round a true cylinder that stands at `contactX`.
Vec3 OnCylinder(Vec2 flat, double contactX, double radius) {
  // The length past the contact line goes round the cylinder for at most half a turn. The rest is
  // straight: negative before the contact, positive beyond the half turn, where the page runs back
  // at twice the radius. With contactX 0 and radius 10, a point at 10 * pi + 5 lands at x = -5, z
  // = 20, while one at -7 stays put.
  const double arc = std::clamp(flat.x - contactX, 0.0, kPi * radius);
  const double straight = flat.x - contactX - arc;
  return MakeVec3(contactX + radius * std::sin(arc / radius) - std::abs(straight), flat.y,
                  radius * (1 - std::cos(arc / radius)));
}

// The contact line starts at the right edge and travels the sheet's width plus half a
// circumference. Without that extra length the left edge would not get all the way round: with
// radius 10 the line must end at -131.4, which is 31.4 beyond it.
void ExpectTurnedFromTheRight(ObjectId page, double t, double radius) {
  for (const auto& [flat, bent] : PointsOf(page)) {
    // Eighteen chords as long as the arcs make the cylinder 0.13 % larger.
    ASSERT_THAT(bent,
                IsNear(OnCylinder(flat, 100 - t * (200 + kPi * radius), radius), 0.005 * radius));
  }
}

using PageTurnTest = ScriptTest;

TEST_F(PageTurnTest, WrapsRoundTheCylinderFromFlatToTurnedOver) {
  for (const double t : {0.0, 0.1, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    const ObjectId page = AddPage({kSheet});
    // The radius is interpolated between 30 and 10, so halfway it is 20 and the curl stands 40
    // high. Effect number 2 must bend the page as Turn does.
    ASSERT_TRUE(ApplyEffect(page, {30, 10, kFromTheRight, 0, -1, PageEffect{2}}, t));
    ExpectTurnedFromTheRight(page, t, 30 - 20 * t);
    const ModelRecord& model = GetModel(GetSceneObject(page).Model());
    if (t == 0.5) {
      // The curl, a flat strip on either side of it, and the two flat ends.
      EXPECT_EQ(model.polygonCount, kFinestCurl + 4);
      EXPECT_EQ(model.vertexCount, 2 * (model.polygonCount + 1));
      EXPECT_NEAR(model.maximum.z, 40, 0.1);
    }
    if (t == 1) {
      EXPECT_EQ(model.polygonCount, 1);
    }
  }
}

TEST_F(PageTurnTest, CurlsTheSameWhereverThePageAndTheCameraStand) {
  const ObjectId page = AddPage({kSheet});
  Matrix4& placement = GetSceneObject(page).matrix;
  placement.RotateY(140);
  placement.RotateZ(25);
  placement.Translate(30, -70, 12);
  GetSceneObject(AddGroup({page})).matrix = Matrix4::Scaling({2, 2, 2});
  RotateViewAboutLine(50, {1, 2, 3}, {40, 30, -20});
  RotateCameraAimAboutLine(15, {}, {1, 1, 1});
  SetCurrentObject(page);
  GetSceneObject(page).pivot = {1, 2, 3};
  const CameraRecord camera = CurrentCamera();
  const ViewState view = GetViewState();

  ASSERT_TRUE(ApplyEffect(page, FromTheRight(40), 0.4));

  // The radius is given in world units. The group above the page doubles its size, so 40 in the
  // world is 20 in the page's own space, where the vertices are read.
  ExpectTurnedFromTheRight(page, 0.4, 20);
  EXPECT_EQ(CurrentCamera(), camera);
  EXPECT_EQ(GetViewState(), view);
  EXPECT_EQ(GetSceneObject(page).pivot, Vec3());
  EXPECT_EQ(GetSceneObject(page).normalMode, NormalMode::Smooth);
  EXPECT_GE(GetSceneObject(page).shadingMode, ShadingMode::PerVertex);
}

TEST_F(PageTurnTest, SideChoosesWhereItCurlsAndAnglesWhereItStarts) {
  struct Case {
    int side;
    double beginDegrees, endDegrees;
    Vec2 lifted;
  };
  const PageContour square = PageRectangle({-50, -50}, {50, 50});
  // The direction at 0.1 is the first angle plus a tenth of the second: 90 + 90 = 180 lifts (50,
  // 50), opposite the corner lifted at 0. Side 1 reverses the sense, so there 90 lifts (-50, 50)
  // instead of (50, -50).
  for (const Case& c :
       {Case{-1, 0, 0, {-50, -50}}, Case{-1, 90, 0, {50, -50}}, Case{-1, 90, 900, {50, 50}},
        Case{1, 0, 0, {-50, -50}}, Case{1, 90, 0, {-50, 50}}}) {
    const ObjectId page = AddPage({square});
    ASSERT_TRUE(ApplyEffect(page,
                            {10, 10, static_cast<float>(ToRadians(c.beginDegrees)),
                             static_cast<float>(ToRadians(c.endDegrees)), c.side},
                            0.1));
    const PagePoint tip = std::ranges::max(PointsOf(page), {},
                                           [](PagePoint point) { return std::abs(point.bent.z); });
    EXPECT_THAT(tip.flat, IsNear(c.lifted, 0.01));
    EXPECT_LT(tip.bent.z * c.side, -5);

    // The flat part, which comes last, has its front on the side of the curl.
    const ModelId model = GetSceneObject(page).Model();
    Vec3d front;
    for (const Face face : ModelFaces(model)) {
      front = NewellVector(face.corners, [&](auto& corner) { return PointOf(model, corner).bent; });
      if (face.polygon.flags.Has(PolygonFlag::ReversedWinding)) front = -front;
      EXPECT_FALSE(face.polygon.flags.Has(PolygonFlag::Flat));
    }
    EXPECT_LT(front.z * c.side, 0);
  }
}

TEST_F(PageTurnTest, KeepsEveryPointOfAnyOutlineAndEveryHole) {
  const PageContour comb = {{100, 50},  {-100, 50}, {-100, 30}, {60, 30},  {60, 10},
                            {-20, 10},  {-20, -10}, {60, -10},  {60, -30}, {-70, -30},
                            {-70, -50}, {0, -50},   {100, -50}};
  const PageContour spiral = {{100, 50}, {-100, 50}, {-100, -50}, {60, -50},  {60, 10},  {-20, 10},
                              {-20, -5}, {40, -5},   {40, -30},   {-80, -30}, {-80, 30}, {100, 30}};
  const PageContour notch = {{100, 50}, {-100, 50}, {-100, -50}, {100, -50}, {0, 0}};
  const Contours shapes[] = {
      {kSheet,
       PageRectangle({-60, -20}, {40, 20}),
       PageRectangle({70, 0}, {71, 30}),
       {{-90, 0}, {-80, 10}, {-70, 0}, {-80, -10}}},
      {comb, PageRectangle({-90, 35}, {-80, 45}), PageRectangle({-60, -45}, {-50, -35})},
      {spiral},
      {notch}};

  std::mt19937 random(1);
  const auto between = [&](float low, float high) {
    return low + (high - low) * (random() % 9973) / 9973;
  };
  for (int run = 0; run < 160; ++run) {
    SCOPED_TRACE(run);
    StartScriptedScene();
    const ObjectId flat = AddPage(shapes[run % 4]);
    const ObjectId page = AddPage(shapes[run % 4]);

    // Half the runs have creases 10 apart, which pass through corners and along edges.
    PageTurnParams params = FromTheRight(static_cast<float>(180 / kPi));
    // Half a circumference is 180 with this radius, cut into eighteen chords of 10, and the
    // contact line travels 200 + 180 = 380 in all. Each step of 10 / 380 moves it by 10, from x =
    // 90 in the first four runs to x = -100 in runs 76 to 79.
    double t = (1 + run / 4) * 10 / 380.0;
    if (run >= 80) {
      params = {between(2, 40), between(2, 40),        between(-4, 4),
                between(-1, 1), run % 3 == 0 ? 1 : -1, PageEffect{run / 4 % 2}};
      t = between(0, 1);
    }
    ASSERT_TRUE(ApplyEffect(page, params, t));

    ASSERT_NEAR(AreaOf(page), AreaOf(flat), 0.5);
    ExpectUnstretched(page);
    for (int probe = 0; probe < 40; ++probe) {
      const Vec2 point{between(-105, 105), between(-55, 55)};
      ASSERT_EQ(CoverOf(page, point), CoverOf(flat, point)) << testing::PrintToString(point);
    }
    ASSERT_EQ(FindSceneFault(), "");
  }
}

TEST_F(PageTurnTest, RollsUpIntoASpiralThatWidensToTheEndRadius) {
  for (const float beginRadius : {10.0f, 4.0f}) {
    const ObjectId page = AddPage({kSheet});
    PageTurnParams params = FromTheRight(beginRadius, PageEffect::RollUp);
    // Makes the radius reach 10 at progress 0.75: from 4, the end radius is 4 + 6 / 0.75 = 12, and
    // 4 + 0.75 * 8 = 10.
    params.endRadius = beginRadius + (10 - beginRadius) / 0.75f;
    ASSERT_TRUE(ApplyEffect(page, params, 0.75));

    // Three points in a row along one edge give the radius at the middle one.
    std::vector<PagePoint> edge = PointsOf(page);
    std::erase_if(edge, [](PagePoint point) { return point.flat.y < 0; });
    // Orders the upper edge from the heart of the roll outwards. Adjoining strips repeat the
    // points of their shared crease, and a repeated point would turn the radius formula below into
    // 0 / 0.
    std::ranges::sort(edge, {}, [](PagePoint point) { return -point.flat.x; });
    const auto twins = std::ranges::unique(edge, {}, &PagePoint::bent);
    edge.erase(twins.begin(), twins.end());
    const auto radiusAt = [&](size_t i) {
      const Vec3 a = edge[i].bent - edge[i - 1].bent, b = edge[i + 1].bent - edge[i].bent;
      // The circle through three points has the product of the triangle's sides over four times
      // its area as its radius, and the cross product is twice the area.
      return Length(a) * Length(b) * Length(a + b) / (2 * Length(Cross(a, b)));
    };
    const size_t contact = edge.size() - 3;
    EXPECT_NEAR(radiusAt(1), beginRadius, 0.15);
    EXPECT_NEAR(radiusAt(contact - 1), 10, 0.15);
    EXPECT_THAT(edge[contact].bent, IsNear(MakeVec3(100 - 0.75 * (200 + kPi * 10), 50, 0), 0.01));
    for (const PagePoint& point : edge) EXPECT_GT(point.bent.z, -0.05);
  }
}

TEST_F(PageTurnTest, TakesACoarserCurlWhenTheFinestIsTooLarge) {
  const ObjectId page = AddPage({kSheet});
  const PageTurnParams tight = FromTheRight(0.8f, PageEffect::RollUp);
  // ApplyPageTurn tries only the fineness it is given and must leave the four vertices alone when
  // it refuses; ApplyEffect goes on to coarser curls.
  EXPECT_FALSE(ApplyPageTurn(page, tight, 1, kFinestCurl));
  EXPECT_EQ(VerticesOf(page).size(), 4u);

  ASSERT_TRUE(ApplyEffect(page, tight, 1));
  // Half a circumference is about 2.51, so the sheet makes some 79.6 half turns. At 13 polygons
  // each, that comes to about 1035; the eighteen of the finest curl would need about 1432.
  EXPECT_NEAR(GetModel(GetSceneObject(page).Model()).polygonCount, 200 / (kPi * 0.8) * 13, 2);
}

TEST_F(PageTurnTest, AbsurdRadiiLeaveAFinitePageOfTheSameArea) {
  for (const PageEffect effect : {PageEffect::Turn, PageEffect::RollUp}) {
    for (const Vec2 radii : {Vec2{0, 0}, Vec2{0, 20}, Vec2{20, -20}, Vec2{-5, -5},
                             Vec2{1e-30f, 1e-30f}, Vec2{3e38f, 3e38f}}) {
      SCOPED_TRACE(testing::PrintToString(radii));
      const ObjectId page = AddPage({kSheet});
      ApplyEffect(page, {radii.x, radii.y, 1, 0, -1, effect}, 0.5);
      EXPECT_TRUE(std::ranges::all_of(VerticesOf(page), IsFinite<float>));
      if (radii.x < 100) {
        EXPECT_NEAR(AreaOf(page), 20000, 1);
      }
      if (std::max(radii.x, radii.y) < 1e-3) {
        // No curl: folded flat, or not rolled at all.
        for (const Vec3 vertex : VerticesOf(page)) EXPECT_NEAR(vertex.z, 0, 1e-3);
      }
    }
  }
}

TEST_F(PageTurnTest, WhatCannotBeTurnedStaysAsItWas) {
  const PageTurnParams params = FromTheRight(20);
  for (const ObjectId object : {AddBox(), AddEmptyMesh(), AddGroup(), ObjectId(999)}) {
    EXPECT_FALSE(ApplyEffect(object, params, 0.5));
  }

  const ObjectId page = AddPage({kSheet});
  const ModelId model = GetSceneObject(page).Model();
  const ModelRecord before = GetModel(model);
  RotateViewAboutLine(30, {}, {0, 1, 0});
  const CameraRecord camera = CurrentCamera();
  const auto expectUnchanged = [&] {
    EXPECT_EQ(GetModel(model), before);
    EXPECT_EQ(CurrentCamera(), camera);
    EXPECT_FALSE(IsBuilderLocked());
  };
  {
    const BuilderLock busy;
    EXPECT_FALSE(ApplyEffect(page, params, 0.5));
    EXPECT_TRUE(IsBuilderLocked());
  }
  EngineStopFlag::Raise();
  // A raised stop flag makes the call report success with nothing bent, so true does not prove
  // that the page has turned.
  EXPECT_TRUE(ApplyEffect(page, params, 0.5));
  expectUnchanged();

  const auto turn = [&] { return ApplyPageTurn(page, params, 0.5, kFinestCurl); };
  EXPECT_GT(FailEachAllocation([] {}, turn, [&](bool) { expectUnchanged(); }), 0);
}

TEST_F(PageTurnTest, ScriptTurnsThePageAcrossARunOfIntervalsInAnyOrder) {
  const ObjectId page = AddPage({kSheet});
  const std::vector<Vec3> flat = VerticesOf(page);
  // An interval lasts 30 frames. The turn fills the second and third together, frames 30 to 90, so
  // frame 45 shows a quarter of it.
  ASSERT_TRUE(Animate("Page", {"", "Efx \"\"|EndEfx",
                               "Efx \"Page turn\"|begrad 20|endrad 20|begangle -26.565|endangle 0|"
                               "A_side -1|page effect 0|EndEfx",
                               ""}));
  uint64_t version = 0;
  for (const int frame : {75, 120, 45, 0, 90, 60, 20}) {
    SCOPED_TRACE(frame);
    PoseAt(frame);
    ExpectTurnedFromTheRight(page, std::clamp((frame - 30) / 60.0, 0.0, 1.0), 20);
    const uint64_t posed = GetModel(GetSceneObject(page).Model()).geometryVersion;
    EXPECT_NE(std::exchange(version, posed), posed);
  }
  EXPECT_EQ(VerticesOf(page), flat);

  Options().capabilities.Clear(Capability::Effects);
  PoseAt(60);
  EXPECT_EQ(VerticesOf(page), flat);
}

TEST(PageTurnParamsTest, LinesCountByPositionAndFormatBack) {
  const std::vector<std::string> lines = {"endrad=-2.5\n", "x 5",       "begangle 90",
                                          "endangle -45",  "A_side -1", "page effect 1"};
  // The keywords do not choose the field: the first line fills the begin radius though it says
  // endrad, and "x 5" fills the end radius. Angles are degrees in the text and radians in the
  // fields.
  const PageTurnParams params = ParsePageTurnParams(lines);
  EXPECT_EQ(params, (PageTurnParams{-2.5f, 5, 1.5707964f, -0.7853982f, -1, PageEffect::RollUp}));
  EXPECT_THAT(FormatPageTurnParams(params),
              testing::ElementsAre("begrad -2.5", "endrad 5", "begangle 90", "endangle -45",
                                   "A_side -1", "page effect 1"));

  const std::vector<std::string> unreadable = {"begrad", "endrad 1e300", "begangle -"};
  // A missing number, one too large for a float and a lone minus sign each leave the field at its
  // default.
  EXPECT_EQ(ParsePageTurnParams(unreadable), PageTurnParams());
}

}  // namespace
}  // namespace loomcast
