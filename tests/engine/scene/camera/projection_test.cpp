/*
 * Tests how the viewport, the view settings and the current camera together decide what lands on
 * which pixel, and how pixels lead back to points. The tests change the shared view state directly
 * or through its setters, then read the derived window, frame and mappings. The last test covers
 * the refreshing of registered pictures, which also changes the viewport.
 */
#include "engine/scene/camera/projection.h"

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/live_pictures.h"
#include "engine/scene/object/current_object.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"
#include "tests/support/scene/recording_hooks.h"

namespace loomcast {
namespace {

using ProjectionTest = CameraTest;

TEST_F(ProjectionTest, TheWindowAndTheFrameFollowTheViewport) {
  using enum FrameSizeMode;
  // The window's half sizes are in view units, and the frame is in pixels relative to the
  // viewport's corner. At 800 by 480 the 4:3 frame is 640 wide, so it starts at (800 - 640) / 2 =
  // 80, and the window widens to 75 * 800 / 480 = 125. In the 641 by 481 case the odd pixel left
  // over is dropped: (641 - 200) / 2 gives 220.
  const struct {
    PixelSize viewport;
    ViewState settings;
    Vec2d halfWindow;
    PixelRect frame;
  } cases[] = {
      {{640, 480}, {}, {100, 75}, {0, 0, 640, 480}},
      {{800, 480}, {}, {125, 75}, {80, 0, 720, 480}},
      {{400, 500}, {}, {100, 125}, {0, 100, 400, 400}},
      {{640, 480}, {.pixelAspect = 2}, {100, 37.5}, {0, 0, 640, 480}},
      {{640, 480}, {.frameWidth = 1, .frameHeight = 1}, {400. / 3, 100}, {80, 0, 560, 480}},
      {{600, 450}, {.oneThirdZoom = true}, {100, 75}, {200, 150, 400, 300}},
      {{480, 480}, {.referenceFrameMode = true}, {75, 75}, {0, 60, 480, 420}},
      {{960, 480}, {.referenceFrameMode = true}, {100, 50}, {160, 0, 800, 480}},
      {{641, 481}, {Zoomed, 100, 50, 1, 1, false, true, {}, 2}, {50, 37.5}, {220, 190, 420, 290}},
      {{300, 200}, {Whole, 320, 240}, {50, 37.5}, {0, 0, 300, 200}},
  };
  for (const auto& [size, settings, halfWindow, frame] : cases) {
    SCOPED_TRACE(testing::PrintToString(frame));
    GetViewState() = settings;
    // The assignment above replaced the whole view state, so the camera is made current again
    // before anything is derived from it.
    MakeCameraCurrent(CurrentCameraObject());
    SetViewportRect({10, 20, 9 + size.width, 19 + size.height});
    const ProjectionWindow window = GetProjectionWindow();
    EXPECT_THAT((Vec2d{window.xMax, window.yMax}), IsNear(halfWindow));
    // The window's top edge is the outer edge of the last pixel row, one more than the inclusive
    // 19 + height.
    EXPECT_THAT(MapProjectedToScreenFloat(window.xMin, window.yMax),
                IsNear(Vec2{10, 20.f + size.height}));
    EXPECT_EQ(GetFrameRect(), frame);
  }
}

TEST_F(ProjectionTest, UnusableSettingsAreIgnored) {
  const ViewState before = GetViewState();
  // Left and right coincide here, and such a rectangle is refused.
  SetViewportRect({10, 10, 10, 20});
  SetViewZoom(-1);
  SetOneThirdZoom(false);
  SetCameraLens(0);
  EXPECT_TRUE(GetViewState() == before);

  // Repeating the call must not divide again, which would give 1/9.
  SetOneThirdZoom(true);
  SetOneThirdZoom(true);
  EXPECT_DOUBLE_EQ(GetViewZoom(), 1. / 3);

  SetCameraLens(1);
  // Eye and target coincide, so the viewing distance is zero. Unprojecting must still not produce
  // infinities or NaN.
  SetCameraEyeAndTarget({});
  EXPECT_TRUE(IsFinite(UnprojectScreenPoint(3, 4, 5)));
}

TEST_F(ProjectionTest, PixelsAreRoundedAndMarkedWhenOutOfRange) {
  // Depth 1200 is twice the projection distance of 600, and one unit of the window is 3.2 pixels.
  // So x is 320 + 0.3 * 0.5 * 3.2 = 320.48, which rounds to 320, and y is 240 - 0.64 = 239.36,
  // which rounds to 239.
  EXPECT_EQ(ProjectViewPointToScreen({0.3f, -0.4f, 1200}), (ScreenPixel{320, 239}));
  EXPECT_EQ(ProjectViewPointToScreen({0.4f, 0.4f, 1200}), (ScreenPixel{321, 241}));
  EXPECT_EQ(MapProjectedToScreen(1e6, 0), (ScreenPixel{kOffScreen, 240}));
  // A y out of range marks both coordinates, while an x out of range leaves y usable, as the line
  // before shows.
  EXPECT_EQ(MapProjectedToScreen(0, 1e6), (ScreenPixel{kOffScreen, kOffScreen}));
  // At or behind the eye the division is replaced by a fixed factor of a million, and z passes
  // through unchanged.
  EXPECT_EQ(ProjectPerspective({2, 3, 0}), (Vec3{2e6, 3e6, 0}));
  EXPECT_EQ(ProjectPerspective({2, 3, -1}), (Vec3{2e6, 3e6, -1}));
}

TEST_F(ProjectionTest, EveryMappingHasAWayBack) {
  SkewCamera();
  GetViewState().pixelAspect = 2;  // so that a pixel is not as wide as it is high
  SetViewportRect({10, 20, 309, 419});
  const ObjectId box = AddBox();
  const Matrix4 toWorld = Matrix4::RotationAboutLine(70, {1, 2, 3}, {0, 1, 7});
  GetSceneObject(AddGroup({box})).matrix = toWorld;
  // With the box current, the drawing matrix includes that of its group. This is why some calls
  // below take the box's local point.
  SetCurrentObject(box);

  const Vec3 local{12, -7, 30};
  const Vec3 world = toWorld.TransformPoint(local);
  const Vec3 view = GetViewMatrix().TransformPoint(world);
  EXPECT_THAT(MapThroughInverseView(local), IsNear(world, 1e-3));
  // Neither step is the whole view transform; the two in this order are.
  EXPECT_THAT(WorldToCameraPoint(WorldToCameraDirection(world)), IsNear(view, 1e-3));
  EXPECT_THAT(ViewToWorld(view), IsNear(world, 1e-3));
  EXPECT_THAT(InverseDrawingMatrix().TransformPoint(view), IsNear(local, 1e-3));
  EXPECT_THAT(WorldToCameraPoint(GetCameraEyeAndTarget().target), IsNear(Vec3{0, 0, 600}, 1e-3));

  for (const bool perspective : {true, false}) {
    GetViewState().perspective = perspective;
    // Despite the name, the point is in the current object's space. With no object matrix in play,
    // that is the same as world space.
    const Vec2 screen = ProjectWorldPointToScreenFloat(local);
    // The depth for the way back counts from the target's plane at 600 and is scaled by yScale.
    const double depth = (view.z - 600) * GetViewState().yScale;
    EXPECT_THAT(UnprojectScreenPoint(screen.x, screen.y, depth), IsNear(view, 1e-3));
  }
}

TEST_F(ProjectionTest, TheFramesCornersLieInTheTargetsPlane) {
  SetViewportRect(Viewport::OfSize(800, 480));
  CurrentCamera().eye.x = 7;
  // The frame is 200 by 150 around the camera's x of 7, so it runs from -93 to 107. The wider 800
  // by 480 window, which reaches 125 to each side, plays no part.
  EXPECT_THAT(MapViewCornersToWorld().first, IsNear(Vec3{-93, -75, 0}));
  EXPECT_THAT(MapViewCornersToWorld().last, IsNear(Vec3{107, 75, 0}));
}

TEST_F(ProjectionTest, PicturesInUseAreRefreshedOnce) {
  struct LivePicture : Bitmap {
    bool IsLiveSource() const override { return true; }
  };
  const auto add = [](std::unique_ptr<ImageBase> picture, uint16_t uses) {
    // The use count decides whether a picture is refreshed at all: the one with 0 stays out of
    // date to the end.
    picture->TextureCache().useCount = uses;
    return GetImageRegistry().RegisterImage(std::move(picture));
  };
  const auto isUpToDate = [](ImageHandle h) {
    return ResolveImageHandle(h)->TextureCache().upToDate;
  };
  const ImageHandle live = add(std::make_unique<LivePicture>(), 1);
  const ImageHandle stored = add(std::make_unique<Bitmap>(), 1);
  const ImageHandle unused = add(std::make_unique<Bitmap>(), 0);
  RecordingHooks hooks;
  hooks.targetSize = {300, 200};
  SetViewportRect(Viewport::OfSize(50, 50));

  // Pictures in the span are passed over, so the stored one stays out of date while the live one
  // is refreshed.
  EXPECT_TRUE(RefreshLivePictures(std::span(&stored, 1)));
  EXPECT_TRUE(isUpToDate(live) && !isUpToDate(stored));
  EXPECT_EQ(GetViewportRect(), kReferenceViewport);

  // The call that brings the stored picture up to date returns false. The next one finds it
  // current and returns true.
  EXPECT_FALSE(RefreshLivePictures());
  EXPECT_TRUE(isUpToDate(stored) && !isUpToDate(unused));
  EXPECT_TRUE(RefreshLivePictures());
  EXPECT_EQ(GetViewportRect(), Viewport::OfSize(300, 200));
}

}  // namespace
}  // namespace loomcast
