// OpenGL's own lighting, and what it draws for an editing view.
#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/device/host_device_services.h"
#include "engine/device/opengl/opengl_device.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/light/light.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/core/matchers.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

using testing::Not;

/// A white surface under light of that strength. OpenGL adds a fifth of ambient light by itself.
Pixel LitWhite(double diffuse, double ambient = 0) {
  // The strengths are fractions of full light. No light gives 0.2 * 255 = 51, and 0.8 diffuse
  // gives (0.2 + 0.8 * 255 / 382) * 255, or 187. Sums above full light are cut to 255.
  const int level = Round(std::min(255 * (0.2 + ambient + diffuse * 255 / 382), 255.0));
  return Pixel::FromRgb(level, level, level);
}

/// Keeps screen boxes and shows motion paths, as an editor would.
class Editor : public AuthoringServices {
 public:
  std::optional<PixelRect> ObjectScreenRect(ObjectId object, int) override {
    return GetSceneObject(object).screenBox;
  }
  std::optional<PixelRect> SelectionScreenRect(int) override { return selection; }

  PixelRect selection;

 private:
  // The hook points at this very object, so it has to outlive the paints that consult it; the
  // tests declare it ahead of their device.
  ScopedValue<AuthoringServices*> installed_{InstalledHooks().authoring, this};
  ScopedValue<bool> pathsShown_{GetViewSettings().motionPathsShown, true};
};

class OpenGL : public DeviceTest {};

TEST_F(OpenGL, LitBoxMatchesProjectionAndLambertsLaw) {
  const ObjectId box = MakeMatte(AddBox({{-30, -30, -30}, {30, 30, 30}}));
  GetSceneObject(box).matrix = Matrix4::RotationY(30);
  GetSceneObject(kAmbientObject).colour = {26, 26, 26};
  const Vec3 toLight = Normalized(Vec3{-1, 1, 2});
  AddLight({.localPosition = toLight * 100, .kind = LightKind::Distant});

  for (const DeviceTarget& target : {kOpenGLBitmap, kOpenGLWindow}) {
    AttachedDevice device(target);
    const Frame frame = device.BuildAndPaint();
    const Matrix4& turn = GetSceneObject(box).matrix;
    const auto project = [&](Vec3 point) {
      const Vec3 world = turn.TransformPoint(point);
      return world * (CameraTargetDistance() / (CameraTargetDistance() - world.z));
    };
    // Turned by 30 degrees, the box shows its front and its left side, while the right side faces
    // away. Both are sampled at the centre of the face.
    for (const Vec3 normal : {Vec3{0, 0, 1}, Vec3{-1, 0, 0}}) {
      EXPECT_THAT(frame.FromCentre(Round(project(normal * 30).x), 0),
                  IsColour(LitWhite(Dot(turn.TransformDirection(normal), toLight), 26 / 255.0)));
    }
    const PixelRect silhouette = frame.Silhouette(kBackdropColour);
    // After the turn these two edges reach farthest to the sides, at x of about -41 and 41. The
    // corner used for the top comes to z of about 41, nearest the eye, and so appears highest.
    EXPECT_NEAR(silhouette.left, 100 + project({-30, 0, -30}).x, 1);
    EXPECT_NEAR(silhouette.right, 100 + project({30, 0, 30}).x, 1);
    EXPECT_NEAR(silhouette.top, 75 - project({-30, 30, 30}).y, 1);
  }
}

