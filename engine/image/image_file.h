// Picture files: finding a file's format, making the object that knows it, and that object's
// interface. The formats themselves are in format/.
//
// One object serves any number of passes over its file, each ended by `Close`:
//
//   reading: Open(Read), ReadInfo, ReadRows..., Close
//   writing: Open(Write), CreateForWrite, WriteRows..., Close
//
// Rows may be read in any order, though the order that `GetImageFileMode` names (valid after
// `ReadInfo` or `CreateForWrite`) is the fast one. Compressed files are written in that order only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/image/surface.h"
#include "platform/file.h"

namespace loomcast {

enum class ImageFileTypeCode : int32_t {
  Unknown = 0,
  Tga = 1,
  Tiff = 2,
  Pcx = 3,
  Bmp = 4,
  Gif = 5,
  /// No file: takes whatever is written, and reads as an empty picture.
  Discard = 6,
  Jpeg = 7,
  /// No file: refuses everything, even `Close`.
  Unsupported = 8,
  /// Recognised by the probe, but read only through an external graphics filter.
  Png = 9,
  /// The first frame of a clip; never written.
  Avi = 10,
  /// No file: gives a name to a picture made in memory, which can be neither saved nor reloaded.
  NameOnly = 11,
};

struct ImageFileType {
  ImageFileTypeCode code = ImageFileTypeCode::Unknown;
  FilePixelFormat format{};
  uint32_t flags = 0;
};

/// What a file says of its picture.
struct ImageFileInfo {
  PixelSize size{};
  FilePixelFormat format{};
  double pixelAspect = 1.0;
};

/// A file opened for writing is made, or emptied.
enum class OpenMode { Read, Write };

class ImageFile : public Surface {
 public:
  static constexpr int kDefaultDotsPerInch = 72;

  virtual ImageFileType GetFileType() const { return {}; }
  const std::string& GetImageFileName() const { return fileName_; }
  /// The order of the stored rows, and what else callers must know to drive this file.
  TransferMode GetImageFileMode() const { return mode_; }

  /// Others may read a file while it is open for reading here, unless `sharing` says otherwise;
  /// nobody may use one that is open for writing.
  [[nodiscard]] ImageStatus Open(OpenMode mode, FileSharing sharing = FileSharing::Read) {
    return OpenFile(mode, mode == OpenMode::Read ? sharing : FileSharing::None);
  }
  /// Finishes a written file, so its status matters after writing. Harmless when not open.
  virtual ImageStatus Close() { return ImageStatus::Done; }

  /// Fills `info` when it succeeds.
  [[nodiscard]] virtual ImageStatus ReadInfo(ImageFileInfo& info) = 0;
  /// Reads `count` rows, top one first and without padding, converted to `format`. Row 0 is the top
  /// row, except in an interlaced file, whose rows are numbered in stored order.
  [[nodiscard]] virtual ImageStatus ReadRows(int firstRow, int count, RowBuffer buffer,
                                             const PixelFormat& format) = 0;

  /// Whether `CreateForWrite` takes pictures whose pixels have this code.
  virtual bool CanStore(PixelCode /*code*/) const { return false; }
  /// Sets the file up for the picture described and writes its header.
  [[nodiscard]] virtual ImageStatus CreateForWrite(const ImageFileInfo& info, SaveFlags flags,
                                                   int dotsPerInch = kDefaultDotsPerInch) = 0;
  /// Starts the file over with the header that `CreateForWrite` set up.
  [[nodiscard]] virtual ImageStatus WriteHeader() = 0;
  /// Rows are laid out and numbered as for `ReadRows`.
  [[nodiscard]] virtual ImageStatus WriteRows(int firstRow, int count, RowView rows,
                                              const PixelFormat& format) = 0;
  /// Takes the place of `WriteRows` in files whose mode has `WholeSurface`.
  [[nodiscard]] virtual ImageStatus ExportSurface(Surface& /*source*/,
                                                  const PixelFormat& /*format*/) {
    return ImageStatus::Done;
  }

  /// In an interlaced file, the picture row that the next stored row shows; otherwise -1.
  virtual int NextRowIndex() const { return -1; }
  /// The number under which `ReadRows` and `WriteRows` know a picture row.
  virtual int StoredRowIndex(int pictureRow) const { return pictureRow; }

  /// Settings that only the external graphics filters and the PCX header use.
  struct FileOptions {
    int horizontalResolution = 0;
    int verticalResolution = 0;
    int dotsPerInch = kDefaultDotsPerInch;
  };
  void SetFileOptions(const FileOptions& options) { options_ = options; }
  const FileOptions& GetFileOptions() const { return options_; }

  /// The mode given replaces the file's own.
  void BeginWrite(TransferMode mode, const PixelRect& rect) override;
  /// Goes through `WriteRect`, whose failures only `EndWrite` and `Close` report.
  ImageStatus WriteNextRow(RowView pixels, const PixelFormat& format) override;

 protected:
  explicit ImageFile(std::string_view fileName, TransferMode mode = {})
      : fileName_(fileName), mode_(mode) {}

  void SetImageFileMode(TransferMode mode) { mode_ = mode; }

  [[nodiscard]] virtual ImageStatus OpenFile(OpenMode mode, FileSharing sharing) = 0;

 private:
  std::string fileName_;
  TransferMode mode_;
  FileOptions options_;
  int rowCursor_ = 0;
  int rowWidth_ = 0;
};

/// Where the external graphics filters plug in; see `ImageSystem::SetFilterFileFactory`.
class FilterFileFactory {
 public:
  virtual ~FilterFileFactory() = default;
  virtual std::unique_ptr<ImageFile> CreateFilterImageFile(std::string_view fileName,
                                                           ImageFileTypeCode code) = 0;
};

/// The bit of `ImageSystem::SetFilterFormats` that routes a format to the filters; 0 for the types
/// that cannot be routed.
uint32_t FilterFormatBit(ImageFileTypeCode code);

/// Whether the file is named ".png" (it is then not even opened) or has the PNG signature.
bool ProbePngFile(std::string_view fileName);

/// Finds the format of a file. TGA has no signature, so it is the answer for every file that opens
/// and is nothing else; a file that does not open is `Unknown`, unless named ".png" or ".avi".
ImageFileType ProbeImageFile(std::string_view fileName);

/// The file object for a type, not yet open. Null for a type that nothing can read.
std::unique_ptr<ImageFile> CreateImageFile(const ImageFileType& type, std::string_view fileName);

/// Whether files of the type can be written with pixels of this code.
bool CanWriteImageFile(const ImageFileType& type, PixelCode code);

}  // namespace loomcast
