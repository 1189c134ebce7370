/*
 * Reads the first image of a GIF file and writes files of one image, leaving the packing of the
 * rows to an LZW codec. Both directions end their header work in `BeginRows`, which records the
 * interlacing, sets the mode and starts the codec at the current place in the file. Interlaced
 * rows are stored in four passes, and `NextRowIndex` and `StoredRowIndex` translate between stored
 * and picture order. The header is parsed strictly in sequence, since each step leaves the stream
 * where the next one starts.
 */
#include "engine/image/format/gif.h"

#include <array>

#include "engine/core/byte_order.h"
#include "engine/image/format/lzw.h"

namespace loomcast {
namespace {

// What a block begins with.
constexpr uint8_t kExtensionMark = 0x21;
constexpr uint8_t kImageMark = 0x2C;
constexpr uint8_t kTrailerMark = 0x3B;

// The flags of the screen and image descriptors.
constexpr uint8_t kHasColourTable = 0x80;
constexpr uint8_t kInterlaced = 0x40;
constexpr uint8_t kTableSizeMask = 0x07;

// Picture rows `firstRow`, `firstRow + step` and so on. As `firstRow` is less than `step`,
// `RowsAbove` gives 0, not a negative count, for row 0.
struct InterlacePass {
  int firstRow;
  int step;