TEST_F(OpenGL, LightsObeyTheirKindsAndSwitches) {
  // Lighting is worked out at the corners, so a tiny panel takes that of its centre.
  const ObjectId panel = MakeMatte(AddQuad(2, 2));
  AttachedDevice device(kOpenGLBitmap);
  const auto shade = [&] { return device.BuildAndPaint().FromCentre(0, 0); };
  EXPECT_THAT(shade(), IsColour(LitWhite(0)));

  // The lamp is 500 away and 400 of that is along the panel's normal, so the cosine is 0.8.
  const ObjectId lamp = AddLight({.localPosition = {300, 0, 400}});
  LightRecord& light = *LightRecordAt(GetSceneObject(lamp).Light());
  EXPECT_THAT(shade(), IsColour(LitWhite(0.8)));
  GetSceneObject(panel).matrix = Matrix4::RotationX(180);
  EXPECT_THAT(shade(), IsColour(LitWhite(0.8))) << "the back is lit as well";

  light.kind = LightKind::Spot;
  light.coneAngle = 0.2f;
  // The aim is 50 off the panel at a distance of 500, an angle of atan(0.1), about 0.0997 radians:
  // within a cone of 0.2 and outside one of 0.05. The falloff is its cosine to the 50th power,
  // about 0.78.
  light.localTarget = {0, 50, 0};
  EXPECT_THAT(shade(), IsColour(LitWhite(0.8 * std::pow(std::cos(std::atan(0.1)), 50))));
  light.coneAngle = 0.05f;
  EXPECT_THAT(shade(), IsColour(LitWhite(0)));

  light.kind = LightKind::Bulb;
  // The light's own flag and the option for bulbs are tried one at a time, so either must suffice
  // to stop the diffuse part.
  light.flags.Set(LightFlag::NoDiffuse);
  EXPECT_THAT(shade(), IsColour(LitWhite(0)));
  light.flags.Clear(LightFlag::NoDiffuse);
  Options().render.bulb.diffuse = false;
  EXPECT_THAT(shade(), IsColour(LitWhite(0)));
  GetSceneObject(panel).highlightStrength = 0.5;
  GetSceneObject(panel).highlightSize = 0.1f;
  // The half angle between the lamp and the eye has a cosine of sqrt(0.9), raised here to 9.964;
  // half of that is about 0.296. It goes in as ambient because the highlight does not take the 255
  // / 382 scale of diffuse light.
  const double highlight = 0.5 * std::pow(std::cos(std::acos(0.8) / 2), 0.1 * (100 - 0.36));
  EXPECT_THAT(shade(), IsColour(LitWhite(0, highlight)));

  HideObject(lamp);
  GetSceneObject(panel).shadingMode = ShadingMode::AngleTable;
  EXPECT_THAT(shade(), IsColour(Pixel::FromRgb(15, 15, 15))) << "metal is dark";

  // Black lights add nothing, so the shade must stay the same however many there are.
  for (int i = 0; i < 70; ++i) AddLight({.localPosition = {0, 0, 400}}, kBlack);
  EXPECT_THAT(shade(), IsColour(Pixel::FromRgb(15, 15, 15))) << "more lights than OpenGL has";
}

TEST_F(OpenGL, RangesAndParallelProjectionChangeTheView) {
  GetSceneObject(AddPanels({{{0, 0}, {50, 25}}})).matrix.Translate(0, 0, -300);
  GetViewState().perspective = false;
  AttachedDevice device(kOpenGLBitmap);
  EXPECT_FALSE(device->SetRanges({0, 0}, {0, 1}));
  // Shows the upper right quarter of the view, enlarged twice. The panel's 50 by 25 units from the
  // centre become 100 by 50 pixels in the lower left corner, so rows 100 to 150. Its depth of 300
  // does not shrink it in a parallel view.
  EXPECT_TRUE(device->SetRanges({0.5, 1}, {0.5, 1}));
  EXPECT_EQ(device.BuildAndPaint().Silhouette(kBackdropColour), (PixelRect{0, 100, 100, 150}));
}

TEST_F(OpenGL, KeptMeshesLookAsTheyDidInTheirFirstFrame) {
  const ObjectId panels = AddPanels({{{-90, -40}, {-30, 40}, ToSceneColour(kRed)},
                                     {{-30, -40}, {30, 40}, ToSceneColour(kGreen)},
                                     {{30, -40}, {90, 40}, ToSceneColour(kBlue)}});
  AddPanels({{{-90, 45}, {90, 70}, {}, AddPicture()}});
  AttachedDevice device(kOpenGLBitmap);
  const Frame first = device.BuildAndPaint();
  const auto paintsAsFirst = [&] { return device.Paint().pixels == first.pixels; };
  EXPECT_TRUE(paintsAsFirst()) << "while its lists are made";
  EXPECT_TRUE(paintsAsFirst()) << "from its lists";

  for (Vec3& vertex : EditModelVertices(GetSceneObject(panels).Model())) vertex.y *= 0.5f;
  // Halving the height of 80 takes 60 * 40 blue pixels away. The three paints cover the edited
  // mesh's first drawing, the making of its new lists and their use.
  const int lessBlue = first.Count(kBlue) - 60 * 40;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device.Paint().Count(kBlue), lessBlue);

  // A new context has none of the old one's lists.
  device->Detach();
  device.Attach();
  EXPECT_EQ(device.BuildAndPaint().Count(kBlue), lessBlue);
}

