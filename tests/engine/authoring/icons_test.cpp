// The icon tables against their counts, and the icons' aim against the lights' directions.
#include <gmock/gmock.h>

#include <cmath>
#include <numeric>
#include <random>

#include "engine/authoring/authoring_system.h"
#include "engine/authoring/icons/icon_drawing.h"
#include "engine/authoring/icons/icon_tables.h"
#include "engine/core/scope_guard.h"
#include "engine/image/bitmap.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_refresh.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

// The sizes that the table of one icon type must have.
struct IconCounts {
  IconType type;
  size_t polylines, indices, vertices;
};

TEST(IconTables, HoldTheCountsOfEachIconAndIndexOnlyTheirOwnVertices) {
  for (const auto [type, polylines, indices, vertices] :
       {IconCounts{IconType::Bulb, 3, 36, 36}, IconCounts{IconType::Distant, 5, 46, 37},
        IconCounts{IconType::Spot, 8, 66, 66}, IconCounts{IconType::Camera, 10, 56, 40}}) {
    const std::optional<IconShape> icon = GetIconTable(type);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->polylineLengths.size(), polylines);
    EXPECT_EQ(icon->indices.size(), indices);
    EXPECT_EQ(icon->vertices.size(), vertices);
    // The lengths cut the index list into consecutive polylines, so their sum must use it up
    // exactly: the bulb's three lengths add up to its 36 indices.
    EXPECT_EQ(std::accumulate(icon->polylineLengths.begin(), icon->polylineLengths.end(), 0u),
              indices);
    EXPECT_LT(*std::ranges::max_element(icon->indices), vertices);
  }
  EXPECT_FALSE(GetIconTable(3));
  EXPECT_FALSE(GetIconTable(99));
}

TEST(IconTables, BulbCirclesHaveRadiusTenAndTheSpotConeItsUnitBase) {
  const IconShape bulb = *GetIconTable(IconType::Bulb);
  for (Vec3 vertex : bulb.vertices) EXPECT_NEAR(Length(vertex.As<double>()), 10, 1e-5);
  const auto spot = GetIconTable(IconType::Spot)->vertices;
  // With the ring at height 1 and radius 1, scaling y by the cone's length and x and z by the
  // length times the tangent of its angle gives the cone's rim. The limits test below checks a rim
  // shaped that way.
  for (int i = kSpotConeRingFirst; i < kSpotConeRingFirst + kSpotConeRingCount; ++i) {
    EXPECT_NEAR(Hypot(spot[i].x, spot[i].z), 1, 1e-6);
    EXPECT_EQ(spot[i].y, 1);
  }
}

/// Where the icon's cone base centres, in the light object's space.
Vec3 ConeBaseCentre(const LightRecord& light) {
  // The centre is the mean of the ring's points after placement, which holds as long as they
  // balance around the cone's axis. The sum is kept in doubles so that rounding stays well below
  // the tolerances of the callers.
  const PlacedIcon icon = *ShapeLightIcon(light, {});
  const Matrix4 placement = LightIconPlacement(light);
  Vec3d sum{};
  for (int i = kSpotConeRingFirst; i < kSpotConeRingFirst + kSpotConeRingCount; ++i) {
    sum += placement.TransformPoint(icon.vertices[i]).As<double>();
  }
  return (sum / kSpotConeRingCount).As<float>();
}

TEST(LightIcons, ASpotConeCentresOnItsTargetWhereverTheLightPoints) {
  // The target less the position gives the direction (3, 4, 12), whose length is 13, so no
  // component is zero and all three differ.
  LightRecord light{.localPosition = {1, 2, 3}, .localTarget = {4, 6, 15}};
  light.kind = LightKind::Spot;
  light.coneAngle = 0.3f;
  // The direction (3, 4, 12) once sent the cone towards (7.2, 9.6, 5) from the light.
  EXPECT_THAT(ConeBaseCentre(light), IsNear(Vec3{4, 6, 15}, 1e-3));

  // A fixed seed gives the same 200 targets on each run, so a failure can be repeated.
  std::mt19937 random(15);
  std::uniform_real_distribution<float> coordinate(-50, 50);
  for (int i = 0; i < 200; ++i) {
    light.localTarget = {coordinate(random), coordinate(random), coordinate(random)};
    EXPECT_THAT(ConeBaseCentre(light), IsNear(light.localTarget, 2e-3));
  }
  // Along an axis two components of the direction are zero, where a rotation worked out from
  // angles or cross products can degenerate. Both signs of z are tried.
  for (Vec3 axis : {Vec3{0, 0, 5}, Vec3{0, 0, -5}, Vec3{0, 5, 0}, Vec3{-5, 0, 0}}) {
    light.localTarget = light.localPosition + axis;
    EXPECT_THAT(ConeBaseCentre(light), IsNear(light.localTarget, 1e-4));
  }
}

