// Where a material's picture lies on the screen, against hand-worked cases: the share of the
// viewport that a reflection takes, the pixel window of a texture range with its crop, and a
// picture fitted to the viewport. Also the slot search and the use counts of texture edits.

#include <gmock/gmock.h>

#include <memory>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/hooks.h"
#include "engine/scene/material/material_mapping.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "engine/shading/texture/picture_window.h"
#include "engine/shading/texture/texture_edits.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

constexpr int32_t kOne = 0x10000;  // 1.0 in 16.16.

/// A signed 16.16 value as materials store it, with bit 30 as the sign.
constexpr int32_t Stored(int32_t fixed) { return fixed & 0x7FFFFFFF; }

TEST(PictureWindow, AReflectionTakesTheCentredShareOfTheViewport) {
  struct Case {
    Viewport clip;
    ViewShareShape shape;
    uint32_t fraction;
    bool fullWindow;
    Viewport expected;
  };
  const Viewport vga = Viewport::OfSize(640, 480);
  const Case cases[] = {
      {vga, ViewShareShape::Scaled, 0x4000, false, vga},
      // 640 x 0.5 = 320 by 240, centred.
      {vga, ViewShareShape::Scaled, 0x2000, false, {160, 120, 479, 359}},
      {vga, ViewShareShape::Panorama, 0x4000, false, {0, 80, 639, 399}},
      // A panorama taller than the window is as high as the window and twice as wide.
      {Viewport::OfSize(640, 200), ViewShareShape::Panorama, 0x4000, false, {120, 0, 519, 199}},
      {{10, 20, 649, 499}, ViewShareShape::Scaled, 0x2000, false, {170, 140, 489, 379}},
      {{10, 20, 649, 499}, ViewShareShape::WholeWindow, 0x1000, false, {10, 20, 649, 499}},
      {{10, 20, 649, 499}, ViewShareShape::Scaled, 0x1000, true, {10, 20, 649, 499}},
  };
  for (const Case& c : cases) {
    const Viewport got = ViewportSubRectangleByAspect(c.clip, c.shape, c.fraction, c.fullWindow);
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.shape) << " " << c.fraction << " -> " << got.x0
                               << " " << got.y0 << " " << got.x1 << " " << got.y1;
  }
}

TEST(PictureWindow, ATextureRangeCoversThePixelsOfTheUnitSquare) {
  struct Case {
    std::array<int32_t, 4> range;
    std::array<uint16_t, 4> crop;
    TextureWindow expected;
  };
  // On a 101 x 51 output, x = 100 (u - umin) / du, rounded half up then truncated toward zero.
  const Case cases[] = {
      {{0, 0, kOne, kOne}, {0, 0, 65535, 65535}, {0, 0, 100, 50, {0, 0, 0, 0}}},
      // u from 0.25 to 0.75: x0 = trunc(-49.5) = -49, x1 = trunc(150.5) = 150.
      {{kOne / 4, 0, 3 * kOne / 4, kOne},
       {16384, 0, 65535, 65535},
       {-49, 0, 150, 50, {49, 0, 0, 0}}},
      // u from -1 (stored with bit 30 as its sign) to 1; v reversed from 1 to 0. A crop from
      // u = 32767 / 65535 starts at trunc(100 x 1.49999 / 2 + 0.5) = 75, 25 past x0.
      {{Stored(-kOne), kOne, kOne, 0}, {32767, 0, 65535, 65535}, {50, 50, 100, 0, {25, 0, 0, 0}}},
      // An empty range puts both edges in the middle and moves nothing.
      {{kOne / 2, kOne / 2, kOne / 2, kOne / 2}, {100, 100, 200, 200}, {50, 25, 50, 25, {}}},
  };
  for (const Case& c : cases) {
    const TextureWindow w = ComputeTextureWindow(c.range, c.crop, 101, 51, true);
    EXPECT_EQ((std::array{w.x0, w.y0, w.x1, w.y1}),
              (std::array{c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}));
    EXPECT_EQ(w.cropOffsets, c.expected.cropOffsets);
    EXPECT_EQ(ComputeTextureWindow(c.range, c.crop, 101, 51, false).cropOffsets,
              (std::array<int32_t, 4>{}));
  }
}

TEST(PictureWindow, AFittedPictureReachesPastTheViewportByWhatTheFitCut) {
  const Viewport square = Viewport::OfSize(200, 200);
  // Letterboxed: 200 x 100 in the middle, and the view is the picture's rectangle.
  FittedPicture fit = FitPictureToViewport({100, 50}, 1.0, FitMode::Letterbox, square);
  EXPECT_EQ(fit.picture, (PixelRect{0, 50, 199, 149}));
  EXPECT_EQ(fit.view, fit.picture);
  // Cropped: the middle 50 x 50 fills the square, so the whole picture is 400 wide, 100 past
  // either side; the view stays the viewport's.
  fit = FitPictureToViewport({100, 50}, 1.0, FitMode::Crop, square);
  EXPECT_EQ(fit.picture, (PixelRect{-100, 0, 299, 199}));
  EXPECT_EQ(fit.view, (PixelRect{0, 0, 199, 199}));
}