TEST_F(OpenGL, GlyphsPointAtTheirTargetsInTheAuthoringView) {
  GetViewSettings().authoringView = true;
  AddLight({.localPosition = {-60, 0, 0}}, kRed);
  AddLight({.localTarget = {0, 50, 0}, .kind = LightKind::Distant}, kGreen);
  // The matrix below turns the lamp about the upright line through x = 60, taking its target from
  // (60, 0, -50) to (110, 0, 0).
  const ObjectId spot = AddLight({.localPosition = {60, 0, 0},
                                  .localTarget = {60, 0, -50},
                                  .coneAngle = 0.7f,
                                  .kind = LightKind::Spot},
                                 kBlue);
  // Seen from the side, it shines to the right.
  GetSceneObject(spot).matrix = Matrix4::Translation({60, 0, 0}) * Matrix4::RotationY(-90) *
                                Matrix4::Translation({-60, 0, 0});

  EXPECT_EQ(AttachedDevice(kOpenGLBitmap).BuildAndPaint().Count(kBlack), 200 * 150);
  const Frame frame = AttachedDevice(kOpenGLBitmap, DeviceFeature::LightGlyphs).BuildAndPaint();
  EXPECT_NEAR(frame.Count(kRed), kPi * 10 * 10, 25);
  EXPECT_GE(frame.FromCentre(6, 11).green, 120) << "the arrow's head";
  // The same 6 to the side is empty below the centre, so an arrow with its head pointing down
  // would fail.
  EXPECT_THAT(frame.FromCentre(6, -8), IsColour(kBlack));
  EXPECT_GE(frame.FromCentre(58, 6).blue, 120) << "the shade's wide end";
  EXPECT_GE(frame.FromCentre(43, 0).blue, 120) << "its neck";
  EXPECT_THAT(frame.FromCentre(68, 0), IsColour(kBlack));
}

TEST_F(OpenGL, DrawsGuidesGridAndMotionPaths) {
  const Editor editor;
  // A square frame in a 200 by 150 window leaves a mask on both sides. The projection is worked
  // out again so that it takes up the new shape.
  GetViewState().frameWidth = GetViewState().frameHeight = 1;
  UpdateProjection();
  const ObjectId panel = AddPanels({{{-200, -10}, {0, 10}}}, kGreen);
  GetSceneObject(panel).flags.Set(ObjectFlag::HasMotionPath);

  AttachedDevice device(kOpenGLWindow, {DeviceFeature::FrameGuides, DeviceFeature::Grid},
                        Guides::On);
  device->SetGuideOptions(
      {.gridOn = true, .gridStep = {41, 41}, .maskColour = kBlue, .outlineColour = kRed});
  device.BuildAndPaint();
  const Vec3 path[] = {{-20, -60, 0}, {20, -60, 0}};
  device->StoreObjectPath(panel, path);
  const Frame frame = device.Paint();

  // The square frame spans the columns 25 to 175.
  EXPECT_THAT(frame.At(10, 20), IsColour(kBlue));
  EXPECT_THAT(frame.At(190, 20), IsColour(kBlue));
  EXPECT_THAT(frame.At(24, 20), IsColour(kRed));
  EXPECT_THAT(frame.At(175, 20), IsColour(kRed));
  EXPECT_THAT(frame.At(50, 20), IsColour(kBackdropColour));
  EXPECT_THAT(frame.At(5, 72), IsColour(kGreen)) << "objects cover the mask";
  const int step = Truncate(41 * GetViewState().xScale);
  // One point per whole step plus one, in each direction. With a step of 41 that is 5 by 4, or 20,
  // and the margin is one row of points.
  EXPECT_NEAR(frame.Count(kWhite), (200 / step + 1) * (150 / step + 1), 200 / step + 1);
  // Points lie whole steps from the centre pixel: column 100, and row 75 counted from the bottom.
  EXPECT_THAT(frame.At(100 + step, 74 + step), IsColour(kWhite));

  const int withPath = frame.Count(kGreen);
  EXPECT_TRUE(device->ForgetObjectPath(panel));
  // The path is painted in the object's green, so what vanishes is its own length of 40 units.
  EXPECT_NEAR(withPath - device.Paint().Count(kGreen), 40 * GetViewState().xScale, 2);
}

