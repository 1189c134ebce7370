// The limits that a composite video signal puts on colours.
#pragma once

#include <array>
#include <cstdint>

#include "engine/image/pixel.h"

namespace loomcast {

/// Compresses 0..255 into the range that video equipment accepts.
struct VideoLevels {
  double factor;
  double offset;

  /// Black at the 7.5 % set-up level.
  static constexpr VideoLevels Ntsc() { return {0.925, 19}; }
  /// The top `percent` of the range; the default levels when that is not positive.
  static constexpr VideoLevels User(double percent) {
    if (!(percent > 0)) return {0.88, 31};
    return {percent * 0.01, percent * 0.01 * -256 + 256};
  }
};

/// Keeps the pixel's alpha.
Pixel ScaleVideoLevels(Pixel pixel, VideoLevels levels);

enum class VideoStandard { Ntsc, Pal };

class VideoGamut {
 public:
  explicit VideoGamut(VideoStandard standard);

  /// Whether neither the chroma, nor luma and chroma together, exceed what the signal can carry.
  bool IsLegal(Pixel pixel) const;
  /// An illegal colour with its luminance and alpha, and just so much less saturation as it needs.
  Pixel MakeVideoColourLegal(Pixel pixel);

 private:
  /// Luma and the two chroma components, in units of 1/8192.
  using Signal = std::array<int32_t, 3>;

  Signal Encode(Pixel pixel) const;
  Pixel Desaturate(Pixel pixel) const;

  /// What each level of red, green and blue adds to the signal.
  std::array<std::array<Signal, 256>, 3> contributions_;
  /// Illegal colours come in runs, and are slow to correct. Black never is one.
  Pixel lastIllegal_;
  Pixel lastCorrected_;
};

}  // namespace loomcast
