// Live sources: pictures whose texels are computed when they are sampled rather than stored, such
// as procedural textures. A picture that answers `IsLiveSource` hands the renderer its
// `LiveSourceRecord`, and the texture samplers ask it for colours instead of reading pixels.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "engine/image/pixel.h"

namespace loomcast {

/// A point in a picture's texel space, 24.8 fixed point (256 = one texel), texel rows counting
/// upwards. `w` is a third coordinate, which only live sources read.
struct TexelPoint {
  int32_t u = 0;
  int32_t v = 0;
  int32_t w = 0;
};

/// How a live source computes its texels.
class LiveSourceRecord {
 public:
  virtual ~LiveSourceRecord() = default;

  /// Writes the colour (B, G, R, A) at `point` into `colour`, or leaves it as it is. `normal` is
  /// the surface normal under the sample (unit `kFixedUnit`, eye space), for sources that shade
  /// by it. 0 when sampled; any other value stops the sampling of the rest of the footprint.
  virtual int32_t Sample(const TexelPoint& point, Pixel& colour, const Vector16& normal) const = 0;
};

}  // namespace loomcast
