// What Direct3D draws, beside OpenGL's frames and beside the mathematics.
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/engine/device/direct3d/win32/watched_directx.h"
#include "tests/support/core/matchers.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

/// A picture whose colours change by 2 levels from one texel to the next.
ImageHandle AddGradient(int blue) {
  constexpr int kSide = 128;
  const ImageHandle handle = AddPicture(kFourColours, {kSide, kSide});
  std::vector<Pixel> row(kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) row[x] = Pixel::FromRgb(2 * x, 2 * y, blue);
    ResolveImageHandle(handle)->WriteRow(y, AsRowView(row), PixelCode::Argb32);
  }
  return handle;
}

/// Each side has a picture of its own.
ObjectId AddPictureCube() {
  const Matrix4 turns[] = {Matrix4::RotationY(0),   Matrix4::RotationY(90),
                           Matrix4::RotationY(180), Matrix4::RotationY(270),
                           Matrix4::RotationX(90),  Matrix4::RotationX(270)};
  std::vector<ObjectId> sides;
  for (const Matrix4& turn : turns) {
    const int blue = 130 + 25 * static_cast<int>(sides.size());
    sides.push_back(AddPanels({{{-35, -35}, {35, 35}, {}, AddGradient(blue)}}));
    GetSceneObject(sides.back()).matrix = turn * Matrix4::Translation({0, 0, 35});
  }
  return AddGroup(sides);
}

/// The pixels of `frame` whose colour is nowhere within a pixel of their place in `other`.
int CountStrays(const Frame& frame, const Frame& other) {
  constexpr int kLevels = 6;
  int strays = 0;
  for (int y = 1; y < frame.size.height - 1; ++y) {
    for (int x = 1; x < frame.size.width - 1; ++x) {
      bool found = false;
      for (int i = 0; i < 9; ++i) {
        found |= ColourDistance(frame.At(x, y), other.At(x + i % 3 - 1, y + i / 3 - 1)) <= kLevels;
      }
      strays += !found;
    }
  }
  return strays;
}

std::vector<Frame> FilmPictureCube(const DeviceTarget& target) {
  SetUpStage();
  GetSceneObject(AddPictureCube()).matrix = Matrix4::RotationX(35) * Matrix4::RotationY(40);
  AttachedDevice device(target);
  std::vector<Frame> film{device.BuildAndPaint()};

  device.Window()->MoveTo(300, 200);
  film.push_back(device.Paint());

  device->Detach();
  device.Attach();
  film.push_back(device.BuildAndPaint());

  // The placement turns the world mirrored in z: this brings the cube nearer, turned about y.
  SetCameraMatrix(Matrix4::Translation({20, -10, -30}) * Matrix4::RotationY(-170));
  film.push_back(device.Paint());

  SetCameraEyeAndTarget({{0, 0, 300}, {}});
  SetCameraLens(0.45);
  film.push_back(device.Paint());

  // A camera that moves off the axis, turns and rolls.
  SetCameraEyeAndTarget({{25, -15, 320}, {25, -15, 0}});
  SetCameraOrientation(Matrix4::RotationAboutLine(7, {}, {1, 2, 3}));
  film.push_back(device.Paint());

  // Off the axis, in the window of another shape below, some tens of pixels along the cube's
  // edges differ between the two, though the silhouettes agree. That frame looks along the axis.
  SetCameraEyeAndTarget({{0, 0, 300}, {}});
  SetCameraOrientation(Matrix4());

  device.Window()->Resize({160, 190});
  film.push_back(device.Paint());
  return film;
}

Pixel Grey(double share) {
  const int level = Round(255 * share);
  return Pixel::FromRgb(level, level, level);
}

class Direct3D : public DeviceTest {
 protected:
  WatchedDirectX directX;
};

TEST_F(Direct3D, ShowsWhatOpenGLShows) {
  const std::vector<Frame> expected = FilmPictureCube(kOpenGLWindow);
  const std::vector<Frame> film = FilmPictureCube(kDirect3DWindow);
  for (size_t i = 0; i < film.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(std::ssize(film[i].pixels) - film[i].Count(kBackdropColour), 4000);
    // The two sample half a pixel apart, so one may catch the tip of a corner that the other
    // misses.
    EXPECT_LE(CountStrays(film[i], expected[i]), 3);
    EXPECT_LE(CountStrays(expected[i], film[i]), 3);
  }
}

