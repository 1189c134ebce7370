/*
 * Turns untrusted bytes into a `Dib` whose header, table and rows are known to lie within them.
 * `ReadFile` strips the file header and passes the rest to `Parse`, which decodes the bitmap
 * header, checks depth against compression, sizes the table and then tests the rows against what
 * is left. Only after the last check are the bytes moved into the `Dib`, so a failure yields
 * nothing half-built.
 */
#include "engine/image/format/dib.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "engine/image/format/image_stream.h"

namespace loomcast {
namespace {

// `compression` is cast from a raw file value and may match no enumerator; such values fall out of
// the switch and are refused.
bool IsKnownLayout(const DibHeader& header) {
  const int bits = header.bitCount;
  switch (header.compression) {
    case DibCompression::None:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case DibCompression::RunLength8:
      return bits == 8;
    case DibCompression::RunLength4:
      return bits == 4;
    case DibCompression::BitFields:
      return bits == 16 || bits == 32;
  }
  return false;
}

/// The bytes between header and rows; nothing for more colours than the depth can name.
std::optional<size_t> TableSize(const DibHeader& header) {
  // Three 32-bit colour masks take the table's place.
  if (header.compression == DibCompression::BitFields) return 3 * sizeof(uint32_t);
  if (header.bitCount > 8) return 0;
  // The shift is at most 8 here. A 4-bit bitmap with a count of 0 gets 16 colours, or 64 bytes.
  const uint32_t maxColours = 1u << header.bitCount;
  if (header.coloursUsed > maxColours) return std::nullopt;
  return (header.coloursUsed == 0 ? maxColours : header.coloursUsed) * sizeof(Pixel);
}

// `available` may be negative, when the table alone runs past the data.
bool RowsFit(const DibHeader& header, int64_t available) {
  if (header.compression == DibCompression::None ||
      header.compression == DibCompression::BitFields) {
    return DibStride(header.width, header.bitCount) * header.height <= available;
  }
  // Two bytes make at most 255 pixels. Data may also skip pixels, which we allow up to a screenful.
  constexpr int64_t kSkippedPixels = 2048 * 2048;
  // Run-length rows have no fixed size, so the stated data size is checked instead, along with the
  // pixels it could make: 1000 bytes allow 128000 + 4194304.
  return header.imageSize > 0 && header.imageSize <= available &&
         int64_t{header.width} * header.height <= int64_t{header.imageSize} * 128 + kSkippedPixels;
}

}  // namespace

DibHeader::DibHeader(std::span<const uint8_t, kSize> bytes)
    : headerSize(LoadLittle<uint32_t>(&bytes[0])),
      width(LoadLittle<int32_t>(&bytes[4])),
      height(LoadLittle<int32_t>(&bytes[8])),
      bitCount(LoadLittle<uint16_t>(&bytes[14])),
      compression(static_cast<DibCompression>(LoadLittle<uint32_t>(&bytes[16]))),
      imageSize(LoadLittle<uint32_t>(&bytes[20])),
      coloursUsed(LoadLittle<uint32_t>(&bytes[32])) {}

std::optional<Dib> Dib::Parse(std::vector<uint8_t> bytes) {
  if (bytes.size() < DibHeader::kSize) return std::nullopt;
  const DibHeader header{std::span(bytes).first<DibHeader::kSize>()};
  const PixelSize size{header.width, header.height};
  // The table is looked for at byte 40, so only a header of exactly that size will do.
  if (header.headerSize != DibHeader::kSize || !IsKnownLayout(header) || size.IsEmpty() ||
      std::max(size.width, size.height) > Bitmap::kMaxSide) {
    return std::nullopt;
  }

  const std::optional<size_t> tableSize = TableSize(header);
  if (!tableSize) return std::nullopt;
  const size_t bitsOffset = DibHeader::kSize + *tableSize;
  // Subtracts as signed numbers: 100 bytes with a full 8-bit table give 100 - 1064 = -964, where
  // unsigned ones would wrap to a huge size.
  if (!RowsFit(header, std::ssize(bytes) - static_cast<int64_t>(bitsOffset))) return std::nullopt;

  Dib dib;
  dib.bytes_ = std::move(bytes);
  dib.size_ = size;
  dib.bitCount_ = header.bitCount;
  dib.bitsOffset_ = bitsOffset;
  return dib;
}

std::optional<Dib> Dib::ReadFile(std::string_view fileName) {
  ImageStream stream;
  std::array<uint8_t, kBmpFileHeaderSize> fileHeader{};
  if (!stream.Open(fileName, OpenMode::Read, FileSharing::Read) || !stream.Read(fileHeader))
    return std::nullopt;

  const uint32_t fileSize = LoadLittle<uint32_t>(&fileHeader[2]);
  // The lower bound keeps the subtraction below from wrapping; the upper ones limit the allocation
  // before it is made.
  if (fileSize < kBmpFileHeaderSize || fileSize > stream.Size() || fileSize > Bitmap::kMaxBytes) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(fileSize - kBmpFileHeaderSize);
  if (!stream.Read(bytes)) return std::nullopt;
  return Parse(std::move(bytes));
}

// Beyond 8 bits, what follows the header may be masks, not colours. The span points into this
// object's bytes and must not outlive them.
std::span<const Pixel> Dib::Colours() const {
  if (bitCount_ > 8) return {};
  return AsPixels(Info().subspan(DibHeader::kSize));
}

}  // namespace loomcast
