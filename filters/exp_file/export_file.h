// The export files: they write a whole picture through an export filter, as one bitmap sent row by
// row through the driver's graphics session.
//
// The five classes differ only by data: the pixel layout of the rows they send, their escapes and
// their ini entries. A class is chosen by the pixel format that the picture is saved in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/memory_block.h"
#include "filters/filter_image_file.h"

namespace loomcast {

enum class ExportClass {
  Rgb15,     ///< Saved as 1-5-5-5; sent as red, green, blue bytes.
  Argb32,    ///< Saved with alpha; sent as red, green, blue bytes, without the alpha.
  Indexed8,  ///< Sent as indices, with the palette of the saved format.
  Grey8,     ///< Sent as each grey level three times.
  Rgb24,     ///< Sent as red, green, blue, but PNG and TIFF keep blue, green, red.
};

/// The class for a saved pixel format; none for a format that the filters cannot take.
std::optional<ExportClass> ExportClassFor(PixelCode savedCode);

/// The section of the export filters' ini files that the files write.
inline constexpr char kStandardOptions[] = "Standard Options";

/// A file's bytes as they were, to be put back.
struct SavedFile {
  bool existed = false;
  MemoryBlock bytes;
};

class ExportFilterFile final : public FilterImageFile, private ExportRun {
 public:
  ExportFilterFile(ExportClass kind, std::string_view fileName, ImageFileTypeCode type)
      : FilterImageFile(fileName, type), kind_(kind) {}

  ExportClass Kind() const { return kind_; }

  PixelSize GetSize() const override { return {}; }
  ImageStatus OpenFile(OpenMode, FileSharing) override { return ImageStatus::Done; }
  ImageStatus ReadInfo(ImageFileInfo&) override { return ImageStatus::Done; }
  ImageStatus ReadRows(int, int, RowBuffer, const PixelFormat&) override {
    return ImageStatus::Done;
  }
  ImageStatus ReadBufferRows(int, int, RowBuffer, const PixelFormat&) override {
    return ImageStatus::Done;
  }
  /// Runs the export filter of the file's type on `source`.
  ImageStatus ExportSurface(Surface& source, const PixelFormat& format) override;

 private:
  bool WriteFilterOptions() override;
  void SendFilterEscapes(const FilterLibrary& filter, FilterWord setup) override;
  FilterStatus WritePicture(FilterCallBlock& call, std::string_view fileName,
                            const FilterLibrary& driver) override;

  /// Puts the ini file back as it was before `WriteFilterOptions`.
  void RestoreFilterOptions();

  ExportClass kind_;
  Surface* source_ = nullptr;
  /// The ini file that `WriteFilterOptions` changed, and what it was before.
  std::string iniPath_;
  SavedFile iniBefore_;
};

}  // namespace loomcast
