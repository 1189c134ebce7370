/*
 * Works out the rectangles of the frame guides and the points of the grid from the current view,
 * and draws nothing itself.
 */
#include "engine/device/guides.h"

#include "engine/scene/camera/projection.h"

namespace loomcast {

FrameGuides LayOutFrameGuides(const PixelRect& client) {
  const PixelRect view = GetFrameRect();
  // Turns y round: in a client area 400 high, a view from 30 to 330 becomes 70 to 370, with top
  // and bottom exchanged.
  const PixelRect frame{view.left, client.Height() - view.bottom, view.right,
                        client.Height() - view.top};
  const PixelRect outer{frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1};
  const PixelRect inner{frame.left, frame.top + 1, frame.right, frame.bottom - 1};

  // Left and right take the full height, and the other two fit between them, so that no pixel is
  // covered twice.
  const auto sides = [](const PixelRect& out, const PixelRect& in) {
    return std::array{PixelRect{out.left, out.top, in.left, out.bottom},
                      PixelRect{in.right, out.top, out.right, out.bottom},
                      PixelRect{in.left, out.top, in.right, in.top},
                      PixelRect{in.left, in.bottom, in.right, out.bottom}};
  };
  return {.outline = sides(outer, frame), .mask = sides(client, inner)};
}

std::vector<ScreenPoint> LayOutGrid(const PixelRect& client, Vec2 step) {
  const ViewState& view = GetViewState();
  // At least one pixel, or the divisions below would be by zero.
  const int stepX = std::max<int>(Truncate<int16_t>(step.x * view.xScale), 1);
  const int stepY = std::max<int>(Truncate<int16_t>(step.y * view.yScale), 1);
  const int width = client.Width(), height = client.Height();

  std::vector<ScreenPoint> points;
  for (int row = 0; row <= height / stepY; ++row) {
    for (int column = 0; column <= width / stepX; ++column) {
      // The remainder puts one column through the centre: width 100 and step 30 give 20, 50, 80
      // and 110, the last beyond the edge.
      points.push_back({width / 2 % stepX + column * stepX, height / 2 % stepY + row * stepY});
    }
  }
  return points;
}

}  // namespace loomcast
