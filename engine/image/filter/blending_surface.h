// Lays the scene's foreground picture over the rendered frame on its way to the real outputs.
//
// Rows written as rectangles are composited; those written with `WriteRow` pass unchanged, and so
// does every drawing call.
#pragma once

#include <span>
#include <vector>

#include "engine/image/filter/multi_surface.h"

namespace loomcast {

/// Where the opacity of a foreground picture comes from.
enum class MatteKind {
  Luminance,
  /// Its own alpha, by which its colours are already multiplied.
  PictureAlpha,
};

/// One side of `BlendPixels`.
struct BlendAlpha {
  /// One byte per pixel; empty for the alpha in the pixels themselves.
  std::span<const uint8_t> separate{};
  bool premultiplied = true;
};

/// Composites `source` over the equally long `destination`, leaving premultiplied colours. It
/// divides by 256 rather than 255, so everything comes out a step or two darker.
void BlendPixels(std::span<const Pixel> source, const BlendAlpha& sourceAlpha,
                 std::span<Pixel> destination, const BlendAlpha& destinationAlpha = {});

class BlendingSurface final : public MultiSurface {
 public:
  BlendingSurface() : MultiSurface(TransferFlag::BottomUp) {}

  /// Centres `foreground`, which is only borrowed, on `output` and repeats it in both directions.
  /// Without a picture that has pixels, the answer is false and rows pass unchanged.
  bool PrepareBlendingSurface(const PixelRect& output, Surface* foreground,
                              MatteKind matte = MatteKind::Luminance);

  /// The first child's.
  PixelSize GetSize() const override;
  /// Every row of a taller rectangle is composited from the same pixels.
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override;

  // Drawing reaches the children as it is, not under the picture: the foreground lies over what
  // the frame renders, while what a redraw draws around and over it (the clear, the lines of the
  // three views, the one-third zoom's frame) stays as drawn.

  void FillRect(const PixelRect& rect, Pixel colour) override {
    Children().SendDrawing(&Surface::FillRect, rect, colour);
  }
  void Clear(Pixel colour) override { Children().SendDrawing(&Surface::Clear, colour); }
  void SetDrawColour(Colour16 colour) override {
    Children().SendDrawing(&Surface::SetDrawColour, colour);
  }
  void MoveTo(int x, int y) override { Children().SendDrawing(&Surface::MoveTo, x, y); }
  void LineTo(int x, int y) override { Children().SendDrawing(&Surface::LineTo, x, y); }
  void DrawLineWithin(PixelPoint from, PixelPoint to, const PixelRect& clip) override {
    Children().SendDrawing(&Surface::DrawLineWithin, from, to, clip);
  }
  void SetPixel(int x, int y, Colour16 colour) override {
    Children().SendDrawing(&Surface::SetPixel, x, y, colour);
  }

 private:
  void ConsumeRow(RowView pixels, const PixelFormat& format) override {
    WriteNextRowToChildren(pixels, format);
  }
  /// Leaves the result in `frameRow_`; false when either picture has no colours to give.
  bool CompositeRow(const PixelRect& rect, RowView pixels, const PixelFormat& format);

  Surface* foreground_ = nullptr;
  MatteKind matte_ = MatteKind::Luminance;
  PixelSize foregroundSize_;
  /// The position within the repeated picture of the output's origin.
  int64_t phaseX_ = 0;
  int64_t phaseY_ = 0;
  std::vector<Pixel> pictureRow_;
  std::vector<Pixel> repeatedRow_;
  std::vector<uint8_t> matteRow_;
  std::vector<Pixel> frameRow_;
};

}  // namespace loomcast