TEST_F(OpenGL, ScreenOverlaysCoverTheSceneAndSpaceOverlaysDoNot) {
  struct OverlayingDevice : OpenGLDevice {
    // Draws once the scene is there, so the overlays meet its finished depths.
    void EndFrame() override {
      const ScreenPoint square[] = {{80, 55}, {120, 55}, {120, 95}, {80, 95}};
      const Vec3 behind[] = {{-90, -5, -1}, {90, -5, -1}, {90, 5, -1}, {-90, 5, -1}};
      DrawPolyline2D(square, kRed, true);
      DrawPolygon(behind, kBlue);
    }
  } device;
  GetSceneObject(AddPanels({{{-30, -30}, {30, 30}}})).matrix.Translate(0, 0, 10);
  Bitmap bitmap(kTargetSize, PixelCode::Argb32);
  ASSERT_EQ(device.AttachBitmap(&bitmap), DeviceStatus::Done);
  ASSERT_EQ(device.BuildAllObjects(), DeviceStatus::Done);
  ASSERT_EQ(device.RenderToBitmap(), DeviceStatus::Done);

  const std::span<const Pixel> pixels = AsPixels(bitmap.GetPixelBuffer());
  const Frame frame{kTargetSize, {pixels.begin(), pixels.end()}};
  EXPECT_NEAR(frame.Count(kRed), 4 * 40, 4);
  // The panel at z = 10 hides the band at z = -1, which shows only beyond the panel's 30 units to
  // either side.
  EXPECT_THAT(frame.FromCentre(0, 0), IsColour(kWhite));
  EXPECT_THAT(frame.FromCentre(60, 0), IsColour(kBlue));
}

TEST_F(OpenGL, PartialPaintsTouchOnlyTheirRectangle) {
  Editor editor;
  const ObjectId panel = AddPanels({{{-80, -60}, {80, 60}, {}, AddPicture()}});
  GetSceneObject(panel).screenBox = {20, 15, 180, 135};
  AttachedDevice device(kOpenGLWindow, DeviceFeature::PartialPaint, Guides::On);
  const Frame whole = device.BuildAndPaint();
  device.Paint();

  RenderSettings().background.colour = {};
  EXPECT_EQ(device->PaintRect({90, 5, 190, 100}), DeviceStatus::Done);
  Frame frame = device.Window()->Capture();
  // The rectangle has 100 by 95 pixels, of which columns 90 to 180 and rows 15 to 100 belong to
  // the panel, so 9500 - 7650 = 1850 turn black.
  EXPECT_EQ(frame.Count(kBlack), 100 * 95 - 90 * 85);
  for (const Pixel colour : kFourColours) EXPECT_EQ(frame.Count(colour), whole.Count(colour));

  // What the selection covered before and after an edit.
  editor.selection = {0, 140, 5, 145};
  device->FetchRedrawRect();
  editor.selection = {5, 145, 10, 150};
  EXPECT_EQ(device->RedrawChanged(), DeviceStatus::Done);
  // The old box and the new one touch at a corner, and the rectangle around both is repainted: 10
  // by 10 pixels, not two times 5 by 5.
  EXPECT_EQ(device.Window()->Capture().Count(kBlack), frame.Count(kBlack) + 10 * 10);

  // A mesh is repainted in its screen box, but a light shines everywhere.
  HostDeviceServices services;
  // Above 128 the texture gives way, so the repainted panel is plain white and can be counted.
  GetSceneObject(panel).colour.transparency = 255;
  services.RebuildObjectOnDevice(panel, true);
  frame = device.Window()->Capture();
  EXPECT_EQ(frame.Count(kWhite), 160 * 120);
  EXPECT_THAT(frame.At(2, 2), IsColour(kBackdropColour));
  services.RedrawObjectOnDevice(AddLight({}));
  EXPECT_THAT(device.Window()->Capture().At(2, 2), IsColour(kBlack));
}

TEST_F(OpenGL, ADisabledDeviceOrALostWindowPaintsNothing) {
  AttachedDevice device(kOpenGLWindow);
  device.BuildAndPaint();
  // A black background would show in any paint that reached the window.
  RenderSettings().background.colour = {};
  device->SetEnabled(false);
  device->ClearPainted();
  EXPECT_THAT(device.Paint().At(5, 5), Not(IsColour(kBlack)));
  // Even a paint that drew nothing sets the mark again.
  EXPECT_TRUE(device->IsPainted());
  EXPECT_FALSE(HostDeviceServices().IsRenderDeviceEnabled());

  device->SetEnabled(true);
  // Destroys the window under the attached device, which has to report the loss at the next paint.
  device.Window().reset();
  EXPECT_EQ(device->PaintClientArea(), DeviceStatus::NoTarget);
}

}  // namespace
}  // namespace loomcast
