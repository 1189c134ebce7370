/*
 * Streams a picture between its file and a one-row buffer. `OpenStreamedImage` first finishes the
 * previous file, then opens the new one and has `PrepareFile` check or write its header. Row
 * access passes through `HasRow`, which wants the image open in the matching mode. A failed row
 * clears `open_`, so later calls fall through, and `CloseFile` turns that into the `damaged_`
 * verdict that bars reading back.
 */
#include "engine/image/streamed_image.h"

#include "platform/file_system.h"

namespace loomcast {

StreamedImage::StreamedImage(std::string_view fileName, ImageFileType type, PixelSize size,
                             const PixelFormat& format, OpenMode mode, FileLifetime lifetime,
                             SaveFlags saveFlags)
    : fileName_(fileName),
      type_(std::move(type)),
      lifetime_(lifetime),
      saveFlags_(saveFlags),
      rowBuffer_({size.width, 1}, format) {
  // Only the description has the full height: a 4000 by 3000 picture still buffers 4000 by 1
  // pixels.
  if (rowBuffer_.GetBufferSize() != 0 && size.height > 0) Describe(size, format);
  OpenStreamedImage(mode);
}

StreamedImage::~StreamedImage() {
  CloseFile();
  // `madeFile_` outlasts reopening, so a temporary file written and then read back is still
  // deleted, but one only ever read is kept.
  if (madeFile_ && lifetime_ == FileLifetime::Temporary) RemoveFile(fileName_);
}

bool StreamedImage::CloseFile() {
  // A write that lost a row closed the image early; one that lost its end fails here. Either way
  // the file stays damaged until it is written again, however often it is asked for meanwhile.
  if (file_) {
    const ImageStatus closed = file_->Close();
    if (mode_ == OpenMode::Write) damaged_ = !open_ || closed != ImageStatus::Done;
  }
  file_ = nullptr;
  open_ = false;
  currentRow_ = kNoRow;
  return !damaged_;
}

ImageStatus StreamedImage::CloseStreamedImage() {
  return CloseFile() ? ImageStatus::Done : ImageStatus::WriteFailure;
}

void StreamedImage::OpenStreamedImage(OpenMode mode) {
  // Rows without the end of their file, a TGA footer say, cannot be trusted.
  const bool finished = CloseFile();
  // Set only after `CloseFile`, which judges the old file by the old mode.
  mode_ = mode;
  // Damaged until its rows and its end have all arrived.
  if (mode == OpenMode::Write) damaged_ = true;
  // An empty picture opened for writing leaves here with `damaged_` set, so closing it reports
  // `WriteFailure`.
  if (GetSize().IsEmpty() || (!finished && mode == OpenMode::Read)) return;
  file_ = CreateImageFile(type_, fileName_);
  // Nobody else has any business with the file.
  if (!file_ || file_->Open(mode, FileSharing::None) != ImageStatus::Done) return;
  madeFile_ = madeFile_ || mode == OpenMode::Write;
  open_ = PrepareFile();
  if (open_) BeginWrite(file_->GetImageFileMode(), Bounds());
}

bool StreamedImage::PrepareFile() {
  if (mode_ == OpenMode::Read) {
    ImageFileInfo info;
    return file_->ReadInfo(info) == ImageStatus::Done && info.size == GetSize();
  }
  const PixelFormat format = GetPixelFormat();
  const ImageFileInfo info{GetSize(), {format.Code(), format.GetFormatPalette()}};
  return file_->CreateForWrite(info, saveFlags_) == ImageStatus::Done;
}

bool StreamedImage::HasRow(int row, OpenMode mode) const {
  return open_ && mode_ == mode && row >= 0 && row < GetSize().height;
}

RowBuffer StreamedImage::RowAddress(int row) {
  if (!HasRow(row, OpenMode::Read)) return {};
  // Asking for the same row again costs no file access. `CloseFile` resets `currentRow_`, so a
  // reopened file is read afresh.
  if (row != currentRow_) {
    open_ = file_->ReadRows(file_->StoredRowIndex(row), 1, rowBuffer_.GetPixelBuffer(),
                            GetPixelFormat()) == ImageStatus::Done;
    currentRow_ = row;
  }
  return open_ ? rowBuffer_.GetPixelBuffer() : RowBuffer();
}

uint8_t* StreamedImage::PixelAddress(int x, int y) {
  // The file row is chosen by `y`, but the buffer holds just that row, as its row 0.
  return RowAddress(y).empty() ? nullptr : rowBuffer_.PixelAddress(x, 0);
}

RowView StreamedImage::ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) {
  return wanted.ConvertRow(buffer, RowAddress(row), GetPixelFormat(), Width(), row);
}

RowView StreamedImage::ReadRect(RowBuffer buffer, const PixelRect& rect,
                                const PixelFormat& wanted) {
  if (rect.Height() != 1 || rect.left < 0 || rect.left >= Width()) return {};
  const RowView row = RowAddress(rect.top);
  // `subspan` needs an offset inside the row, so a failed read must leave first.
  if (row.empty()) return {};
  const PixelFormat format = GetPixelFormat();
  return wanted.ConvertRow(buffer, row.subspan(format.RowBytes(rect.left)), format, rect.Width(),
                           rect.top);
}

void StreamedImage::WriteRow(int row, RowView pixels, const PixelFormat& format) {
  if (!HasRow(row, OpenMode::Write)) return;
  const PixelFormat own = GetPixelFormat();
  // The row buffer is free as conversion space, since no row is cached in it while writing.
  const RowView converted =
      own.ConvertRow(rowBuffer_.GetPixelBuffer(), pixels, format, Width(), row);
  open_ = !converted.empty() &&
          file_->WriteRows(file_->StoredRowIndex(row), 1, converted, own) == ImageStatus::Done;
}

void StreamedImage::WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
  // Partial rows are dropped without closing the image.
  if (rect.Height() == 1 && rect.Width() == Width()) WriteRow(rect.top, pixels, format);
}

ImageStatus StreamedImage::EndWrite() {
  if (mode_ == OpenMode::Read) return ImageStatus::Done;
  // `damaged_` stays set even on success, until `CloseFile` has also closed the file.
  return open_ ? file_->EndWrite() : ImageStatus::WriteFailure;
}

}  // namespace loomcast
