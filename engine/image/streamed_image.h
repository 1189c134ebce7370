// A picture that lives in an image file, for when it would not fit in memory. It holds one row at a
// time, and is open either for reading or for writing.
//
// Failures have no status here: the image closes, reads give nothing and writes do nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"

namespace loomcast {

enum class FileLifetime {
  Permanent,
  /// Once the image has written the file, it deletes it with itself.
  Temporary,
};

class StreamedImage final : public Bitmap {
 public:
  /// A file written without `SaveFlag::Compress` can be read back in any order of rows at the
  /// cost of one row each.
  StreamedImage(std::string_view fileName, ImageFileType type, PixelSize size,
                const PixelFormat& format, OpenMode mode,
                FileLifetime lifetime = FileLifetime::Permanent,
                SaveFlags saveFlags = SaveFlag::Compress);
  ~StreamedImage() override;

  /// Finishes the file as it is open now, and opens it anew. A file to be read must have the
  /// picture's size, and is not read when it was just written but could not be finished. A file to
  /// be written takes its rows in the order that `GetWriteFlags` names.
  void OpenStreamedImage(OpenMode mode);
  bool IsStreamedImageOpen() const { return open_; }
  /// Finishes the file and closes it. `WriteFailure` when it was written and the rows or its end
  /// did not all arrive: some formats write their last bytes only now.
  [[nodiscard]] ImageStatus CloseStreamedImage();

  // Only while open for reading. An address is valid until another row is asked for.

  RowView ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) override;
  RowView ReadRect(RowBuffer buffer, const PixelRect& rect, const PixelFormat& wanted) override;
  RowBuffer RowAddress(int row) override;
  uint8_t* PixelAddress(int x, int y) override;

  // Only while open for writing, and only whole rows.

  void WriteRow(int row, RowView pixels, const PixelFormat& format) override;
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;
  /// `WriteFailure` when the file could not be made or a row could not be written.
  ImageStatus EndWrite() override;

 private:
  static constexpr int kNoRow = -1;

  bool HasRow(int row, OpenMode mode) const;
  bool PrepareFile();
  /// False when the file was last written and that write could not be finished.
  bool CloseFile();

  std::string fileName_;
  ImageFileType type_;
  FileLifetime lifetime_;
  SaveFlags saveFlags_;
  std::unique_ptr<ImageFile> file_;
  OpenMode mode_ = OpenMode::Read;
  bool open_ = false;
  bool madeFile_ = false;
  bool damaged_ = false;  ///< The file was last written, and that write did not finish.
  Bitmap rowBuffer_;
  int currentRow_ = kNoRow;
};

}  // namespace loomcast
