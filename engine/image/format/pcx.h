// PCX files. Those of up to 8 bits per pixel are read, in any split into planes, and 8-bit ones are
// written. A 24-bit file is recognised, but its rows are refused.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/image/format/row_image_file.h"

namespace loomcast {

class PcxImageFile final : public RowImageFile {
 public:
  explicit PcxImageFile(std::string_view fileName) : RowImageFile(fileName) {}

 private:
  ImageStatus CheckSignature() override;
  ImageStatus ReadHeader(ImageFileInfo& info) override;
  bool DecodeRow(int row, RowBuffer pixels) override;

  bool CanStore(PixelCode code) const override { return code == PixelCode::Indexed8; }
  ImageStatus BeginFile() override;
  ImageStatus EncodeRow(int row, RowView pixels) override;

  size_t bitsPerPlane_ = 0;
  size_t planes_ = 0;
  size_t bytesPerLine_ = 0;  ///< Of one plane.
};

}  // namespace loomcast
