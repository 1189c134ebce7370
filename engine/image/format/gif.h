// GIF files. Only the first image of a file is read, and files of one image are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/image/format/row_image_file.h"

namespace loomcast {

/// With transparency or looping, a file is written as "GIF89a" instead of "GIF87a".
struct GifWriteOptions {
  /// The palette entry nearest to this colour is marked transparent.
  std::optional<Pixel> transparentColour{};
  /// A count of 0 writes no looping extension.
  std::optional<uint16_t> loopCount{};
  /// In hundredths of a second; 0 stands for the default of 10.
  uint16_t delay = 0;
};

/// A file whose mode has `Interlaced` when its header is written is written interlaced.
class GifImageFile final : public RowImageFile {
 public:
  explicit GifImageFile(std::string_view fileName) : RowImageFile(fileName) {}
  ~GifImageFile() override { Close(); }

  void SetWriteOptions(const GifWriteOptions& options) { writeOptions_ = options; }

  int NextRowIndex() const override;
  int StoredRowIndex(int pictureRow) const override;

 private:
  ImageStatus CheckSignature() override;
  ImageStatus ReadHeader(ImageFileInfo& info) override;
  bool DecodeRow(int row, RowBuffer pixels) override { return ReadStoredRow(row, pixels); }

  bool CanStore(PixelCode code) const override { return code == PixelCode::Indexed8; }
  ImageStatus BeginFile() override;
  ImageStatus EncodeRow(int row, RowView pixels) override { return WriteStoredRow(row, pixels); }
  ImageStatus FinishFile() override;

  void WriteExtensions();
  void BeginRows(int height, bool interlaced, int64_t offset);

  GifWriteOptions writeOptions_;
  bool interlaced_ = false;
};

}  // namespace loomcast
