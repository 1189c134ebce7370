// Where the authoring services draw: one authoring view, in screen pixels with y growing upwards
// from the view's bottom row, as the projection gives them.
//
// Lines are clipped to the view, so any point may be passed, off-screen markers included. An area
// saved from a canvas can be put back later; that is how a drawn overlay is taken away again
// without redrawing the scene under it.
#pragma once

#include <vector>

#include "engine/core/pixel_rect.h"
#include "engine/image/pixel.h"
#include "engine/image/surface.h"

namespace loomcast {

class Bitmap;

/// The pixels of an area of a canvas, as they were. `area` is in screen pixels, y up, and already
/// clipped to the canvas.
struct SavedArea {
  PixelRect area;
  std::vector<Pixel> pixels;  ///< Row by row, from `area.top` (the lowest y) up.

  bool IsEmpty() const { return area.IsEmpty(); }
};

class ViewCanvas {
 public:
  virtual ~ViewCanvas() = default;

  virtual PixelSize Size() const = 0;

  /// Bracket a change of what the view shows; the host may then repaint.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  virtual void SetColour(Colour16 colour) = 0;
  virtual void MoveTo(int x, int y) = 0;
  /// Draws from the pen to the point, both ends included, and leaves the pen there.
  virtual void LineTo(int x, int y) = 0;
  /// Keeps the pixel's alpha. Nothing outside the view.
  virtual void SetPixel(int x, int y, Colour16 colour) = 0;

  /// `area` is in screen pixels, y up (`top` is the lowest row), exclusive at right and bottom.
  [[nodiscard]] virtual SavedArea SaveArea(const PixelRect& area) const = 0;
  virtual void RestoreArea(const SavedArea& saved) = 0;
};

/// A canvas over a whole `Argb32` bitmap, whose row 0 is the view's top row. Draws nothing on a
/// bitmap of any other format.
class BitmapCanvas : public ViewCanvas {
 public:
  explicit BitmapCanvas(Bitmap& bitmap) : bitmap_(bitmap) {}

  PixelSize Size() const override;
  void SetColour(Colour16 colour) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetPixel(int x, int y, Colour16 colour) override;
  [[nodiscard]] SavedArea SaveArea(const PixelRect& area) const override;
  void RestoreArea(const SavedArea& saved) override;

 private:
  /// The bitmap row of screen y.
  int RowOf(int y) const;
  bool CanDraw() const;

  Bitmap& bitmap_;
};

/// Brackets a change of what a canvas shows.
class CanvasUpdateScope {
 public:
  explicit CanvasUpdateScope(ViewCanvas& canvas) : canvas_(canvas) { canvas_.BeginUpdate(); }
  ~CanvasUpdateScope() { canvas_.EndUpdate(); }
  CanvasUpdateScope(const CanvasUpdateScope&) = delete;
  CanvasUpdateScope& operator=(const CanvasUpdateScope&) = delete;

 private:
  ViewCanvas& canvas_;
};

}  // namespace loomcast
