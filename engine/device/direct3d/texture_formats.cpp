/*
 * Decides in which format and size a texture goes to the driver. The table is filled once from the
 * device's formats, leaving out the coarse ones, and `Choose` then weighs a picture's bits against
 * a budget such as `TextureBitBudget` gives. `ChooseSmaller` builds on `Choose` for a retry after
 * memory ran out. The records returned belong to the table and last no longer than it does.
 */
#include "engine/device/direct3d/texture_formats.h"

#include <algorithm>
#include <bit>

namespace loomcast {
namespace {

bool IsIndexed(const SurfaceFormat& format) { return format.kind == SurfaceFormat::Kind::Indexed8; }

int ColourBits(const SurfaceFormat& format) {
  return IsIndexed(format) ? 8 : std::popcount(format.redMask | format.greenMask | format.blueMask);
}

// Padding does not count: a 32-bit format without alpha uses 24 bits, and 555 uses 15.
// `WantedBits` follows the same rule, so that a perfect match has a distance of 0.
int UsedBits(const SurfaceFormat& format) {
  return ColourBits(format) + std::popcount(format.alphaMask);
}

/// Formats with three or four bits to a colour would show bands.
bool IsWorthUsing(const SurfaceFormat& format) {
  if (IsIndexed(format)) return true;
  const int red = std::popcount(format.redMask);
  const bool fourBitsEach =
      red == 4 && std::popcount(format.greenMask) == 4 && std::popcount(format.blueMask) == 4;
  return format.kind == SurfaceFormat::Kind::Rgb && format.bitsPerPixel > 8 && red != 3 &&
         !fourBitsEach;
}

PixelCode TexturePixelCode(const SurfaceFormat& format) {
  if (IsIndexed(format)) return PixelCode::Indexed8;
  const bool alpha = format.alphaMask != 0;
  const int green = std::popcount(format.greenMask);
  if (format.bitsPerPixel <= 16) {
    if (alpha) return green == 4 ? PixelCode::Argb4444 : PixelCode::Argb1555;
    return green == 6 ? PixelCode::Rgb565 : PixelCode::Rgb555;
  }
  if (format.bitsPerPixel == 24) return PixelCode::Rgb24;
  return alpha ? PixelCode::Argb32 : PixelCode::Rgb32;
}

int WantedBits(PixelCode code) {
  if (code == PixelCode::Rgb555) return 15;
  if (code == PixelCode::Rgb32) return 24;
  return 8 * PixelFormat(code).BytesPerPixel();
}

}  // namespace

TextureFormatTable::TextureFormatTable(std::span<const SurfaceFormat> offered) {
  for (const SurfaceFormat& format : offered) {
    if (IsWorthUsing(format)) formats_.push_back({format, TexturePixelCode(format)});
    if (formats_.size() == kMaxFormats) break;
  }
}

const TextureFormatRecord* TextureFormatTable::Choose(PixelCode picture, int bitBudget) const {
  const auto distance = [&](const TextureFormatRecord& format) {
    return std::abs(UsedBits(format.surface) - WantedBits(picture));
  };
  const TextureFormatRecord *first = nullptr, *nearest = nullptr;
  for (const TextureFormatRecord& format : formats_) {
    if (IsIndexed(format.surface) && !PixelFormat(picture).HasAlpha()) continue;
    // This is kept as a fallback for when every suitable format is over the budget.
    if (!first) first = &format;
    if (UsedBits(format.surface) > bitBudget) continue;
    // A tie keeps the earlier format. For `Rgb32` and a budget of 16, 565 is 8 bits away and 555
    // is 9, so 565 wins.
    if (!nearest || distance(format) < distance(*nearest)) nearest = &format;
  }
  if (nearest || first) return nearest ? nearest : first;
  return formats_.empty() ? nullptr : &formats_.front();
}

const TextureFormatRecord* TextureFormatTable::ChooseSmaller(PixelCode failed,
                                                             int bitBudget) const {
  const int bytes = PixelFormat(failed).BytesPerPixel();
  // A 24-bit format keeps its own code here, so a smaller one turns up only through the budget or
  // for want of a 24-bit format.
  PixelCode wanted = failed;
  if (bytes == 4) wanted = failed == PixelCode::Argb32 ? PixelCode::Argb1555 : PixelCode::Rgb555;
  if (bytes == 2) wanted = PixelCode::Indexed8;
  const TextureFormatRecord* format = Choose(wanted, bitBudget);
  // `Choose` may go over the budget or return the failed format again. Asking for strictly fewer
  // bytes makes repeated retries come to an end.
  return format && PixelFormat(format->code).BytesPerPixel() < bytes ? format : nullptr;
}

int TextureBitBudget(int64_t freeVideoMemory, int64_t texels) {
  // This also guards the division below.
  if (texels == 0) return kFullTextureBudget;
  // When not even one byte each will fit, bad colours would be suffered for nothing.
  return freeVideoMemory / texels == 1 ? 8 : 16;
}

PixelSize ApplyDeviceTextureLimits(PixelSize size, const D3DDriverRecord& driver, bool powerVR) {
  const auto limit = [](int side, int smallest, int largest) {
    // The upper limit is applied last, so it wins if the two conflict.
    side = std::max(side, smallest);
    return largest > 0 ? std::min(side, largest) : side;
  };
  size = {limit(size.width, driver.smallestTexture.width, driver.largestTexture.width),
          limit(size.height, driver.smallestTexture.height, driver.largestTexture.height)};
  if (driver.squareTexturesOnly) size.width = size.height = std::min(size.width, size.height);
  if (powerVR) {
    const int side = std::clamp(size.width, 32, 256);
    // A width outside 32 to 256 makes the texture square: 512 x 128 becomes 256 x 256.
    if (side != size.width) size = {side, side};
  }
  return size;
}

}  // namespace loomcast
