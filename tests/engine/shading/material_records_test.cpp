// Material render records from the scene's materials: the maps and kinds in the flag word, the
// tile window turned from fractions into the picture's pixels.

#include <gmock/gmock.h>

#include <memory>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/image/image_system.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/frame_tables.h"
#include "engine/shading/material/material_records.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

class MaterialRecordsTest : public SceneTest {
 protected:
  void Build() {
    ASSERT_TRUE(AllocFrameTables(frame, {.objects = 1, .materials = 4, .lights = 0}));
    ASSERT_TRUE(BuildMaterialRenderRecords(frame));
  }
  ~MaterialRecordsTest() override { ReleaseFrameTables(frame); }

  FrameArena arena;
  ScanlineFrame frame{arena};
};

TEST_F(MaterialRecordsTest, APictureInUseIsReadAndTheWindowIsInPixels) {
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{101, 51}, PixelCode::Argb32));
  const ObjectId owner = AddGroup();
  MaterialRecord textured{.picture = picture,
                          .colourMap = ColourMap::Colour,
                          .bumpMap = MapSource::Luminance,
                          .mappingKind = MappingKind::None,
                          .amount = 250,
                          .textureKind = TextureKind::Explicit,
                          .tileWindow = {0, 0, 65535, 32767},
                          .textureWindow = {0.25f, 0.5f, 0, 0, 0.75f, 1, 0, 0}};
  textured.flags.Set(MaterialFlag::Tiled);
  const MaterialId first = AddMaterial(owner, textured);
  const MaterialId bare = AddMaterial(owner, {});
  RenderSettings().flags.Clear(SceneRenderFlag::BumpMaps);
  Build();

  const MaterialRenderRecord& record = frame.materials[first.Index()];
  EXPECT_TRUE(record.flags.HasAll(MaterialRenderFlag::TextureInUse, MaterialRenderFlag::Tiled,
                                  MaterialRenderFlag::WrapInWindow,
                                  MaterialRenderFlag::SampleLayer));
  EXPECT_EQ(record.flags.Bits() & 0x3, 2u);           // The colour map.
  EXPECT_EQ((record.flags.Bits() >> 4) & 0x3, 0u);    // No bumps while the scene has them off.
  EXPECT_EQ((record.flags.Bits() >> 10) & 0xF, 15u);  // The texture kind.
  // (101 - 1) x 65535 / 65535 and (51 - 1) x 32767 / 65535, rounded.
  EXPECT_EQ(record.textureWindow.x1, 100);
  EXPECT_EQ(record.textureWindow.y1, 25);
  EXPECT_EQ(record.textureRectangle.x0, 25);
  EXPECT_EQ(record.textureRectangle.y0, 25);
  EXPECT_EQ(record.textureRectangle.x1, 75);
  EXPECT_EQ(record.textureRectangle.y1, 51);
  EXPECT_EQ(record.bumpStrength, 2);
  EXPECT_EQ(record.textureWidth, 101);
  // A material without a picture keeps its blank record.
  EXPECT_TRUE(frame.materials[bare.Index()].flags.IsEmpty());
}

}  // namespace
}  // namespace loomcast
