/*
 * Makes 32-bit bitmaps with flat or seeded random contents, reads a surface back as a plain list
 * of pixels, and records the calls made on a surface. FlatBitmap and NoiseBitmap prepare their
 * pixels and leave the rest to BitmapOf. RecordingSurface logs drawing calls and then passes them
 * to Bitmap, so a test can check both their order and the picture; SetImageRect and
 * SetImagePalette just store and log.
 */
#include "tests/support/image/bitmaps.h"

#include <algorithm>
#include <random>

namespace loomcast {

void PrintTo(Pixel pixel, std::ostream* out) {
  *out << "0x" << std::hex << pixel.Word() << std::dec;
}

std::vector<Pixel> NoisePixels(int count, uint32_t seed) {
  // The standard fixes the output of mt19937, so one seed gives the same pixels on every platform.
  std::mt19937 random(seed);
  std::vector<Pixel> pixels(count);
  for (Pixel& pixel : pixels) pixel = Pixel::FromWord(random());
  return pixels;
}

std::unique_ptr<Bitmap> BitmapOf(PixelSize size, std::span<const Pixel> pixels) {
  auto bitmap = std::make_unique<Bitmap>(size, PixelCode::Argb32);
  // Copied as one block, so the pixels must not outnumber those of the bitmap.
  std::ranges::copy(AsRowView(pixels), bitmap->GetPixelData());
  return bitmap;
}

std::unique_ptr<Bitmap> FlatBitmap(PixelSize size, Pixel colour) {
  return BitmapOf(size, std::vector<Pixel>(size.width * size.height, colour));
}

std::unique_ptr<Bitmap> NoiseBitmap(PixelSize size, uint32_t seed) {
  return BitmapOf(size, NoisePixels(size.width * size.height, seed));
}

std::vector<Pixel> PixelsOf(Surface& surface) {
  return PixelsOf(surface, surface.GetSize().ToRect());
}

std::vector<Pixel> PixelsOf(Surface& surface, const PixelRect& rect) {
  std::vector<Pixel> pixels;
  std::vector<Pixel> buffer(surface.GetSize().width);
  for (int y = rect.top; y < rect.bottom; ++y) {
    const auto row = AsPixels(surface.ReadRow(AsRowBuffer(buffer), y, PixelCode::Argb32));
    // Right and bottom are exclusive: left 2 and right 5 take columns 2, 3 and 4. A row that reads
    // back empty adds nothing, which leaves the result shorter.
    if (!row.empty()) pixels.insert(pixels.end(), &row[rect.left], row.data() + rect.right);
  }
  return pixels;
}

ImageStatus RecordingSurface::Log(std::string call, std::initializer_list<int> arguments) {
  // Arguments follow the name after single spaces, as in "FillRect 0 0 4 2".
  for (const int argument : arguments) call += " " + std::to_string(argument);
  calls.push_back(std::move(call));
  return ImageStatus::Done;
}

void RecordingSurface::BeginWrite(TransferMode mode, const PixelRect& rect) {
  Log("BeginWrite");
  Bitmap::BeginWrite(mode, rect);
}

ImageStatus RecordingSurface::SetImageRect(const PixelRect& rect) {
  imageRect = rect;
  return Log("SetImageRect");
}

ImageStatus RecordingSurface::SetImagePalette(const SharedPalette& newPalette) {
  palette = newPalette;
  return Log("SetImagePalette");
}

void RecordingSurface::WriteRow(int row, RowView pixels, const PixelFormat& format) {
  Log("WriteRow", {row});
  Bitmap::WriteRow(row, pixels, format);
}

void RecordingSurface::WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
  Log("WriteRect", {rect.top});
  Bitmap::WriteRect(rect, pixels, format);
}

void RecordingSurface::FillRect(const PixelRect& rect, Pixel colour) {
  Log("FillRect", {rect.left, rect.top, rect.right, rect.bottom});
  Bitmap::FillRect(rect, colour);
}

void RecordingSurface::SetDrawColour(Colour16 colour) {
  Log("SetDrawColour");
  Bitmap::SetDrawColour(colour);
}

void RecordingSurface::MoveTo(int x, int y) {
  Log("MoveTo", {x, y});
  Bitmap::MoveTo(x, y);
}

void RecordingSurface::LineTo(int x, int y) {
  Log("LineTo", {x, y});
  Bitmap::LineTo(x, y);
}

void RecordingSurface::SetPixel(int x, int y, Colour16 colour) {
  Log("SetPixel", {x, y});
  Bitmap::SetPixel(x, y, colour);
}

}  // namespace loomcast
