#include "engine/authoring/wireframe/target_canvas.h"

#include "engine/image/bitmap.h"
#include "engine/render/view_layout.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {

PixelRect AreaOfViewport(const Viewport& viewport) {
  return {viewport.x0, viewport.y0, viewport.x1 + 1, viewport.y1 + 1};
}

PixelSize TargetCanvas::Size() const {
  const ViewRenderTarget& target = Target();
  if (target.width > 0 && target.height > 0) return {target.width, target.height};
  const Surface* first = target.GetOutput(0);
  return first ? first->GetSize() : PixelSize{};
}

int TargetCanvas::RowOf(int y) const { return Size().height - 1 - y; }

PixelRect TargetCanvas::Area() const {
  const PixelRect whole = Size().ToRect();
  if (area_) return area_->Intersection(whole);
  if (!GetViewSettings().threeViewLayout) return whole;
  const std::optional<Viewport> view = QuadrantViewport(view_);
  return view ? AreaOfViewport(*view).Intersection(whole) : whole;
}

void TargetCanvas::LineTo(int x, int y) {
  const PixelPoint from = std::exchange(pen_, PixelPoint{x, y});
  const PixelRect area = Area();
  if (area.IsEmpty()) return;
  // The area in the outputs' rows: a line cut at its edges keeps the pixels that the whole line
  // has there, so that the views, and a region of them, show what a whole redraw shows.
  const int height = Size().height;
  const PixelRect rows{area.left, height - area.bottom, area.right, height - area.top};
  Target().DrawLineWithinOnOutputs({from.x, RowOf(from.y)}, {x, RowOf(y)}, rows);
}

void TargetCanvas::SetPixel(int x, int y, Colour16 colour) {
  if (!Area().Contains(x, y)) return;
  ViewRenderTarget& target = Target();
  target.SetPixelOnOutputs(x, RowOf(y), colour);
}

}  // namespace loomcast
