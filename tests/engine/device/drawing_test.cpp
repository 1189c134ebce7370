// What every device must draw, on every kind of target.
#include <functional>

#include "engine/core/numeric.h"
#include "engine/device/opengl/opengl_device.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/core/matchers.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

/// The pixels between two corners, given from the centre with y pointing up.
PixelRect Pixels(double left, double bottom, double right, double top) {
  // Screen rows count down from the top, so the upper edge becomes the smaller row. On the 200 by
  // 150 target, Pixels(-60, -40, 60, 40) is left 40, top 35, right 160, bottom 115.
  return {Round(100 + left), Round(75 - top), Round(100 + right), Round(75 - bottom)};
}

class Drawing : public DeviceTest, public testing::WithParamInterface<DeviceTarget> {
 protected:
  AttachedDevice device{GetParam()};
};

// Where the devices differ by design, in their lighting above all, each has tests of its own.
#ifdef _WIN32
constexpr DeviceTarget kTargets[] = {kOpenGLBitmap, kOpenGLWindow, kDirect3DWindow};
#else
constexpr DeviceTarget kTargets[] = {kOpenGLBitmap, kOpenGLWindow};
#endif

// The printed target becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Devices, Drawing, testing::ValuesIn(kTargets),
                         testing::PrintToStringParamName());

TEST_P(Drawing, TextureStandsUprightInItsOwnColours) {
  // A width of 2 texels tries the row pitch, and one of 100 the scaling.
  for (const PixelSize size : {PixelSize{2, 2}, PixelSize{100, 40}}) {
    const ObjectId panel = AddPanels({{{-60, -40}, {60, 40}, {}, AddPicture(kFourColours, size)}});
    const Frame frame = device.BuildAndPaint();
    EXPECT_THAT(QuartersOf(frame, 35, 25), AreQuarters(kFourColours));
    EXPECT_THAT(frame.Silhouette(kBackdropColour), IsWithinAPixelOf(Pixels(-60, -40, 60, 40)));

    // Painted without a rebuild, so hiding must work from the scene alone. It also clears the view
    // for the second size, whose panel covers the same area.
    HideObject(panel);
    EXPECT_EQ(device.Paint().Count(kBackdropColour), 200 * 150);
  }
}

TEST_P(Drawing, PerspectiveFollowsTheHierarchyAndTheCamera) {
  const ObjectId panel = AddPanels({{{10, -20}, {50, 30}}});
  GetSceneObject(panel).matrix = Matrix4::Translation({0, 0, -100});
  // A quarter turn takes (x, y) to (-y, x): x from 10 to 50 and y from -20 to 30 become x from -30
  // to 20 and y from 10 to 50, the numbers in `seenAt`.
  GetSceneObject(AddGroup({panel})).matrix = Matrix4::RotationZ(90);
  const auto seenAt = [](double depth) {
    const double scale = CameraTargetDistance() / (CameraTargetDistance() + depth);
    return Pixels(-30 * scale, 10 * scale, 20 * scale, 50 * scale);
  };
  EXPECT_THAT(device.BuildAndPaint().Silhouette(kBackdropColour), IsWithinAPixelOf(seenAt(100)));

  // The placement moves the world after its mirror in z, where z grows away from the eye.
  SetCameraMatrix(Matrix4::Translation({0, 0, 150}));
  // The camera moves back 150 from a panel already 100 deep, hence 250. Only a paint follows, so a
  // device must not keep the view in its built meshes.
  EXPECT_THAT(device.Paint().Silhouette(kBackdropColour), IsWithinAPixelOf(seenAt(250)));
}

