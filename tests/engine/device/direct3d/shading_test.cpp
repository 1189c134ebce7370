// The materials, lights and matrices that Direct3D is given.
#include "engine/device/direct3d/shading.h"

#include "engine/device/direct3d/transforms.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "tests/support/core/matchers.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

// Checks the values that the shading code works out for Direct3D from the engine's scene, with no
// window or device attached. The tests set up objects, lights or a camera, call the conversion
// functions and compare the results with fixed numbers or with the engine's own projection. Colour
// shares are compared as levels, so a share of 0.2 matches 51.
MATCHER_P4(HasLevels, red, green, blue, alpha, "") {
  const auto is = [](float share, double level) { return std::abs(share * 255 - level) < 0.01; };
  return is(arg.red, red) && is(arg.green, green) && is(arg.blue, blue) && is(arg.alpha, alpha);
}

class Direct3DShading : public DeviceTest {};

TEST_F(Direct3DShading, MaterialsFollowTextureTransparencyAndMetal) {
  ObjectRecord object;
  object.colour = {200, 100, 50, 100};
  object.highlightStrength = 0.4f;
  const MaterialSummary plain, textured{.textured = true};

  const D3DSurfaceMaterial lit = LinkMaterial(object, plain, false);
  EXPECT_THAT(lit.diffuse, HasLevels(200, 100, 50, 100));
  EXPECT_THAT(lit.ambient, HasLevels(200, 100, 50, 100));
  EXPECT_THAT(lit.specular, HasLevels(51, 51, 51, 255));
  // The exponent grows as size * (10 + 90 * (1 - size / 25)), up to 128.
  for (const auto& [size, power] : {std::pair{0.f, 0.f}, {1.f, 96.4f}, {3.f, 128.f}, {30.f, 0.f}}) {
    // Size 1 gives 10 + 90 * 0.96 = 96.4. Size 3 gives 267.6, which is cut to 128, and size 30
    // gives -240, which comes out as 0.
    object.highlightSize = size;
    EXPECT_NEAR(LinkMaterial(object, plain, false).power, power, 1e-4) << size;
  }
  // With a texture the object's own colour drops out and its opacity fills all four channels: 255
  // - 100 = 155. A polygon's colour, checked next, passes through unchanged.
  EXPECT_THAT(LinkMaterial(object, textured, false).diffuse, HasLevels(155, 155, 155, 155));
  EXPECT_THAT(PolygonMaterial(object, textured, {1, 2, 3, 129}, false).diffuse,
              HasLevels(1, 2, 3, 129));

  object.colour.transparency = kMostTransparentTexture;
  EXPECT_TRUE(LinkMaterial(object, textured, false).textured);
  object.colour.transparency = 140;
  EXPECT_THAT(PolygonMaterial(object, textured, {1, 2, 3, 0}, false).diffuse,
              HasLevels(1, 2, 3, 0));
  // 140 less a tenth is 126, and 255 - 126 is 129.
  EXPECT_THAT(LinkMaterial(object, textured, true).diffuse, HasLevels(129, 129, 129, 129))
      << "an editing view takes a tenth off the transparency";

  object.shadingMode = ShadingMode::AngleTable;
  object.flags.Set(ObjectFlag::Unlit);
  const D3DSurfaceMaterial unlitMetal = LinkMaterial(object, plain, false);
  // Unlit metal glows with 0.3 of the object's colour, so 200 becomes 60, and the transparency
  // shrinks alike from 140 to 42.
  EXPECT_THAT(unlitMetal.emissive, HasLevels(60, 30, 15, 42));
  EXPECT_THAT(unlitMetal.diffuse, HasLevels(0, 0, 0, 255));
  object.colour.transparency = 0;
  EXPECT_TRUE(LinkMaterial(object, textured, false).textured) << "pictures are lit all the same";
}

