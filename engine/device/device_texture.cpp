/*
 * Keeps a 32-bit copy of a picture in a size that suits a device. `LoadFromPicture` works out the
 * size from the mode, allocates the bitmap, fills it by a scaler or a flipped copy, and records
 * the picture's handle, name and content version. `Refresh` compares that record with the picture
 * as it is now and loads again if they differ.
 */
#include "engine/device/device_texture.h"

#include <bit>
#include <vector>

#include "engine/image/filter/point_scale_filter.h"
#include "engine/image/filter/scale_filter.h"

namespace loomcast {

int DeviceTexture::RoundTextureSize(int side) const {
  if (mode_ == TextureLoadMode::OwnSize || mode_ == TextureLoadMode::OwnSizeFlipped) return side;
  // A side of 300 becomes 256 or 512, depending on the direction, and 3000 is first cut to 1024. A
  // side of 1 stays 1 when rounding down but becomes 2 when rounding up.
  const auto limited = static_cast<unsigned>(std::clamp(side, 1, kMaxTextureSide));
  const bool down =
      mode_ == TextureLoadMode::RoundDown || mode_ == TextureLoadMode::RoundDownQuickly;
  return static_cast<int>(down ? std::bit_floor(limited) : std::max(std::bit_ceil(limited), 2u));
}

PixelSize DeviceTexture::TextureSizeFor(PixelSize picture) const {
  return AdjustTextureSize({RoundTextureSize(picture.width), RoundTextureSize(picture.height)});
}

int64_t DeviceTexture::TexelCountFor(ImageHandle handle) const {
  const ImageBase* picture = ResolveImageHandle(handle);
  if (!picture || picture->GetSize().IsEmpty()) return 0;
  const PixelSize size = TextureSizeFor(picture->GetSize());
  // One side is widened first, so the product is computed in 64 bits.
  return int64_t{size.width} * size.height;
}

ImageStatus DeviceTexture::LoadFromPicture(ImageBase& picture, ImageHandle handle,
                                           TextureLoadMode mode) {
  // Set before the size is worked out, since both the rounding and `Fill` go by `mode_`.
  mode_ = mode;
  source_ = handle;
  if (picture.GetSize().IsEmpty()) return ImageStatus::BadArguments;

  const ImageStatus allocated =
      ReallocateBitmap(TextureSizeFor(picture.GetSize()), PixelCode::Argb32);
  if (allocated != ImageStatus::Done) return allocated;

  const ImageStatus filled = Fill(picture);
  // Recorded even if filling failed. Otherwise `Refresh` would find a difference and load the same
  // pixels again on each call.
  RememberSource(picture, handle, mode);
  AfterLoad();
  return filled;
}

void DeviceTexture::RememberSource(const ImageBase& picture, ImageHandle handle,
                                   TextureLoadMode mode) {
  static uint64_t lastRevision = 0;
  revision_ = ++lastRevision;
  mode_ = mode;
  source_ = handle;
  sourceName_.Assign(picture.GetSourceFileName());
  SetContentVersion(picture.ContentVersion());
}

ImageStatus DeviceTexture::Fill(ImageBase& picture) {
  const PictureShape from{picture.GetSize()}, to{GetSize()};
  const auto connect = [&](SurfaceFilter& filter) {
    filter.AddFilterInput(&picture);
    filter.AddFilterOutput(this);
  };

  switch (mode_) {
    case TextureLoadMode::OwnSize:
    case TextureLoadMode::RoundDown:
    case TextureLoadMode::RoundUp: {
      ScaleFilter filter;
      filter.SetupScaleFilter(from, to, std::nullopt, std::nullopt, FitMode::Stretch);
      connect(filter);
      return filter.RunScaleFilter(AbortPolling::Off);
    }
    case TextureLoadMode::RoundDownQuickly: {
      PointScaleFilter filter;
      filter.SetupPointScale(from, to, FitMode::Stretch);
      connect(filter);
      return filter.RunPointScale();
    }
    case TextureLoadMode::OwnSizeFlipped:
      return CopyFlipped(picture);
  }
  return ImageStatus::NotSupported;
}

ImageStatus DeviceTexture::CopyFlipped(ImageBase& picture) {
  const auto [width, height] = picture.GetSize();
  const PixelFormat format = picture.GetPixelFormat();
  std::vector<uint8_t> buffer(format.RowBytes(width));
  for (int row = 0; row < height; ++row) {
    // In a picture 4 rows high, row 0 is written to the strip from 3 to 4 and row 3 to the strip
    // from 0 to 1. The buffer holds a single row and is used again for the next.
    WriteRect({0, height - 1 - row, width, height - row}, picture.ReadRow(buffer, row, format),
              format);
  }
  return ImageStatus::Done;
}

void DeviceTexture::WriteRow(int row, RowView pixels, const PixelFormat& format) {
  WriteRect({0, row, GetSize().width, row + 1}, pixels, format);
}

bool DeviceTexture::Refresh() {
  ImageBase* const picture = ResolveImageHandle(source_);
  if (!picture) return false;

  const std::string_view name = picture->GetSourceFileName();
  const bool newPixels = picture->ContentVersion() != ContentVersion();
  // A picture without a name cannot count as renamed; only its content version matters then.
  if (!newPixels && (name.empty() || sourceName_.Equals(name))) return false;
  // After a failure the texture is as good as it can be made; drawing goes on with that.
  (void)LoadFromPicture(*picture, source_, newPixels ? TextureLoadMode::RoundDownQuickly : mode_);
  return true;
}

}  // namespace loomcast
