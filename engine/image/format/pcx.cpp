/*
 * Reads and writes run-length coded PCX pictures, leaving the order of rows and the conversion of
 * pixels to the base class. Reading loads the header twice, once to accept the file and once to
 * keep its plane layout in the members from which `DecodeRow` joins the planes into one index per
 * pixel. Writing puts out a header, then the coded rows from the top down, and the palette behind
 * the last of them.
 */
#include "engine/image/format/pcx.h"

#include <algorithm>
#include <array>

#include "engine/core/byte_order.h"
#include "engine/image/format/run_length.h"

namespace loomcast {
namespace {

constexpr int kHeaderSize = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kVersionWithPalette = 2;
constexpr uint8_t kLatestVersion = 5;
constexpr uint8_t kRunLengthEncoding = 1;
constexpr uint8_t kTrailerMark = 12;

struct PcxHeader {
  int Version() const { return bytes[1]; }
  int Encoding() const { return bytes[2]; }
  int BitsPerPlane() const { return bytes[3]; }
  int Planes() const { return bytes[65]; }
  int BitsPerPixel() const { return BitsPerPlane() * Planes(); }
  int BytesPerLine() const { return Word(66); }
  // Both corners lie inside the picture, hence the added one: columns 0 to 319 make a width of
  // 320.
  PixelSize Size() const { return {Word(8) - Word(4) + 1, Word(10) - Word(6) + 1}; }
  std::span<const uint8_t> Colours(size_t count) const { return {&bytes[16], 3 * count}; }

  int Word(size_t offset) const { return LoadLittle<uint16_t>(&bytes[offset]); }

