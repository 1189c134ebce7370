// What the built-in formats have in common: the life of a pass over the file, checks of the
// caller's arguments, conversion between the caller's pixels and the file's, and finding a row in
// compressed data. A format supplies its header and moves single rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/format/image_codec.h"
#include "engine/image/format/image_stream.h"
#include "engine/image/image_file.h"

namespace loomcast {

class RowImageFile : public ImageFile {
 public:
  /// No larger picture is read or written: most formats store sizes in 16 bits.
  static constexpr int kMaxSide = 65535;

  /// Only TGA and BMP files answer this; `ReadInfo` works for all.
  PixelSize GetSize() const override { return {}; }

  ImageStatus Close() override;

  ImageStatus ReadInfo(ImageFileInfo& info) override;
  ImageStatus ReadRows(int firstRow, int count, RowBuffer buffer,
                       const PixelFormat& format) override;
  RowView ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) override;
  RowView ReadRect(RowBuffer buffer, const PixelRect& rect, const PixelFormat& wanted) override;

  ImageStatus CreateForWrite(const ImageFileInfo& info, SaveFlags flags, int dotsPerInch) override;
  ImageStatus WriteHeader() override;
  ImageStatus WriteRows(int firstRow, int count, RowView rows, const PixelFormat& format) override;
  /// Writes the whole row, with zeros outside the rectangle.
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;
  /// Sends the rows so far to the disk, and says whether all arrived. The file stays open.
  ImageStatus EndWrite() override;

 protected:
  using ImageFile::ImageFile;

  ImageStatus OpenFile(OpenMode mode, FileSharing sharing) override;

  // What a format supplies. Its rows are `Pixel`s, or single bytes for the 8-bit file formats.

  /// Looks at the start of a file just opened for reading.
  virtual ImageStatus CheckSignature() = 0;
  /// Refuses a picture that the file is too short to hold, so that nobody allocates for it.
  virtual ImageStatus ReadHeader(ImageFileInfo& info) = 0;
  virtual bool DecodeRow(int row, RowBuffer pixels) = 0;
  /// Whether a reader who asks for palette indices gets them dithered rather than just nearest.
  virtual bool DithersToIndices() const { return false; }

  bool CanStore(PixelCode code) const override = 0;
  /// Writes everything before the first row.
  virtual ImageStatus BeginFile() = 0;
  virtual ImageStatus EncodeRow(int row, RowView pixels) = 0;
  /// Writes everything after the last row. Formats that have any call `Close` when destroyed.
  virtual ImageStatus FinishFile() { return ImageStatus::Done; }

  // What a format can use.

  /// Valid once the header has been read or set up.
  const ImageFileInfo& Info() const { return *info_; }
  PixelSize KnownSize() const { return info_ ? info_->size : PixelSize{}; }
  SaveFlags GetSaveFlags() const { return saveFlags_; }
  int DotsPerInch() const { return dotsPerInch_; }

  /// Sets the codec, and the offset of the stored row that counts as number 0 below.
  void BeginStoredRows(std::unique_ptr<ImageCodec> codec, int64_t offset);
  /// Starts over at another offset with the same codec.
  void MoveStoredRows(int64_t offset);
  /// Whether the file, from the first stored row on, is long enough to expand to `bytes`.
  bool CanHold(int64_t bytes) const;
  /// Compressed data is decoded forwards from the last row read, or else from its start.
  [[nodiscard]] bool ReadStoredRow(int index, std::span<uint8_t> stored);
  /// Compressed rows must come in order.
  [[nodiscard]] ImageStatus WriteStoredRow(int index, std::span<const uint8_t> stored);
  int NextStoredRow() const { return nextStoredRow_; }

  /// Room for a row as the file stores it, valid until the next call.
  std::span<uint8_t> StoredRowBuffer(size_t size);

  ImageStream stream_;

 private:
  ImageStatus ReadHeaderOnce();
  ImageStatus CheckRows(int firstRow, int count, size_t bytes, const PixelFormat& format) const;
  /// The picture row to take `step`th out of `count`, so that the file is walked forwards.
  int RowInStoredOrder(int firstRow, int count, int step) const;
  ImageStatus ReadOneRow(int row, RowBuffer destination, const PixelFormat& format);
  /// Whether rows read in `format` need converting from `rowFormat_`.
  bool NeedsConversion(const PixelFormat& format);
  void SetInfo(const ImageFileInfo& info);
  bool ConvertFileRow(RowBuffer destination, const PixelFormat& format, RowView source,
                      const PixelFormat& sourceFormat, int row);

  std::optional<OpenMode> openMode_;
  std::optional<ImageFileInfo> info_;
  PixelFormat rowFormat_;
  /// The last format rows were asked in and whether it needed converting: palettes do not change,
  /// and comparing them entry by entry on every row costs as much as decoding some rows.
  PixelFormat askedFormat_;
  bool askedNeedsConversion_ = false;
  SaveFlags saveFlags_;
  int dotsPerInch_ = kDefaultDotsPerInch;
  bool headerWritten_ = false;
  bool lostRow_ = false;  ///< A `WriteRect` failed.

  std::unique_ptr<ImageCodec> codec_;
  int64_t storedRowsOffset_ = 0;
  int nextStoredRow_ = 0;
  bool codecIsPositioned_ = false;

  std::vector<uint8_t> storedRow_;
  std::vector<uint8_t> row_;
};

/// Colours stored as the bytes red, green, blue.
std::vector<Pixel> ColoursFromRgb(std::span<const uint8_t> bytes);
/// Writes all 256 entries as the bytes red, green, blue.
void WriteRgbPalette(const Palette& palette, ImageStream& stream);

}  // namespace loomcast
