/*
 * Flips y-up screen coordinates into top-down bitmap rows and forwards each drawing call to the
 * bitmap, keeping no pen position of its own.
 */
#include "engine/authoring/view_canvas.h"

#include <algorithm>

#include "engine/image/bitmap.h"

namespace loomcast {

PixelSize BitmapCanvas::Size() const { return bitmap_.GetSize(); }

// In a bitmap 100 pixels high, y 0 gives row 99 and y 99 gives row 0; y is not clamped.
int BitmapCanvas::RowOf(int y) const { return bitmap_.GetSize().height - 1 - y; }

bool BitmapCanvas::CanDraw() const { return bitmap_.GetPixelFormat().Code() == PixelCode::Argb32; }

void BitmapCanvas::SetColour(Colour16 colour) {
  bitmap_.SetDrawColour(colour);
  colour_ = colour;
}

void BitmapCanvas::MoveTo(int x, int y) { bitmap_.MoveTo(x, RowOf(y)); }

void BitmapCanvas::LineTo(int x, int y) {
  if (CanDraw()) bitmap_.LineTo(x, RowOf(y));
}

void BitmapCanvas::SetPixel(int x, int y, Colour16 colour) {
  bitmap_.SetPixel(x, RowOf(y), colour);
}

}  // namespace loomcast
