/*
 * Follows materials from the record through the slots and texture coordinates of the models that
 * use them. Polygons refer to runs of slots, and corners to matching runs of coordinates, so
 * inserting or dropping a layer must move both in step. Use counts link models to materials and
 * materials to pictures, and the last release frees what it counted. Many tests compare whole
 * resolved meshes, which shows a shifted index in any of these tables.
 */
#include <gmock/gmock.h>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/geometry/texture_layers.h"
#include "engine/scene/material/material_compaction.h"
#include "engine/scene/material/material_mapping.h"
#include "engine/scene/material/material_slots.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

using MaterialTest = SceneTest;
using testing::ElementsAre;

// Just sets the mark; slots and coordinates stay until a compaction runs.
void Mark(MaterialId material) {
  MaterialRecordAt(material)->flags.Set(MaterialFlag::MarkedForDeletion);
}

TEST_F(MaterialTest, ReflectionFlagsReachTheStoredRecord) {
  ASSERT_TRUE(GrowMaterialPool(kMaxMaterials));
  EXPECT_FALSE(AppendMaterial({}));

  MaterialRecord record;
  // The packed word has three bits set, which have to come back as two flags and a mapping kind.
  // Writing to the highest index also tests the end of the full pool.
  record.SetPackedWord(0xC0000100);
  const MaterialId last(kMaxMaterials - 1);
  ASSERT_TRUE(WriteMaterialRecord(last, record));
  EXPECT_EQ(ReadMaterialRecord(last)->flags,
            Flags(MaterialFlag::EnvironmentLayer, MaterialFlag::RayTraced));
  EXPECT_EQ(ReadMaterialRecord(last)->mappingKind, MappingKind::EnvironmentSphere);
}

TEST_F(MaterialTest, TheLastUseReleasesThePictureOnce) {
  const ImageHandle picture = GetImageRegistry().RegisterImage(std::make_unique<Bitmap>());
  TextureCacheRecord& cache = ResolveImageHandle(picture)->TextureCache();
  cache.flags.Set(TextureCacheFlag::MadeForMaterial);
  const MaterialId other = AddMaterial({}, {.picture = picture});
  const MaterialId material =
      AddMaterial({}, {.flags = MaterialFlag::SharedByObjects, .picture = picture});
  // Refers to the stored record itself, so the checks below see each change as it happens.
  const Flags<MaterialFlag>& flags = MaterialRecordAt(material)->flags;
  const TestMesh mesh = {TestTriangle(1, {material})};
  const ModelId first = CommitMesh(mesh).model;
  // Replaces the geometry with a mesh of the same material. The old use has to be given up as the
  // new one is added, or the material would not become free when the models go.
  ASSERT_TRUE(BuildScratchMesh(mesh) && ReplaceModelGeometry(kScratchModel, first));
  const ModelId second = CommitMesh(mesh).model;
  EXPECT_EQ(flags, Flags(MaterialFlag::SharedByObjects, MaterialFlag::InUse));

  // One model is left as a user, so the material no longer counts as shared.
  ASSERT_TRUE(RemoveModelMaterialsAndCoords(second));
  EXPECT_EQ(flags, Flags(MaterialFlag::InUse));
  // The picture counts materials, not models: the two materials that show it make two.
  EXPECT_EQ(cache.useCount, 2);
  ASSERT_TRUE(DeleteModel(first));
  // The first model was the last user. The material is freed and gives up its hold on the picture,
  // which the other material still has.
  EXPECT_TRUE(MaterialRecordAt(material)->IsFree());
  EXPECT_EQ(cache.useCount, 1);

  // The freed material no longer holds the picture, so further changes to its use must not lower
  // the picture's count again.
  for (UseChange change : {UseChange::Release, UseChange::Add, UseChange::Release})
    ChangeMaterialUse(material, change);
  EXPECT_EQ(cache.useCount, 1);
  EXPECT_TRUE(cache.flags.Has(TextureCacheFlag::MadeForMaterial));
  // One use and its release free the other material too, and now the picture loses its last holder
  // and with it the flag.
  ASSERT_TRUE(DeleteModel(CommitMesh({TestTriangle(1, {other})}).model));
  EXPECT_FALSE(cache.flags.Has(TextureCacheFlag::MadeForMaterial));

  // The count stops at its top rather than wrapping round to no use at all.
  MaterialRecordAt(other)->useCount = UINT16_MAX;
  ChangeMaterialUse(other, UseChange::Add);
  EXPECT_EQ(MaterialRecordAt(other)->useCount, UINT16_MAX);
  // No model uses this material, so the made-up count is taken back.
  MaterialRecordAt(other)->useCount = 0;
}

