// JPEG files, colour or grey, through libjpeg. The library's errors become a status.
#pragma once

#include <memory>
#include <string_view>

#include "engine/image/format/row_image_file.h"

namespace loomcast {

class JpegImageFile final : public RowImageFile {
 public:
  explicit JpegImageFile(std::string_view fileName);
  ~JpegImageFile() override;

  ImageStatus Close() override;
  /// Only as `Argb32` or `Grey8`.
  ImageStatus ReadRows(int firstRow, int count, RowBuffer buffer,
                       const PixelFormat& format) override;
  /// Only from 32-bit pixels, `Argb32` or `Rgb32`.
  ImageStatus WriteRows(int firstRow, int count, RowView rows, const PixelFormat& format) override;

 private:
  class Reader;
  class Writer;

  ImageStatus CheckSignature() override;
  ImageStatus ReadHeader(ImageFileInfo& info) override;
  bool DecodeRow(int row, RowBuffer pixels) override;

  bool CanStore(PixelCode code) const override {
    return code == PixelCode::Grey8 || code == PixelCode::Rgb32;
  }
  ImageStatus BeginFile() override;
  ImageStatus EncodeRow(int row, RowView pixels) override;
  ImageStatus FinishFile() override;

  bool RestartReader();

  std::unique_ptr<Reader> reader_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace loomcast