TEST_P(Drawing, EveryPartOfTheCameraMovesTheView) {
  // A panel off the axis, with its corners where the camera's own projection puts them.
  const ObjectId panel = AddPanels({{{-15, -10}, {15, 10}}});
  GetSceneObject(panel).matrix = Matrix4::Translation({40, 20, -60}) * Matrix4::RotationY(25);
  // Takes the corners through the object's matrix, the view and the projection, and boxes the
  // results. It reads the camera at the time of the call, so it follows each move.
  const auto expected = [&] {
    Vec2 low{1e9f, 1e9f}, high{-1e9f, -1e9f};
    for (const Vec3 corner : {Vec3{-15, -10, 0}, Vec3{15, -10, 0}, Vec3{15, 10, 0}, {-15, 10, 0}}) {
      const Vec3 view =
          GetViewMatrix().TransformPoint(GetSceneObject(panel).matrix.TransformPoint(corner));
      const Vec2 screen = ProjectViewPointToScreenFloat(view);
      low = {std::min(low.x, screen.x), std::min(low.y, screen.y)};
      high = {std::max(high.x, screen.x), std::max(high.y, screen.y)};
    }
    // Screen y grows upwards, from the bottom edge of the target.
    return PixelRect{Round(low.x), Round(150 - high.y), Round(high.x), Round(150 - low.y)};
  };

  const struct {
    const char* what;
    std::function<void()> move;
  } moves[] = {
      {"as it was", [] {}},
      {"an eye off the axis",
       [] {
         SetCameraEyeAndTarget({.eye = {55, 30, 480}, .target = {55, 30, 0}});
       }},
      {"an aim turned and rolled",
       [] {
         SetCameraOrientation(Matrix4::RotationAboutLine(12, {}, {1, 3, 1}));
       }},
      {"a placement about a slanting axis",
       [] {
         // The line misses the origin, so the placement shifts the world as well as turning it.
         SetCameraMatrix(Matrix4::RotationAboutLine(8, {10, 0, 0}, {12, 3, 2}));
       }},
      {"a narrower lens", [] { SetCameraLens(1.4 * GetCameraLens()); }},
  };
  // Nothing resets the camera in between, so each move starts from where the last one left it. The
  // lens is even set relative to its current value.
  for (const auto& [what, move] : moves) {
    move();
    EXPECT_THAT(device.BuildAndPaint().Silhouette(kBackdropColour), IsWithinAPixelOf(expected()))
        << what;
  }
}

// The blue strip lies one unit behind and spans y from 0 to 10. At (-50, 5) it shows through the
// hole, and at (-50, -10) the hole is empty down to the backdrop. At (50, 5) the right panel
// covers it, in the object's green because that polygon has no colour of its own.
TEST_P(Drawing, HolesShowWhatIsBehindAndPolygonsHaveTheirOwnColours) {
  AddPanels({{{-90, -40}, {-10, 40}, ToSceneColour(kRed)},
             {.lowerLeft = {-70, -20}, .upperRight = {-30, 20}, .hole = true},
             {{10, -40}, {90, 40}}},
            kGreen);
  GetSceneObject(AddPanels({{{-99, 0}, {99, 10}}}, kBlue)).matrix.Translate(0, 0, -1);
  const Frame frame = device.BuildAndPaint();
  EXPECT_THAT(frame.FromCentre(-80, 5), IsColour(kRed));
  EXPECT_THAT(frame.FromCentre(-50, 5), IsColour(kBlue));
  EXPECT_THAT(frame.FromCentre(-50, -10), IsColour(kBackdropColour));
  EXPECT_THAT(frame.FromCentre(50, 5), IsColour(kGreen));
  // 80 * 80 less the hole's 40 * 40 is 4800. The margin is half a pixel along both outlines, 320 +
  // 160 long.
  EXPECT_NEAR(frame.Count(kRed), 80 * 80 - 40 * 40, 240);
}

TEST_P(Drawing, PolygonsHaveTheirOwnPictures) {
  AddPanels({{{-90, -40}, {-30, 40}, {}, AddPicture({kRed, kRed, kRed, kRed})},
             {{-30, -40}, {30, 40}, {}, AddPicture()},
             {{30, -40}, {90, 40}}},
            kGreen);
  Frame frame = device.BuildAndPaint();
  EXPECT_THAT(frame.FromCentre(-60, 0), IsColour(kRed));
  EXPECT_THAT(QuartersOf(frame, 15, 20), AreQuarters(kFourColours));
  // Beside textured polygons a bare one is grey: the white of their material, lit.
  const Pixel bare = frame.FromCentre(60, 0);
  // Lighting differs between the devices, so the three channels are compared with each other and
  // not with a level.
  EXPECT_TRUE(bare.red == bare.green && bare.green == bare.blue);

  device.ChangeOptions([](DeviceOptions& options) { options.textures = false; });
  frame = device.BuildAndPaint();
  EXPECT_THAT(frame.FromCentre(-60, 0), IsColour(kGreen));
}

TEST_P(Drawing, TiledTexturesRepeat) {
  const ObjectId panel = AddPanels({{{-80, -40}, {80, 40}, {}, AddPicture()}});
  for (TextureCoordRecord& coordinate : EditModelTextureCoords(GetSceneObject(panel).Model())) {
    // u now runs from -1 to 1 across the panel. x = -20 is 60 of 160 pixels in, so u is -1 + 2 *
    // 0.375 = -0.25. Clamped, that is the left edge and red; repeated, it is 0.75, in the right
    // half and green.
    coordinate =
        TextureCoordRecord::FromVec3({coordinate.u != 0 ? 1.f : -1.f, coordinate.ToVec3().y});
  }
  EXPECT_THAT(device.BuildAndPaint().FromCentre(-20, 20), IsColour(kRed));
  Materials()[0].flags.Set(MaterialFlag::Tiled);
  EXPECT_THAT(device.Paint().FromCentre(-20, 20), IsColour(kGreen));
}