TEST_F(MaterialTest, InsertingASlotKeepsEveryPolygonWithItsLayers) {
  const MaterialId a = AddMaterial({}), b = AddMaterial({}), wide = AddMaterial({});
  // The slots are a for the first triangle and b, a for the third; the second has none.
  const TestMesh mesh = {TestTriangle(1, {a}), TestTriangle(2), TestTriangle(3, {b, a})};
  const ModelId model = CommitMesh(mesh).model;
  const ModelId later = CommitMesh(mesh).model;

  ASSERT_TRUE(InsertModelMaterialSlot(model, 1, b));
  ASSERT_TRUE(AppendModelMaterialSlot(model, wide));
  EXPECT_FALSE(InsertModelMaterialSlot(model, 6, b));
  // Inserting at 1 gives a, b, b, a, and the appended slot, which belongs to the model as a whole,
  // goes in front. The third triangle's run thus moves from slot 1 to 2 and then to 3. Position 6
  // was refused because five slots end at 5.
  EXPECT_THAT(ModelMaterialSlots(model), ElementsAre(wide, a, b, b, a));
  EXPECT_EQ(GetModel(model).modelSlotCount, 1);
  EXPECT_TRUE(ResolveMesh(model) == mesh && ResolveMesh(later) == mesh);
  // The first model now fills slots 0 to 4, so the later one starts at 5. Its three slots end at
  // 7, and 8 is past them all.
  EXPECT_EQ(GetSlotMaterialIndex(5), a);
  EXPECT_FALSE(GetSlotMaterialIndex(8) || ReadSlotMaterial(8));
}

TEST_F(MaterialTest, SinglePolygonsGainLayersBetweenTheirNeighbours) {
  const MaterialId material = AddMaterial({});
  TestMesh mesh = {TestTriangle(1, {material, material}), TestTriangle(2),
                   TestTriangle(3, {material})};
  const ModelId model = CommitMesh(mesh).model;

  // The middle triangle has corners 3 to 5 and goes from no layer to one, then to two, while its
  // neighbours must keep theirs.
  for (int layers : {0, 1}) {
    ASSERT_TRUE(AddCornerTextureCoords(model, 1, 3, 3, layers));
    // Adding coordinates does not raise the polygon's own count, so it is written here. The
    // polygon reads its layers from the model's first slots, which hold this material twice.
    WritePolygon(model, 1, {.cornerCount = 3, .slotCount = static_cast<uint16_t>(layers + 1)});
    mesh[1].layers.push_back(material);
    for (TestFace::Corner& corner : mesh[1].corners) corner.coords.push_back(0);
    EXPECT_TRUE(ResolveMesh(model) == mesh);

    // Marks the new layer at the triangle's middle corner. In the second round the 77 has to be
    // carried along when the corner's coordinates are extended.
    mesh[1].corners[1].coords.back() = 77;
    WriteTextureCoord(model, GetCorner(model, 4).firstTextureCoord + layers, {.u = 77});
  }
  // Three corners from 7 would reach 9, but the last corner is 8.
  EXPECT_FALSE(AddCornerTextureCoords(model, 2, 7, 3, 1)) << "past the last corner";
  EXPECT_FALSE(AddCornerTextureCoords(model, 2, 6, 3, 2)) << "they have one layer";
  // The triangles now have two, two and one layers, so there is no common number to extend.
  EXPECT_FALSE(AddTextureCoordLayer(model, 2));
  EXPECT_TRUE(ResolveMesh(model) == mesh);
}

TEST_F(MaterialTest, CompactionUpdatesFlagsFeaturesAndMasks) {
  ASSERT_TRUE(CompactMarkedMaterials()) << "an empty scene";

  const MaterialId mirror = AddMaterial({}, {.mappingKind = MappingKind::FlatMirror});
  // Each mask refers to the material before it: the sphere to the mirror and the bumps to the
  // sphere. Dropping the mirror has to clear the first link and leave the second.
  const MaterialId sphere =
      AddMaterial({}, {.mappingKind = MappingKind::EnvironmentSphere, .mask = mirror});
  const MaterialId bumps = AddMaterial({}, {.bumpMap = MapSource::Alpha, .mask = sphere});
  const auto [model, object] =
      CommitMesh({TestTriangle(1, {mirror}), TestTriangle(2, {sphere, mirror, bumps})});
  // Counts the first two slots, the mirror and the sphere, as the model's own. One of them goes,
  // so one is left below.
  GetModel(model).modelSlotCount = 2;
  GetSceneObject(object).flags.Set(ObjectFlag::PolygonMaterials);
  for (PolygonRecord& polygon : EditModelPolygons(model))
    polygon.flags.Set(PolygonFlag::RenderedMapped);
  EditModelPolygons(model)[1].flags.Set(PolygonFlag::SphereMapped);
  // More objects than there are models.
  for (int count = 0; count < 5; ++count) ASSERT_TRUE(CreateSceneObject(model.Index()));

  Mark(mirror);
  ASSERT_TRUE(CompactMarkedMaterials());
  // The first triangle loses its one layer and becomes plain. The second keeps sphere and bumps,
  // and its flags are worked out anew, so the stale RenderedMapped is gone.
  EXPECT_THAT(
      ModelPolygons(model),
      ElementsAre(PolygonRecord{.cornerCount = 3},
                  PolygonRecord{.cornerCount = 3,
                                .slotCount = 2,
                                .flags = {PolygonFlag::Textured, PolygonFlag::SphereMapped}}));
  EXPECT_EQ(GetModel(model).modelSlotCount, 1);
  // There were 3 * 1 + 3 * 3 = 12 coordinates; two layers at three corners leave 6.
  EXPECT_EQ(GetGeometryCounts().textureCoords, 6u);
  // Looks at the first and the last object on the model, as each of them needs its features
  // updated.
  for (ObjectId each : {object, ObjectId(ObjectCount() - 1)}) {
    EXPECT_EQ(GetSceneObject(each).materialFeatures,
              Flags(MaterialFeature::EnvironmentSphere, MaterialFeature::BumpMap));
  }
  EXPECT_TRUE(MaterialRecordAt(mirror)->flags.IsEmpty());
  EXPECT_FALSE(MaterialRecordAt(sphere)->mask);
  EXPECT_EQ(MaterialRecordAt(bumps)->mask, sphere);
}

