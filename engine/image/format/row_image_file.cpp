/*
 * Carries a picture between a caller and a format that handles one row at a time. After
 * `OpenFile`, reading parses the header on first demand, while writing starts with
 * `CreateForWrite`, whose header must succeed before rows are taken. `SetInfo` fixes the format's
 * own pixel layout in both cases; rows in another layout pass through `row_`, and written rows do
 * so in any layout. The stored-row functions keep the codec and the stream in step, and `Close`
 * ends the pass and clears its state for the next one.
 */
#include "engine/image/format/row_image_file.h"

#include <algorithm>
#include <utility>

namespace loomcast {
namespace {

bool IsUsableSize(PixelSize size) {
  return !size.IsEmpty() && std::max(size.width, size.height) <= RowImageFile::kMaxSide;
}

bool IsRowOf(const PixelRect& rect, PixelSize size) {
  return rect.top >= 0 && rect.top < size.height && rect.bottom == rect.top + 1 && rect.left >= 0 &&
         rect.left < rect.right && rect.right <= size.width;
}

}  // namespace

ImageStatus RowImageFile::OpenFile(OpenMode mode, FileSharing sharing) {
  Close();
  if (!stream_.Open(GetImageFileName(), mode, sharing)) return ImageStatus::CannotOpen;
  openMode_ = mode;
  const ImageStatus status = mode == OpenMode::Read ? CheckSignature() : ImageStatus::Done;
  if (status != ImageStatus::Done) Close();
  return status;
}

// `FinishFile` may still need the stream, the picture's info and the codec, so it runs before they
// go. The flags are exchanged rather than just read, so a second `Close` writes nothing more. Each
// result has its own statement: a failed ending still closes the stream and clears `lostRow_`.
ImageStatus RowImageFile::Close() {
  const bool finished = !std::exchange(headerWritten_, false) || FinishFile() == ImageStatus::Done;
  const bool flushed = stream_.Close();
  const bool complete = !std::exchange(lostRow_, false);

  // Pictures keep their file object for life, so a closed one holds no memory.
  openMode_.reset();
  info_.reset();
  rowFormat_ = askedFormat_ = {};
  codec_.reset();
  // Assigning a new vector gives the memory back, where `clear` would keep the capacity.
  storedRow_ = std::vector<uint8_t>();
  row_ = std::vector<uint8_t>();
  return finished && flushed && complete ? ImageStatus::Done : ImageStatus::WriteFailure;
}

ImageStatus RowImageFile::ReadInfo(ImageFileInfo& info) {
  const ImageStatus status = ReadHeaderOnce();
  if (status == ImageStatus::Done) info = *info_;
  return status;
}

// A filled `info_` marks the header as read. It is set only once the format and the size check
// have both agreed, so after a failure the next call parses the header again.
ImageStatus RowImageFile::ReadHeaderOnce() {
  if (openMode_ != OpenMode::Read) return ImageStatus::NotThisFormat;
  if (info_) return ImageStatus::Done;

  ImageFileInfo info;
  stream_.Seek(0);
  if (const ImageStatus status = ReadHeader(info); status != ImageStatus::Done) return status;
  if (!IsUsableSize(info.size)) return ImageStatus::NotThisFormat;
  SetInfo(info);
  return ImageStatus::Done;
}

void RowImageFile::SetInfo(const ImageFileInfo& info) {
  info_ = info;
  // Bytes that are neither indices nor grey levels are shown in the default palette.
  rowFormat_ = info.format.Code() == PixelCode::Raw8 ? PixelFormat(PixelCode::Indexed8)
                                                     : info.format.ToMemoryPixelFormat();
  row_.resize(rowFormat_.RowBytes(info.size.width));
  // The remembered answer was a comparison with the previous `rowFormat_`.
  askedFormat_ = {};
}

ImageStatus RowImageFile::CheckRows(int firstRow, int count, size_t bytes,
                                    const PixelFormat& format) const {
  const PixelSize size = info_->size;
  // Subtracting from the height and dividing the bytes avoids sums and products that could
  // overflow. The sign of `count` is tested before the cast, which would turn -1 into a huge
  // number. With 10 rows, starting at 8 allows a count of 2 at most.
  const bool fits = firstRow >= 0 && count >= 0 && count <= size.height - firstRow &&
                    static_cast<size_t>(count) <= bytes / format.RowBytes(size.width);
  return fits ? ImageStatus::Done : ImageStatus::BadArguments;
}

int RowImageFile::RowInStoredOrder(int firstRow, int count, int step) const {
  // For three rows from 4 on, this gives 6, 5, 4 when the file is bottom-up and 4, 5, 6 otherwise.
  return firstRow + (GetImageFileMode().Has(TransferFlag::BottomUp) ? count - 1 - step : step);
}

ImageStatus RowImageFile::ReadRows(int firstRow, int count, RowBuffer buffer,
                                   const PixelFormat& format) {
  ImageStatus status = ReadHeaderOnce();
  if (status == ImageStatus::Done) status = CheckRows(firstRow, count, buffer.size(), format);
  for (int step = 0; step < count && status == ImageStatus::Done; ++step) {
    const int row = RowInStoredOrder(firstRow, count, step);
    const size_t rowBytes = format.RowBytes(info_->size.width);
    // The place in the buffer follows from the picture row, not from the step, so the caller gets
    // rows from the top down whichever way the file is walked.
    status = ReadOneRow(row, buffer.subspan((row - firstRow) * rowBytes, rowBytes), format);
  }
  return status;
}

bool RowImageFile::NeedsConversion(const PixelFormat& format) {
  const bool asBefore = askedFormat_.Code() != PixelCode::None &&
                        format.Code() == askedFormat_.Code() &&
                        format.GetFormatPalette() == askedFormat_.GetFormatPalette();
  if (!asBefore) {
    askedFormat_ = format;
    // This full comparison runs only when the code or the palette differs from the last request;
    // the other rows of a pass reuse its result.
    askedNeedsConversion_ = format != rowFormat_;
  }
  return askedNeedsConversion_;
}

ImageStatus RowImageFile::ReadOneRow(int row, RowBuffer destination, const PixelFormat& format) {
  const bool needsConversion = NeedsConversion(format);
  // Rows already in the wanted format are decoded straight into the caller's buffer, without a
  // copy.
  if (!DecodeRow(row, needsConversion ? RowBuffer(row_) : destination)) {
    return ImageStatus::NotThisFormat;
  }
  if (!needsConversion) return ImageStatus::Done;

  // Each colour is looked up by itself here; formats that want dithering go on to `ConvertFileRow`
  // instead.
  if (format.Code() == PixelCode::Indexed8 && rowFormat_.Code() == PixelCode::Argb32 &&
      !DithersToIndices()) {
    std::ranges::transform(AsPixels(row_), destination.begin(),
                           [&](Pixel colour) { return format.IndexOf(colour); });
    return ImageStatus::Done;
  }
  return ConvertFileRow(destination, format, row_, rowFormat_, row) ? ImageStatus::Done
                                                                    : ImageStatus::NotSupported;
}

bool RowImageFile::ConvertFileRow(RowBuffer destination, const PixelFormat& format, RowView source,
                                  const PixelFormat& sourceFormat, int row) {
  const int width = info_->size.width;
  // One step is enough if the codes agree or either side has more than one byte per pixel. Only
  // two different one-byte formats take the detour below.
  if (format.Code() == sourceFormat.Code() || format.BytesPerPixel() > 1 ||
      sourceFormat.BytesPerPixel() > 1) {
    return format.StoreRow(destination, source, sourceFormat, width, row);
  }
  // Between indices and grey levels the way leads through colours.
  const PixelFormat colour = PixelCode::Argb32;
  std::vector<uint8_t> colours(colour.RowBytes(width));
  return colour.StoreRow(colours, source, sourceFormat, width, row) &&
         format.StoreRow(destination, colours, colour, width, row);
}

RowView RowImageFile::ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) {
  if (ReadRows(row, 1, buffer, wanted) != ImageStatus::Done) return {};
  return buffer.first(wanted.RowBytes(info_->size.width));
}