TEST(PictureWindow, ScreenRangesAreTheViewportsShareOfTheFittedPicture) {
  const Viewport square = Viewport::OfSize(200, 200);
  // 400 x 200 with 100 past either side: the viewport shows 100/399 .. 299/399 across.
  ScreenTextureRanges r = ComputeScreenTextureRanges({-100, 0, 299, 199}, {10, 0, -10, 0}, square);
  EXPECT_EQ(r.range, (std::array<int32_t, 4>{16425, 0, 49110, 65536}));
  // Moved in by 10 on each side: 90/379 .. 289/379, in units of 1/65535.
  EXPECT_EQ(r.window, (std::array<int32_t, 4>{15562, 0, 49973, 65535}));
  // A picture inside the viewport starts before its own left edge: -0.5, kept in 31 bits.
  r = ComputeScreenTextureRanges({50, 50, 150, 150}, {}, square);
  EXPECT_EQ(r.range, (std::array<int32_t, 4>{0x7FFF8000, 0x7FFF8000, 97648, 97648}));
  r = ComputeScreenTextureRanges({5, 5, 5, 9}, {}, square);
  EXPECT_EQ(r.range, (std::array<int32_t, 4>{}));
  EXPECT_EQ(r.window, (std::array<int32_t, 4>{}));
}

TEST(PictureWindow, TheSetUpsWindowGivesTheMaterialItsRangeAndTileWindow) {
  struct Case {
    TextureWindow setup;  ///< Offsets left, right, top, bottom.
    std::array<int32_t, 4> range;
    std::array<int32_t, 4> tileWindow;
  };
  const Case cases[] = {
      // 400 wide with 100 past either side: 100/399 .. 299/399; cropped by 10 a side, 90/379 ..
      // 289/379 of 65535.
      {{-100, 0, 299, 199, {10, -10, 0, 0}}, {16425, 0, 49110, 65536}, {15562, 0, 49973, 65535}},
      // 300 high with 50 past top and bottom: 50/299 .. 249/299; cropped by 20 at the top and
      // the bottom, 30/259 .. 229/259.
      {{0, -50, 199, 249, {0, 0, 20, -20}}, {0, 10959, 65536, 54576}, {0, 7591, 65535, 57944}},
      // No height: nothing of it shows.
      {{0, 7, 199, 7, {}}, {}, {}},
  };
  for (const Case& c : cases) {
    MaterialRecord material;
    material.textureRange = material.tileWindow = {1, 2, 3, 4};
    ComputeScreenTextureRanges(material, c.setup, Viewport::OfSize(200, 200));
    EXPECT_EQ(material.textureRange, c.range);
    EXPECT_EQ(material.tileWindow, c.tileWindow);
  }
}

TEST(PictureWindow, TheHeldPictureIsTheOneLastFitted) {
  ResetWholeScene();
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{100, 50}, PixelCode::Argb32));
  const FittedPicture fit = FitPictureToViewport(picture, Viewport::OfSize(200, 200));
  EXPECT_EQ(GetHeldPicture(), picture);
  EXPECT_EQ(fit.picture, (PixelRect{0, 50, 199, 149}));
}

using TextureEdits = SceneTest;

TEST_F(TextureEdits, AMaterialIsFoundAtItsFirstPositionInARun) {
  const ObjectId mesh = AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const ObjectId owner = AddGroup();
  const MaterialId a = AddMaterial(owner), b = AddMaterial(owner), absent = AddMaterial(owner);
  const ModelId model = GetSceneObject(mesh).Model();
  for (MaterialId m : {b, a, a}) ASSERT_TRUE(AppendModelMaterialSlot(model, m));
  const int first = ModelRecordAt(model)->firstMaterialSlot;
  EXPECT_EQ(FindMaterialInSlots(a, first, 3), 1);
  EXPECT_EQ(FindMaterialInSlots(b, first, 3), 0);
  EXPECT_EQ(FindMaterialInSlots(a, first + 2, 1), 0);
  EXPECT_EQ(FindMaterialInSlots(absent, first, 3), std::nullopt);
  EXPECT_EQ(FindMaterialInSlots(a, first, 0), std::nullopt);
}

