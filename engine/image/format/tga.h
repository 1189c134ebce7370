// TGA files: 8-bit indexed or grey, 16-bit grey with alpha, and 16, 24 or 32 bits of colour, plain
// or run-length encoded, with the origin in any corner.
// This is the engine's own format, used for picture sequences and the off-screen picture.
#pragma once

#include <string_view>

#include "engine/image/format/row_image_file.h"

namespace loomcast {

class TgaImageFile final : public RowImageFile {
 public:
  explicit TgaImageFile(std::string_view fileName)
      : RowImageFile(fileName, TransferFlag::BottomUp) {}
  ~TgaImageFile() override { Close(); }

  ImageFileType GetFileType() const override { return {ImageFileTypeCode::Tga}; }
  PixelSize GetSize() const override { return KnownSize(); }
  /// Writes nothing while the renderer draws an environment map.
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;

 private:
  ImageStatus CheckSignature() override { return ImageStatus::Done; }
  ImageStatus ReadHeader(ImageFileInfo& info) override;
  bool DecodeRow(int row, RowBuffer pixels) override;
  bool DithersToIndices() const override { return bytesPerPixel_ == 4; }

  bool CanStore(PixelCode code) const override;
  ImageStatus BeginFile() override;
  ImageStatus EncodeRow(int row, RowView pixels) override;
  ImageStatus FinishFile() override;

  void BeginRows(bool runLength, bool topDown, int64_t offset);
  int StoredIndex(int row) const { return topDown_ ? row : Info().size.height - 1 - row; }

  int bytesPerPixel_ = 0;
  bool greyWithAlpha_ = false;
  /// Only when reading: the file stores each row's rightmost pixel first.
  bool rightToLeft_ = false;
  bool topDown_ = false;
};

}  // namespace loomcast
