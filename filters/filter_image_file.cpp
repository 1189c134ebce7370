/*
 * Imports a picture through a raster filter once and lets the imported file answer from then on,
 * or exports one through a short-lived file that does the writing. `ReadInfo` must succeed before
 * rows can be read, because it installs the imported file as the delegate. For an export,
 * `CreateForWrite` records the picture's description first, and `ExportSurface` then chooses the
 * export class from the recorded pixel format. Filter results pass through `MapFilterStatus`,
 * which also puts a failure to the host.
 */
#include "filters/filter_image_file.h"

#include <algorithm>

#include "engine/core/host.h"
#include "filters/exp_file/export_file.h"
#include "filters/filter_ui.h"
#include "filters/import/raster_import.h"

namespace loomcast {

FilterImageFile::FilterImageFile(std::string_view fileName, ImageFileTypeCode type)
    : ImageFile(fileName, TransferFlag::WholeSurface), type_(type) {}

// Walks the chain to its end, so after an import `GetPalette` gives the imported file's palette
// and not this file's.
FilterImageFile& FilterImageFile::Last() { return delegate_ ? delegate_->Last() : *this; }
const FilterImageFile& FilterImageFile::Last() const {
  return delegate_ ? delegate_->Last() : *this;
}

PixelSize FilterImageFile::GetSize() const {
  if (delegate_) return delegate_->GetSize();
  return pixels_ ? pixels_->Size() : PixelSize{};
}

ImageStatus FilterImageFile::OpenFile(OpenMode mode, FileSharing sharing) {
  // The file itself is reached only through the filter.
  return delegate_ ? delegate_->Open(mode, sharing) : ImageStatus::Done;
}

// A second call goes straight to the delegate, so the import runs once. After a failed import
// there is still no delegate, and the next call tries again.
ImageStatus FilterImageFile::ReadInfo(ImageFileInfo& info) {
  if (delegate_) return delegate_->ReadInfo(info);
  RasterImport import = ImportRasterFile(type_, GetImageFileName());
  if (import.status != FilterStatus::Done) {
    return MapFilterStatus(import.status, std::nullopt);
  }
  if (!import.file) return ImageStatus::ReadFailure;
  delegate_ = std::move(import.file);
  return delegate_->ReadInfo(info);
}

// A `count` of zero or less reads nothing and answers `Done`. Otherwise the first row that fails
// ends the request, and rows already read stay in the buffer.
ImageStatus FilterImageFile::ReadRows(int firstRow, int count, RowBuffer buffer,
                                      const PixelFormat& format) {
  if (delegate_) return delegate_->ReadRows(firstRow, count, buffer, format);
  // The file's own rows, the last first, each at its place in the request.
  const size_t rowBytes =
      size_t(format.BytesPerPixel()) * size_t(pixels_ ? std::max(pixels_->Size().width, 0) : 0);
  // With `firstRow` 10, `count` 3 and rows of 300 bytes, row 12 goes to offset 600, row 11 to 300
  // and row 10 to 0.
  for (int position = count - 1; position >= 0; --position) {
    // The offset is held to the buffer's size, since a subspan may not start past the end; a row
    // beyond it gets an empty buffer.
    const size_t offset = std::min(rowBytes * size_t(position), buffer.size());
    const ImageStatus status =
        ReadBufferRows(firstRow + position, 1, buffer.subspan(offset), format);
    if (status != ImageStatus::Done) return status;
  }
  return ImageStatus::Done;
}

// The delegate itself stays in place after this, so later calls still go to it.
void FilterImageFile::ReleaseImportData() {
  if (delegate_) {
    delegate_->ReleaseImportData();
    return;
  }
  pixels_.reset();
  palette_.reset();
}

ImageStatus FilterImageFile::ReadBufferRows(int firstRow, int count, RowBuffer buffer,
                                            const PixelFormat& format) {
  if (delegate_) static_cast<void>(delegate_->ReadBufferRows(firstRow, count, buffer, format));
  return ImageStatus::ReadFailure;
}

ImageStatus FilterImageFile::CreateForWrite(const ImageFileInfo& info, SaveFlags flags,
                                            int dotsPerInch) {
  if (delegate_) return delegate_->CreateForWrite(info, flags, dotsPerInch);
  options_.info = info;
  options_.saveFlags = flags;
  return ImageStatus::Done;
}

ImageStatus FilterImageFile::WriteHeader() {
  return delegate_ ? delegate_->WriteHeader() : ImageStatus::Done;
}

// The class follows the format recorded by `CreateForWrite`, not the one passed to
// `ExportSurface`. Null means that no export class takes that format.
std::unique_ptr<FilterImageFile> FilterImageFile::CreateExportFile() const {
  const std::optional<ExportClass> kind = ExportClassFor(options_.info.format.Code());
  if (!kind) return nullptr;
  return std::make_unique<ExportFilterFile>(*kind, GetImageFileName(), type_);
}

ImageStatus FilterImageFile::ExportSurface(Surface& source, const PixelFormat& format) {
  // Any earlier delegate is destroyed here, even when no export class fits and the call ends with
  // `NotSupported`.
  delegate_ = CreateExportFile();
  if (!delegate_) return ImageStatus::NotSupported;
  delegate_->SetFileOptions(GetFileOptions());

  using enum ImageFileTypeCode;
  // Only the options listed for a type are handed on. A quality of 40 set for a `Png` file, for
  // example, does not reach its export file.
  switch (type_) {
    case Tga:
    case Tiff:
      delegate_->SetCompression(options_.compress);
      break;
    case Bmp:
      // Has to be switched off explicitly, because a new file starts with compression on.
      delegate_->SetCompression(false);
      break;
    case Gif:
    case Png:
      delegate_->SetInterlace(options_.interlace);
      delegate_->SetTransparency(options_.transparent, options_.transparentColour);
      break;
    case Jpeg:
      delegate_->SetQuality(options_.quality);
      // Unlike `SetInterlace`, this leaves the export file's transfer mode alone.
      delegate_->StoreInterlaceFlag(options_.interlace);
      break;
    default:
      break;
  }

  ImageStatus status =
      delegate_->CreateForWrite(options_.info, options_.saveFlags, options_.dotsPerInch);
  if (status == ImageStatus::Done) status = delegate_->ExportSurface(source, format);
  // Dropped after success and failure alike, so that the setters store in this file again and the
  // next export starts from its options.
  delegate_.reset();
  return status;
}

void FilterImageFile::SetInterlace(bool interlace) {
  FilterImageFile& last = Last();
  last.options_.interlace = interlace;
  // The mode is fetched, changed and stored back whole, so its other flags survive.
  TransferMode mode = last.GetImageFileMode();
  mode.Set(TransferFlag::Interlaced, interlace);
  last.SetImageFileMode(mode);
}

void FilterImageFile::SetTransparency(bool transparent, Pixel colour) {
  Last().options_.transparent = transparent;
  Last().options_.transparentColour = colour;
}

void FilterImageFile::SetQuality(int quality) { Last().options_.quality = quality; }
void FilterImageFile::StoreInterlaceFlag(bool interlace) { Last().options_.interlace = interlace; }
void FilterImageFile::SetCompression(bool compress) { Last().options_.compress = compress; }
void FilterImageFile::SetPalette(SharedPalette palette) { Last().palette_ = std::move(palette); }
const SharedPalette& FilterImageFile::GetPalette() const { return Last().palette_; }

ImageStatus FilterImageFile::MapFilterStatus(FilterStatus status,
                                             std::optional<std::string_view> fileName) {
  switch (status) {
    case FilterStatus::Done:
      return ImageStatus::Done;
    case FilterStatus::LibraryMissing:
      static_cast<void>(AskHost(HostQuestionCode::FilterLibraryMissing));
      return ImageStatus::ReadFailure;
    case FilterStatus::WrongFormat:
      static_cast<void>(AskHost(HostQuestionCode::FilterWrongFormat));
      return ImageStatus::NotThisFormat;
    case FilterStatus::OutOfMemory:
      static_cast<void>(AskHost(HostQuestionCode::FilterOutOfMemory));
      return ImageStatus::OutOfMemory;
    // Takes `Failed`, `RasterEntryMissing` and any number of the filter's own; a status of 7
    // becomes a read failure.
    default:
      if (fileName) {
        // The view need not end in a zero, so a copy supplies the C text and lives until the host
        // has answered.
        const std::string name(*fileName);
        static_cast<void>(AskHost(HostQuestionCode::FilterFailed, {HostArgument(name.c_str())}));
      }
      return ImageStatus::ReadFailure;
  }
}

FilterParameterBlock FilterImageFile::MakeParameterBlock(void* clientData) {
  const OwnerWindow owner = FilterUi().MainWindow();
  return {.ownerWindow = owner.window,
          .instanceA = owner.instance,
          .instanceB = owner.instance,
          .clientData = clientData};
}

std::unique_ptr<ImageFile> FilterFiles::CreateFilterImageFile(std::string_view fileName,
                                                              ImageFileTypeCode code) {
  return std::make_unique<FilterImageFile>(fileName, code);
}

}  // namespace loomcast