TEST(LightIcons, ConeAngleAndLengthStayWithinTheirLimits) {
  // Position and target coincide, so the direction has no length and cannot be normalised.
  LightRecord light{.localPosition = {1, 1, 1}, .localTarget = {1, 1, 1}};
  light.kind = LightKind::Spot;
  // 1.6 radians is about 91.7 degrees, past the right angle where the tangent turns negative. The
  // rim shows the angle held at 87.5 degrees: the tangent is about 22.9, which at a length of 0.01
  // gives a radius of about 0.229.
  light.coneAngle = 1.6f;
  // With no direction the cone points along +y, 0.01 long.
  const PlacedIcon icon = *ShapeLightIcon(light, {});
  const Vec3 rim = icon.vertices[kSpotConeRingFirst];
  EXPECT_FLOAT_EQ(rim.y, 0.01f);
  EXPECT_NEAR(rim.z, std::tan(ToRadians(87.5)) * 0.01, 1e-6);

  const PlacedIcon withoutCone = *ShapeLightIcon(light, LightIconOption::WithoutCone);
  // Leaving out the cone takes three of the spot's eight polylines and 26 of its 66 indices, so 40
  // indices remain.
  EXPECT_EQ(withoutCone.polylineLengths.size(), 5u);
  EXPECT_EQ(withoutCone.indices.size(), 66u - 20 - 6);

  light.kind = LightKind::Distant;
  // Without its crown the distant light has 8 of its 37 vertices fewer; with the flag set it has
  // all five polylines of its table again.
  EXPECT_EQ(ShapeLightIcon(light, {})->vertices.size(), 37u - 8);
  light.flags.Set(LightFlag::ShowCrown);
  EXPECT_EQ(ShapeLightIcon(light, {})->polylineLengths.size(), 5u);
}

// Red alone decides whether a pixel is lit, which works because the fixture and the camera test
// give their objects a pure red colour and the bitmap starts, or is cleared to, zero.
int CountLit(const Bitmap& bitmap) {
  const auto pixels = AsPixels(bitmap.GetPixelBuffer());
  return static_cast<int>(std::ranges::count_if(pixels, [](Pixel p) { return p.red != 0; }));
}

class IconDrawing : public CameraTest {
 protected:
  IconDrawing() {
    light_ = CreateLight(LightRecord{.localPosition = {0, 0, 0}, .localTarget = {0, 50, 0}});
    GetSceneObject(light_).colour = {255, 0, 0, 0};
  }

  // The canvas is built on the bitmap, so the bitmap has to be declared first.
  Bitmap bitmap_{{640, 480}, PixelCode::Argb32};
  BitmapCanvas canvas_{bitmap_};
  ObjectId light_;
};

TEST_F(IconDrawing, DrawsTheBulbOnItsProjectionInWireframeViewsOnly) {
  DrawLightIcon(canvas_, light_, GetViewMatrix());
  // Radius 10 at the target distance is 32 pixels: every lit pixel lies within that of the centre.
  const auto pixels = AsPixels(bitmap_.GetPixelBuffer());
  int lit = 0;
  for (int row = 0; row < 480; ++row) {
    for (int x = 0; x < 640; ++x) {
      if (pixels[row * 640 + x].red == 0) continue;
      ++lit;
      // The row is flipped so that y grows upwards from the picture's centre: row 239 gives 0. The
      // 1.5 pixels over the radius of 32 leave room for rounding to whole pixels.
      EXPECT_LE(Hypot(x - 320, (479 - row) - 240), 33.5);
    }
  }
  // The loop checks lit pixels alone, so an empty picture would satisfy it; this asks for a drawn
  // one.
  EXPECT_GT(lit, 100);

  bitmap_.Clear({});
  GetViewSettings().authoringView = false;
  DrawLightIcon(canvas_, light_, GetViewMatrix());
  // The authoring view is switched back on so that the shaded render type is the one reason left
  // for drawing nothing. The bitmap is not cleared in between, so a single count covers both
  // calls.
  GetViewSettings().authoringView = true;
  SetRenderType(RenderType::Shaded);
  DrawLightIcon(canvas_, light_, GetViewMatrix());
  EXPECT_EQ(CountLit(bitmap_), 0);
}

TEST_F(IconDrawing, CamerasShowOnlyWhileTheViewLooksThroughAnotherCamera) {
  // The view looks through this very camera, so its icon must not appear.
  const ObjectId camera = CurrentCameraObject();
  GetSceneObject(camera).colour = {255, 0, 0, 0};
  DrawCameraIcon(canvas_, camera, GetViewMatrix());
  EXPECT_EQ(CountLit(bitmap_), 0);
}

TEST_F(IconDrawing, TheSceneReachesTheCanvasOfTheViewBeingDrawn) {
  Bitmap top{{640, 480}, PixelCode::Argb32};
  BitmapCanvas topCanvas{top};
  AuthoringSystem authoring;
  authoring.SetCanvases({&canvas_, &topCanvas, nullptr});
  // The hook is declared after the system it points to, so it is taken back before the system is
  // destroyed.
  const ScopedValue<AuthoringServices*> installed{InstalledHooks().authoring, &authoring};

  SetCurrentObject(light_);
  // This goes the whole way from a scene update through the installed hook to a canvas, whereas
  // the second half calls the authoring system directly.
  RedrawForUpdate(UpdateCode::Object);
  EXPECT_GT(CountLit(bitmap_), 0);
  EXPECT_EQ(CountLit(top), 0);

  // In the three-view layout the icon goes to the view that is being drawn.
  bitmap_.Clear({});
  GetViewSettings().threeViewLayout = true;
  // The top view selects the second canvas of the three; outside the three-view layout the first
  // one was used.
  GetViewState().orthoView = OrthoView::Top;
  authoring.DrawLightIcon(light_, GetViewMatrix());
  EXPECT_EQ(CountLit(bitmap_), 0);
  EXPECT_GT(CountLit(top), 0);
}

}  // namespace
}  // namespace loomcast
