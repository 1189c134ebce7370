// Any bytes as a textured polygon: a small picture of any sampled pixel format, its material's
// windows and switches as a file may hold them, and a quad with any texture coordinates, drawn at
// 64 x 48 on the plain path and on the A-buffer path, point-sampled and filtered. No read may leave
// the picture, whatever the windows say.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/image/bitmap.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "tests/support/raster/scan_fixture.h"
#include "tests/support/raster/texture_pictures.h"

namespace loomcast {
namespace {

constexpr PixelSize kFrameSize{64, 48};
constexpr std::array kCodes{PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32,
                            PixelCode::Rgb24, PixelCode::Rgb565};

TexelWindow ReadWindow(ByteStream& in) {
  return {in.ReadInt16(), in.ReadInt16(), in.ReadInt16(), in.ReadInt16()};
}

void Draw(std::span<const uint8_t> bytes, bool aBuffer, bool filtered) {
  MemoryStream in(bytes);
  const PixelCode code = kCodes[in.ReadByte() % kCodes.size()];
  const PixelSize size{1 + in.ReadByte() % 16, 1 + in.ReadByte() % 16};
  const uint8_t seed = in.ReadByte();
  const auto picture = MakeGreyPicture(
      code, size, [seed](int x, int k) { return static_cast<uint8_t>(seed + 37 * x + 91 * k); },
      true);
  std::vector<uint8_t> pyramid;
  const bool mip = (in.ReadByte() & 1) && BuildMipPyramid(*picture, pyramid) == MipStatus::Built;
  if (mip) picture->TextureCache().preparedData = pyramid;

  test::ScanFixture fixture(kFrameSize.width, kFrameSize.height, aBuffer);
  fixture.frame.switches.filteredTextures = filtered;
  std::vector<MaterialRenderRecord> materials(2);
  for (MaterialRenderRecord& m : materials) {
    m.flags = MaterialRenderFlags(static_cast<MaterialRenderFlag>(in.ReadUInt32()));
    m.texturePicture = picture.get();
    m.pictureSource = mip ? PictureSourceKind::Decoded : PictureSourceKind::InPlace;
    m.textureWindow = ReadWindow(in);
    m.textureRectangle = ReadWindow(in);
    m.bumpStrength = in.ReadInt16();
    m.blur = in.ReadByte();
    m.samplingDepth = in.ReadByte();
    for (int32_t& value : m.originAndExtent) value = in.ReadInt16();
  }
  fixture.frame.materials = materials;
  // The layers go back to the frame's arena with their polygon.
  std::array<SpanRecord*, 2> layers{};
  for (SpanRecord*& layer : layers) {
    layer = fixture.arena.Take<SpanRecord>();
    if (!layer) return;
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    layers[i]->materialIndex = static_cast<uint16_t>(in.ReadByte() % 3);  // 2: past the table
    layers[i]->flags = LayerFlags(static_cast<LayerFlag>(in.ReadByte()));
    layers[i]->texelMinS = in.ReadInt16();
    layers[i]->texelMinT = in.ReadInt16();
    layers[i]->shiftS = in.ReadByte() % 28;
    layers[i]->shiftT = in.ReadByte() % 28;
  }
  layers[0]->next = layers[1];
  if (in.ReadByte() & 1) layers[0]->partner = layers[1];

  std::vector<test::Corner> corners(4);
  std::vector<std::vector<test::CornerTexture>> textures(4);
  for (size_t c = 0; c < corners.size(); ++c) {
    corners[c] = {static_cast<int8_t>(in.ReadByte()) + 32.0,
                  static_cast<int8_t>(in.ReadByte()) + 24.0};
    for (size_t l = 0; l < layers.size(); ++l) {
      textures[c].push_back({in.ReadInt32(), in.ReadInt32(), in.ReadInt32()});
    }
  }
  test::PolygonStyle style;
  style.flags.Set(ScanPolygonFlag::PerPixelShading);
  style.flags.Set(ScanPolygonFlag::Unlit);
  ScanPolygon* polygon = fixture.AddTexturedPolygon(corners, layers[0], textures, style);
  if (!polygon) return;
  polygon->layerBits = LayerBits(static_cast<LayerBit>(in.ReadUInt16()));
  (void)fixture.Render();
}

}  // namespace
}  // namespace loomcast

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const bool aBuffer : {false, true}) {
    for (const bool filtered : {false, true}) {
      if (!aBuffer && filtered) continue;
      loomcast::Draw({data, size}, aBuffer, filtered);
    }
  }
  return 0;
}
