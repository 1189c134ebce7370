// The device textures of the scene's pictures: one for each picture that colours a material or is
// the background.
//
// A pointer to a texture lasts until the cache is next synchronised or loses its last user.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/device/device_texture.h"
#include "engine/device/render_device.h"

namespace loomcast {

class DeviceTextureCache {
 public:
  /// A device is a user while it is attached with textures on. The last one out empties the cache.
  void AddRef() { ++useCount_; }
  void Release();
  /// Empties the cache, unless it has more users than `ownUses`.
  void ClearUnlessShared(int ownUses);
  /// For a device that is about to let go of what its textures are made of.
  void Clear() { textures_.clear(); }

  /// Makes the missing textures, of the kind that `device` wants, refreshes the others, and deletes
  /// those whose picture is no longer used. Pictures without pixels get none. It stops at the first
  /// texture that cannot be made.
  DeviceStatus Synchronise(RenderDevice& device);

  /// Null when the picture has none.
  DeviceTexture* FindDeviceTexture(ImageHandle picture) const;
  /// The picture's texture, up to date, after synchronising if need be. Null when it gets none.
  DeviceTexture* FindOrCreateDeviceTexture(ImageHandle picture, RenderDevice& device);

  void ReloadAllTextures();
  /// Whether all of them came back.
  bool RestoreAllTextures();

 private:
  std::map<ImageHandle, std::unique_ptr<DeviceTexture>> textures_;
  int useCount_ = 0;
};

DeviceTextureCache& DeviceTextures();

/// Synchronises the cache for the host's device. Without a device it does nothing.
DeviceStatus CreateDeviceTextures();

bool IsImageUsedByMaterials(ImageHandle picture);
/// By materials or as the background.
bool IsImageUsedAsTexture(ImageHandle picture);

/// The texels that `device` would need for all the pictures in use.
int64_t TotalTexelCount(RenderDevice& device);

}  // namespace loomcast
