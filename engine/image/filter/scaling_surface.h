// A surface that scales, by area averaging, the rows written into it, and hands the result to its
// children through `WriteNextRow`. What the picture leaves free is transparent black.
//
// Set it up, add the children, write every source row in order, and end the write; it is then ready
// for the next picture of the same shape.
#pragma once

#include <optional>
#include <vector>

#include "engine/image/filter/area_resampler.h"
#include "engine/image/filter/multi_surface.h"
#include "engine/image/filter/scale_geometry.h"

namespace loomcast {

class ScalingSurface final : public MultiSurface {
 public:
  /// With `BottomUp`, rows both arrive and leave last row first. Equal shapes pass rows through.
  void SetupScalingSurface(const PictureShape& source, const PictureShape& destination,
                           FitMode fitMode, TransferMode mode = {});

  /// Whether a row of the picture has reached the children since the flag was last cleared.
  bool WasDelivered() const { return delivered_; }
  void ClearDeliveredFlag() { delivered_ = false; }

  void BeginWrite(TransferMode mode, const PixelRect& rect) override;
  /// The children are told the whole destination, whatever the rectangle.
  ImageStatus SetImageRect(const PixelRect& rect) override;
  /// Completes the picture and ends the children's write, unless rows merely pass through.
  ImageStatus EndWrite() override;

  // Drawing goes to the children, from the fitted source mapped to the fitted destination.

  void FillRect(const PixelRect& rect, Pixel colour) override;
  void Clear(Pixel colour) override { Children().SendDrawing(&Surface::Clear, colour); }
  void SetDrawColour(Colour16 colour) override {
    Children().SendDrawing(&Surface::SetDrawColour, colour);
  }
  void MoveTo(int x, int y) override { SendPen(&Surface::MoveTo, x, y); }
  void LineTo(int x, int y) override { SendPen(&Surface::LineTo, x, y); }
  /// At the mapped point, as the pen goes there.
  void SetPixel(int x, int y, Colour16 colour) override;

 private:
  void ConsumeRow(RowView pixels, const PixelFormat& format) override;
  PixelRect GetChildBounds() const override { return destination_; }

  /// The part of `row_` between the side margins.
  std::span<Pixel> PictureColumns();
  void DeliverRow();
  void WriteMarginRows(int count);
  /// The numbers of the destination's rows, with the fitted picture's first row as 0.
  IndexRange DestinationRows() const;
  /// Nothing while the fitted source has no area.
  std::optional<PixelPoint> MapPen(int x, int y) const;
  void SendPen(void (Surface::*operation)(int, int), int x, int y);

  PixelRect source_{};
  PixelRect destination_{};
  FittedRects fitted_{};
  bool passThrough_ = false;
  /// Absent when rows pass through or a picture has no area.
  std::optional<AreaResampler> resampler_;
  std::vector<Pixel> sourceBuffer_;
  std::vector<Pixel> row_;
  int rowsSeen_ = 0;
  bool delivered_ = false;
};

}  // namespace loomcast
