// Owns pictures and hands out handles to them.
//
// Every picture of the scene lives once in the engine's registry. A pointer to a picture stays
// valid until that picture is replaced, unregistered, purged or cleared; keep handles instead.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/image/image_base.h"
#include "engine/image/image_handle.h"
#include "engine/image/image_status.h"

namespace loomcast {

/// What a purge must know of the layers that hold pictures without counting their use.
class ImageHolders {
 public:
  virtual ~ImageHolders() = default;

  /// Whether this is the scene's background or foreground picture, which are never purged.
  virtual bool IsReservedImage(ImageHandle handle) const = 0;
  /// The picture is about to be purged: its media source has to go.
  virtual void OnImagePurged(ImageHandle handle) = 0;
};

struct RegisteredImage {
  ImageHandle handle;
  ImageBase& image;
};

struct ImageLoadResult {
  ImageStatus status;
  /// Empty unless the status is `Done`.
  ImageHandle handle;
};

enum class PurgeMode {
  /// Spares pictures flagged `KeepWhenUnused`.
  Normal,
  Force,
};

class ImageRegistry {
 public:
  /// `holders` is not owned and may be null.
  void SetHolders(ImageHolders* holders) { holders_ = holders; }

  /// Takes the picture over. Null gives the empty handle.
  ImageHandle RegisterImage(std::unique_ptr<ImageBase> image);
  /// Makes `handle` and every copy of it designate `image`; deletes the picture it had, if any.
  /// With an empty handle this is `RegisterImage`. Returns the picture's handle.
  ImageHandle ReplaceRegisteredImage(std::unique_ptr<ImageBase> image, ImageHandle handle);
  void UnregisterImage(ImageHandle handle);
  /// Deletes the pictures that were registered later than `last`; all of them for the empty handle.
  void UnregisterImagesAfter(ImageHandle last);
  void ClearImageRegistry();

  /// The handle's picture, or null.
  ImageBase* ResolveImageHandleIn(ImageHandle handle) const;
  /// The first picture bound to a file of this name, without regard to case; empty when none is.
  ImageHandle FindImageByName(std::string_view fileName) const;
  /// As `FindImageByName`, but loads and registers the file when no picture has it yet.
  [[nodiscard]] ImageLoadResult FindOrLoadImage(std::string_view fileName);

  /// The pictures from first registered to last. The list is a copy, so a walk may register
  /// pictures and unregister the one in hand.
  std::vector<RegisteredImage> RegisteredImages() const;

  /// Arms the next purge when some picture has no users.
  void CheckForUnusedImages();
  /// Deletes the pictures that have no users, provided a check has armed it.
  void PurgeUnusedImages(PurgeMode mode);
  /// A check and a normal purge.
  void RunImageHousekeeping();

 private:
  bool IsInUse(ImageHandle handle, const ImageBase& image) const;

  /// Nodes are numbered in rising order and never reused.
  std::map<ImageHandle, std::unique_ptr<ImageBase>> images_;
  uint32_t lastNode_ = 0;
  bool purgeArmed_ = false;
  ImageHolders* holders_ = nullptr;
};

/// The engine's registry, in which `ResolveImageHandle` looks.
ImageRegistry& GetImageRegistry();

}  // namespace loomcast
