/*
 * Runs each pixel of a rectangle of input 0 through the chosen video stages and writes the rows to
 * the outputs, bottom row first. `FilterPixel` applies the stages in a fixed order, each working
 * on the result of the one before, and `Limit` treats the colours that the stage's standard cannot
 * carry. Options and rectangle must be set before the run.
 */
#include "engine/image/filter/video_levels_filter.h"

#include <algorithm>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_system.h"

namespace loomcast {
namespace {

bool IsReversed(const PixelRect& rect) { return rect.Width() < 0 || rect.Height() < 0; }

}  // namespace

void VideoLevelsFilter::SetVideoLevelsOptions(Flags<VideoOption> options,
                                              IllegalColours illegalColours, double userLevel) {
  options_ = options;
  illegalColours_ = illegalColours;
  userLevels_ = VideoLevels::User(userLevel);
}

bool VideoLevelsFilter::SetVideoLevelsRect(const PixelRect& rect) {
  rect_ = rect;
  return !IsReversed(rect);
}

Pixel VideoLevelsFilter::Limit(Pixel pixel, VideoGamut& gamut) const {
  if (illegalColours_ == IllegalColours::Keep || gamut.IsLegal(pixel)) return pixel;
  return illegalColours_ == IllegalColours::Correct ? gamut.MakeVideoColourLegal(pixel)
                                                    : Pixel{}.WithAlpha(pixel.alpha);
}

Pixel VideoLevelsFilter::FilterPixel(Pixel pixel) {
  if (options_.Has(VideoOption::Ntsc)) {
    pixel = Limit(ScaleVideoLevels(pixel, VideoLevels::Ntsc()), ntsc_);
  }
  if (options_.Has(VideoOption::Pal)) pixel = Limit(pixel, pal_);
  // With `Ntsc` set as well, levels are compressed twice: at a user level of 50, black goes from 0
  // to 19 and then to 9 + 128 = 137. Pixels with alpha 0 skip the scaling, which would lift them
  // off 0.
  if (options_.Has(VideoOption::UserLevels)) {
    pixel = pixel.alpha == 0 ? Pixel{} : Limit(ScaleVideoLevels(pixel, userLevels_), ntsc_);
  }
  return pixel;
}

ImageStatus VideoLevelsFilter::RunVideoLevelsFilter() {
  if (EngineStopFlag::IsRaised()) return ImageStatus::Stopped;
  if (!GetInput(0)) return ImageStatus::ReadFailure;
  // A rectangle that really ends at 0, such as -10 to 0, therefore cannot be asked for.
  const bool whole = rect_.right == 0 || rect_.bottom == 0;
  const PixelRect rect = whole ? GetImageSystem().GetRenderTargetSize().ToRect() : rect_;
  if (IsReversed(rect)) return ImageStatus::BadArguments;

  Bitmap rowStorage({rect.Width(), 1}, PixelCode::Argb32);
  // A width other than the one requested is taken as a failed allocation.
  if (rowStorage.Width() != rect.Width()) return ImageStatus::OutOfMemory;
  const std::span<Pixel> row = AsMutablePixels(rowStorage.GetPixelBuffer());

  SendImageRectToOutputs(rect);
  // `bottom` is exclusive: with 480, the first row read is 479. Testing `row` first keeps a zero
  // width from looking like a failed read, since `ReadPixels` would return an empty span.
  for (int y = rect.bottom; !row.empty() && y-- > rect.top;) {
    const std::span<const Pixel> pixels = ReadPixels(row, rect.left, y);
    if (pixels.empty()) return ImageStatus::ReadFailure;
    std::ranges::transform(pixels, row.begin(), [this](Pixel pixel) { return FilterPixel(pixel); });
    // Here the input handed out its own memory, while the filtered pixels went to `row`; writing
    // them back changes the input too.
    if (pixels.data() != row.data()) {
      GetInput(0)->WriteRect({rect.left, y, rect.right, y + 1}, AsRowView(row), PixelCode::Argb32);
    }
    WritePixels(rect.left, y, row);
    if (EngineStopFlag::IsRaised()) return ImageStatus::Stopped;
  }
  EndWrite();
  return ImageStatus::Done;
}

}  // namespace loomcast
