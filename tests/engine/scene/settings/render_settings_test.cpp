/*
 * Checks the render settings that a scene holds as a whole: background, foreground, flares and
 * shadow planes. The tests change them through the setters or by writing to the live record that
 * RenderSettings() refers to, and then read back that record, the marks on the pictures or the
 * objects in the scene. Much of what is checked lies outside the record itself, since a picture's
 * texture cache carries marks for its use and shadow planes turn from named objects into settings
 * and back. Refused calls are followed by a look at the record, which must be as it was.
 */
#include "engine/scene/settings/render_settings.h"

#include <functional>

#include "engine/image/bitmap.h"
#include "engine/image/filter/blending_surface.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using Marks = Flags<TextureCacheFlag>;

// The bitmap is default-constructed and has no pixels, which is enough to carry marks. The
// blending test also uses it as a foreground that must be refused.
ImageHandle AddPicture() { return GetImageRegistry().RegisterImage(std::make_unique<Bitmap>()); }

// The resolved surface is dereferenced unchecked, so the handle must belong to a picture that is
// still registered.
Marks MarksOf(ImageHandle picture) { return ResolveImageHandle(picture)->TextureCache().flags; }

using RenderSettingsTest = SceneTest;

TEST_F(RenderSettingsTest, MarksFollowThePicturesThroughARestore) {
  const ImageHandle first = AddPicture(), second = AddPicture();
  SetBackgroundPicture(first);
  EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Picture);
  // The kind is set by hand to disagree with the picture. A restore that went through
  // SetBackgroundPicture would turn it back into Picture, and the comparison with `saved` would
  // fail.
  RenderSettings().background.kind = BackgroundKind::Black;
  const SceneRenderSettings saved = RenderSettings();

  SetBackgroundPicture(second);
  // The first picture changes roles here, from background to foreground, so the restore has to
  // take one mark from it as well as give one back.
  SetForegroundPicture(first);
  EXPECT_EQ(MarksOf(first), TextureCacheFlag::Foreground);
  EXPECT_EQ(MarksOf(second), TextureCacheFlag::Background);

  RestoreRenderSettings(saved);
  EXPECT_TRUE(RenderSettings() == saved);
  EXPECT_EQ(MarksOf(first), TextureCacheFlag::Background);
  // An empty set, because the saved settings name the second picture nowhere.
  EXPECT_EQ(MarksOf(second), Marks());
}

/// A frame row of one colour after the foreground, prepared by `prepare`, is laid over it.
std::vector<Pixel> Composited(const std::function<bool(BlendingSurface&)>& prepare) {
  BlendingSurface blending;
  Bitmap output({3, 1}, PixelCode::Argb32);
  // The blended row is read from this bitmap, so it has to be attached before anything is written.
  blending.AddChildSurface(&output);
  const std::vector<Pixel> frame(3, Pixel::FromRgb(100, 50, 200, 255));
  // An empty row stands for a refused preparation; it can't equal the pixels of a row that was
  // blended.
  if (!prepare(blending)) return {};
  blending.WriteRect({0, 0, 3, 1}, AsRowView(frame), PixelCode::Argb32);
  return PixelsOf(output);
}

TEST_F(RenderSettingsTest, TheForegroundIsLaidOverWithTheMatteThatItsFlagsChoose) {
  using enum ForegroundFlag;
  const PixelRect output{0, 0, 3, 1};
  BlendingSurface unused;
  EXPECT_FALSE(PrepareForegroundBlending(unused, output)) << "no foreground";
  SetForegroundPicture(AddPicture());
  EXPECT_FALSE(PrepareForegroundBlending(unused, output)) << "a foreground without pixels";

  // Its luminance and its alpha differ, so that each matte shows.
  const std::vector<Pixel> picture = {Pixel::FromRgb(200, 100, 0, 128), kWhite.WithAlpha(0)};
  // The second pixel is white with an alpha of 0, so its luminance matte is full where its alpha
  // matte is empty.
  SetForegroundPicture(GetImageRegistry().RegisterImage(BitmapOf({2, 1}, picture)));
  Surface* const foreground = ResolveImageHandle(RenderSettings().foreground.picture);
  // The picture's alpha is chosen when AlphaMatte is set without LuminanceMatte; with both,
  // luminance wins. KeyMatte doesn't alter the choice, and neither does the absence of Shown:
  // {AlphaMatte} alone still gives PictureAlpha.
  const std::pair<Flags<ForegroundFlag>, MatteKind> kCases[] = {
      {{}, MatteKind::Luminance},
      {{Shown, LuminanceMatte, AlphaMatte}, MatteKind::Luminance},
      {{Shown, AlphaMatte, KeyMatte}, MatteKind::PictureAlpha},
      {{AlphaMatte}, MatteKind::PictureAlpha},
      {{KeyMatte}, MatteKind::Luminance}};
  for (const auto& [flags, matte] : kCases) {
    RenderSettings().foreground.flags = flags;
    // The row made from the flags is compared with one made by naming the matte outright, so no
    // pixel values need to be written down here.
    EXPECT_EQ(Composited([&](BlendingSurface& b) { return PrepareForegroundBlending(b, output); }),
              Composited([&](BlendingSurface& b) {
                return b.PrepareBlendingSurface(output, foreground, matte);
              }))
        << "flags " << int{flags.Bits()};
  }
  // Gives the loop its force: if both mattes produced the same row, a wrong choice would go
  // unnoticed there.
  EXPECT_NE(Composited([&](BlendingSurface& b) {
              return b.PrepareBlendingSurface(output, foreground, MatteKind::Luminance);
            }),
            Composited([&](BlendingSurface& b) {
              return b.PrepareBlendingSurface(output, foreground, MatteKind::PictureAlpha);
            }));
}

