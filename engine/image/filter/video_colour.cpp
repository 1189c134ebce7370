/*
 * Compresses pixel levels for video, and tests and corrects colours against the limits of a
 * composite signal. The `VideoGamut` constructor tabulates what each level adds to the signal, so
 * that `Encode` needs only lookups and sums. `IsLegal` works on those integers, while `Desaturate`
 * mixes linear light in floating point. `MakeVideoColourLegal` remembers its last correction, so
 * an object shared between threads needs a lock.
 */
#include "engine/image/filter/video_colour.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

constexpr double kSignalUnit = 8192;
constexpr float kLevelUnit = 1.0f / 255;
// These are the limits in `Desaturate` times 8192: 0.5405405 gives 4428.1 and 1.108108108 gives
// 9077.6. Change both places together.
constexpr int64_t kMaxChroma = 4428;
constexpr int64_t kMaxLumaAndChroma = 9078;

using MatrixRow = std::array<float, 3>;
constexpr MatrixRow kLuma{0.2989f, 0.5866f, 0.1144f};

struct Encoding {
  float gamma;
  std::array<MatrixRow, 3> matrix;
};

// The weights in each chroma row add up to about zero, so greys carry almost no chroma.
constexpr Encoding kYiq{2.2f, {kLuma, {0.5959f, -0.2741f, -0.3218f}, {0.2113f, -0.5227f, 0.3113f}}};
constexpr Encoding kYuv{2.8f,
                        {kLuma, {-0.1473f, -0.2891f, 0.4364f}, {0.6149f, -0.5145f, -0.1004f}}};

}  // namespace

Pixel ScaleVideoLevels(Pixel pixel, VideoLevels levels) {
  const int64_t offset = Truncate(levels.offset + 0.5);
  // With the NTSC levels, 0 becomes 19, and 255 becomes 235 + 19 = 254.
  const auto scale = [&](int level) {
    return Saturate<uint8_t>(Truncate(level * levels.factor) + offset);
  };
  return {scale(pixel.blue), scale(pixel.green), scale(pixel.red), pixel.alpha};
}

VideoGamut::VideoGamut(VideoStandard standard) {
  const Encoding& encoding = standard == VideoStandard::Pal ? kYuv : kYiq;
  for (int level = 0; level < 256; ++level) {
    const double power = std::pow(level * double{kLevelUnit}, double{encoding.gamma}) * kSignalUnit;
    for (int channel = 0; channel < 3; ++channel) {
      for (int component = 0; component < 3; ++component) {
        contributions_[channel][level][component] =
            Truncate(encoding.matrix[component][channel] * power + 0.5);
      }
    }
  }
}

VideoGamut::Signal VideoGamut::Encode(Pixel pixel) const {
  const Signal& red = contributions_[0][pixel.red];
  const Signal& green = contributions_[1][pixel.green];
  const Signal& blue = contributions_[2][pixel.blue];
  return {red[0] + green[0] + blue[0], red[1] + green[1] + blue[1], red[2] + green[2] + blue[2]};
}

bool VideoGamut::IsLegal(Pixel pixel) const {
  const auto [luma, first, second] = Encode(pixel);
  // Luma reaches about 8192 at most, so the room stays positive and comparing squares is valid.
  // Full yellow under `kYiq` has luma of about 7254, which leaves 1824 for a chroma of about 3669:
  // illegal.
  const int64_t room = std::min(kMaxChroma, kMaxLumaAndChroma - luma);
  return first * first + second * second <= room * room;
}

// Call this only for colours that `IsLegal` rejects: a legal one would gain saturation, as its
// kept share exceeds 1. The remembered colour has alpha 0, so pixels that differ only in alpha
// share one correction.
Pixel VideoGamut::MakeVideoColourLegal(Pixel pixel) {
  if (pixel.WithAlpha(0) != lastIllegal_) {
    lastIllegal_ = pixel.WithAlpha(0);
    lastCorrected_ = Desaturate(pixel);
  }
  return lastCorrected_.WithAlpha(pixel.alpha);
}

Pixel VideoGamut::Desaturate(Pixel pixel) const {
  // The share of the chroma that fits within both limits.
  const auto [luma, first, second] = Encode(pixel);
  const double chroma = Hypot(first / kSignalUnit, second / kSignalUnit);
  // For full yellow under `kYiq` this is about 0.2226 / 0.4479 = 0.497.
  const auto kept =
      static_cast<float>(std::min(0.5405405, 1.108108108 - luma / kSignalUnit) / chroma);

  // Move towards the grey of the same luminance, with the gamma of NTSC for either standard.
  constexpr double kGamma = 2.2;
  const auto decode = [](int level) { return std::pow(level * double{kLevelUnit}, kGamma); };
  const double red = decode(pixel.red);
  const double green = decode(pixel.green);
  const double blue = decode(pixel.blue);
  const auto grey = static_cast<float>(kLuma[0] * red + kLuma[1] * green + kLuma[2] * blue);
  const auto encode = [&](double linear) {
    // A negative base would make `pow` return NaN, hence the floor at 0. In the yellow example,
    // blue rises from 0 to about 177.
    return Round<uint8_t>(std::pow(std::max(grey + (linear - grey) * kept, 0.0), 1 / kGamma) * 255);
  };
  return {encode(blue), encode(green), encode(red), 0};
}

}  // namespace loomcast