TEST_F(Direct3DShading, TheFirstEightLightsThatShineAreTaken) {
  HideObject(AddLight({}, kRed));
  const ObjectId spot = AddLight({.localPosition = {0, 0, 10},
                                  .coneAngle = 0.4f,
                                  .hotSpotFalloff = 0.3f,
                                  .kind = LightKind::Spot},
                                 kGreen);
  GetSceneObject(spot).matrix = Matrix4::Translation({1, 2, 3});
  // With the spot these make nine lights that shine. The white one comes ninth and is dropped, so
  // the last one taken is blue.
  for (int i = 0; i < 8; ++i) AddLight({}, i < 7 ? kBlue : kWhite);

  const std::vector<D3DSceneLight> lights = CollectSceneLights().lights;
  ASSERT_EQ(lights.size(), 8u);
  EXPECT_THAT(lights.front().colour, HasLevels(0, 255, 0, 255));
  const auto distance = static_cast<float>(CameraTargetDistance());
  // The lamp stands at z = 3 + 10 in the world. Depth in the view grows away from the eye, which
  // turns this into distance - 13 and flips the z of the direction too.
  EXPECT_THAT(lights.front().position, IsNear(Vec3{1, 2, distance - 13}));
  EXPECT_THAT(lights.front().direction, IsNear(Vec3{0, 0, 10}));
  EXPECT_EQ(lights.front().innerCone, 0.3f);
  EXPECT_EQ(lights.front().outerCone, 0.4f);
  EXPECT_THAT(lights.back().colour, HasLevels(0, 0, 255, 255));
}

TEST_F(Direct3DShading, PointsLandWhereTheEngineProjectsThem) {
  const ObjectId object = AddQuad();
  SetCameraEyeAndTarget({{30, -20, 400}, {30, -20, 0}});
  SetCameraOrientation(Matrix4::RotationY(10));
  SetCameraLens(0.8);
  SetCameraMatrix(Matrix4::RotationAboutLine(20, {10, 0, 0}, {12, 3, 2}));
  const Matrix4 toClip = D3DProjectionMatrix(kTargetSize);
  const auto project = [&](Vec3 point) {
    const Vec3 clip = toClip.TransformPoint(point);
    // The bottom row of the matrix gives w, and the division by it makes the perspective.
    return clip / (Dot(Vec3{toClip(3, 0), toClip(3, 1), toClip(3, 2)}, point) + toClip(3, 3));
  };

  for (const Vec3 point : {Vec3{0, 0, 0}, Vec3{50, 40, -200}, Vec3{-30, 10, 100}}) {
    const Vec2 expected = ProjectViewPointToScreenFloat(GetViewMatrix().TransformPoint(point));
    const Vec3 seen = project(ObjectToViewMatrix(object).TransformPoint(point));
    EXPECT_NEAR(100 + 100 * seen.x, expected.x, 0.01);
    EXPECT_NEAR(75 + 75 * seen.y, expected.y, 0.01);
  }
  // The eye is 400 from its target, so depth 0 lies at 100 and depth 1 at 3204.
  EXPECT_NEAR(project({0, 0, 400 * 0.25f}).z, 0, 1e-4);
  EXPECT_NEAR(project({0, 0, 400 * 8.01f}).z, 1, 1e-4);
}

TEST_F(Direct3DShading, TrianglesRunTogetherWhileTheyShowTheSameSide) {
  // The third triangle is the first one wound the other way. The first two share a winding and
  // make one run of 6 vertices, and the third needs a run of its own.
  const ObjectId object =
      AddMesh({{0, 0}, {40, 0}, {0, 40}, {40, 40}}, {{0, 1, 2}, {1, 3, 2}, {0, 2, 1}});
  const std::unique_ptr<Tessellator> tessellator = Tessellator::Create();
  const ObjectRecord& record = GetSceneObject(object);
  const DeviceMesh mesh = BuildDeviceMesh(record, *tessellator);
  const std::vector<TriangleRun> runs =
      SplitByFacing(mesh, record.Model(), ObjectToViewMatrix(object));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].seenFromBehind, runs[1].seenFromBehind);
  EXPECT_EQ(runs[0].vertexCount, 6u);
  EXPECT_EQ(runs[1].vertexCount, 3u);
}

}  // namespace
}  // namespace loomcast