TEST_F(RenderSettingsTest, ABackgroundIsLoadedByNameOrNotAtAll) {
  const TempFolder folder;
  // A reference to the live settings, so the checks below see each change. `loaded`, further down,
  // is a copy and stays as it was.
  const Background& background = RenderSettings().background;
  ASSERT_TRUE(SetBackground(BackgroundKind::Picture, {1, 2, 3},
                            folder.Write("sky.tga", MakeFlatTga({2, 2}, {}))));
  EXPECT_TRUE(GetSceneStatus().modified);
  const Background loaded = background;
  ASSERT_TRUE(loaded.picture);

  // The kind and the colour given here are different too, so the comparison shows that a failed
  // load stores none of the three.
  EXPECT_FALSE(SetBackground(BackgroundKind::Black, {}, folder.PathOf("missing.tga")));
  EXPECT_TRUE(background == loaded);
  // Only a black background keeps the extra words.
  ASSERT_TRUE(SetBackground(BackgroundKind::Picture, {1, 2, 3}, {}, {5, 6}));
  EXPECT_EQ(background.extras, loaded.extras);

  // Without a file name the kind Picture keeps the picture it has, and the colour is still taken.
  ASSERT_TRUE(SetBackground(BackgroundKind::Picture, {0x8000, 0x6000, 0x1000}));
  EXPECT_EQ(background.picture, loaded.picture);
  EXPECT_EQ(GetContrastColourForBackground(), (SceneColour{255, 255, 255}));

  ASSERT_TRUE(SetBackground(BackgroundKind::Colour, {0xFF00, 0x6000, 0x1000}));
  EXPECT_FALSE(background.picture);
  // A picture that is not there leaves a plain colour behind.
  const ImageHandle gone = AddPicture();
  // The handle outlives its picture. A real picture is put back first, so that the failed change
  // has a picture and a mark to remove.
  GetImageRegistry().UnregisterImage(gone);
  SetBackgroundPicture(loaded.picture);
  SetBackgroundPicture(gone);
  EXPECT_FALSE(background.picture);
  EXPECT_EQ(background.kind, BackgroundKind::Colour);
  EXPECT_FALSE(MarksOf(loaded.picture).Has(TextureCacheFlag::Background));
  // The last colour given had red 0xFF00. The earlier one, with red 0x8000 and the same green and
  // blue, asked for white.
  EXPECT_EQ(GetContrastColourForBackground(), SceneColour());
}

TEST_F(RenderSettingsTest, FlaresAreTakenWholeOrNotAtAll) {
  // Each entry breaks one limit by one: angle 0 to 180, intensity up to 100, count 2 to 100. The
  // first also carries a size of 9, which would show if fields were stored before the angle was
  // tested.
  for (const FlareParameters& bad : {FlareParameters{.size = 9, .angle = 181},
                                     {.angle = -1},
                                     {.intensity = 101},
                                     {.count = 1},
                                     {.count = 101}}) {
    EXPECT_FALSE(SetFlareParameters(bad));
  }
  EXPECT_TRUE(RenderSettings().flares == FlareParameters());
  // Angle, intensity and count sit exactly on their limits, which are allowed.
  EXPECT_TRUE(SetFlareParameters({FlareQualityPercent(2), 180, 100, 2, true}));
  EXPECT_EQ(RenderSettings().flares.size, 75);
}

TEST_F(RenderSettingsTest, PlaneObjectsOfAFileBecomeSettings) {
  // A selected bystander. Reading and removing the planes deletes objects, and the last check
  // shows that the selection comes through unchanged.
  const ObjectId kept = AddBox();
  Selection().SelectOnly(kept, SelectScope::Self);
  // The wall's left edge, at x = -5, lies at z = -20 and its right edge at z = -30; these become
  // the two depths. The floor gives its height, y = -8.
  SetObjectName(AddMesh({{-5, 0, -20}, {5, 0, -30}, {5, 5, -30}, {-5, 5, -20}}, {{0, 1, 2, 3}}),
                kShadowWallName);
  SetObjectName(AddMesh({{0, -8, 0}, {1, -8, 0}, {0, -8, 1}}, {{0, 1, 2}}), kShadowFloorName);

  ShadowPlaneSettings planes;
  planes.ReadFromScene();
  EXPECT_TRUE(planes == (ShadowPlaneSettings{true, -20, -30, true, -8}));
  // Reading consumes the objects: once they have become settings they leave the scene.
  EXPECT_FALSE(FindObjectByName(kShadowWallName) || FindObjectByName(kShadowFloorName));

  SetObjectName(AddQuad(), kShadowFloorName);
  RemoveShadowPlanes();
  EXPECT_FALSE(FindObjectByName(kShadowFloorName));
  EXPECT_EQ(Selection().SaveSnapshot(), SelectionSnapshot{kept});
}

