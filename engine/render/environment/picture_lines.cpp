/*
 * Moves scanlines between a nested frame and a picture covering `rect_`: `FillLine` prepares a
 * line with the background colour and any background picture, and `DeliverLine` copies the
 * finished line into the picture. Frame lines count upwards while picture rows count down from the
 * top, so both convert with `rect_.lastLine - line`.
 */
#include "engine/render/environment/picture_lines.h"

#include <algorithm>

#include "engine/shading/frame_output.h"

namespace loomcast {

void LayBackgroundRow(ScanlineFrame& frame, std::span<const Pixel> row, int32_t left, int32_t from,
                      int32_t to, int32_t first, int32_t last, bool doubled) {
  const std::span<uint32_t> colour = frame.lines.colour;
  for (int32_t x = from; x <= to; ++x) {
    const Pixel p = row[static_cast<size_t>(x)];
    const uint32_t pixel =
        PackLinePixel(p.red, p.green, p.blue, static_cast<uint8_t>(255 - p.alpha));
    const int32_t framePixel = x + left;
    if (!doubled) {
      // A negative position wraps to a huge unsigned value, so this one comparison rejects both
      // ends.
      if (static_cast<size_t>(framePixel) < colour.size()) {
        colour[static_cast<size_t>(framePixel)] = pixel;
      }
      continue;
    }
    for (const int32_t at : {2 * framePixel, 2 * framePixel + 1}) {
      // Halving an odd `first` rounds down: 15 gives frame pixel 7, which covers 14 and 15, and 14
      // must stay untouched.
      if (at >= first && at <= last && static_cast<size_t>(at) < colour.size()) {
        colour[static_cast<size_t>(at)] = pixel;
      }
    }
  }
}

void PictureLines::FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                            bool doubled) {
  // The frame's output is the nested frame's own: its background is the picture's.
  frame.output.background = PackLinePixel(0, 0, 0, 0xFF);
  FillLineBackgroundColour(frame, first, last);
  if (!background_) return;
  const int32_t row = rect_.lastLine - line;
  // Clamped to the picture's columns, since the span may start left of `rect_` or run past the
  // background's width.
  const int32_t from = std::max((doubled ? first >> 1 : first) - rect_.left, 0);
  const int32_t to =
      std::min((doubled ? last >> 1 : last) - rect_.left, background_->GetSize().width - 1);
  if (row < 0 || row >= background_->GetSize().height || to < from) return;
  const auto width = static_cast<size_t>(background_->GetSize().width);
  LayBackgroundRow(frame, AsPixels(background_->GetPixelBuffer()).subspan(row * width, width),
                   rect_.left, from, to, first, last, doubled);
}

// Parts of the span outside `rect_` are skipped and still count as delivered.
bool PictureLines::DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) {
  const int32_t row = rect_.lastLine - line;
  const int32_t from = std::max(first, rect_.left);
  const int32_t to = std::min(last, rect_.right);
  if (row < 0 || row >= rect_.Height() || to < from) return true;
  const std::span<const uint32_t> pixels =
      frame.lines.colour.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
  // The right and bottom bounds are exclusive, hence the added ones: with left 10, pixels 10 to 19
  // fill columns 0 to 10.
  picture_.WriteRect({from - rect_.left, row, to - rect_.left + 1, row + 1},
                     RowView(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size_bytes()),
                     PixelCode::Argb32);
  return true;
}

// A picture already of this size is kept as it is, pixels included; otherwise reallocation keeps
// its aspect and fit mode, and false means that it failed.
bool SizePictureForPass(Bitmap& picture, PixelSize size) {
  return picture.GetSize() == size ||
         picture.ReallocateBitmap(size, PixelCode::Argb32, picture.GetPixelAspect(),
                                  picture.GetFitMode()) == ImageStatus::Done;
}

}  // namespace loomcast
