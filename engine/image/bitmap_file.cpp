/*
 * Loads a bitmap from the image file bound to it and saves it back, mostly row by row in the order
 * that the file dictates. A load reads the file's info first, reallocates the bitmap to match,
 * reads the rows and then zeroes those that were not reached. It can pass finished rows on to a
 * scaled copy at the same time. The first status other than Done ends the work and goes back to
 * the caller.
 */
#include <algorithm>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/filter/scaling_surface.h"
#include "engine/image/image_file.h"

namespace loomcast {
namespace {

/// Runs `pass` on the opened file, and closes the file whatever happens.
template <typename Pass>
ImageStatus WithOpenFile(ImageFile* file, OpenMode mode, Pass pass) {
  if (!file) return ImageStatus::NoFileBound;
  ImageStatus status = file->Open(mode);
  if (status == ImageStatus::Done) status = pass(*file);
  // Runs even after a failed Open. Its own status counts only when all went well before, so it
  // never hides an earlier error.
  const ImageStatus closed = file->Close();
  return status == ImageStatus::Done ? closed : status;
}

/// Calls `transfer(fileRow, pictureRow)` in the order of the file, until one call fails.
template <typename Transfer>
ImageStatus ForEachFileRow(const ImageFile& file, int height, Transfer transfer) {
  const bool interlaced = file.GetImageFileMode().Has(TransferFlag::Interlaced);
  const bool bottomUp = file.GetImageFileMode().Has(TransferFlag::BottomUp) && !interlaced;
  ImageStatus status = ImageStatus::Done;
  for (int i = 0; i < height && status == ImageStatus::Done; ++i) {
    // With a height of 3, a bottom-up file gives rows 2, 1, 0. For an interlaced one this number
    // just counts up, and the file names the picture row.
    const int fileRow = bottomUp ? height - 1 - i : i;
    status = transfer(fileRow, interlaced ? file.NextRowIndex() : fileRow);
  }
  return status;
}

}  // namespace

Bitmap::Bitmap(std::string_view fileName) : Bitmap(fileName, ProbeImageFile(fileName)) {}

Bitmap::Bitmap(std::string_view fileName, const ImageFileType& type) {
  SetSourceFile(CreateImageFile(type, fileName));
}

ImageStatus Bitmap::ReadFileInfo(ImageFile& file) {
  ImageFileInfo info;
  const ImageStatus status = file.ReadInfo(info);
  if (status == ImageStatus::Done) {
    sourceSize_ = info.size;
    sourcePixelAspect_ = info.pixelAspect;
    sourceFormat_ = info.format;
  }
  return status;
}

ImageStatus Bitmap::ReadSourceFileInfo() {
  return WithOpenFile(GetSourceFile(), OpenMode::Read,
                      [this](ImageFile& file) { return ReadFileInfo(file); });
}

ImageStatus Bitmap::LoadFromSourceFile(Surface* copyTarget, LoadFormat format) {
  return WithOpenFile(GetSourceFile(), OpenMode::Read, [&](ImageFile& file) {
    ImageStatus status = ReadFileInfo(file);
    if (status != ImageStatus::Done) return status;
    // The flag goes up again before the status is checked, so the early return cannot leave it
    // down.
    clearsNewPixels_ = false;
    status = ReallocateBitmap(
        sourceSize_,
        format == LoadFormat::KeepCurrent ? format_ : sourceFormat_.ToMemoryPixelFormat(),
        sourcePixelAspect_);
    clearsNewPixels_ = true;
    if (status != ImageStatus::Done) return status;
    status = copyTarget ? ReadFileRowsWithCopy(file, *copyTarget) : ReadFileRows(file);
    // Runs after a failed or stopped read too, so that the rows not reached hold zeros.
    ClearUnreadRows();
    return status;
  });
}

// Zeroes a marked row before its first read only; if the row comes up again, the pixels read
// earlier stay.
RowBuffer Bitmap::RowToRead(int row) {
  const RowBuffer pixels = StoredSpan(0, row, size_.width);
  if (!unclearedRows_.empty() && unclearedRows_[row]) {
    std::ranges::fill(pixels, 0);
    unclearedRows_[row] = false;
  }
  return pixels;
}

void Bitmap::ClearUnreadRows() {
  for (int row = 0; row < std::ssize(unclearedRows_); ++row) {
    if (unclearedRows_[row]) std::ranges::fill(StoredSpan(0, row, size_.width), 0);
  }
  // With the list empty, later calls of RowToRead clear nothing.
  unclearedRows_.clear();
}

ImageStatus Bitmap::ReadFileRows(ImageFile& file) {
  return ForEachFileRow(file, size_.height, [&](int fileRow, int row) {
    return file.ReadRows(fileRow, 1, RowToRead(row), format_);
  });
}

ImageStatus Bitmap::ReadFileRowsWithCopy(ImageFile& file, Surface& target) {
  const bool interlaced = file.GetImageFileMode().Has(TransferFlag::Interlaced);
  ScalingSurface copy;
  // Interlaced pictures are copied from row 0 down once they are complete, hence TopDown; others
  // reach the scaler in file order and need the file's own flags.
  copy.SetupScalingSurface({size_}, {target.GetSize()}, FitMode::Letterbox,
                           interlaced ? TransferFlag::TopDown : file.GetImageFileMode());
  copy.AddChildSurface(&target);
  const auto copyRow = [&](int row) {
    copy.WriteRow(row, StoredSpan(0, row, size_.width), format_);
    return EngineStopFlag::IsRaised() ? ImageStatus::Stopped : ImageStatus::Done;
  };

  ImageStatus status;
  if (interlaced) {
    // The scaler needs neighbouring rows, so it has to wait for all of them.
    status = ReadFileRows(file);
    for (int row = 0; row < size_.height && status == ImageStatus::Done; ++row) {
      status = copyRow(row);
    }
  } else {
    // Without interlacing both row numbers are equal, so one serves the file and the bitmap.
    status = ForEachFileRow(file, size_.height, [&](int, int row) {
      const ImageStatus read = file.ReadRows(row, 1, RowToRead(row), format_);
      return read == ImageStatus::Done ? copyRow(row) : read;
    });
  }
  return status == ImageStatus::Done ? copy.EndWrite() : status;
}

ImageStatus Bitmap::SaveToSourceFile(const FilePixelFormat& fileFormat) {
  return WithOpenFile(GetSourceFile(), OpenMode::Write, [&](ImageFile& file) {
    const ImageStatus status =
        file.CreateForWrite({size_, fileFormat, GetPixelAspect()}, GetSaveFlags());
    if (status != ImageStatus::Done) return status;
    // Such a file takes the whole bitmap in one call instead of rows.
    if (file.GetImageFileMode().Has(TransferFlag::WholeSurface)) {
      return file.ExportSurface(*this, format_);
    }
    return ForEachFileRow(file, size_.height, [&](int fileRow, int row) {
      return file.WriteRows(fileRow, 1, RowAddress(row), format_);
    });
  });
}

}  // namespace loomcast
