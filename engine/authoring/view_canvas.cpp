#include "engine/authoring/view_canvas.h"

#include <algorithm>

#include "engine/image/bitmap.h"

namespace loomcast {

PixelSize BitmapCanvas::Size() const { return bitmap_.GetSize(); }

int BitmapCanvas::RowOf(int y) const { return bitmap_.GetSize().height - 1 - y; }

bool BitmapCanvas::CanDraw() const { return bitmap_.GetPixelFormat().Code() == PixelCode::Argb32; }

void BitmapCanvas::SetColour(Colour16 colour) { bitmap_.SetDrawColour(colour); }

void BitmapCanvas::MoveTo(int x, int y) { bitmap_.MoveTo(x, RowOf(y)); }

void BitmapCanvas::LineTo(int x, int y) {
  if (CanDraw()) bitmap_.LineTo(x, RowOf(y));
}

void BitmapCanvas::SetPixel(int x, int y, Colour16 colour) {
  bitmap_.SetPixel(x, RowOf(y), colour);
}

SavedArea BitmapCanvas::SaveArea(const PixelRect& area) const {
  SavedArea saved{.area = area.Intersection(Size().ToRect())};
  if (!CanDraw() || saved.IsEmpty()) return {};
  auto& bitmap = const_cast<Bitmap&>(bitmap_);
  saved.pixels.reserve(size_t(saved.area.Width()) * saved.area.Height());
  for (int y = saved.area.top; y < saved.area.bottom; ++y) {
    const auto row = AsPixels(bitmap.RowAddress(RowOf(y)));
    saved.pixels.insert(saved.pixels.end(), row.begin() + saved.area.left,
                        row.begin() + saved.area.right);
  }
  return saved;
}

void BitmapCanvas::RestoreArea(const SavedArea& saved) {
  // A saved area fits only the canvas that it came from.
  const PixelRect whole = Size().ToRect();
  const int width = saved.area.Width();
  const bool fits = whole.Union(saved.area) == whole &&
                    saved.pixels.size() == size_t(width) * saved.area.Height();
  if (!CanDraw() || saved.IsEmpty() || !fits) return;
  auto source = saved.pixels.begin();
  for (int y = saved.area.top; y < saved.area.bottom; ++y, source += width) {
    const auto row = AsMutablePixels(bitmap_.RowAddress(RowOf(y)));
    std::copy(source, source + width, row.begin() + saved.area.left);
  }
}

}  // namespace loomcast
