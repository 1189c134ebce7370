// Footprint sampling: one sample of a texture layer over the footprint of a pixel.
//
// A footprint is the quadrilateral that a pixel's four corners make in texel space (24.8 fixed
// point, texel rows counting upwards). Point sampling reads the texel under its centre. Filtered
// sampling (A-buffer frames with filtered textures) splits elongated footprints into halves, or a
// bump layer's into quarters, reduces each piece to its bounding box and averages the box: exactly
// by the area samplers up to 64 texels, through the mip pyramid when the layer has one, and by 32
// jittered texels above that. Bump layers also give height gradients, which become perturbations
// of the pixel's normal in its `PixelBumps`.
//
// Every texel is read through `TexelSource`, clamped to the picture, whatever the windows say.
#pragma once

#include <array>
#include <cstdint>

#include "engine/image/image_base.h"
#include "engine/raster/texture/texel_source.h"
#include "engine/raster/texture/texture_sample_state.h"

namespace loomcast {

struct SpanRecord;

/// The deepest a footprint is split: 2^5 halves, or 4^3 quarters for bump layers.
inline constexpr uint8_t kMaxSamplingDepth = 5;

/// The most bump samples one pixel keeps, over all its bump layers.
inline constexpr int kMaxPixelBumpSamples = 256;

/// One perturbation of a pixel's normal and the share of the pixel it stands for.
struct BumpNormalEntry {
  Vector16 perturbation;
  /// In 1/64 of one layer's footprint: one layer's entries for a pixel sum to 64.
  int16_t weight = 0;
  /// The layer that made it when that layer is masked; null otherwise.
  const SpanRecord* layer = nullptr;
  int32_t gradientU = 0;
  int32_t gradientV = 0;
};

/// The bump perturbations of one pixel: the merged entries, and for every sample the entry it
/// went to. The span shader clears it per pixel.
struct PixelBumps {
  std::array<BumpNormalEntry, kMaxPixelBumpSamples> entries{};
  int entryCount = 0;
  std::array<int16_t, kMaxPixelBumpSamples> sampleEntry{};
  int sampleCount = 0;
  /// Some layer perturbed the normal.
  bool active = false;

  void Clear() {
    entryCount = 0;
    sampleCount = 0;
    active = false;
  }
};

/// The texel-space directions that the pixel's two screen axes map onto, 24.8 texels per pixel
/// (scaled by the layer set-up); A follows screen x, B screen y.
struct BumpScreenAxes {
  double au = 0;
  double av = 0;
  double bu = 0;
  double bv = 0;
};

/// The four corners of a footprint: c1-c2 and c3-c4 are one pair of opposite sides, c1-c3 and
/// c2-c4 the other, so c1/c4 and c2/c3 are diagonals. Every piece keeps this order.
using Footprint = std::array<TexelPoint, 4>;

enum class FootprintStatus {
  Done,
  /// The pixel's bump list has no room for this layer's samples; nothing was sampled.
  NoBumpRoom,
  /// The picture has no texels to read.
  NoTexels,
  /// A mip layer without its pyramid.
  NoPyramid,
  /// A live source answered its sample with a failure; the footprint's other pieces were left.
  LiveSampleFailed,
};

struct FootprintRequest {
  /// Filtered sampling: A-buffer frames whose scene asks for filtered textures.
  bool filtered = false;
  uint8_t blur = 0;  ///< 0..255: how far the footprint is widened.
  /// How often it may be split: 0..5, larger values read as 5.
  uint8_t depth = 0;
  /// The layer that bump entries name (when it is masked), or null.
  const SpanRecord* layer = nullptr;
  /// The pixel's bump lists and screen axes; null for callers without bump layers.
  PixelBumps* bumps = nullptr;
  BumpScreenAxes* axes = nullptr;
};

/// What sampling reads of a picture, the same at every pixel: its format, its texels and whether
/// it computes them. Made once for the pixels of a span; valid while the picture keeps its pixels.
struct SampledPicture {
  explicit SampledPicture(ImageBase& image);

  ImageBase* picture;
  PixelFormat format;
  TexelSource texels;
  /// The picture computes its texels; `liveRecord` is what computes them, or null.
  bool live;
  const LiveSourceRecord* liveRecord;
};

/// Samples `picture` over `footprint` (moved half a texel and, with blur, widened in place) into
/// `state`: its colour, coverage and bump gradients. A layer whose sampling switch is off leaves
/// the state as it was. A footprint off the texture gives coverage 0 and `Done`.
[[nodiscard]] FootprintStatus SampleTextureFootprint(ImageBase& picture, TextureSampleState& state,
                                                     Footprint& footprint,
                                                     const FootprintRequest& request);
/// The same for a picture whose set-up a caller keeps across its pixels.
[[nodiscard]] FootprintStatus SampleTextureFootprint(const SampledPicture& picture,
                                                     TextureSampleState& state,
                                                     Footprint& footprint,
                                                     const FootprintRequest& request);

/// The column or row where `x` falls in a repeated window side that starts at `first` and repeats
/// every `period` texels (at least 1): 0 .. period - 1. Negative positions land one texel short,
/// as stored textures expect.
int64_t WrapInPeriod(int64_t x, int64_t first, int64_t period);

}  // namespace loomcast
