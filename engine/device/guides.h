// Where the frame guides and the grid of an editing view lie.
#pragma once

#include <array>
#include <vector>

#include "engine/core/pixel_rect.h"
#include "engine/core/vector.h"

namespace loomcast {

/// A pixel of the view, with y pointing up.
struct ScreenPoint {
  int32_t x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

/// In window coordinates. Any of them may be empty.
struct FrameGuides {
  std::array<PixelRect, 4> outline;  ///< A line of pixels around the frame.
  std::array<PixelRect, 4> mask;     ///< The window to the left, to the right, above and below.
};

/// Both are for the current view in a window of that client area.
FrameGuides LayOutFrameGuides(const PixelRect& client);
/// A lattice through the centre of the view, row by row. `step` is in scene units.
std::vector<ScreenPoint> LayOutGrid(const PixelRect& client, Vec2 step);

}  // namespace loomcast
