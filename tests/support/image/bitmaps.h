// Bitmaps to test with, and a surface that remembers what was done to it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"

namespace loomcast {

inline constexpr Pixel kBlack{};
inline constexpr Pixel kWhite = Pixel::FromWord(0xFFFFFFFF);
inline constexpr Pixel kRed = Pixel::FromWord(0xFFFF0000);
inline constexpr Pixel kGreen = Pixel::FromWord(0xFF00FF00);
inline constexpr Pixel kBlue = Pixel::FromWord(0xFF0000FF);

void PrintTo(Pixel pixel, std::ostream* out);

/// The same noise for the same seed, in all four channels.
std::vector<Pixel> NoisePixels(int count, uint32_t seed = 1);

// These are `Argb32`; pixels are given top row first.
std::unique_ptr<Bitmap> BitmapOf(PixelSize size, std::span<const Pixel> pixels);
std::unique_ptr<Bitmap> FlatBitmap(PixelSize size, Pixel colour);
std::unique_ptr<Bitmap> NoiseBitmap(PixelSize size, uint32_t seed = 1);

/// The colours of a surface or of a part of it, top row first. Unreadable rows are left out.
std::vector<Pixel> PixelsOf(Surface& surface);
std::vector<Pixel> PixelsOf(Surface& surface, const PixelRect& rect);

/// A bitmap that also logs the calls it receives, as "EndWrite" or "WriteRect 3" (with the row).
class RecordingSurface : public Bitmap {
 public:
  explicit RecordingSurface(PixelSize size = {1, 1}) : Bitmap(size, PixelCode::Argb32) {}

  void BeginWrite(TransferMode mode, const PixelRect& rect) override;
  ImageStatus SetImageRect(const PixelRect& rect) override;
  ImageStatus SetImagePalette(const SharedPalette& newPalette) override;
  void WriteRow(int row, RowView pixels, const PixelFormat& format) override;
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;
  ImageStatus EndWrite() override { return Log("EndWrite"); }
  void AbortWrite() override { Log("AbortWrite"); }
  ImageStatus BeginRender(int) override { return Log("BeginRender"); }
  ImageStatus EndRender() override { return Log("EndRender"); }
  void BeginUpdate() override { Log("BeginUpdate"); }
  void EndUpdate() override { Log("EndUpdate"); }
  void NotifyRect(const PixelRect&, RowView) override { Log("NotifyRect"); }
  void FillRect(const PixelRect& rect, Pixel colour) override;
  void SetDrawColour(Colour16 colour) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetPixel(int x, int y, Colour16 colour) override;

  std::vector<std::string> calls;
  /// As last announced.
  PixelRect imageRect{};
  SharedPalette palette;

 private:
  ImageStatus Log(std::string call, std::initializer_list<int> arguments = {});
};

}  // namespace loomcast
