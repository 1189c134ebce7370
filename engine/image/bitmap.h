// The in-memory picture: rows of one pixel format, top row first, without padding.
//
// A bitmap without storage is not an error: reads give nothing, and writes and drawing do nothing.
// The same goes for whatever lies outside it. Addresses of pixels stay valid until the bitmap
// is reallocated, which loading, resizing and `LoadFromDibBits` may do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/image/image_base.h"

namespace loomcast {

struct ImageFileType;

/// Which rows of a bitmap a device-independent bitmap fills.
enum class DibField {
  WholeFrame = 0,
  /// One video field, in a bitmap of twice the height.
  OddRows = 1,
  EvenRows = 2,
};

class Bitmap : public ImageBase {
 public:
  static constexpr int kMaxSide = 65535;
  /// More than this cannot be had in one piece in a 32-bit process.
  static constexpr size_t kMaxBytes = size_t{1} << 30;

  /// No size, format, storage or file.
  Bitmap() = default;
  /// Stays 0 x 0 when the storage cannot be had.
  Bitmap(PixelSize size, const PixelFormat& format, double pixelAspect = 1.0,
         FitMode fitMode = FitMode::Letterbox);
  /// An empty bitmap bound to the named file, whose type is probed. Nothing is loaded yet.
  explicit Bitmap(std::string_view fileName);
  /// An empty bitmap bound to a file of the given type, which need not exist.
  Bitmap(std::string_view fileName, const ImageFileType& type);

  /// Keeps everything as it is when size and format are unchanged; otherwise the new pixels are
  /// all zero. `OutOfMemory`, also for a size beyond the limits above, leaves the bitmap empty.
  [[nodiscard]] virtual ImageStatus ReallocateBitmap(PixelSize size, const PixelFormat& format,
                                                     double pixelAspect = 1.0,
                                                     FitMode fitMode = FitMode::Letterbox);

  PixelSize GetSize() const override { return size_; }
  PixelFormat GetPixelFormat() const override { return format_; }
  double GetPixelAspect() const override { return pixelAspect_; }
  FitMode GetFitMode() const override { return fitMode_; }
  bool IsLiveSource() const override { return false; }
  TransferMode GetWriteFlags() const { return writeMode_; }

  // The pixels themselves.

  size_t Stride() const { return stride_; }
  size_t GetBufferSize() const override { return GetPixelBuffer().size(); }
  /// All rows; empty without storage.
  RowBuffer GetPixelBuffer() { return {pixels_.get(), pixels_ ? stride_ * size_.height : 0}; }
  RowView GetPixelBuffer() const { return {pixels_.get(), pixels_ ? stride_ * size_.height : 0}; }
  /// One row; empty when there is no such row.
  virtual RowBuffer RowAddress(int row);
  uint8_t* PixelAddress(int x, int y) override;
  uint8_t* GetPixelData() { return RowAddress(0).data(); }

  // Rows. While a reflection pass runs, rectangles follow `RenderPass` instead of their corner.

  void BeginWrite(TransferMode mode, const PixelRect& rect) override;
  ImageStatus WriteNextRow(RowView pixels, const PixelFormat& format) override;
  void WriteRow(int row, RowView pixels, const PixelFormat& format) override;
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;
  RowView ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) override;
  RowView ReadRect(RowBuffer buffer, const PixelRect& rect, const PixelFormat& wanted) override;

  // Drawing, clipped to the bitmap. `SetPixel` draws only on `Argb32`.

  void FillRect(const PixelRect& rect, Pixel colour) override;
  void Clear(Pixel colour) override;
  void SetDrawColour(Colour16 colour) override { drawColour_ = colour.ToPixel(); }
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void DrawLineWithin(PixelPoint from, PixelPoint to, const PixelRect& clip) override;
  void SetPixel(int x, int y, Colour16 colour) override;

  // The bound file.

