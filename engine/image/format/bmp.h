// Uncompressed Windows bitmap files of 8 bits with a palette, or of 24 bits.
#pragma once

#include <string_view>

#include "engine/image/format/row_image_file.h"

namespace loomcast {

// Rows have a fixed stride, so each can be found from its number alone, without decoding the ones
// before it.
class BmpImageFile final : public RowImageFile {
 public:
  explicit BmpImageFile(std::string_view fileName)
      : RowImageFile(fileName, TransferFlag::BottomUp) {}

  PixelSize GetSize() const override { return KnownSize(); }

 private:
  ImageStatus CheckSignature() override;
  ImageStatus ReadHeader(ImageFileInfo& info) override;
  bool DecodeRow(int row, RowBuffer pixels) override;

  // `Rgb32` pictures lose their fourth byte and are stored with 24 bits.
  bool CanStore(PixelCode code) const override {
    return code == PixelCode::Indexed8 || code == PixelCode::Rgb32;
  }
  ImageStatus BeginFile() override;
  ImageStatus EncodeRow(int row, RowView pixels) override;

  void SetLayout(int width, int bitCount, bool topDown, int64_t dataOffset);
  void SeekRow(int row);

  // `SetLayout` sets these four together; `SeekRow` and the row methods depend on them.
  int bitCount_ = 0;
  bool topDown_ = false;
  // 64 bits wide, so that stride times row is not computed in `int`.
  int64_t stride_ = 0;
  int64_t dataOffset_ = 0;
};

}  // namespace loomcast
