// A picture that the registry can hold: a surface with addressable pixels, a texture cache record
// and, optionally, the image file that it is read from and saved to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/image/fit.h"
#include "engine/image/surface.h"
#include "engine/image/texture_cache_record.h"

namespace loomcast {

class ImageFile;
class LiveSourceRecord;

/// The format that a load leaves a picture in.
enum class LoadFormat {
  FromFile,
  KeepCurrent,
};

class ImageBase : public Surface {
 public:
  ImageBase();
  ~ImageBase() override;

  PixelFormat GetPixelFormat() const override = 0;
  RowView ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) override = 0;
  RowView ReadRect(RowBuffer buffer, const PixelRect& rect, const PixelFormat& wanted) override = 0;

  /// The width of a pixel over its height.
  virtual double GetPixelAspect() const = 0;
  /// How mappers fit the picture into a frame.
  virtual FitMode GetFitMode() const = 0;
  /// Whether the texels are computed on demand instead of stored.
  virtual bool IsLiveSource() const = 0;
  /// What computes a live source's texels; null for stored pictures, and for a live source that
  /// has nothing to compute them (its samples then leave the colour as it was).
  virtual const LiveSourceRecord* GetLiveSourceRecord() const { return nullptr; }
  /// Null without pixels. Samplers call this per texel, so the position is not checked.
  virtual uint8_t* PixelAddress(int x, int y) = 0;
  /// The bytes of pixel storage held in memory.
  virtual size_t GetBufferSize() const = 0;

  /// Reads the whole picture from the bound file, and on the way sends a letterboxed copy to
  /// `copyTarget` when there is one.
  [[nodiscard]] virtual ImageStatus LoadFromSourceFile(
      Surface* copyTarget = nullptr, LoadFormat format = LoadFormat::FromFile) = 0;
  [[nodiscard]] virtual ImageStatus SaveToSourceFile(const FilePixelFormat& fileFormat) = 0;

  /// Every kind of picture in the engine is valid and counts as held in memory.
  bool IsImageValid() const { return true; }
  bool IsImageResident() const { return true; }

  /// Binds the picture to `file`, or to none, in place of the file bound before.
  void SetSourceFile(std::unique_ptr<ImageFile> file, SaveFlags saveFlags = {});
  ImageFile* GetSourceFile() const { return sourceFile_.get(); }
  /// Empty when no file is bound.
  std::string_view GetSourceFileName() const;
  SaveFlags GetSaveFlags() const { return saveFlags_; }

  TextureCacheRecord& TextureCache() { return textureCache_; }
  const TextureCacheRecord& TextureCache() const { return textureCache_; }

  /// Whoever replaces the pixels in place raises the version, so that device textures are remade.
  uint32_t ContentVersion() const { return contentVersion_; }
  void RaiseContentVersion() { ++contentVersion_; }
  void SetContentVersion(uint32_t version) { contentVersion_ = version; }

 private:
  TextureCacheRecord textureCache_;
  std::unique_ptr<ImageFile> sourceFile_;
  SaveFlags saveFlags_;
  uint32_t contentVersion_ = 1;
};

}  // namespace loomcast
