// The part of a line segment that lies on a rectangle of pixels, for whoever draws lines that may
// run off a picture or out of a view.
#pragma once

#include <optional>

#include "engine/core/pixel_rect.h"

namespace loomcast {

struct PixelPoint {
  int x = 0;
  int y = 0;

  bool operator==(const PixelPoint&) const = default;
};

struct PixelSegment {
  PixelPoint from;
  PixelPoint to;
};

/// The visible part of the segment from `from` to `to` inside `rect` (right and bottom exclusive),
/// with both ends on pixels of `rect`; nothing when it misses, or when `rect` is empty. It works
/// the same whichever way y points. An end that lies inside is kept.
std::optional<PixelSegment> ClipSegment(PixelPoint from, PixelPoint to, const PixelRect& rect);

}  // namespace loomcast
