/*
 * Moves bitmap rows between memory and file by turning each picture row into a file offset.
 * Reading checks the header, loads a palette for 8 bits and passes the geometry to `SetLayout`;
 * writing fixes its geometry the same way before it emits the header. `SeekRow` works from that
 * geometry, so one of the two header steps has to come before any row is moved. Rows of 24 bits
 * pass through the stored-row buffer, where they are widened on reading and narrowed on writing.
 */
#include "engine/image/format/bmp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "engine/core/byte_order.h"
#include "engine/image/format/dib.h"

namespace loomcast {
namespace {

constexpr std::string_view kSignature = "BM";
constexpr size_t kHeadersSize = kBmpFileHeaderSize + DibHeader::kSize;

// A count above 256 is cut to 256. The seek goes by the header's stated size, so a longer header
// is stepped over. Null when the file ends inside the table.
SharedPalette ReadPalette(const DibHeader& header, ImageStream& stream) {
  constexpr uint32_t kMax = Palette::kMaxEntries;
  std::vector<Pixel> colours(header.coloursUsed == 0 ? kMax : std::min(header.coloursUsed, kMax));
  stream.Seek(int64_t{kBmpFileHeaderSize} + header.headerSize);
  if (!stream.Read(AsRowBuffer(colours))) return nullptr;
  return std::make_shared<Palette>(colours);
}

}  // namespace

ImageStatus BmpImageFile::CheckSignature() {
  return stream_.ReadsAs(kSignature) ? ImageStatus::Done : ImageStatus::NotThisFormat;
}

ImageStatus BmpImageFile::ReadHeader(ImageFileInfo& info) {
  std::array<uint8_t, kHeadersSize> bytes{};
  if (!stream_.Read(bytes)) return ImageStatus::NotThisFormat;
  const DibHeader header{std::span(bytes).last<DibHeader::kSize>()};
  // The lower bound on the height also keeps the most negative `int` from `std::abs`, which could
  // not represent the result.
  if (header.headerSize < DibHeader::kSize || header.compression != DibCompression::None ||
      (header.bitCount != 8 && header.bitCount != 24) || header.width > kMaxSide ||
      header.width < 0 || header.height < -kMaxSide) {
    return ImageStatus::NotThisFormat;
  }

  info = {{header.width, std::abs(header.height)}, PixelCode::Rgb32};
  if (header.bitCount == 8) {
    const SharedPalette palette = ReadPalette(header, stream_);
    if (!palette) return ImageStatus::NotThisFormat;
    info.format = {PixelCode::Indexed8, palette};
  }

  // The last row need not be padded.
  SetLayout(header.width, header.bitCount, header.height < 0, LoadLittle<uint32_t>(&bytes[10]));
  // Uses the fields that `SetLayout` has just set. Two rows of three 24-bit pixels at offset 54
  // have a stride of 12, so the file must reach 54 + 12 + 9 = 75 bytes.
  const int64_t end = dataOffset_ + stride_ * (info.size.height - 1) + header.width * bitCount_ / 8;
  return end <= stream_.Size() ? ImageStatus::Done : ImageStatus::NotThisFormat;
}

void BmpImageFile::SetLayout(int width, int bitCount, bool topDown, int64_t dataOffset) {
  bitCount_ = bitCount;
  topDown_ = topDown;
  stride_ = DibStride(width, bitCount);
  dataOffset_ = dataOffset;
  SetImageFileMode(topDown ? TransferFlag::TopDown : TransferFlag::BottomUp);
}

void BmpImageFile::SeekRow(int row) {
  // With three rows stored bottom-up, row 0 lies two strides past `dataOffset_`.
  stream_.Seek(dataOffset_ + stride_ * (topDown_ ? row : Info().size.height - 1 - row));
}

bool BmpImageFile::DecodeRow(int row, RowBuffer pixels) {
  SeekRow(row);
  // The padding after the row can stay unread, as the next row seeks for itself.
  if (bitCount_ == 8) return stream_.Read(pixels);

  const std::span<Pixel> colours = AsMutablePixels(pixels);
  const std::span<uint8_t> stored = StoredRowBuffer(colours.size() * 3);
  if (!stream_.Read(stored)) return false;
  UnpackBgr(stored, colours);
  return true;
}

ImageStatus BmpImageFile::BeginFile() {
  const PixelSize size = Info().size;
  const bool indexed = Info().format.Code() == PixelCode::Indexed8;
  std::span<const Pixel> colours;
  if (indexed) {
    // A count of 0 in the header stands for a full table.
    const Palette& palette = Info().format.EffectivePalette();
    colours = palette.Entries();
    if (palette.Count() > 0) colours = colours.first(palette.Count());
  }
  // A palette of 16 colours puts the rows at 54 + 64 = 118.
  SetLayout(size.width, indexed ? 8 : 24, /*topDown=*/false, kHeadersSize + colours.size_bytes());
  const int64_t imageSize = stride_ * size.height;
  // The size and offset fields have 32 bits, so a larger file is refused before anything is
  // written.
  if (dataOffset_ + imageSize > std::numeric_limits<uint32_t>::max()) {
    return ImageStatus::NotThisFormat;
  }

  stream_.WriteText(kSignature);
  stream_.WriteUInt32(dataOffset_ + imageSize);
  stream_.WriteZeros(4);
  stream_.WriteUInt32(dataOffset_);

  stream_.WriteUInt32(DibHeader::kSize);
  stream_.WriteUInt32(size.width);
  stream_.WriteUInt32(size.height);
  stream_.WriteUInt16(1);  // Planes.
  stream_.WriteUInt16(bitCount_);
  stream_.WriteUInt32(static_cast<uint32_t>(DibCompression::None));
  stream_.WriteUInt32(imageSize);
  stream_.WriteZeros(8);                     // No resolution.
  stream_.WriteUInt32(std::ssize(colours));  // Used.
  stream_.WriteUInt32(std::ssize(colours));  // Important.
  stream_.Write(AsRowView(colours));
  return ImageStatus::Done;
}

ImageStatus BmpImageFile::EncodeRow(int row, RowView pixels) {
  if (bitCount_ == 24) {
    const int width = Info().size.width;
    const PixelFormat stored = PixelCode::Rgb24;
    pixels = stored.ConvertRow(StoredRowBuffer(stored.RowBytes(width)), pixels, PixelCode::Argb32,
                               width, row);
  }
  SeekRow(row);
  stream_.Write(pixels);
  // Three 24-bit pixels take 9 bytes and get 3 zeros. `pixels` must not be longer than the stride,
  // or the unsigned difference would wrap.
  stream_.WriteZeros(static_cast<size_t>(stride_) - pixels.size());
  return ImageStatus::Done;
}

}  // namespace loomcast