TEST_F(TextureEdits, UseCountsMoveByTheirOperation) {
  const auto picture = [] {
    return GetImageRegistry().RegisterImage(
        std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  };
  const ImageHandle held = picture(), other = picture();
  const auto count = [](ImageHandle h) { return ResolveImageHandle(h)->TextureCache().useCount; };
  ResolveImageHandle(held)->TextureCache().useCount = 5;
  (void)FitPictureToViewport(held, Viewport::OfSize(8, 8));

  AdjustImageRefCount(other, 1);
  EXPECT_EQ(count(other), 1);
  AdjustImageRefCount(other, 4);  // Not an operation.
  AdjustImageRefCount(other, 0);
  EXPECT_EQ(count(other), 1);
  AdjustImageRefCount(other, 2);
  EXPECT_EQ(count(other), 2);
  EXPECT_EQ(count(held), 4);
  AdjustImageRefCount(other, 3);
  AdjustImageRefCount(other, 3);
  AdjustImageRefCount(other, 3);  // Held at 0, not wrapped.
  EXPECT_EQ(count(other), 0);
}

class EditRecorder final : public AuthoringServices {
 public:
  void RecordEdit(SceneEdit edit, ObjectId) override { edits.push_back(edit); }
  std::vector<SceneEdit> edits;
};

TEST_F(TextureEdits, ResettingColourMapsStripsTheirLayersAndKeepsTheRest) {
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  MaterialRecord coloured{.picture = picture, .colourMap = ColourMap::Colour};
  coloured.flags.Set(MaterialFlag::InUse);
  const ObjectId owner = AddGroup();
  const MaterialId colour = AddMaterial(owner, coloured);
  const MaterialId sphere = AddMaterial(owner, {.mappingKind = MappingKind::EnvironmentSphere});
  TestFace face = TestTriangle(1, {colour, sphere});
  const BuiltModel built = CommitMesh({face});
  ASSERT_TRUE(built.model);
  UpdateObjectMaterialSummary(built.object);
  ASSERT_TRUE(
      GetSceneObject(built.object)
          .materialFeatures.HasAll(MaterialFeature::ColourMap, MaterialFeature::EnvironmentSphere));
  EditRecorder recorder;
  InstalledHooks().authoring = &recorder;

  const uint16_t pictureUses = ResolveImageHandle(picture)->TextureCache().useCount;
  SetCurrentObject(built.object);
  ResetTextureFlags(static_cast<int>(TextureReset::ColourMapped), true);
  InstalledHooks().authoring = nullptr;

  // The sphere's layer is all that stays, with its own coordinates.
  face.layers = {sphere};
  for (TestFace::Corner& corner : face.corners) corner.coords.erase(corner.coords.begin());
  EXPECT_TRUE(ResolveMesh(built.model) == TestMesh{face});
  EXPECT_EQ(MaterialRecordAt(colour)->useCount, 0);
  EXPECT_FALSE(MaterialRecordAt(colour)->flags.Has(MaterialFlag::InUse));
  EXPECT_EQ(ResolveImageHandle(picture)->TextureCache().useCount, pictureUses - 1);
  EXPECT_EQ(GetSceneObject(built.object).materialFeatures,
            Flags<MaterialFeature>(MaterialFeature::EnvironmentSphere));
  EXPECT_THAT(recorder.edits, testing::ElementsAre(SceneEdit::CompactScene));
}

TEST_F(TextureEdits, StrippingTheLastMirrorOfAReflectionPictureReleasesIt) {
  // Two mirrors, each on a model of its own, show one picture made for them.
  const ImageHandle picture = CreateEnvironmentPicture();
  TextureCacheRecord& cache = ResolveImageHandle(picture)->TextureCache();
  const ObjectId owner = AddGroup();
  const MaterialRecord mirror{.picture = picture, .mappingKind = MappingKind::FlatMirror};
  std::vector<ObjectId> mirrors;
  for (int i = 0; i < 2; ++i) {
    const BuiltModel built = CommitMesh({TestTriangle(i + 1, {AddMaterial(owner, mirror)})});
    ASSERT_TRUE(built.model);
    mirrors.push_back(built.object);
  }
  cache.upToDate = false;

  // The other mirror still shows it: it stays a reflection picture.
  SetCurrentObject(mirrors[0]);
  ResetTextureFlags(static_cast<int>(TextureReset::RenderedMapped), false);
  EXPECT_EQ(cache.useCount, 1);
  EXPECT_TRUE(cache.flags.Has(TextureCacheFlag::MadeForMaterial));
  EXPECT_FALSE(cache.upToDate);

  SetCurrentObject(mirrors[1]);
  ResetTextureFlags(static_cast<int>(TextureReset::RenderedMappedToo), false);
  EXPECT_EQ(cache.useCount, 0);
  EXPECT_FALSE(cache.flags.Has(TextureCacheFlag::MadeForMaterial));
  EXPECT_TRUE(cache.upToDate);
}

}  // namespace
}  // namespace loomcast
