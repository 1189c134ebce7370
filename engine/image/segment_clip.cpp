/*
 * Cuts a line segment down to the pixels of a rectangle. The segment is taken as `from` plus t
 * times (dx, dy), with t from 0 to 1; each edge narrows that range, and the two values left at the
 * end are turned back into pixels.
 */
#include "engine/image/segment_clip.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace loomcast {

// By the Liang-Barsky method.
std::optional<PixelSegment> ClipSegment(PixelPoint from, PixelPoint to, const PixelRect& rect) {
  if (rect.IsEmpty()) return std::nullopt;
  // Widened to 64 bits first, since the difference of two ints can overflow an int.
  const auto difference = [](int a, int b) { return static_cast<double>(int64_t{a} - b); };
  const double dx = difference(to.x, from.x);
  const double dy = difference(to.y, from.y);

  // For each edge: how fast the segment moves out through it, and how far inside it starts.
  const std::pair<double, double> edges[] = {{-dx, difference(from.x, rect.left)},
                                             {dx, difference(rect.right - 1, from.x)},
                                             {-dy, difference(from.y, rect.top)},
                                             {dy, difference(rect.bottom - 1, from.y)}};
  double enter = 0;
  double leave = 1;
  for (const auto& [speed, room] : edges) {
    // For x from -10 to 10 and a rectangle from 0 to 10, the left edge gives enter = -10 / -20 =
    // 0.5 and the right edge leave = 19 / 20 = 0.95.
    if (speed < 0) enter = std::max(enter, room / speed);
    if (speed > 0) leave = std::min(leave, room / speed);
    // Parallel to this edge and beyond it, so no t lies inside.
    if (speed == 0 && room < 0) return std::nullopt;
  }
  if (enter > leave) return std::nullopt;

  // Rounding can leave a clipped end just outside.
  const auto along = [](int start, double distance, int low, int high) {
    return static_cast<int>(
        std::clamp<int64_t>(int64_t{start} + Truncate<int64_t>(distance), low, high));
  };
  const auto at = [&](PixelPoint start, double t) {
    return PixelPoint{along(start.x, t * dx, rect.left, rect.right - 1),
                      along(start.y, t * dy, rect.top, rect.bottom - 1)};
  };
  // A far end that no edge has cut is taken from `to` itself, with no distance added.
  return PixelSegment{at(from, enter), leave < 1 ? at(from, leave) : at(to, 0)};
}

}  // namespace loomcast
