// What the scene and the software renderer remember about a picture. Every picture carries one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/flags.h"

namespace loomcast {

enum class TextureCacheFlag : uint32_t {
  /// In use by the scene itself, as its background picture.
  Background = 0x01,
  /// In use by the scene itself, as its foreground picture.
  Foreground = 0x02,
  /// A placeholder will do, because a media source supplies the pixels.
  PlaceholderAllowed = 0x04,
  /// `preparedData` no longer matches the pixels.
  PreparedDataStale = 0x08,
  /// A placeholder, thumbnail or reflection picture that was made for a material.
  MadeForMaterial = 0x10,
  /// Only a forced purge deletes the picture while nothing uses it.
  KeepWhenUnused = 0x40,
};

struct TextureCacheRecord {
  Flags<TextureCacheFlag> flags;
  /// References from materials and links. The registry purges pictures whose count is 0.
  uint16_t useCount = 0;
  /// Set once the picture was loaded, refreshed or released: it needs no refresh before a save.
  bool upToDate = false;
  /// The renderer's mip pyramid, kept from frame to frame.
  std::vector<uint8_t> preparedData;
  /// The picture's content version when `preparedData` was built: pixels repainted in place
  /// since then leave the pyramid stale.
  uint32_t preparedVersion = 0;

  void FreeImageCacheStorage() { preparedData = std::vector<uint8_t>(); }
};

}  // namespace loomcast
