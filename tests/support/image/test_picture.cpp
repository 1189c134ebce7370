/*
 * Makes repeatable pixel data in the memory format that belongs to a file format, and carries it
 * through an image file in either direction. Pictures hold their rows packed without gaps, and
 * both the row access and the conversion to colours count on that. The writer passes a picture's
 * bytes, format and palette to the file, and the loader fills the same kind of structure, so that
 * the two can be compared.
 */
#include "tests/support/image/test_picture.h"

#include <algorithm>
#include <array>
#include <random>

#include "engine/image/bitmap.h"

namespace loomcast {

RowView TestPicture::Row(int y) const {
  const size_t stride = format.RowBytes(size.width);
  return RowView(bytes).subspan(y * stride, stride);
}

std::vector<Pixel> TestPicture::Colours() const {
  // Four-byte pixels are taken as they are. In other formats each byte counts as one pixel, either
  // a grey level or a place in the palette.
  if (format.BytesPerPixel() == 4) return {AsPixels(bytes).begin(), AsPixels(bytes).end()};
  std::vector<Pixel> colours;
  for (const uint8_t byte : bytes) {
    colours.push_back(format.Code() == PixelCode::Grey8 ? Pixel::FromRgb(byte, byte, byte)
                                                        : format.EffectivePalette()[byte]);
  }
  return colours;
}

TestPicture MakeTestPicture(PixelSize size, PixelCode fileCode, Content content) {
  // The seed depends on the size alone. The palette is drawn for every format, needed or not, so
  // pictures of one size and content start from the same random words in all formats.
  std::mt19937 random(size.width * 31 + size.height);
  std::vector<Pixel> colours(Palette::kMaxEntries);
  for (Pixel& colour : colours) colour = Pixel::FromWord(random());
  const FilePixelFormat fileFormat(fileCode, std::make_shared<Palette>(colours));
  TestPicture picture{size, fileFormat.ToMemoryPixelFormat()};

  constexpr std::array kLengths = {1, 2, 3, 62, 63, 64, 127, 128, 129, 300};
  const uint32_t mask = fileCode == PixelCode::Rgb32 ? 0x00FFFFFF : 0xFFFFFFFF;
  uint32_t word = random();
  bool repeats = content == Content::Flat;
  for (int i = 0, left = 0; i < size.width * size.height; ++i, --left) {
    // The first stretch is a run, as `repeats` flips before its first pixel. A later run goes on
    // with the last noise pixel, so a drawn length of 127 shows as 128 equal pixels unless the
    // picture ends first.
    if (content == Content::Runs && left == 0) {
      left = kLengths[random() % kLengths.size()];
      repeats = !repeats;
    }
    if (!repeats) word = random();
    for (int byte = 0; byte < picture.format.BytesPerPixel(); ++byte) {
      // The low byte goes first, which is blue in a 32-bit pixel; one-byte formats keep only that
      // byte of the word.
      picture.bytes.push_back(static_cast<uint8_t>((word & mask) >> 8 * byte));
    }
  }
  return picture;
}

ImageStatus WritePicture(ImageFile& file, const TestPicture& picture, PixelCode fileCode,
                         SaveFlags flags) {
  ImageStatus status = file.Open(OpenMode::Write);
  if (status == ImageStatus::Done) {
    status =
        file.CreateForWrite({picture.size, {fileCode, picture.format.GetFormatPalette()}}, flags);
  }
  if (status == ImageStatus::Done) {
    status = file.WriteRows(0, picture.size.height, picture.bytes, picture.format);
  }
  // The file is closed after a failure too, but the result of closing counts only if everything
  // before it succeeded.
  const ImageStatus closed = file.Close();
  return status == ImageStatus::Done ? closed : status;
}

LoadedPicture LoadPicture(std::string_view path) {
  LoadedPicture picture;
  const ImageFileType type = ProbeImageFile(path);
  Bitmap bitmap(path, type);
  picture.type = type.code;
  picture.status = bitmap.LoadFromSourceFile();
  picture.fileCode = bitmap.SourceFormat().Code();
  picture.size = bitmap.GetSize();
  picture.format = bitmap.GetPixelFormat();
  // The bytes are copied out because the bitmap ends with this function.
  picture.bytes.assign(bitmap.GetPixelBuffer().begin(), bitmap.GetPixelBuffer().end());
  return picture;
}

}  // namespace loomcast
