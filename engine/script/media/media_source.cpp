/*
 * Brings the picture that is due at a moment into the bound bitmap and keeps the source's timing
 * in step with the scene. ShowTime gets the number from the timing, has the derived class fetch
 * that picture, and remembers it to spare a second fetch.
 */
#include "engine/script/media/media_source.h"

#include <algorithm>
#include <utility>

#include "engine/script/media/time_value.h"

namespace loomcast {

Bitmap* MediaSource::BoundBitmap() const {
  return dynamic_cast<Bitmap*>(ResolveImageHandle(image_));
}

void MediaSource::SeekTo(Rational end) {
  timing_.StretchTo(end);
  wasSought_ = true;
}

void MediaSource::RescaleTiming(Rational ratio) {
  // After a seek, a ratio of 3/2 is applied once as 3; the call after that uses 3/2 again.
  if (std::exchange(wasSought_, false)) ScaleTimeValue(ratio, {2});
  timing_.Rescale(ratio);
}

bool MediaSource::ShowTime(Rational time) {
  const std::optional<int> number = timing_.PictureNumberAt(time);
  if (!number || number == shownPicture_) return true;

  // Forgotten before the fetch, so that after a failure the next call tries again.
  ClearCache();
  Bitmap* picture = BoundBitmap();
  if (!picture || !FetchFrame(*number, *picture)) return false;
  picture->RaiseContentVersion();
  picture->TextureCache().flags.Set(TextureCacheFlag::PreparedDataStale);
  shownPicture_ = number;
  return true;
}

bool MediaSource::InterpolateField(Bitmap& picture) const {
  if (field_ == DibField::WholeFrame) return false;
  const int height = picture.GetSize().height;
  if (height < 2) return true;

  // The mean of two palette indices is no colour between them, so those rows are only repeated.
  const bool canAverage = picture.GetPixelFormat().Code() == PixelCode::Argb32;
  // With odd rows delivered and a height of 480, rows 478, 476 and so on down to 0 are rebuilt.
  // Row 0 has no row above and takes row 1 instead.
  for (int row = height - (field_ == DibField::OddRows ? 2 : 1); row >= 0; row -= 2) {
    const RowView above = picture.RowAddress(row > 0 ? row - 1 : row + 1);
    const RowView below = canAverage && row + 1 < height ? picture.RowAddress(row + 1) : above;
    std::ranges::transform(above, below, picture.RowAddress(row).begin(),
                           [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) / 2); });
  }
  return true;
}

bool MediaSource::Write(ByteStream& stream) const {
  const std::string text = timing_.Format() + FormatKeywords();
  return stream.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace loomcast
