#include "platform/clip.h"

#include <algorithm>

namespace loomcast {

bool Clip::AdoptVideoFormat(const VideoFormat& format) {
  info_.hasVideo = true;
  if (format.width > 0) info_.width = format.width;
  if (format.bitCount == 8) {
    constexpr size_t kMaxColours = 256;
    constexpr size_t kColourSize = 4;
    const size_t claimed = format.coloursUsed == 0 ? kMaxColours : format.coloursUsed;
    const size_t count = std::min({claimed, kMaxColours, format.colourBytes.size() / kColourSize});
    const auto colours = format.colourBytes.first(count * kColourSize);
    info_.bitsPerPixel = 8;
    info_.colourTable.assign(colours.begin(), colours.end());
  }
  return info_.width > 0 && info_.width <= kMaxSide && info_.height > 0 && info_.height <= kMaxSide;
}

}  // namespace loomcast
