// The conversions that lose colour depth, and the noise that hides the loss.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/image/pixel.h"
#include "engine/image/pixel_format.h"
#include "engine/image/random_sequence.h"

namespace loomcast {

/// Errors are diffused along short runs of random length, each starting from random errors, so that
/// neighbouring rows show no common pattern. The image system has the one instance.
class Ditherer {
 public:
  Ditherer();

  /// Packs pixels into 16-bit words of the given code. With `keepAlpha`, a code that has alpha bits
  /// gets them: `Argb1555` is opaque wherever the pixel's alpha is not 0.
  void DitherTo16(RowBuffer words, std::span<const Pixel> pixels, PixelCode code, bool keepAlpha);

  /// Turns pixels into indices of `target`'s palette. The same row always gives the same indices.
  void DitherToIndices(RowBuffer indices, std::span<const Pixel> pixels, const PixelFormat& target,
                       int row) const;

  /// Turns indices of `sourcePalette` into indices of `target`'s palette.
  void RemapIndices(RowBuffer indices, RowView source, const Palette& sourcePalette,
                    const PixelFormat& target, int row) const;

 private:
  uint32_t NoiseAt(int row, size_t remaining) const;

  RandomSequence random_;
  std::array<uint32_t, 256> noise_{};
  /// The low bits dropped from red, green and blue, carried from row to row for each layout.
  std::array<std::array<uint32_t, 3>, 3> carries_{};
};

}  // namespace loomcast