  /// Reads only the header, and records what the three accessors below answer.
  [[nodiscard]] ImageStatus ReadSourceFileInfo();
  PixelSize SourceSize() const { return sourceSize_; }
  double SourcePixelAspect() const { return sourcePixelAspect_; }
  const FilePixelFormat& SourceFormat() const { return sourceFormat_; }

  /// A load that fails among the rows leaves the new size and the rows read so far.
  [[nodiscard]] ImageStatus LoadFromSourceFile(Surface* copyTarget = nullptr,
                                               LoadFormat format = LoadFormat::FromFile) override;
  [[nodiscard]] ImageStatus SaveToSourceFile(const FilePixelFormat& fileFormat) override;

  // Whole pictures.

  /// Resamples the picture, and resets the fit mode to `Letterbox` when the size changes.
  [[nodiscard]] ImageStatus Resize(PixelSize size);

  /// Copies a rectangle of `source` to the top rows of this bitmap, starting at `column`.
  void CopyFromBitmap(int column, const Bitmap& source, const PixelRect& sourceRect);

  /// The picture as a packed device-independent bitmap: header, colour table, rows bottom-up.
  /// Nothing when its format cannot be brought to that depth, or memory is short.
  [[nodiscard]] std::optional<std::vector<uint8_t>> BuildDib(const DepthPixelFormat& format) const;

  /// Takes its size and pixels from bottom-up rows: `Indexed8` for depth 8, else `Argb32`.
  /// A `bytesPerRow` of 0 means rows without padding. Fails, changing nothing, when the depth is
  /// unknown or `bits` is too short; and when the storage cannot be had.
  [[nodiscard]] bool LoadFromDibBits(RowView bits, PixelSize size, const DepthPixelFormat& format,
                                     size_t bytesPerRow = 0, DibField field = DibField::WholeFrame);

 protected:
  /// For a picture whose pixels live elsewhere: a size and format, but no storage.
  void Describe(PixelSize size, const PixelFormat& format);

 private:
  struct FreeStorage {
    void operator()(uint8_t* pixels) const { std::free(pixels); }
  };

  /// `count` stored pixels from (x, y) on; empty unless all of them exist.
  RowBuffer StoredSpan(int x, int y, int count) const;
  /// Writes those of the `count` pixels from (x, y) on that fall inside the bitmap.
  void StoreClipped(int x, int y, int count, RowView pixels, const PixelFormat& format);
  ImageStatus ReadFileInfo(ImageFile& file);
  /// The storage that a load gets is left uncleared, as the load overwrites every row. Before a
  /// row is read it is cleared, so that a row that fails half-way ends in zeros, and so are the
  /// rows that no read reached: a load leaves the same pixels as in cleared storage.
  RowBuffer RowToRead(int row);
  void ClearUnreadRows();
  ImageStatus ReadFileRows(ImageFile& file);
  ImageStatus ReadFileRowsWithCopy(ImageFile& file, Surface& target);

  PixelSize size_;
  PixelFormat format_;
  std::unique_ptr<uint8_t[], FreeStorage> pixels_;
  /// A load's storage up to this size is cleared row by row, as the load goes.
  static constexpr size_t kMaxUnclearedBytes = size_t{64} << 20;

  /// False only while a load allocates.
  bool clearsNewPixels_ = true;
  /// While a load runs into storage it did not clear: the rows that no read has reached yet.
  std::vector<bool> unclearedRows_;
  size_t bytesPerPixel_ = 0;
  size_t stride_ = 0;
  double pixelAspect_ = 1.0;
  FitMode fitMode_ = FitMode::Letterbox;

  TransferMode writeMode_;
  int writeCursor_ = 0;

  Pixel drawColour_;
  int penX_ = 0;
  int penY_ = 0;

  PixelSize sourceSize_;
  double sourcePixelAspect_ = 1.0;
  FilePixelFormat sourceFormat_;
};

}  // namespace loomcast