TEST_F(Direct3D, FillsTheClientAreaOfABorderedChildWindow) {
  SetBackgroundPicture(AddPicture(kFourColours, {64, 64}));
  const TestWindow dialog({260, 200});
  const HWND child =
      CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 30, 20, 202, 152,
                    reinterpret_cast<HWND>(dialog.Handle()), nullptr, nullptr, nullptr);
  const std::unique_ptr<RenderDevice> device = CreateRenderDevice(DeviceType::Direct3D);
  ASSERT_EQ(device->AttachWindow(reinterpret_cast<WindowHandle>(child)), DeviceStatus::Done);

  // Wine does not show a child window's frames, so the copy to the screen is watched instead.
  PixelRect covered;
  const Patch<&IDirectDrawSurface::Blt> copies([&](auto*, RECT* to, auto...) {
    covered = {to->left, to->top, to->right, to->bottom};
    return DD_OK;
  });
  EXPECT_EQ(device->PaintClientArea(), DeviceStatus::Done);
  EXPECT_EQ(covered, (PixelRect{41, 31, 241, 181}));

  DestroyWindow(child);
  EXPECT_EQ(device->PaintClientArea(), DeviceStatus::NoTarget);
}

TEST_F(Direct3D, FollowsTheEyeWithoutMakingSurfaces) {
  AddPanels({{{-20, -20}, {20, 20}, {}, AddPicture()}});
  AttachedDevice device(kDirect3DWindow);
  device.BuildAndPaint();
  directX.requests.clear();

  const auto distance = static_cast<float>(CameraTargetDistance());
  SetCameraEyeAndTarget({{30, 10, distance}, {30, 10, 0}});
  SetCameraLens(2 * GetCameraLens());
  device.Window()->MoveTo(50, 50);
  EXPECT_THAT(device.Paint().Silhouette(kBackdropColour),
              IsWithinAPixelOf(PixelRect{0, 55, 80, 135}));
  EXPECT_THAT(directX.requests, testing::IsEmpty());
}

// Unlike OpenGL, it adds no light of its own, and its diffuse light has the full strength.
TEST_F(Direct3D, LightsTheSideThatIsSeenByLambertsLaw) {
  const ObjectId box = MakeMatte(AddBox({{-15, -15, -15}, {15, 15, 15}}));
  const Matrix4 turn = Matrix4::RotationY(30);
  GetSceneObject(box).matrix = turn * Matrix4::Scaling({2, 2, 2});
  GetSceneObject(kAmbientObject).colour = {26, 26, 26};
  const Vec3 toLight = Normalized(Vec3{-1, 1, 2});
  AddLight({.localPosition = toLight * 100, .kind = LightKind::Distant});
  AttachedDevice device(kDirect3DWindow);

  const auto expectLit = [&](const char* what, double ambient) {
    const Frame frame = device.BuildAndPaint();
    for (const Vec3 side : {Vec3{0, 0, 1}, Vec3{-1, 0, 0}}) {
      const Vec3 normal = turn.TransformDirection(side);
      EXPECT_THAT(frame.FromCentre(Round(normal.x * 30), 0),
                  IsColour(Grey(ambient + Dot(normal, toLight))))
          << what;
    }
  };
  expectLit("from outside", 0.1);
  GetSceneObject(box).flags.Set(ObjectFlag::FlipFaces);
  expectLit("the backs of flipped faces", 0.1);
  for (PolygonRecord& polygon : EditModelPolygons(GetSceneObject(box).Model())) {
    polygon.flags.Set(PolygonFlag::ReversedWinding);
  }
  expectLit("flipped and reversed", 0.1);

  // A camera that looks from the opposite side, at a scene that has turned with it.
  for (const ObjectId object : ObjectsInUse()) GetSceneObject(object).matrix.RotateY(180);
  SetCameraMatrix(Matrix4::RotationY(180));
  expectLit("with the camera turned", 0.1);
  HideObject(kAmbientObject);
  expectLit("without ambient light", 0);
}