  std::array<uint8_t, kHeaderSize> bytes{};
};

/// The colours of files too old to carry any.
std::vector<Pixel> StandardColours(size_t count) {
  std::vector<Pixel> colours(count);
  if (count == 4) {
    colours[1] = Pixel::FromRgb(255, 255, 0);
    colours[2] = Pixel::FromRgb(255, 0, 255);
  } else if (count == 16) {
    // Bits 2, 1 and 0 of the index switch red, green and blue on: 5 gives (127, 0, 127) and 13
    // gives (255, 0, 255). Index 8 has none of the three set, so its grey has to follow the loop.
    for (int i = 1; i < 15; ++i) {
      const int level = i < 8 ? 127 : 255;
      colours[i] = Pixel::FromRgb((i >> 2 & 1) * level, (i >> 1 & 1) * level, (i & 1) * level);
    }
    colours[8] = Pixel::FromRgb(63, 63, 63);
  }
  colours.back() = Pixel::FromRgb(255, 255, 255);
  return colours;
}

SharedPalette HeaderPalette(const PcxHeader& header) {
  const size_t count = size_t{1} << header.BitsPerPixel();
  const bool isStored =
      header.Version() == kVersionWithPalette || header.Version() == kLatestVersion;
  return std::make_shared<Palette>(isStored ? ColoursFromRgb(header.Colours(count))
                                            : StandardColours(count));
}

SharedPalette ReadTrailerPalette(ImageStream& stream) {
  std::array<uint8_t, 3 * Palette::kMaxEntries> bytes{};
  // The palette is the file's last 768 bytes, with the mark just before them. This moves the
  // stream away from the rows; the first `ReadStoredRow` seeks back to them.
  stream.Seek(stream.Size() - std::ssize(bytes) - 1);
  if (stream.ReadByte() != kTrailerMark || !stream.Read(bytes)) return nullptr;
  return std::make_shared<Palette>(ColoursFromRgb(bytes));
}

}  // namespace

ImageStatus PcxImageFile::CheckSignature() {
  PcxHeader header;
  if (!stream_.Read(header.bytes) || header.Encoding() != kRunLengthEncoding) {
    return ImageStatus::NotThisFormat;
  }
  const int bits = header.BitsPerPixel();
  const bool isKnown = bits == 1 || bits == 2 || bits == 4 || bits == 24 ||
                       (bits == 8 && header.Version() == kLatestVersion);
  return isKnown ? ImageStatus::Done : ImageStatus::NotThisFormat;
}

ImageStatus PcxImageFile::ReadHeader(ImageFileInfo& info) {
  PcxHeader header;
  if (!stream_.Read(header.bytes)) return ImageStatus::NotThisFormat;
  const PixelSize size = header.Size();
  bitsPerPlane_ = header.BitsPerPlane();
  planes_ = header.Planes();
  bytesPerLine_ = header.BytesPerLine();
  // `CanHold` asks the codec and measures from the offset set here, so this has to come first.
  BeginStoredRows(std::make_unique<PcxRleCodec>(), kHeaderSize);
  // A plane's line must have bits enough for the width, or `DecodeRow` would read beyond it: 10
  // pixels of 1 bit do not fit a line of 1 byte.
  if (size.width * header.BitsPerPlane() > header.BytesPerLine() * 8 ||
      !CanHold(int64_t{size.height} * header.Planes() * header.BytesPerLine())) {
    return ImageStatus::NotThisFormat;
  }

  SharedPalette palette;
  if (header.BitsPerPixel() <= 8) {
    palette = header.BitsPerPixel() == 8 ? ReadTrailerPalette(stream_) : HeaderPalette(header);
    if (!palette) return ImageStatus::NotThisFormat;
  }
  info = {size, {PixelCode::Indexed8, palette}};
  return ImageStatus::Done;
}

bool PcxImageFile::DecodeRow(int row, RowBuffer pixels) {
  if (bitsPerPlane_ * planes_ > 8) return false;
  const std::span<uint8_t> stored = StoredRowBuffer(planes_ * bytesPerLine_);
  if (!ReadStoredRow(row, stored)) return false;
  if (bitsPerPlane_ == 8) {
    std::copy_n(stored.begin(), pixels.size(), pixels.begin());
    return true;
  }

  // Plane 0 holds the lowest bits of an index; within a byte, the leftmost pixel is the highest.
  const unsigned mask = (1u << bitsPerPlane_) - 1;
  // A plane has 1, 2 or 4 bits per pixel here, so no pixel straddles two bytes. At 2 bits, pixel 5
  // starts at bit 10, which is byte 1 with a shift of 8 - 2 - 2 = 4.
  for (size_t x = 0; x < pixels.size(); ++x) {
    const size_t bit = x * bitsPerPlane_;
    const size_t shift = 8 - bitsPerPlane_ - bit % 8;
    unsigned index = 0;
    for (size_t plane = 0; plane < planes_; ++plane) {
      index |= (stored[plane * bytesPerLine_ + bit / 8] >> shift & mask) << (plane * bitsPerPlane_);
    }
    pixels[x] = static_cast<uint8_t>(index);
  }
  return true;
}

ImageStatus PcxImageFile::BeginFile() {
  const PixelSize size = Info().size;
  stream_.WriteBytes({kManufacturer, kLatestVersion, kRunLengthEncoding, /*bits per plane=*/8});
  stream_.WriteZeros(4);  // The first column and row.
  stream_.WriteUInt16(size.width - 1);
  stream_.WriteUInt16(size.height - 1);
  stream_.WriteUInt16(GetFileOptions().dotsPerInch);
  stream_.WriteUInt16(GetFileOptions().dotsPerInch);
  stream_.WriteZeros(49);           // The 16-colour palette, and a reserved byte.
  stream_.WriteByte(1);             // Planes.
  stream_.WriteUInt16(size.width);  // Bytes per line.
  stream_.WriteZeros(60);

  // Without transfer flags the base class walks each batch of rows from the top down, the order
  // the compressed data needs.
  SetImageFileMode({});
  BeginStoredRows(std::make_unique<PcxRleCodec>(), kHeaderSize);
  return ImageStatus::Done;
}

ImageStatus PcxImageFile::EncodeRow(int row, RowView pixels) {
  const ImageStatus status = WriteStoredRow(row, pixels);
  // The mark and the colours must end the file, where `ReadTrailerPalette` looks for them.
  if (status == ImageStatus::Done && row == Info().size.height - 1) {
    stream_.WriteByte(kTrailerMark);
    WriteRgbPalette(Info().format.EffectivePalette(), stream_);
  }
  return status;
}

}  // namespace loomcast
