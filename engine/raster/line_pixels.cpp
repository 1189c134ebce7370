#include "engine/raster/line_pixels.h"

namespace loomcast {

namespace {

/// Equal weights, where a zero bias leaves no distance to weigh by.
constexpr int32_t kEvenWeight = 128;

}  // namespace

void BlendLinePixelByDepth(ScanlineFrame& frame, DepthBlend mode, int32_t x, DepthCode depth,
                           uint8_t red, uint8_t green, uint8_t blue) {
  const auto at = static_cast<size_t>(x);
  const int32_t stored = frame.lines.depth[at];
  const int32_t bias = frame.depthBias;
  const uint32_t old = frame.lines.colour[at];
  const int32_t oldChannels[3] = {LinePixelRed(old), LinePixelGreen(old), LinePixelBlue(old)};
  const int32_t newChannels[3] = {red, green, blue};
  int32_t mixed[3];
  if (mode == DepthBlend::Behind) {
    // The weight of the new colour: 128 at equal depth, falling to 0 at the bias.
    const int32_t g = bias == 0 ? kEvenWeight : (stored + bias - depth) * 128 / bias;
    for (int c = 0; c < 3; ++c) {
      mixed[c] = ((oldChannels[c] * (256 - g)) >> 8) + ((newChannels[c] * g) >> 8);
    }
  } else if (mode == DepthBlend::InFront) {
    // The weight of the old colour: 128 at equal depth, falling to 0 at the bias.
    const int32_t r = bias == 0 ? kEvenWeight : (depth + bias - stored) * 128 / bias;
    for (int c = 0; c < 3; ++c) {
      mixed[c] = r * oldChannels[c] / 256 + (((256 - r) * newChannels[c]) >> 8);
    }
    frame.lines.depth[at] = depth;
  } else {
    return;
  }
  frame.lines.colour[at] =
      PackLinePixel(static_cast<uint8_t>(mixed[0]), static_cast<uint8_t>(mixed[1]),
                    static_cast<uint8_t>(mixed[2]), LinePixelTransparency(old));
}

}  // namespace loomcast