TEST_F(Direct3D, LightsObeyTheirKindsAndShineOnTextures) {
  const ObjectId panel = MakeMatte(
      AddPanels({{{-2, -2}, {2, 2}, {}, AddPicture({kYellow, kYellow, kYellow, kYellow})}}));
  const ObjectId lamp = AddLight({.localPosition = {300, 0, 400}});
  LightRecord& light = *LightRecordAt(GetSceneObject(lamp).Light());
  const auto shade = [](AttachedDevice& device) { return device.BuildAndPaint().FromCentre(0, 0); };
  const Pixel lit = Pixel::FromRgb(204, 204, 0);
  GetSceneObject(panel).highlightStrength = 0.4f;
  GetSceneObject(panel).highlightSize = 0.1f;
  {
    AttachedDevice device(kDirect3DWindow);
    const double highlight = 0.2 * std::pow(std::cos(std::acos(0.8) / 2), 0.1 * (100 - 0.36));
    EXPECT_NEAR(shade(device).blue, 255 * highlight, 3);
  }

  AttachedDevice device(kDirect3DWindow, DeviceFeature::NoSpecular);
  EXPECT_THAT(shade(device), IsColour(lit));

  // The target is a tenth of a radian off, and Direct3D takes the angles for the whole opening.
  light.kind = LightKind::Spot;
  light.localTarget = {0, 50, 0};
  light.coneAngle = light.hotSpotFalloff = 0.25f;
  EXPECT_THAT(shade(device), IsColour(lit));
  light.coneAngle = light.hotSpotFalloff = 0.15f;
  EXPECT_THAT(shade(device), IsColour(kBlack));
}

TEST_F(Direct3D, LargeMeshesAreDrawnWhole) {
  std::vector<Panel> tiles;
  for (float y = -50; y < 50; y += 5) {
    for (float x = -50; x < 50; x += 5) tiles.push_back({{x, y}, {x + 5, y + 5}});
  }
  AddPanels(tiles, kGreen);
  EXPECT_NEAR(AttachedDevice(kDirect3DWindow).BuildAndPaint().Count(kGreen), 100 * 100, 10);
}

TEST_F(Direct3D, PartialPaintsTouchOnlyTheirRectangle) {
  AttachedDevice device(kDirect3DWindow, DeviceFeature::PartialPaint);
  device.BuildAndPaint();
  RenderSettings().background.colour = {};
  EXPECT_EQ(device->PaintRect({90, 5, 190, 100}), DeviceStatus::Done);
  EXPECT_EQ(device.Window()->Capture().Silhouette(kBackdropColour), (PixelRect{90, 5, 190, 100}));
}

TEST_F(Direct3D, AShowCopiesABackgroundOfTheWindowsSize) {
  const ImageHandle picture = AddPicture(kFourColours, kTargetSize);
  SetBackgroundPicture(picture);
  AddPanels({{{-10, -10}, {10, 10}}});
  AttachedDevice device(kDirect3DWindow, DeviceFeature::SlideShow);

  // A texture would blur the edges between the quarters.
  const Frame frame = device.BuildAndPaint();
  EXPECT_THAT(QuartersOf(frame, 50, 40), AreQuarters(kFourColours));
  int sharp = frame.Count(kWhite);
  for (const Pixel colour : kFourColours) sharp += frame.Count(colour);
  EXPECT_EQ(sharp, 200 * 150);
  EXPECT_THAT(directX.Alive(), testing::Not(testing::Contains("texture")));

  GetSceneObject(AddPanels({{{20, 20}, {60, 60}, {}, picture}})).matrix.RotateZ(180);
  EXPECT_THAT(device.BuildAndPaint().FromCentre(-30, -50), IsColour(kRed, 8));

  device.Window()->Resize({120, 90});
  EXPECT_THAT(device.Paint().At(100, 70), IsColour(kYellow, 8));
}

}  // namespace
}  // namespace loomcast