TEST_P(Drawing, ASmoothedPictureKeepsItsEdgeColoursToTheEdge) {
  // Eight texels over 160 pixels: the outermost ten pixels of each side lie beyond the centres
  // of the edge texels, where a filter could reach past the picture.
  const Quarters red{kRed, kRed, kRed, kRed};
  const PixelRect inside = Pixels(-80, -60, 80, 60);
  AddPanels({{{-80, -60}, {80, 60}, {}, AddPicture(red, {8, 8})}});
  device.ChangeOptions(
      [](DeviceOptions& options) { options.textureFilter = TextureFilter::Linear; });
  const auto expectRedToTheEdge = [&](const Frame& frame) {
    EXPECT_THAT(frame.Silhouette(kBackdropColour), IsWithinAPixelOf(inside));
    // Right and bottom are exclusive, so right - 2 lies one pixel inside the edge, as left + 1
    // does.
    for (const auto& [x, y] : {std::pair{inside.left + 1, 75},
                               {inside.right - 2, 75},
                               {100, inside.top + 1},
                               {100, inside.bottom - 2},
                               {inside.left + 1, inside.top + 1}}) {
      EXPECT_THAT(frame.At(x, y), IsColour(kRed, 3)) << x << ", " << y;
    }
  };
  expectRedToTheEdge(device.BuildAndPaint());

  // A context without edge clamping keeps the coordinates half a texel inside instead.
  auto* const openGL = dynamic_cast<OpenGLDevice*>(&*device);
  if (!openGL) return;
  // Set before attaching again, so that the second picture is prepared in a context where clamping
  // is ruled out.
  openGL->ForgoEdgeClamping();
  device.Attach();
  expectRedToTheEdge(device.BuildAndPaint());
}

TEST_P(Drawing, TransparentObjectsBlendWithWhatIsBehind) {
  // The glass comes first in the table, so only a second pass can put it over the panel.
  const ObjectId glass = AddPanels({{{-50, -50}, {50, 50}}}, kBlack);
  GetSceneObject(glass).flags.Clear(ObjectFlag::Unlit);
  GetSceneObject(glass).colour.transparency = 191;
  GetSceneObject(AddPanels({{{0, -50}, {50, 50}}}, kYellow)).matrix.Translate(0, 0, -5);
  const Frame frame = device.BuildAndPaint();
  // Black glass adds nothing and lets 191 of 255 through, so yellow's 255 falls to 191. The
  // backdrop on the left dims by the same factor.
  EXPECT_THAT(frame.FromCentre(25, 0), IsColour(Pixel::FromRgb(191, 191, 0)));
  EXPECT_THAT(frame.FromCentre(-25, 0), IsColour(Pixel::FromRgb(30, 45, 60)));

  device.ChangeOptions([](DeviceOptions& options) { options.twoPassTransparency = false; });
  // In a single pass the glass comes out solid black, without even the dimmed backdrop.
  EXPECT_THAT(device.Paint().FromCentre(25, 0), IsColour(kBlack));
}

// Neither expected colour has any backdrop mixed in, so what changes between 128 and 129 is the
// texture alone.
TEST_P(Drawing, TexturesGiveWayToTransparencyAbove128) {
  const ObjectId panel = AddPanels({{{-60, -40}, {60, 40}, {}, AddPicture()}});
  GetSceneObject(panel).colour.transparency = 128;
  EXPECT_THAT(device.BuildAndPaint().FromCentre(-30, 20), IsColour(kRed));
  GetSceneObject(panel).colour.transparency = 129;
  EXPECT_THAT(device.Paint().FromCentre(-30, 20), IsColour(kWhite));
}

// Turning the panel, flipping its faces and reversing its winding each swap front and back, so two
// of them cancel out and the panel is drawn again. For closed solids the model's kind decides: a
// back shows for 6 and is culled for 7.
TEST_P(Drawing, CullingModesChooseWhoseBacksAreDrawn) {
  const ObjectId panel = AddPanels({{{-50, -50}, {50, 50}}});
  const ModelId model = GetSceneObject(panel).Model();
  const struct {
    CullingMode mode;
    uint8_t kind;
    bool turned, flipped, reversed, drawn;
  } cases[] = {
      {CullingMode::All, 0, false, false, false, true},
      {CullingMode::All, 0, true, false, false, false},
      {CullingMode::All, 0, false, true, false, false},
      {CullingMode::All, 0, true, false, true, true},
      {CullingMode::All, 0, false, true, true, true},
      {CullingMode::ClosedSolids, 6, true, false, false, true},
      {CullingMode::ClosedSolids, 7, true, false, false, false},
      {CullingMode::None, 7, true, false, false, true},
  };
  for (const auto& each : cases) {
    device.ChangeOptions([&](DeviceOptions& options) { options.culling = each.mode; });
    GetModel(model).kind = each.kind;
    GetSceneObject(panel).matrix = Matrix4::RotationY(each.turned ? 180 : 0);
    GetSceneObject(panel).flags.Set(ObjectFlag::FlipFaces, each.flipped);
    EditModelPolygons(model)[0].flags.Set(PolygonFlag::ReversedWinding, each.reversed);
    EXPECT_THAT(device.BuildAndPaint().FromCentre(0, 0),
                IsColour(each.drawn ? kWhite : kBackdropColour))
        << "case " << &each - cases;
  }
}

