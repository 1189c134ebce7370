/*
 * Builds a scan fixture whose one material samples a picture, and adds textured quads to it. The
 * constructor fills the material and the template `layer`; AddPictureQuad chooses the coordinates
 * and passes them to AddQuad, which has TakeLayer copy the template afresh for each polygon.
 * Changes to `layer` therefore reach only the quads added afterwards.
 */
#include "tests/support/raster/textured_scene.h"

namespace loomcast::test {

TexturedScene::TexturedScene(bool aBuffer, std::unique_ptr<Bitmap> texture, PixelSize frame)
    : fixture(frame.width, frame.height, aBuffer), picture(std::move(texture)), materials(1) {
  const PixelSize size = picture->GetSize();
  MaterialRenderRecord& m = materials[0];
  m.flags = MaterialRenderFlags(static_cast<MaterialRenderFlag>(1u));  // alpha mode 1
  m.flags.Set(MaterialRenderFlag::SampleLayer);
  m.texturePicture = picture.get();
  m.pictureSource = PictureSourceKind::InPlace;
  // The bounds are inclusive: a picture 64 texels wide has the window 0 to 63.
  m.textureWindow = {0, 0, size.width - 1, size.height - 1};
  m.textureRectangle = m.textureWindow;
  layer.texelMinS = layer.texelMinT = 0;
  fixture.frame.materials = materials;
}

ScanPolygon* TexturedScene::AddQuad(int32_t s0, int32_t t0, int32_t s1, int32_t t1) {
  const double w = fixture.Width(), h = fixture.Height();
  const std::vector<Corner> corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
  // In the order of `corners`, so that s grows with x and t with y.
  const std::vector<std::vector<CornerTexture>> textures{
      {{s0, t0}}, {{s1, t0}}, {{s1, t1}}, {{s0, t1}}};
  PolygonStyle style;
  style.flags.Set(ScanPolygonFlag::PerPixelShading);
  style.flags.Set(ScanPolygonFlag::Unlit);
  SpanRecord* polygonLayer = TakeLayer();
  return polygonLayer ? fixture.AddTexturedPolygon(corners, polygonLayer, textures, style)
                      : nullptr;
}

SpanRecord* TexturedScene::TakeLayer() {
  SpanRecord* taken = fixture.arena.Take<SpanRecord>();
  if (taken) {
    *taken = layer;
    // The polygon's chain of layers ends here, whatever `layer` links to.
    taken->next = nullptr;
  }
  return taken;
}

ScanPolygon* TexturedScene::AddPictureQuad() {
  if (fixture.frame.switches.aBuffer) {
    // Across the whole texture, whose texel centres lie 0 .. width - 1 apart.
    return AddQuad(0, 0, 65536, 65536);
  }
  // Four steps a texel: a 64 by 32 picture runs to (256, 128).
  const PixelSize size = picture->GetSize();
  return AddQuad(0, 0, 4 * size.width, 4 * size.height);
}

}  // namespace loomcast::test
