// Texture coordinates projected from the view, against the perspective projection of the
// vertices worked out here: u and v measure each vertex's screen position in the picture's
// rectangle.

#include <gmock/gmock.h>

#include <memory>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/object_table.h"
#include "engine/shading/texture/projected_textures.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

class ProjectedTextures : public SceneTest {
 protected:
  /// A triangle with one layer of `material`, its corners at different depths.
  BuiltModel AddTriangle(MaterialId material) {
    TestFace face{.layers = {material}};
    for (const Vec3& p : kCorners) face.corners.push_back({p, {0}});
    const BuiltModel built = CommitMesh({face});
    GetSceneObject(built.object).materialFeatures.Set(MaterialFeature::FlatMirror);
    return built;
  }

  /// The screen position of a corner, in pixels: x = 32 + 32 x / -z, y = 24 + 24 y / -z.
  static Vec2d Screen(const Vec3& p) { return {32 + 32 * p.x / -p.z, 24 + 24 * p.y / -p.z}; }

  Vec3 Coords(ModelId model, int corner) {
    const std::span<const CornerRecord> corners = ModelMesh(model).corners;
    return ModelTextureCoords(model)[corners[static_cast<size_t>(corner)].firstTextureCoord]
        .ToVec3();
  }

  // The first lands where u = 0.00001 of the mirror's rectangle below: at x = 32 + 32 x / 10 =
  // 4.5 + 56 x 0.00001.
  static constexpr Vec3 kCorners[3] = {
      {(4.50056f - 32) * 10 / 32, -3, -10}, {6, -2, -5}, {1, 4, -8}};
  FrameArena arena;
  ScanlineFrame frame{arena};
  // View space looks down -z; the clip space of the projection has z growing away from the eye.
  const ObjectScreenProjection projection{
      Matrix4::Scaling({1, 1, -1}),
      {.centreX = 32, .centreY = 24, .scaleX = 32, .scaleY = 24},
      true};
};

TEST_F(ProjectedTextures, CornersTakeTheirScreenPositionInThePicturesRectangle) {
  // A flat mirror's rectangle is its texture range in whole pixels, 4..60 by 2..46, measured
  // between the centres of its first and last pixels.
  const MaterialId mirror = AddMaterial(
      AddGroup(), {.mappingKind = MappingKind::FlatMirror, .textureRange = {4, 2, 60, 46}});
  const BuiltModel built = AddTriangle(mirror);
  ProjectObjectTextures(frame, built.object, projection);

  for (int c = 0; c < 3; ++c) {
    const Vec2d screen = Screen(kCorners[c]);
    const Vec3 uv = Coords(built.model, c);
    EXPECT_NEAR(uv.x, (screen.x - 4.5) / 56, 1.0 / 65536) << c;
    EXPECT_NEAR(uv.y, (screen.y - 2.5) / 44, 1.0 / 65536) << c;
    EXPECT_EQ(uv.z, 0) << c;
  }
  // 0.00001 is stored as 0.
  EXPECT_EQ(ModelTextureCoords(built.model)[ModelMesh(built.model).corners[0].firstTextureCoord].u,
            0);
}

TEST_F(ProjectedTextures, OnlyAChangedViewRewritesTheModel) {
  // The coordinates are written into the model each time the object renders; an unchanged view
  // must leave the model's geometry version, and with it every cache built from the model, alone.
  const MaterialId mirror = AddMaterial(
      AddGroup(), {.mappingKind = MappingKind::FlatMirror, .textureRange = {4, 2, 60, 46}});
  const BuiltModel built = AddTriangle(mirror);
  ProjectObjectTextures(frame, built.object, projection);
  const uint64_t projected = GetModel(built.model).geometryVersion;
  const Vec3 first = Coords(built.model, 1);

  ProjectObjectTextures(frame, built.object, projection);
  EXPECT_EQ(GetModel(built.model).geometryVersion, projected);
  EXPECT_EQ(Coords(built.model, 1), first);

  // The same view on a grid twice as fine lands each corner on other pixels of the same rectangle.
  ObjectScreenProjection finer = projection;
  finer.screen.subpixelShift = 1;
  ProjectObjectTextures(frame, built.object, finer);
  EXPECT_NE(GetModel(built.model).geometryVersion, projected);
  const Vec2d screen = Screen(kCorners[1]);
  EXPECT_NEAR(Coords(built.model, 1).x, (screen.x / 2 - 4.5) / 56, 1.0 / 65536);
}