  /// How many rows of the pass lie above `row`.
  int RowsAbove(int row) const { return (row - firstRow + step - 1) / step; }
};
// Together the passes cover each row once. A height of 10 splits into 2, 1, 2 and 5 rows.
constexpr std::array<InterlacePass, 4> kInterlacePasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

/// Reads the table that a descriptor's flags announce, if any, over the first entries.
bool ReadColourTable(uint8_t flags, ImageStream& stream, Palette& palette) {
  if ((flags & kHasColourTable) == 0) return true;
  // The flags hold an exponent: 0 means 2 colours in 6 bytes, 7 means 256 colours in 768 bytes.
  std::vector<uint8_t> bytes(size_t{3} * 2 << (flags & kTableSizeMask));
  if (!stream.Read(bytes)) return false;
  // An image's own table replaces only as many entries as it has; those beyond keep the screen's
  // colours.
  palette.SetEntries(ColoursFromRgb(bytes));
  return true;
}

bool SkipExtension(ImageStream& stream) {
  stream.Skip(1);  // The label.
  // An extension is a chain of blocks, each led by its length, and a length of 0 ends it. A skip
  // past the end of the file makes the next `ReadByte` return nothing, which ends the loop.
  while (const std::optional<uint8_t> length = stream.ReadByte()) {
    if (*length == 0) return true;
    stream.Skip(*length);
  }
  return false;
}

/// Moves to the first image's descriptor.
bool FindImage(ImageStream& stream) {
  while (const std::optional<uint8_t> mark = stream.ReadByte()) {
    if (*mark == kImageMark) return true;
    if (*mark == 0) continue;  // Some writers end a block twice.
    // The trailer also ends up here, so a file without an image is refused.
    if (*mark != kExtensionMark || !SkipExtension(stream)) return false;
  }
  return false;
}

}  // namespace

ImageStatus GifImageFile::CheckSignature() {
  return stream_.Size() >= 6 && stream_.ReadsAs("GIF") ? ImageStatus::Done
                                                       : ImageStatus::NotThisFormat;
}

ImageStatus GifImageFile::ReadHeader(ImageFileInfo& info) {
  const auto palette = std::make_shared<Palette>();
  std::array<uint8_t, 13> screen{};  // With the signature.
  std::array<uint8_t, 9> image{};
  if (!stream_.Read(screen) || !ReadColourTable(screen[10], stream_, *palette) ||
      !FindImage(stream_) || !stream_.Read(image) ||
      !ReadColourTable(image[8], stream_, *palette)) {
    return ImageStatus::NotThisFormat;
  }

  // Taken before the literal width is read, because the rows' data starts with that byte.
  const int64_t dataOffset = stream_.Position();
  const std::optional<uint8_t> literalBits = stream_.ReadByte();
  if (!literalBits || !IsReadableGifLiteralWidth(*literalBits)) return ImageStatus::NotThisFormat;

  // The size is the image's, not the screen's.
  const PixelSize size{LoadLittle<uint16_t>(&image[4]), LoadLittle<uint16_t>(&image[6])};
  info = {size, {PixelCode::Indexed8, palette}};
  BeginRows(size.height, (image[8] & kInterlaced) != 0, dataOffset);
  // Multiplied in 64 bits, as 65535 by 65535 does not fit an `int`.
  return CanHold(int64_t{size.width} * size.height) ? ImageStatus::Done
                                                    : ImageStatus::NotThisFormat;
}

void GifImageFile::BeginRows(int height, bool interlaced, int64_t offset) {
  interlaced_ = interlaced;
  SetImageFileMode(interlaced ? TransferMode(TransferFlag::Interlaced) : TransferMode());
  BeginStoredRows(std::make_unique<GifLzwCodec>(height), offset);
}

// Finds the picture row of the next stored row; -1 when rows are not interlaced or none is left.
// At height 10, stored row 3 is past the 2 + 1 rows of the first two passes, so it is picture row
// 2.
int GifImageFile::NextRowIndex() const {
  if (!interlaced_) return -1;
  int index = NextStoredRow();
  for (const InterlacePass& pass : kInterlacePasses) {
    const int rowCount = pass.RowsAbove(KnownSize().height);
    if (index < rowCount) return pass.firstRow + index * pass.step;
    index -= rowCount;
  }
  return -1;
}

// The inverse mapping. At height 10, picture row 6 belongs to the third pass, after 3 stored rows
// and one row of its own pass, so it is stored row 4. Rows outside the picture come back
// unchanged.
int GifImageFile::StoredRowIndex(int pictureRow) const {
  const int height = KnownSize().height;
  if (!interlaced_ || pictureRow < 0 || pictureRow >= height) return pictureRow;
  int index = 0;
  for (const InterlacePass& pass : kInterlacePasses) {
    if (pictureRow % pass.step == pass.firstRow) return index + pass.RowsAbove(pictureRow);
    index += pass.RowsAbove(height);
  }
  return pictureRow;
}

ImageStatus GifImageFile::BeginFile() {
  constexpr uint8_t kSixBitsPerChannel = 0x50;
  const PixelSize size = Info().size;
  const bool extended = writeOptions_.transparentColour || writeOptions_.loopCount;
  // Read before `BeginRows` sets the mode anew.
  const bool interlaced = GetImageFileMode().Has(TransferFlag::Interlaced);

  // The screen, with background entry 0 and no aspect.
  stream_.WriteText(extended ? "GIF89a" : "GIF87a");
  stream_.WriteUInt16(size.width);
  stream_.WriteUInt16(size.height);
  // The size bits are all set, which announces 256 colours, so the palette that follows has to
  // fill 768 bytes.
  stream_.WriteBytes({kHasColourTable | kSixBitsPerChannel | kTableSizeMask, 0, 0});
  WriteRgbPalette(Info().format.EffectivePalette(), stream_);
  if (extended) WriteExtensions();

  // The image, which covers it.
  stream_.WriteByte(kImageMark);
  stream_.WriteZeros(4);
  stream_.WriteUInt16(size.width);
  stream_.WriteUInt16(size.height);
  stream_.WriteByte(interlaced ? kInterlaced : 0);
  BeginRows(size.height, interlaced, stream_.Position());
  return ImageStatus::Done;
}

void GifImageFile::WriteExtensions() {
  constexpr uint8_t kApplicationLabel = 0xFF;
  constexpr uint8_t kGraphicControlLabel = 0xF9;
  constexpr uint8_t kTransparentOverBackground = 0x09;
  constexpr uint16_t kDefaultDelay = 10;

  if (writeOptions_.loopCount.value_or(0) > 0) {
    stream_.WriteBytes({kExtensionMark, kApplicationLabel, 11});
    stream_.WriteText("NETSCAPE2.0");
    stream_.WriteBytes({3, 1});
    stream_.WriteUInt16(*writeOptions_.loopCount);
    stream_.WriteByte(0);
  }

  const std::optional<Pixel> transparent = writeOptions_.transparentColour;
  // The four bytes are the flags, a two-byte delay and the transparent entry. This block comes
  // last because it applies to the image that follows it.
  stream_.WriteBytes({kExtensionMark, kGraphicControlLabel, 4});
  stream_.WriteByte(transparent ? kTransparentOverBackground : 0);
  stream_.WriteUInt16(writeOptions_.delay == 0 ? kDefaultDelay : writeOptions_.delay);
  stream_.WriteByte(transparent ? Info().format.EffectivePalette().LookupIndex(*transparent) : 0);
  stream_.WriteByte(0);
}

ImageStatus GifImageFile::FinishFile() {
  stream_.WriteByte(kTrailerMark);
  return ImageStatus::Done;
}

}  // namespace loomcast
