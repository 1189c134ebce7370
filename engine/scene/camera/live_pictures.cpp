/*
 * Walks the registered images and marks those that are in use but stale as up to date, setting the
 * reference viewport for them first. A single one that is not a live source turns the result false
 * and moves the viewport to the size of the views' target.
 */
#include "engine/scene/camera/live_pictures.h"

#include <algorithm>

#include "engine/image/image_registry.h"
#include "engine/image/image_system.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/hooks.h"

namespace loomcast {
namespace {

bool NeedsRefresh(const ImageBase& image) {
  const TextureCacheRecord& cache = image.TextureCache();
  const bool inUse = cache.useCount != 0 ||
                     cache.flags.HasAny(TextureCacheFlag::Background, TextureCacheFlag::Foreground);
  // Live sources stay stale during an environment map pass, so a call after it can still pick them
  // up.
  const bool beingRendered =
      GetImageSystem().GetRenderPass().environmentMap && image.IsLiveSource();
  return inUse && !cache.upToDate && !cache.flags.Has(TextureCacheFlag::MadeForMaterial) &&
         !beingRendered;
}

}  // namespace

bool RefreshLivePictures(std::span<const ImageHandle> skipped) {
  bool allLive = true;
  for (const auto& [handle, image] : GetImageRegistry().RegisteredImages()) {
    if (!NeedsRefresh(image) || std::ranges::find(skipped, handle) != skipped.end()) continue;
    SetViewportRect(kReferenceViewport);
    allLive = allLive && image.IsLiveSource();
    image.TextureCache().upToDate = true;
  }

  if (!allLive) {
    const PixelSize target = Views().TargetSize();
    SetViewportRect(Viewport::OfSize(target.width, target.height));
  }
  return allLive;
}

}  // namespace loomcast