RowView RowImageFile::ReadRect(RowBuffer buffer, const PixelRect& rect, const PixelFormat& wanted) {
  if (ReadHeaderOnce() != ImageStatus::Done || !IsRowOf(rect, info_->size)) return {};
  const size_t bytes = wanted.RowBytes(rect.right - rect.left);
  std::vector<uint8_t> wholeRow(wanted.RowBytes(info_->size.width));
  // The whole row is decoded and the wanted part cut out: columns 10 to 29 at one byte per pixel
  // are 20 bytes from offset 10.
  if (buffer.size() < bytes || ReadRow(wholeRow, rect.top, wanted).empty()) return {};
  std::copy_n(&wholeRow[wanted.RowBytes(rect.left)], bytes, buffer.begin());
  return buffer.first(bytes);
}

ImageStatus RowImageFile::CreateForWrite(const ImageFileInfo& info, SaveFlags flags,
                                         int dotsPerInch) {
  if (openMode_ != OpenMode::Write || !CanStore(info.format.Code()) || !IsUsableSize(info.size)) {
    return ImageStatus::NotThisFormat;
  }
  // `WriteHeader` refuses to run without the info, and `BeginFile` may read it.
  SetInfo(info);
  saveFlags_ = flags;
  dotsPerInch_ = dotsPerInch;
  return WriteHeader();
}

ImageStatus RowImageFile::WriteHeader() {
  if (openMode_ != OpenMode::Write || !info_) return ImageStatus::NotThisFormat;
  stream_.Seek(0);
  const ImageStatus status = BeginFile();
  if (status != ImageStatus::Done) return status;
  // This flag admits rows and makes `Close` call `FinishFile`, so it is set only after the whole
  // header has gone out without an error.
  headerWritten_ = !stream_.HasFailed();
  return headerWritten_ ? ImageStatus::Done : ImageStatus::NotThisFormat;
}