TEST_P(Drawing, BackgroundPictureFillsTheFrameUprightBehindTheScene) {
  SetBackgroundPicture(AddPicture(kFourColours, {64, 32}));
  RenderSettings().background.placement = BackgroundPlacement::Stretch;
  // The picture must stay behind even a panel 1000 units deep.
  GetSceneObject(AddPanels({{{-50, -50}, {50, 50}}})).matrix.Translate(0, 0, -1000);
  const Frame frame = device.BuildAndPaint();
  EXPECT_THAT(QuartersOf(frame, 95, 70), AreQuarters(kFourColours));
  EXPECT_EQ(frame.Count(kBackdropColour), 0);
  EXPECT_THAT(frame.FromCentre(0, 0), IsColour(kWhite));

  RenderSettings().background.placement = BackgroundPlacement::Tile;
  // Column 112 and row 40 fall in the second tile both ways, at (48, 8) of its 64 by 32: right
  // half, upper half.
  EXPECT_THAT(device.Paint().At(64 + 48, 32 + 8), IsColour(kGreen));

  device.ChangeOptions([](DeviceOptions& options) { options.backgroundPicture = false; });
  EXPECT_THAT(device.Paint().At(5, 5), IsColour(kBackdropColour));
}

TEST_P(Drawing, ChangedPicturesAndMeshesShowInTheNextFrame) {
  const ImageHandle picture = AddPicture();
  const ObjectId panel = AddPanels({{{-60, -40}, {60, 40}, {}, picture}});
  device.BuildAndPaint();

  const Quarters changed{kWhite, kBlue, kGreen, kRed};
  RepaintPicture(picture, changed);
  // No rebuild follows, so the device itself has to notice new pixels and vertices. Halving x
  // leaves the panel 30 units to either side, which is why the quarters are sampled at 15.
  for (Vec3& vertex : EditModelVertices(GetSceneObject(panel).Model())) vertex.x *= 0.5f;
  const Frame frame = device.Paint();
  EXPECT_THAT(QuartersOf(frame, 15, 20), AreQuarters(changed));
  EXPECT_THAT(frame.Silhouette(kBackdropColour), IsWithinAPixelOf(Pixels(-30, -40, 30, 40)));
}

TEST_P(Drawing, DeletingOneObjectLeavesTheOthers) {
  const ObjectId left = AddPanels({{{-60, -40}, {-20, 40}}}, kRed);
  AddPanels({{{20, -20}, {60, 20}}}, kGreen);
  device.BuildAndPaint();
  // Drops the device's copy only; the object and its model stay in the scene, and the next paint
  // must not bring them back.
  EXPECT_EQ(device->DeleteObjectData(left), DeviceStatus::Done);
  EXPECT_THAT(device.Paint().Silhouette(kBackdropColour),
              IsWithinAPixelOf(Pixels(20, -20, 60, 20)));
  // Now the model is gone while its object remains, and painting has to pass over it.
  EXPECT_TRUE(DeleteModel(GetSceneObject(left).Model()));
  EXPECT_THAT(device.Paint().Silhouette(kBackdropColour),
              IsWithinAPixelOf(Pixels(20, -20, 60, 20)));
}

TEST_P(Drawing, SurvivesMovingDetachingAndAttachingAgain) {
  AddPanels({{{-60, -40}, {60, 40}, {}, AddPicture()}});
  device.BuildAndPaint();
  if (device.Window()) device.Window()->MoveTo(130, 70);
  EXPECT_THAT(QuartersOf(device.Paint(), 30, 20), AreQuarters(kFourColours));

  // Attaches while still attached, unlike the second time, which follows a detach.
  device.Attach();
  EXPECT_THAT(QuartersOf(device.BuildAndPaint(), 30, 20), AreQuarters(kFourColours));

  device->Detach();
  // The two ways of painting report a detached device differently.
  EXPECT_EQ(device->PaintClientArea(), DeviceStatus::NoTarget);
  EXPECT_EQ(device->RenderToBitmap(), DeviceStatus::Failed);
  device.Attach();
  EXPECT_THAT(QuartersOf(device.BuildAndPaint(), 30, 20), AreQuarters(kFourColours));
}

}  // namespace
}  // namespace loomcast