TEST_F(ProjectedTextures, CornersSharingARecordLeaveAnUnchangedViewsModelAlone) {
  // A file may give two corners one coordinate record. Within each projection the record takes
  // the first corner's position and then the last's; the second projection ends where the first
  // did and must not count as an edit.
  const MaterialId mirror = AddMaterial(
      AddGroup(), {.mappingKind = MappingKind::FlatMirror, .textureRange = {4, 2, 60, 46}});
  const BuiltModel built = AddTriangle(mirror);
  const std::span<CornerRecord> corners = EditModelCorners(built.model);
  corners[2].firstTextureCoord = corners[1].firstTextureCoord;

  ProjectObjectTextures(frame, built.object, projection);
  const uint64_t projected = GetModel(built.model).geometryVersion;
  const Vec2d last = Screen(kCorners[2]);
  EXPECT_NEAR(Coords(built.model, 1).x, (last.x - 4.5) / 56, 1.0 / 65536);
  EXPECT_NEAR(Coords(built.model, 1).y, (last.y - 2.5) / 44, 1.0 / 65536);

  ProjectObjectTextures(frame, built.object, projection);
  EXPECT_EQ(GetModel(built.model).geometryVersion, projected);
}

TEST_F(ProjectedTextures, AScreenProjectedPictureIsFittedToTheViewportFirst) {
  // 64 x 48 fills the 64 x 48 viewport: its rectangle is the viewport's pixels 0..63 by 0..47.
  frame.view.viewport = {0, 0, 63, 47};
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{64, 48}, PixelCode::Argb32));
  const MaterialId projected =
      AddMaterial(AddGroup(), {.picture = picture, .textureKind = TextureKind::ScreenProjected});
  const BuiltModel built = AddTriangle(projected);
  GetSceneObject(built.object).materialFeatures = MaterialFeature::ScreenProjected;
  ProjectObjectTextures(frame, built.object, projection);

  for (int c = 0; c < 3; ++c) {
    const Vec2d screen = Screen(kCorners[c]);
    const Vec3 uv = Coords(built.model, c);
    EXPECT_NEAR(uv.x, screen.x / 63, 1.0 / 65536) << c;
    EXPECT_NEAR(uv.y, screen.y / 47, 1.0 / 65536) << c;
  }
  // The material's range is the part of the picture that the viewport shows: all of it.
  EXPECT_EQ(MaterialRecordAt(projected)->textureRange,
            (std::array<int32_t, 4>{0, 0, 0x10000, 0x10000}));
}

TEST_F(ProjectedTextures, OnlyScreenProjectedMaterialsOfTakingPartObjectsAreWritten) {
  const ObjectId owner = AddGroup();
  MaterialRecord transformed{.mappingKind = MappingKind::FlatMirror, .textureRange = {0, 0, 8, 8}};
  transformed.flags.Set(MaterialFlag::TextureTransform);
  const MaterialId planar = AddMaterial(owner, {.textureRange = {0, 0, 8, 8}});

  struct Case {
    MaterialRecord material;
    bool featured;
    bool written;
  };
  for (const Case& c : {Case{transformed, true, true}, Case{*MaterialRecordAt(planar), true, false},
                        Case{{.mappingKind = MappingKind::FlatMirror, .textureRange = {0, 0, 8, 8}},
                             false,
                             false}}) {
    const BuiltModel built = AddTriangle(AddMaterial(owner, c.material));
    EditModelTextureCoords(built.model)[0] = {.u = 77, .v = 77, .w = 77};
    if (!c.featured) GetSceneObject(built.object).materialFeatures = {};
    ProjectObjectTextures(frame, built.object, projection);
    // A texture transform is the renderer's hooks' to apply; they leave the corners at zero.
    const TextureCoordRecord expected =
        c.written ? TextureCoordRecord{} : TextureCoordRecord{77, 77, 77};
    EXPECT_EQ(ModelTextureCoords(built.model)[0], expected);
  }
}

}  // namespace
}  // namespace loomcast
