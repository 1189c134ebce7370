// A picture file that the external graphics filters read and write instead of the built-in codecs.
//
// Reading imports the file through its raster import filter. Writing hands the whole picture to an
// export file of the class that the requested pixel format chooses (exp_file/), which lives as this
// file's delegate for one `ExportSurface` call. While a delegate is present the file's operations
// go to it, and the option setters store in the last file of the chain.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/image/image_file.h"
#include "filters/filter_host.h"
#include "filters/global_pixel_buffer.h"

namespace loomcast {

class FilterImageFile : public ImageFile {
 public:
  FilterImageFile(std::string_view fileName, ImageFileTypeCode type);

  PixelSize GetSize() const override;
  ImageStatus OpenFile(OpenMode mode, FileSharing sharing) override;
  /// Imports the file, and reads the picture that the import gives; an import that gives none
  /// fails too.
  ImageStatus ReadInfo(ImageFileInfo& info) override;
  ImageStatus ReadRows(int firstRow, int count, RowBuffer buffer,
                       const PixelFormat& format) override;
  ImageStatus CreateForWrite(const ImageFileInfo& info, SaveFlags flags, int dotsPerInch) override;
  ImageStatus WriteHeader() override;
  ImageStatus WriteRows(int, int, RowView, const PixelFormat&) override {
    return ImageStatus::Done;
  }
  /// Writes the picture through the export filter of the file's type.
  ImageStatus ExportSurface(Surface& source, const PixelFormat& format) override;

  ImageFileTypeCode TypeCode() const { return type_; }

  // Options of the export, set before `CreateForWrite`.
  void SetInterlace(bool interlace);
  void SetTransparency(bool transparent, Pixel colour);
  void SetQuality(int quality);
  /// The interlace flag alone, without the row order of the file.
  void StoreInterlaceFlag(bool interlace);
  void SetCompression(bool compress);
  void SetPalette(SharedPalette palette);
  const SharedPalette& GetPalette() const;

  /// Lets go of what an import left: the delegate's, else this file's pixel buffer and palette.
  virtual void ReleaseImportData();
  /// Rows of the picture that the file holds. The delegate is asked when there is one, but no
  /// file of this library holds rows of its own, so the answer is always a read failure.
  virtual ImageStatus ReadBufferRows(int firstRow, int count, RowBuffer buffer,
                                     const PixelFormat& format);

  /// What the picture library makes of a filter's status; the host is told of a failure, of one
  /// that has no status of its own only when the file's name is given.
  static ImageStatus MapFilterStatus(FilterStatus status, std::optional<std::string_view> fileName);

 protected:
  struct ExportOptions {
    bool transparent = false;
    Pixel transparentColour;
    bool interlace = false;
    int quality = 100;
    bool compress = true;
    ImageFileInfo info;
    SaveFlags saveFlags;
    int dotsPerInch = kDefaultDotsPerInch;
  };
  const ExportOptions& Options() const { return options_; }

  /// A picture held by the file itself; its size is the file's when there is no delegate.
  void SetPixelBuffer(std::unique_ptr<GlobalPixelBuffer> buffer) { pixels_ = std::move(buffer); }
  const GlobalPixelBuffer* PixelBuffer() const { return pixels_.get(); }

  /// The parameter block of a run owned by the application's main window.
  static FilterParameterBlock MakeParameterBlock(void* clientData);

 private:
  FilterImageFile& Last();
  const FilterImageFile& Last() const;
  std::unique_ptr<FilterImageFile> CreateExportFile() const;

  ImageFileTypeCode type_;
  ExportOptions options_;
  SharedPalette palette_;
  std::unique_ptr<GlobalPixelBuffer> pixels_;
  std::unique_ptr<FilterImageFile> delegate_;
};

/// The filter files of the picture library: made for the types that the image system routes to
/// the filters.
class FilterFiles final : public FilterFileFactory {
 public:
  std::unique_ptr<ImageFile> CreateFilterImageFile(std::string_view fileName,
                                                   ImageFileTypeCode code) override;
};

}  // namespace loomcast
