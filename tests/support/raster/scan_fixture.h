// A software frame small enough to drive the rasteriser by hand: it makes scan polygons and their
// edges as the polygon pipeline would, walks the lines on either path, and keeps the finished
// lines as a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster/scan_edges.h"
#include "engine/shading/frame_arena.h"
#include "engine/shading/frame_state.h"

namespace loomcast::test {

/// A polygon corner: x, y in pixels (y upwards, line 0 first), the eye depth, and its colour.
struct Corner {
  double x = 0;
  double y = 0;
  double depth = 0.5;
  std::array<uint16_t, 4> colour{255, 255, 255, 0};  ///< R, G, B, transparency.
  /// The normal, or the highlight colour R, G, B of a polygon with highlight channels.
  Vector16 normal;
};

/// One texture layer's raw coordinates at a corner: s and t (and w for three-coordinate layers).
struct CornerTexture {
  int32_t s = 0;
  int32_t t = 0;
  int32_t w = 0;
};

struct PolygonStyle {
  ScanPolygonFlags flags;
  uint16_t ownerId = 1;
};

class ScanFixture {
 public:
  /// An orthographic frame of `width` x `height` whose depths 0..1 map onto the depth codes.
  ScanFixture(int32_t width, int32_t height, bool aBuffer);

  /// Makes the polygon's edges and its screen plane; null when the arena ran out.
  ScanPolygon* AddPolygon(const std::vector<Corner>& corners, PolygonStyle style = {});
  /// The same with the texture layers chained from `layers`; `textures[i]` holds corner i's
  /// coordinates, one per layer in layer order.
  ScanPolygon* AddTexturedPolygon(const std::vector<Corner>& corners, SpanRecord* layers,
                                  const std::vector<std::vector<CornerTexture>>& textures,
                                  PolygonStyle style = {});

  /// Walks every line, or until memory runs short; the first failure of a line, if any.
  RenderResult Render();

  /// Bytes B, G, R and the inverted alpha of pixel (x, y), as the line left them.
  uint32_t Pixel(int32_t x, int32_t y) const {
    return picture_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  /// What every line starts as.
  uint32_t background = PackLinePixel(0, 0, 0, 0);

  FrameArena arena;
  ScanlineFrame frame{arena};

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint32_t> colour_, background_;
  std::vector<uint16_t> depth_, owner_, coverage_;
  std::vector<CoverageFragment*> fragments_;
  std::vector<ScanEdge*> edgeBuckets_;
  std::vector<uint32_t> picture_;
};

/// The covered samples (0..16) of a pixel that a white opaque polygon drew over black.
int SamplesOf(uint8_t channel);

}  // namespace loomcast::test
