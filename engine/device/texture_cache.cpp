/*
 * Keeps a map from picture handles to device textures in step with the scene. The wanted handles
 * are gathered afresh from the render settings and the materials, and synchronising deletes,
 * refreshes and creates entries to match them. A lookup that misses runs the same pass, so one
 * request can change the whole map.
 */
#include "engine/device/texture_cache.h"

#include <functional>
#include <set>

#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {
namespace {

bool HasPixels(ImageHandle handle) {
  const ImageBase* picture = ResolveImageHandle(handle);
  return picture && !picture->GetSize().IsEmpty();
}

std::set<ImageHandle> PicturesInUse() {
  std::set<ImageHandle> pictures{RenderSettings().background.picture};
  for (const MaterialRecord& material : Materials()) {
    if (material.colourMap != ColourMap::None) pictures.insert(material.picture);
  }
  // Filtering last also drops a background handle that resolves to nothing, so `Synchronise` can
  // dereference the picture without a test.
  std::erase_if(pictures, std::not_fn(HasPixels));
  return pictures;
}

DeviceStatus ToDeviceStatus(ImageStatus status) {
  switch (status) {
    case ImageStatus::Done:
      return DeviceStatus::Done;
    case ImageStatus::OutOfMemory:
      return DeviceStatus::OutOfMemory;
    case ImageStatus::Stopped:
      return DeviceStatus::Stopped;
    default:
      return DeviceStatus::Failed;
  }
}

}  // namespace

DeviceTextureCache& DeviceTextures() {
  static DeviceTextureCache cache;
  return cache;
}

void DeviceTextureCache::Release() {
  --useCount_;
  ClearUnlessShared(0);
}

void DeviceTextureCache::ClearUnlessShared(int ownUses) {
  if (useCount_ <= ownUses) textures_.clear();
}

DeviceStatus DeviceTextureCache::Synchronise(RenderDevice& device) {
  const std::set<ImageHandle> inUse = PicturesInUse();
  // Unused textures go before new ones are made, so the two need not be held at once.
  std::erase_if(textures_, [&](const auto& entry) { return !inUse.contains(entry.first); });

  for (const ImageHandle handle : inUse) {
    if (DeviceTexture* known = FindDeviceTexture(handle)) {
      known->Refresh();
      continue;
    }
    std::unique_ptr<DeviceTexture> texture = device.CreateTexture();
    const ImageStatus status =
        texture->LoadFromPicture(*ResolveImageHandle(handle), handle, TextureLoadMode::RoundDown);
    // Textures made before the failure stay in the map, so a later call refreshes them and goes on
    // to the missing ones.
    if (status != ImageStatus::Done) return ToDeviceStatus(status);
    textures_.emplace(handle, std::move(texture));
  }
  return DeviceStatus::Done;
}

DeviceTexture* DeviceTextureCache::FindDeviceTexture(ImageHandle picture) const {
  const auto entry = textures_.find(picture);
  return entry != textures_.end() ? entry->second.get() : nullptr;
}

DeviceTexture* DeviceTextureCache::FindOrCreateDeviceTexture(ImageHandle picture,
                                                             RenderDevice& device) {
  // Tested before the lookup, because the map may still hold a texture for a picture that has
  // since lost its pixels.
  if (!HasPixels(picture)) return nullptr;
  if (DeviceTexture* known = FindDeviceTexture(picture)) {
    known->Refresh();
    return known;
  }
  // The status is dropped because the lookup tells: the pass may have stopped at another picture
  // after making this one.
  Synchronise(device);
  return FindDeviceTexture(picture);
}

void DeviceTextureCache::ReloadAllTextures() {
  for (const auto& [picture, texture] : textures_) texture->Reload();
}

bool DeviceTextureCache::RestoreAllTextures() {
  bool restored = true;
  // `&=` does not short-circuit, so textures after a failed one are still restored.
  for (const auto& [picture, texture] : textures_) restored &= texture->Restore();
  return restored;
}

DeviceStatus CreateDeviceTextures() {
  RenderDevice* const device = GetHostRenderDevice();
  return device ? DeviceTextures().Synchronise(*device) : DeviceStatus::Done;
}

bool IsImageUsedByMaterials(ImageHandle picture) {
  // Unlike `PicturesInUse`, this does not ask for pixels, so an empty picture can count as used.
  return std::ranges::any_of(Materials(), [&](const MaterialRecord& material) {
    return material.picture == picture && material.colourMap != ColourMap::None;
  });
}

bool IsImageUsedAsTexture(ImageHandle picture) {
  return picture == RenderSettings().background.picture || IsImageUsedByMaterials(picture);
}

int64_t TotalTexelCount(RenderDevice& device) {
  const std::unique_ptr<DeviceTexture> sample = device.CreateTexture();
  int64_t total = 0;
  for (const ImageHandle picture : PicturesInUse()) total += sample->TexelCountFor(picture);
  return total;
}

}  // namespace loomcast