ImageStatus RowImageFile::WriteRows(int firstRow, int count, RowView rows,
                                    const PixelFormat& format) {
  if (!headerWritten_) return ImageStatus::NotThisFormat;
  ImageStatus status = CheckRows(firstRow, count, rows.size(), format);
  const size_t rowBytes = format.RowBytes(info_->size.width);
  for (int step = 0; step < count && status == ImageStatus::Done; ++step) {
    const int row = RowInStoredOrder(firstRow, count, step);
    const RowView source = rows.subspan((row - firstRow) * rowBytes, rowBytes);
    if (!ConvertFileRow(row_, rowFormat_, source, format, row)) return ImageStatus::NotSupported;
    status = EncodeRow(row, row_);
    // Codecs return nothing from `Encode`, so a failed write shows only in the stream.
    if (stream_.HasFailed()) return ImageStatus::NotThisFormat;
  }
  return status;
}

void RowImageFile::WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
  if (!headerWritten_ || !IsRowOf(rect, info_->size)) return;
  const size_t bytes = format.RowBytes(rect.right - rect.left);
  std::vector<uint8_t> wholeRow(format.RowBytes(info_->size.width) + 1);
  if (pixels.size() >= bytes)
    std::copy_n(pixels.begin(), bytes, &wholeRow[format.RowBytes(rect.left)]);
  // There is no result to return, so a short buffer or a failed write is remembered until `Close`,
  // and `EndWrite` reports it too.
  if (pixels.size() < bytes || WriteRows(rect.top, 1, wholeRow, format) != ImageStatus::Done) {
    lostRow_ = true;
  }
}

ImageStatus RowImageFile::EndWrite() {
  if (!headerWritten_) return ImageStatus::Done;
  stream_.Flush();
  return stream_.HasFailed() || lostRow_ ? ImageStatus::WriteFailure : ImageStatus::Done;
}

void RowImageFile::BeginStoredRows(std::unique_ptr<ImageCodec> codec, int64_t offset) {
  codec_ = std::move(codec);
  MoveStoredRows(offset);
}

void RowImageFile::MoveStoredRows(int64_t offset) {
  storedRowsOffset_ = offset;
  nextStoredRow_ = 0;
  // Makes the next read of compressed data seek to the new offset and reset the codec.
  codecIsPositioned_ = false;
}

bool RowImageFile::CanHold(int64_t bytes) const {
  // This is an upper limit: passing it does not prove that the rows are complete. A file that ends
  // before the offset counts as holding no data.
  return bytes <= codec_->MaxDecodedBytes(std::max<int64_t>(stream_.Size() - storedRowsOffset_, 0));
}

bool RowImageFile::ReadStoredRow(int index, std::span<uint8_t> stored) {
  if (!codec_->IsCompressed()) {
    // The length of `stored` is also the distance between rows, so it must include any padding.
    stream_.Seek(storedRowsOffset_ + int64_t{index} * std::ssize(stored));
    return codec_->Decode(stream_, stored);
  }
  if (!codecIsPositioned_ || index < nextStoredRow_) {
    stream_.Seek(storedRowsOffset_);
    codec_->Reset();
    nextStoredRow_ = 0;
    codecIsPositioned_ = true;
  }
  // Rows on the way are decoded into `stored` and overwritten. After row 9, asking for 12 decodes
  // 10, 11 and 12, while asking for 3 starts over and decodes four rows. Nothing else may move the
  // stream in between, as going forwards does not seek. A failure clears the flag, so the next
  // call starts over.
  for (; codecIsPositioned_ && nextStoredRow_ <= index; ++nextStoredRow_) {
    codecIsPositioned_ = codec_->Decode(stream_, stored);
  }
  return codecIsPositioned_;
}

ImageStatus RowImageFile::WriteStoredRow(int index, std::span<const uint8_t> stored) {
  if (!codec_->IsCompressed()) {
    stream_.Seek(storedRowsOffset_ + int64_t{index} * std::ssize(stored));
  } else if (index != nextStoredRow_) {
    // The place of a compressed row depends on the length of those before it, so none can be
    // skipped or rewritten.
    return ImageStatus::BadArguments;
  }
  codec_->Encode(stored, stream_);
  nextStoredRow_ = index + 1;
  return ImageStatus::Done;
}

std::span<uint8_t> RowImageFile::StoredRowBuffer(size_t size) {
  storedRow_.resize(size);
  return storedRow_;
}

std::vector<Pixel> ColoursFromRgb(std::span<const uint8_t> bytes) {
  std::vector<Pixel> colours;
  // One or two bytes left over at the end are ignored.
  for (; bytes.size() >= 3; bytes = bytes.subspan(3)) {
    colours.push_back(Pixel::FromRgb(bytes[0], bytes[1], bytes[2]));
  }
  return colours;
}

void WriteRgbPalette(const Palette& palette, ImageStream& stream) {
  for (const Pixel colour : palette.Entries())
    stream.WriteBytes({colour.red, colour.green, colour.blue});
}

}  // namespace loomcast
