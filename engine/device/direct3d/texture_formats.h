// The format and the size in which a Direct3D driver gets a texture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/device/direct3d/drivers.h"
#include "engine/device/direct3d/surface_format.h"

namespace loomcast {

/// Bits per texel that leave out no format.
inline constexpr int kFullTextureBudget = 32;

struct TextureFormatRecord {
  SurfaceFormat surface;
  PixelCode code;  ///< The engine's name for it.
};

class TextureFormatTable {
 public:
  static constexpr size_t kMaxFormats = 50;

  TextureFormatTable() = default;
  /// Takes those of a device's formats that are worth drawing with.
  explicit TextureFormatTable(std::span<const SurfaceFormat> offered);

  std::span<const TextureFormatRecord> Formats() const { return formats_; }

  /// The format that is nearest in bits to `picture` and has no more than `bitBudget`, if any has.
  /// Null only when the table is empty.
  const TextureFormatRecord* Choose(PixelCode picture, int bitBudget) const;
  /// What to try when there was no memory for `failed`. Null unless it takes fewer bytes.
  const TextureFormatRecord* ChooseSmaller(PixelCode failed, int bitBudget) const;

 private:
  std::vector<TextureFormatRecord> formats_;
};

/// The bits per texel with which that many texels fit in video memory.
int TextureBitBudget(int64_t freeVideoMemory, int64_t texels);

PixelSize ApplyDeviceTextureLimits(PixelSize size, const D3DDriverRecord& driver, bool powerVR);

}  // namespace loomcast
