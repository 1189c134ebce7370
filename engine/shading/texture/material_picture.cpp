#include "engine/shading/texture/material_picture.h"

#include <memory>
#include <string>

#include "engine/image/image_base.h"
#include "engine/image/image_file.h"
#include "engine/image/streamed_image.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "engine/shading/texture/texture_slots.h"

namespace loomcast {

namespace {

/// A copy of the picture's file that holds one row at a time; null when it cannot be opened.
std::unique_ptr<ImageBase> OpenStreamedCopy(const ImageBase& picture) {
  const ImageFile* file = picture.GetSourceFile();
  if (!file) return nullptr;
  auto copy =
      std::make_unique<StreamedImage>(std::string(picture.GetSourceFileName()), file->GetFileType(),
                                      picture.GetSize(), PixelCode::Argb32, OpenMode::Read);
  if (!copy->IsStreamedImageOpen()) return nullptr;
  return copy;
}

/// The picture's pyramid no longer matches its pixels, or there is none.
bool PyramidIsStale(const ImageBase& picture) {
  const TextureCacheRecord& cache = picture.TextureCache();
  return cache.preparedData.empty() || cache.flags.Has(TextureCacheFlag::PreparedDataStale) ||
         cache.preparedVersion != picture.ContentVersion() ||
         cache.preparedData.size() != MipBlockSize(picture);
}

/// Serves a picture that is not in memory from a copy of its file: the one the slots hold, or a
/// new one. False when no copy could be had.
bool UseSeparatePicture(TextureSlotTable& slots, ImageHandle handle, const ImageBase& picture,
                        MaterialRenderRecord& record) {
  const std::optional<TextureSlotEntry> entry = slots.FindTextureSlot(handle);
  ImageBase* separate = entry ? entry->ownPicture : nullptr;
  if (!separate) {
    std::unique_ptr<ImageBase> copy = OpenStreamedCopy(picture);
    separate = copy.get();
    if (!copy || !slots.AddTextureSlot(handle, TextureSlotKind::OwnPicture, std::move(copy))) {
      return false;
    }
    record.secondFlags.Set(MaterialSecondFlag::FramePictureMade);
  }
  record.separatePicture = separate;
  record.pictureSource = PictureSourceKind::FramePicture;
  return true;
}

/// Serves the picture through its mip pyramid, building it when it is missing or stale. False,
/// with the request and the block dropped, when the picture cannot have one.
bool UseMipPyramid(TextureSlotTable& slots, ImageHandle handle, ImageBase& picture,
                   MaterialRenderRecord& record) {
  TextureCacheRecord& cache = picture.TextureCache();
  if (PyramidIsStale(picture)) {
    if (BuildMipPyramid(picture, cache.preparedData) != MipStatus::Built) {
      cache.FreeImageCacheStorage();
      record.mipPyramidRequested = false;
      return false;
    }
    cache.flags.Clear(TextureCacheFlag::PreparedDataStale);
    cache.preparedVersion = picture.ContentVersion();
  }
  // Without a slot the pyramid is still the picture's own; only its release is not this frame's.
  (void)slots.AddTextureSlot(handle, TextureSlotKind::MipPyramid);
  record.pictureSource = PictureSourceKind::Decoded;
  return true;
}

}  // namespace

PictureAccess AccessFor(const ImageBase& picture, bool prepare) {
  return {.prepare = prepare,
          .outputSizedPass = RenderSettings().flags.Has(SceneRenderFlag::OutputSizedPasses),
          .resident = picture.IsImageResident()};
}

PixelSize AcquireMaterialPicture(TextureSlotTable& slots, ImageHandle handle,
                                 MaterialRenderRecord& record, const PictureAccess& access) {
  record.separatePicture = nullptr;
  record.pictureSource = PictureSourceKind::None;
  ImageBase* picture = ResolveImageHandle(handle);
  if (!picture) return {};
  if (picture->IsLiveSource()) {
    record.pictureSource = PictureSourceKind::LiveSource;
    return {};
  }
  record.pictureSource = PictureSourceKind::InPlace;
  if (access.prepare) {
    if (access.outputSizedPass && !access.resident) {
      (void)UseSeparatePicture(slots, handle, *picture, record);
    }
    if (record.pictureSource == PictureSourceKind::InPlace && record.mipPyramidRequested) {
      (void)UseMipPyramid(slots, handle, *picture, record);
    }
  }
  if (record.pictureSource == PictureSourceKind::InPlace) {
    (void)slots.AddTextureSlot(handle, TextureSlotKind::Picture);
  }
  return record.separatePicture ? record.separatePicture->GetSize() : picture->GetSize();
}

void ReleaseMaterialPicture(MaterialRenderRecord& record) {
  record.separatePicture = nullptr;
  record.secondFlags.Clear(MaterialSecondFlag::FramePictureMade);
  if (record.pictureSource == PictureSourceKind::FramePicture) {
    record.pictureSource = PictureSourceKind::None;
  }
}

MaterialPicture GetMaterialPicture(const MaterialRenderRecord& record) {
  if (record.pictureSource == PictureSourceKind::FramePicture) {
    if (!record.separatePicture) return {};
    const PixelSize size = record.separatePicture->GetSize();
    return {record.separatePicture, {}, record.pictureSource, size.width, size.height};
  }
  // The frame's records hold their picture without a counted reference; the picture outlives the
  // frame, and the samplers only read it.
  auto* picture = const_cast<ImageBase*>(record.texturePicture);
  if (picture == nullptr || record.pictureSource == PictureSourceKind::None) return {};
  MaterialPicture result{picture, {}, record.pictureSource, 0, 0};
  if (record.pictureSource == PictureSourceKind::LiveSource) {
    // Mapped by the size that the frame's record took from the source.
    result.width = record.textureWidth;
    result.height = record.textureHeight;
    return result;
  }
  const PixelSize size = picture->GetSize();
  result.width = size.width;
  result.height = size.height;
  if (record.pictureSource == PictureSourceKind::Decoded) {
    // Empty once the frame's end freed it: the layer then samples the picture alone.
    result.mipPyramid = CopyTextureInfo(picture->TextureCache().preparedData).block;
  }
  return result;
}

PixelSize GetMaterialPictureSize(const MaterialRenderRecord& record) {
  const MaterialPicture picture = GetMaterialPicture(record);
  return {picture.width, picture.height};
}

}  // namespace loomcast
