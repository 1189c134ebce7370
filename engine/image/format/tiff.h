// Baseline TIFF files in strips, plain or LZW-compressed. The first image is read: bilevel, or
// grey, palette, RGB or RGBA of 8 bits per sample. Files are written little-endian, a row per
// strip.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/image/format/row_image_file.h"

namespace loomcast {

enum class TiffPhotometric : uint32_t { WhiteIsZero = 0, BlackIsZero = 1, Rgb = 2, Palette = 3 };
enum class TiffCompression : uint32_t { None = 1, Lzw = 5 };
enum class TiffPredictor : uint32_t { None = 1, Differences = 2 };
/// What a sample beyond the colour channels holds.
enum class TiffExtraSample : uint32_t {
  Unspecified = 0,
  AssociatedAlpha = 1,
  UnassociatedAlpha = 2
};

/// How the rows of a TIFF image are stored.
struct TiffInfo {
  TiffPhotometric photometric = TiffPhotometric::BlackIsZero;
  TiffCompression compression = TiffCompression::None;
  TiffPredictor predictor = TiffPredictor::None;
  bool bilevel = false;
  /// The colours are multiplied by alpha, and are divided by it to give straight alpha.
  bool associatedAlpha = false;
  /// The samples of a pixel that lie together in a strip, the ones we pass over included.
  size_t samples = 1;
  int rowsPerStrip = 1;
  std::vector<uint32_t> stripOffsets;
  std::vector<uint32_t> stripByteCounts;  ///< Only when writing.

  size_t RowBytes(size_t width) const { return bilevel ? (width + 7) / 8 : width * samples; }
};

class TiffImageFile final : public RowImageFile {
 public:
  explicit TiffImageFile(std::string_view fileName)
      : RowImageFile(fileName, TransferFlag::TopDown) {}
  ~TiffImageFile() override { Close(); }

  ImageStatus Close() override;

 private:
  ImageStatus CheckSignature() override;
  ImageStatus ReadHeader(ImageFileInfo& info) override;
  bool DecodeRow(int row, RowBuffer pixels) override;

  bool CanStore(PixelCode code) const override;
  ImageStatus BeginFile() override;
  ImageStatus EncodeRow(int row, RowView pixels) override;
  ImageStatus FinishFile() override;

  void BeginStrips(int64_t offset);

  TiffInfo tiff_;
  int currentStrip_ = 0;
};

}  // namespace loomcast
