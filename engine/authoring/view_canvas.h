// Where the authoring services draw: one authoring view, in screen pixels with y growing upwards
// from the view's bottom row, as the projection gives them.
//
// Lines are clipped to the view, so any point may be passed, off-screen markers included.
#pragma once

#include <vector>

#include "engine/core/pixel_rect.h"
#include "engine/image/pixel.h"
#include "engine/image/surface.h"

namespace loomcast {

class Bitmap;

class ViewCanvas {
 public:
  virtual ~ViewCanvas() = default;

  virtual PixelSize Size() const = 0;

  /// Bracket a change of what the view shows; the host may then repaint.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  virtual void SetColour(Colour16 colour) = 0;
  /// The colour last given to `SetColour`.
  virtual Colour16 Colour() const = 0;
  virtual void MoveTo(int x, int y) = 0;
  /// Draws from the pen to the point, both ends included, and leaves the pen there.
  virtual void LineTo(int x, int y) = 0;
  /// Keeps the pixel's alpha. Nothing outside the view.
  virtual void SetPixel(int x, int y, Colour16 colour) = 0;
};

/// A canvas over a whole `Argb32` bitmap, whose row 0 is the view's top row. Draws nothing on a
/// bitmap of any other format.
class BitmapCanvas : public ViewCanvas {
 public:
  explicit BitmapCanvas(Bitmap& bitmap) : bitmap_(bitmap) {}

  PixelSize Size() const override;
  void SetColour(Colour16 colour) override;
  Colour16 Colour() const override { return colour_; }
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetPixel(int x, int y, Colour16 colour) override;

 private:
  /// The bitmap row of screen y.
  int RowOf(int y) const;
  bool CanDraw() const;

  Bitmap& bitmap_;
  Colour16 colour_;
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
