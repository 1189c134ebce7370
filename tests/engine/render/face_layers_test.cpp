// A face's texture layers: which slots make one, their order, and the shifts of their texel boxes.
#include <gmock/gmock.h>

#include <vector>

#include "engine/render/pipeline/face_layers.h"
#include "engine/shading/material_render_record.h"
#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

MaterialRenderRecord ColourMaterial(uint16_t priority, uint32_t alphaMode = 2) {
  MaterialRenderRecord m;
  m.flags = MaterialRenderFlags::FromBits(alphaMode);
  m.priority = priority;
  return m;
}

TEST(FaceLayers, SlotsWithAColourMakeLayersInStableDescendingPriority) {
  test::ScanFixture fixture(8, 8, true);
  std::vector<MaterialRenderRecord> materials{ColourMaterial(1), ColourMaterial(5),
                                              ColourMaterial(1), ColourMaterial(9, 0)};
  fixture.frame.materials = materials;
  const std::vector<MaterialSlot> slots{MaterialSlot(0), MaterialSlot(1), MaterialSlot(2),
                                        MaterialSlot(3)};
  const MeshView mesh{.slots = slots};
  const PolygonRecord polygon{.cornerCount = 3, .firstSlot = 0, .slotCount = 4};
  const FaceLayers layers = BuildFaceLayers(fixture.frame, mesh, polygon,
                                            {.aBuffer = true, .materials = true, .textures = true});
  // The last slot's material has no colour and is left out; equal priorities keep slot order.
  std::vector<int32_t> ordinals;
  for (const SpanRecord* l = layers.chain; l; l = l->next) ordinals.push_back(l->ordinal);
  EXPECT_THAT(ordinals, testing::ElementsAre(1, 0, 2));
  EXPECT_EQ(layers.count, 3);
  EXPECT_TRUE(layers.textureFlags.Has(FaceTextureFlag::ShadedLayer));

  // Without the scene's textures no slot makes a layer, and the face keeps none.
  const FaceLayers none =
      BuildFaceLayers(fixture.frame, mesh, polygon, {.aBuffer = true, .materials = true});
  EXPECT_EQ(none.chain, nullptr);
  EXPECT_EQ(none.count, 0);
}

// A bump map alone makes a layer only where pixels are lit one by one, and asks the edges for the
// face's surface steps.
TEST(FaceLayers, ABumpMapIsALayerOfFacesLitPerPixel) {
  test::ScanFixture fixture(8, 8, true);
  std::vector<MaterialRenderRecord> materials{ColourMaterial(1, 0)};
  materials[0].flags = MaterialRenderFlags::FromBits(0x10);  // heights from the alpha byte
  fixture.frame.materials = materials;
  const std::vector<MaterialSlot> slots{MaterialSlot(0)};
  const MeshView mesh{.slots = slots};
  const PolygonRecord polygon{.cornerCount = 3, .firstSlot = 0, .slotCount = 1};
  for (const bool pixelShading : {true, false}) {
    const FaceLayers layers = BuildFaceLayers(
        fixture.frame, mesh, polygon,
        {.aBuffer = true, .pixelShading = pixelShading, .materials = true, .textures = true});
    EXPECT_EQ(layers.count, pixelShading ? 1 : 0);
    EXPECT_EQ(layers.textureFlags.Has(FaceTextureFlag::BumpVectors), pixelShading);
    EXPECT_EQ(layers.layerBits.Has(LayerBit::TangentVectors), pixelShading);
  }
}

TEST(FaceLayers, ATexelBoxLeavesItsExtentWithinTwentyEightBits) {
  struct Case {
    int32_t minimum, maximum;
    uint8_t shift;
  };
  for (const Case c : {Case{5, 5, 27}, Case{0, 65536, 11}, Case{-65536, 65536, 10},
                       Case{-0x40000000, 0x3FFFFFFF, 0}}) {
    SpanRecord layer;
    WidenTexelBox(layer, c.minimum, c.minimum);
    WidenTexelBox(layer, c.maximum, c.maximum);
    FinishLayerTexelRange(layer);
    EXPECT_EQ(layer.shiftS, c.shift) << c.minimum << " .. " << c.maximum;
    EXPECT_EQ(layer.shiftT, c.shift);
    EXPECT_EQ(layer.texelMinS, c.minimum);
  }
}

}  // namespace
}  // namespace loomcast