TEST_F(RenderSettingsTest, PlanesAreBuiltOnceWhileOnAndRemovedWhateverTheirSwitches) {
  ViewState& view = GetViewState();
  view.window = {-100, 100, -75, 75};
  // The eye is at z = 200 and the window lies at z = 0, which is what the ray check further down
  // relies on.
  view.targetDistance = 200;
  RenderSettings().background.colour = {0x1234, 0x5678, 0x9ABC};
  ShadowPlaneSettings planes{.wallOn = true,
                             .wallLeftDepth = -30,
                             .wallRightDepth = -50,
                             .floorOn = true,
                             .floorHeight = -40};

  // Built once, as catchers in the background's colour, and read back into the same settings.
  planes.Update(true);
  // The repeated call must replace the pair from the first one; the count below would otherwise be
  // 2.
  planes.Update(true);
  const ObjectId wall = FindObjectByName(kShadowWallName);
  const ObjectId floor = FindObjectByName(kShadowFloorName);
  ASSERT_TRUE(wall && floor);
  EXPECT_EQ(std::ranges::count_if(
                ObjectsInUse(),
                [](ObjectId object) { return GetSceneObject(object).name == kShadowWallName; }),
            1);
  for (const ObjectId plane : {wall, floor}) {
    const ObjectRecord& record = GetSceneObject(plane);
    EXPECT_TRUE(GetModel(record.Model()).flags.Has(ModelFlag::ShadowCatcher));
    // Background channels have 16 bits and object colours 8, so the high byte is kept: 0x1234
    // becomes 0x12.
    EXPECT_EQ(record.colour, (SceneColour{0x12, 0x56, 0x9A, 0}));
    EXPECT_EQ(record.highlightStrength, 0);
  }
  // The wall's corners lie on the rays from the eye through the window's corners.
  const Vec3 corner = GetVertex(GetSceneObject(wall).Model(), 0);
  // Projects the corner back to z = 0. At the left depth of -30 the factor is 230 / 200 = 1.15, so
  // the corner is at x = -115 and y = -86.25 and lands on the window's -100 and -75.
  EXPECT_FLOAT_EQ(corner.x * 200 / (200 - corner.z), -100);
  EXPECT_FLOAT_EQ(corner.y * 200 / (200 - corner.z), -75);
  ShadowPlaneSettings read;
  read.ReadFromScene();
  EXPECT_TRUE(read == planes);

  // Nothing is built under one-third zoom or with the planes off; strays go all the same.
  view.oneThirdZoom = true;
  planes.Update(true);
  EXPECT_FALSE(FindObjectByName(kShadowWallName) || FindObjectByName(kShadowFloorName));
  // The zoom goes back first, so that from here on the switches alone keep planes from being
  // built.
  view.oneThirdZoom = false;
  SetObjectName(AddQuad(), kShadowWallName);
  ShadowPlaneSettings{}.Update(true);
  EXPECT_EQ(std::ranges::distance(ObjectsInUse()), 2);  // The ambient light and the stray.
  ShadowPlaneSettings{}.Update(false);
  EXPECT_FALSE(FindObjectByName(kShadowWallName));
}

TEST_F(RenderSettingsTest, PlanesGoWithTheirModelsSoThatEachPassLeavesTheTablesAlike) {
  GetViewState().window = {-100, 100, -75, 75};
  GetViewState().targetDistance = 200;
  (void)AddBox();
  const ShadowPlaneSettings planes{.wallOn = true, .floorOn = true, .floorHeight = -40};
  const auto pass = [&] {
    planes.Update(true);
    planes.Update(false);
  };
  // The first pass may leave lasting traces in the tables, so the records to compare with are
  // taken after it.
  pass();
  const std::vector<ObjectRecord> objects = SaveObjectTable().records;
  const int models = ModelCount();
  // Cleared by hand, so that the flag can tell about the second pass alone.
  GetSceneStatus().geometryChanged = false;
  pass();
  EXPECT_EQ(ModelCount(), models);
  EXPECT_FALSE(GetSceneStatus().geometryChanged);
  EXPECT_TRUE(SaveObjectTable().records == objects);

  // A file's plane that shares its model with another object leaves the model to that object.
  const ObjectId box = AddBox();
  // Creating an object from the box's model index gives one model two owners.
  const ObjectId plane = CreateSceneObject(GetSceneObject(box).Model().Index());
  SetObjectName(plane, kShadowFloorName);
  RemoveShadowPlanes();
  EXPECT_FALSE(FindObjectByName(kShadowFloorName));
  // One more than before: the box's model survives the removal of the plane that shared it.
  EXPECT_EQ(ModelCount(), models + 1);
  EXPECT_GT(GetModel(GetSceneObject(box).Model()).polygonCount, 0);
}

}  // namespace
}  // namespace loomcast
