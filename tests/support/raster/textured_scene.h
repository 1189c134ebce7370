// A scan fixture that draws textured polygons: one colour layer over one material, which samples
// its picture in place through the whole picture's window.
#pragma once

#include <memory>
#include <vector>

#include "engine/image/bitmap.h"
#include "tests/support/raster/scan_fixture.h"

namespace loomcast::test {

struct TexturedScene {
  TexturedScene(bool aBuffer, std::unique_ptr<Bitmap> texture, PixelSize frame);

  /// A quad over the whole frame whose texture coordinates run from (s0, t0) at the bottom left
  /// to (s1, t1) at the top right, drawn by the span shader unlit; null when the arena ran out.
  ScanPolygon* AddQuad(int32_t s0, int32_t t0, int32_t s1, int32_t t1);
  /// A quad over the whole frame showing the whole picture once, in each path's coordinates:
  /// quarter texels on the plain path, 1/65536 of the picture on the A-buffer path.
  ScanPolygon* AddPictureQuad();
  /// A copy of `layer` from the frame's arena, which takes it back when the polygon is done.
  SpanRecord* TakeLayer();

  ScanFixture fixture;
  std::unique_ptr<Bitmap> picture;
  std::vector<MaterialRenderRecord> materials;
  /// What each polygon's layer is made from.
  SpanRecord layer;
};

}  // namespace loomcast::test
