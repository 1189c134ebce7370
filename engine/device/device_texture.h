// A copy of a picture in the size and the form that a device draws with.
#pragma once

#include <cstdint>

#include "engine/core/path.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"

namespace loomcast {

/// The size of a texture, and how its picture gets there.
enum class TextureLoadMode {
  OwnSize = 0,
  OwnSizeFlipped = 1,
  RoundDown = 2,  ///< To a power of two, by area averaging.
  RoundUp = 3,
  RoundDownQuickly = 4,  ///< By the nearest pixel, for pictures that keep changing.
};

class DeviceTexture : public Bitmap {
 public:
  static constexpr int kMaxTextureSide = 1024;

  /// `BadArguments` for a picture without area. When only the filling fails, the texture keeps what
  /// it got and counts as loaded.
  [[nodiscard]] virtual ImageStatus LoadFromPicture(ImageBase& picture, ImageHandle handle,
                                                    TextureLoadMode mode);

  /// Loads the picture again if its pixels or its file have changed, and says whether they had.
  bool Refresh();

  /// Differs after every load, of this texture or any other.
  uint64_t Revision() const { return revision_; }

  int RoundTextureSize(int side) const;
  /// The texels that a texture like this one would take for the picture.
  int64_t TexelCountFor(ImageHandle handle) const;

  /// For a device that keeps a copy in video memory: sends it again, and brings back a lost one.
  virtual void Reload() {}
  virtual bool Restore() { return true; }

  void WriteRow(int row, RowView pixels, const PixelFormat& format) override;

 protected:
  /// Applies the device's limits to a rounded size.
  virtual PixelSize AdjustTextureSize(PixelSize size) const { return size; }
  virtual void AfterLoad() {}

  /// Notes that the texture now stands for the picture as it is.
  void RememberSource(const ImageBase& picture, ImageHandle handle, TextureLoadMode mode);

 private:
  PixelSize TextureSizeFor(PixelSize picture) const;
  ImageStatus Fill(ImageBase& picture);
  ImageStatus CopyFlipped(ImageBase& picture);

  ImageHandle source_;
  String sourceName_;
  TextureLoadMode mode_ = TextureLoadMode::RoundDown;
  uint64_t revision_ = 0;
};

}  // namespace loomcast
