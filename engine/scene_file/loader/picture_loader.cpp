/*
 * Resolves each picture record of a scene file to a registered picture, and holds back what would
 * change the running scene. A record is matched in turn against the paths already known to be
 * missing, the registered pictures and the file on disk, and the host is asked when these fail.
 * What is found goes into the table, while the background, the foreground, the replaced bitmaps
 * and the live pictures are only noted. `Commit` applies them, so it belongs after the last
 * record.
 */
#include "engine/scene_file/loader/picture_loader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/host.h"
#include "engine/core/path.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_registry.h"
#include "engine/image/image_system.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/hooks.h"
#include "engine/scene/material/material_mapping.h"
#include "engine/scene/settings/background.h"

namespace loomcast {
namespace {

ImageHandle FindByFileName(std::string_view fileName) {
  // An empty name would otherwise match any registered picture whose own file name is empty.
  if (fileName.empty()) return {};
  for (const auto& [handle, image] : GetImageRegistry().RegisteredImages()) {
    if (EqualsIgnoringCase(FileNameOf(image.GetSourceFileName()), fileName)) return handle;
  }
  return {};
}

/// Null when the file cannot be read.
std::unique_ptr<Bitmap> ReadPictureFile(const ImageFileRecord& record) {
  std::unique_ptr<Bitmap> bitmap =
      GetImageSystem().CreateBitmapFromFile(record.path.Format(FilePath::kMaxPathSize));
  // With deferred pixels only the file's information is read here, so success does not mean that
  // the pixels are loaded.
  const ImageStatus status = record.flags.Has(ImageFileFlag::DeferPixels)
                                 ? bitmap->ReadSourceFileInfo()
                                 : bitmap->LoadFromSourceFile();
  return status == ImageStatus::Done ? std::move(bitmap) : nullptr;
}

/// Registers a new picture for the record. Empty when its file cannot be read.
ImageHandle CreatePicture(const ImageFileRecord& record) {
  constexpr PixelSize kStandInSize{16, 16};
  const bool isPlaceholder = record.flags.Has(ImageFileFlag::Placeholder);
  const bool allowsStandIn = record.flags.Has(ImageFileFlag::PlaceholderAllowed);

  ImageHandle picture;
  if (allowsStandIn && (isPlaceholder || Options().engine.usePlaceholderPictures)) {
    picture = GetImageRegistry().RegisterImage(
        GetImageSystem().CreateBitmap(kStandInSize, PixelCode::Argb32));
  } else if (isPlaceholder) {
    picture = CreateEnvironmentPicture();
  } else {
    picture = GetImageRegistry().RegisterImage(ReadPictureFile(record));
  }
  if (!picture) return {};

  TextureCacheRecord& cache = ResolveImageHandle(picture)->TextureCache();
  cache.upToDate = true;
  // A short record leaves the cache flags as the new picture has them.
  if (!record.IsShortForm()) {
    cache.flags.Set(TextureCacheFlag::MadeForMaterial, isPlaceholder);
    cache.flags.Set(TextureCacheFlag::PlaceholderAllowed, allowsStandIn);
  }
  return picture;
}

}  // namespace

bool PictureLoader::LoadImageFileRecord(ImageFileRecord record) {
  const std::optional<ImageHandle> picture = FindPicture(record);
  // The stop flag is tested after the search, because it may be raised while the host is being
  // asked. A missing picture is no failure: it returns true and enters nothing in the table.
  if (!picture || EngineStopFlag::IsRaised()) return false;
  if (!*picture) return true;

  table_.Enter(record.pictureNumber, *picture);
  if (record.flags.Has(ImageFileFlag::Background)) background_ = *picture;
  if (record.flags.Has(ImageFileFlag::Foreground)) foreground_ = *picture;
  return true;
}

std::optional<ImageHandle> PictureLoader::FindPicture(ImageFileRecord& record) {
  if (EqualsIgnoringCase(record.path.extension, "pro")) {
    if (!std::exchange(metProcedurePicture_, true)) AskHost(HostQuestionCode::ProcedurePicture);
    return ImageHandle();
  }

  // Placeholders and live pictures skip the search by file name and go straight to
  // `CreatePicture`.
  if (!record.flags.HasAny(ImageFileFlag::PlaceholderAllowed, ImageFileFlag::Placeholder)) {
    const auto known = std::ranges::find_if(
        missingFiles_, [&](const MissingFile& file) { return file.requested.Equals(record.path); });
    if (known != missingFiles_.end()) {
      if (!known->replacement) return ImageHandle();
      // The search goes on with the path that the host gave earlier, which normally finds the
      // picture registered then.
      record.path = *known->replacement;
    }
    if (const ImageHandle registered = FindByFileName(record.path.FileName())) return registered;

    const MissingPictures policy = Options().engine.missingPictures;
    // Without the host's help, a missing file either leaves the picture empty or stops the load. A
    // file that exists but cannot be read passes this test, and the host is asked about it after
    // all.
    if (policy != MissingPictures::AskHost && !record.path.Exists())
      return policy == MissingPictures::Skip ? std::optional(ImageHandle()) : std::nullopt;
  }

  const ImageHandle picture = CreatePicture(record);
  return picture ? picture : AskHostForPicture(record);
}

ImageHandle PictureLoader::AskHostForPicture(ImageFileRecord& record) {
  // The host gets the record's address and may change its path and flags, so the original values
  // are kept for the comparisons below.
  const FilePath requested = record.path;
  const bool wasLive = record.flags.Has(ImageFileFlag::PlaceholderAllowed);

  ImageHandle picture;
  for (bool first = true; !picture && !EngineStopFlag::IsRaised(); first = false) {
    // No answer counts as 0, which gives the picture up. Any other answer leads to another try,
    // even with the path unchanged.
    if (AskHost(HostQuestionCode::FileMissing, {HostArgument(&record), first}).value_or(0) == 0)
      break;
    if (!record.path.Equals(requested)) picture = RebindRegisteredPicture(record);
    if (!picture) picture = CreatePicture(record);
  }

  // A refusal is recorded too, as a path without a replacement, so later records with this path
  // stay empty without a question.
  missingFiles_.push_back({requested, picture ? std::optional(record.path) : std::nullopt});
  // Only a picture that the host itself turned into a live one needs a media source from `Commit`.
  if (picture && !wasLive && record.flags.Has(ImageFileFlag::PlaceholderAllowed))
    livePictures_.push_back(picture);
  return picture;
}

/// A registered picture of the name that the host gave is read anew from that file, for all users.
ImageHandle PictureLoader::RebindRegisteredPicture(const ImageFileRecord& record) {
  const ImageHandle picture = FindByFileName(record.path.FormatRelative());
  if (!picture) return {};
  // The new bitmap waits for `Commit`, so an abandoned load leaves the old picture as it was. If
  // the file cannot be read, the registered picture serves unchanged.
  if (std::unique_ptr<Bitmap> bitmap = ReadPictureFile(record))
    rebindings_.push_back({picture, std::move(bitmap)});
  return picture;
}

void PictureLoader::Commit() {
  for (auto& [picture, bitmap] : rebindings_) {
    const ImageBase& old = *ResolveImageHandle(picture);
    // The new bitmap takes over the flags and use count before it replaces the old one, as the
    // picture's users keep the same handle. Its version goes one up, say from 4 to 5, to show that
    // the content has changed.
    bitmap->TextureCache().flags = old.TextureCache().flags;
    bitmap->TextureCache().useCount = old.TextureCache().useCount;
    bitmap->SetContentVersion(old.ContentVersion() + 1);
    GetImageRegistry().ReplaceRegisteredImage(std::move(bitmap), picture);
  }
  rebindings_.clear();

  BuildLoadedPictureTable(table_);
  if (background_) SetBackgroundPicture(background_);
  if (foreground_) SetForegroundPicture(foreground_);
  for (const ImageHandle picture : livePictures_) Observer().FindOrCreateMediaSource(picture);
}

}  // namespace loomcast