TEST_F(MaterialTest, CompactionStepsServeACallerThatMarksLayersItself) {
  // The mask names material 1, which is added next and then dropped, so the link is left dangling
  // on purpose.
  const MaterialId kept = AddMaterial({}, {.mask = MaterialId(1)});
  const MaterialId dropped = AddMaterial({});
  const ModelId model = CommitMesh({TestTriangle(1, {kept, dropped})}).model;
  const TestMesh other = {TestTriangle(2, {kept})};
  const ModelId later = CommitMesh(other).model;

  // With two layers per corner, the odd coordinates belong to the second layer, which is the
  // dropped material's.
  for (int coord : {1, 3, 5}) EditModelTextureCoords(model)[coord].u = TextureCoordRecord::kDeleted;
  WriteMaterialSlotRecord(1, {});
  // The slot was emptied by writing its record directly, so the use it stood for is released by
  // hand.
  ChangeMaterialUse(dropped, UseChange::Release);
  // Coordinates go first, while the slots still tell how many layers a polygon has; after that the
  // blocks close up, the empty slots go, and links to the unused material are cleared.
  ASSERT_TRUE(RemoveDeletedTextureCoords(model));
  CompactTextureCoordBlocks();
  ASSERT_TRUE(RemoveDeletedMaterialSlots(DeletedSlots::Empty));
  ClearDanglingMaterialLinks(model);
  EXPECT_TRUE(ResolveMesh(model) == TestMesh{TestTriangle(1, {kept})});
  EXPECT_TRUE(ResolveMesh(later) == other);
  EXPECT_FALSE(MaterialRecordAt(kept)->mask);

  // A file may hold the mark at one corner by chance; the polygon still needs all its coordinates.
  EditModelTextureCoords(later)[1].u = TextureCoordRecord::kDeleted;
  ASSERT_TRUE(RemoveDeletedTextureCoords());
  // A layer is removed when it is marked at all corners of the polygon; here one of three is
  // marked, so all three stay.
  EXPECT_EQ(GetModel(later).textureCoordCount, 3u);

  // A layer whose slot empties before its coordinates go is cut off where the slots now end.
  WriteMaterialSlotRecord(GetModel(later).firstMaterialSlot, {});
  ChangeMaterialUse(kept, UseChange::Release);
  ASSERT_TRUE(RemoveDeletedMaterialSlots(DeletedSlots::Empty));
  // Both counts drop to zero together, so the polygon does not reach for slots that the model no
  // longer has.
  EXPECT_EQ(GetModel(later).materialSlotCount, 0u);
  EXPECT_EQ(GetPolygon(later, 0).slotCount, 0u);
}

TEST_F(MaterialTest, AReflectionPictureIsReleasedOnlyWhenNoMirrorOrEnvironmentShowsIt) {
  const ImageHandle picture = CreateEnvironmentPicture();
  TextureCacheRecord& cache = ResolveImageHandle(picture)->TextureCache();
  const MaterialId material =
      AddMaterial({}, {.picture = picture, .mappingKind = MappingKind::FlatMirror});
  // A flat mirror still shows the picture, so this call must change nothing.
  ReleasePictureIfUnused(picture);
  EXPECT_TRUE(cache.flags.Has(TextureCacheFlag::MadeForMaterial));
  // A sphere of a given picture does not show what is rendered into it.
  MaterialRecord sphere = *ReadMaterialRecord(material);
  sphere.mappingKind = MappingKind::EnvironmentSphere;
  ASSERT_TRUE(WriteMaterialRecord(material, sphere));
  // Cleared first, so that the release can be seen setting it again.
  cache.upToDate = false;
  ReleasePictureIfUnused(picture);
  EXPECT_FALSE(cache.flags.Has(TextureCacheFlag::MadeForMaterial));
  EXPECT_TRUE(cache.upToDate);
}

}  // namespace
}  // namespace loomcast
