/*
 * Keeps pictures in a map ordered by handle, and finds, loads, replaces and purges them. Node
 * numbers come from a rising counter that clearing does not reset, so map order is the order of
 * registration; the name search, the listing and `UnregisterImagesAfter` depend on that. A purge
 * does nothing until a check has found an unused picture, and it disarms itself when it ends.
 */
#include "engine/image/image_registry.h"

#include <algorithm>

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "platform/code_page.h"

namespace loomcast {

ImageHandle ImageRegistry::RegisterImage(std::unique_ptr<ImageBase> image) {
  if (!image) return {};
  // Counting up before use gives the first picture node 1 and leaves 0 to the empty handle.
  const ImageHandle handle(++lastNode_);
  images_.emplace(handle, std::move(image));
  return handle;
}

ImageHandle ImageRegistry::ReplaceRegisteredImage(std::unique_ptr<ImageBase> image,
                                                  ImageHandle handle) {
  if (!handle) return RegisterImage(std::move(image));
  if (image) {
    // If the handle's picture is already gone, this makes a new entry, and old copies of the
    // handle resolve again.
    images_[handle] = std::move(image);
  } else {
    UnregisterImage(handle);
  }
  return handle;
}

void ImageRegistry::UnregisterImage(ImageHandle handle) { images_.erase(handle); }

void ImageRegistry::UnregisterImagesAfter(ImageHandle last) {
  // With nodes 1 to 5 and `last` at 3, pictures 4 and 5 go. `last` need not be registered itself,
  // and the empty handle's 0 lies below every node.
  images_.erase(images_.upper_bound(last), images_.end());
}

void ImageRegistry::ClearImageRegistry() {
  images_.clear();
  purgeArmed_ = false;
}

ImageBase* ImageRegistry::ResolveImageHandleIn(ImageHandle handle) const {
  const auto found = images_.find(handle);
  return found == images_.end() ? nullptr : found->second.get();
}

ImageHandle ImageRegistry::FindImageByName(std::string_view fileName) const {
  for (const auto& [handle, image] : images_) {
    if (image->GetSourceFile() && EqualsIgnoringCase(image->GetSourceFileName(), fileName))
      return handle;
  }
  return {};
}

ImageLoadResult ImageRegistry::FindOrLoadImage(std::string_view fileName) {
  if (const ImageHandle known = FindImageByName(fileName)) return {ImageStatus::Done, known};

  // Only a file that does not open has no type.
  const ImageFileType type = ProbeImageFile(fileName);
  if (type.code == ImageFileTypeCode::Unknown) return {ImageStatus::CannotOpen, {}};

  auto bitmap = std::make_unique<Bitmap>(fileName, type);
  const ImageStatus status = bitmap->LoadFromSourceFile();
  // `bitmap` still owns the picture here, so a failed load deletes it and uses up no node.
  if (status != ImageStatus::Done) return {status, {}};
  return {status, RegisterImage(std::move(bitmap))};
}

std::vector<RegisteredImage> ImageRegistry::RegisteredImages() const {
  std::vector<RegisteredImage> list;
  list.reserve(images_.size());
  for (const auto& [handle, image] : images_) list.push_back({handle, *image});
  return list;
}

bool ImageRegistry::IsInUse(ImageHandle handle, const ImageBase& image) const {
  return image.TextureCache().useCount != 0 || (holders_ && holders_->IsReservedImage(handle));
}

void ImageRegistry::CheckForUnusedImages() {
  // A check can arm the purge but not disarm it; when it is already armed, the scan is skipped.
  purgeArmed_ = purgeArmed_ || std::ranges::any_of(images_, [this](const auto& entry) {
                  return !IsInUse(entry.first, *entry.second);
                });
}

void ImageRegistry::PurgeUnusedImages(PurgeMode mode) {
  if (!purgeArmed_) return;
  for (auto entry = images_.begin(); entry != images_.end();) {
    const ImageHandle handle = entry->first;
    const ImageBase& image = *entry->second;
    const bool spared = mode == PurgeMode::Normal &&
                        image.TextureCache().flags.Has(TextureCacheFlag::KeepWhenUnused);
    if (!spared && !IsInUse(handle, image)) {
      // The holders are told first, while the handle still resolves. They may change the registry,
      // so `image` and `entry` must not be used after this call; erasing by handle does no harm if
      // the picture is gone.
      if (holders_) holders_->OnImagePurged(handle);
      UnregisterImage(handle);
    }
    // Found anew, because the holders may have changed the registry.
    entry = images_.upper_bound(handle);
  }
  purgeArmed_ = false;
}

void ImageRegistry::RunImageHousekeeping() {
  CheckForUnusedImages();
  PurgeUnusedImages(PurgeMode::Normal);
}

ImageRegistry& GetImageRegistry() {
  static ImageRegistry registry;
  return registry;
}

ImageBase* ResolveImageHandle(ImageHandle handle) {
  return GetImageRegistry().ResolveImageHandleIn(handle);
}

}  // namespace loomcast
