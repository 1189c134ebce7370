// Scales input 0 into the outputs by taking the nearest pixel: coarse, but quick enough for
// textures that change with every frame. What the picture leaves free is transparent black.
#pragma once

#include "engine/image/filter/scale_geometry.h"
#include "engine/image/filter/surface_filter.h"

namespace loomcast {

class PointScaleFilter final : public SurfaceFilter {
 public:
  void SetupPointScale(const PictureShape& source, const PictureShape& destination, FitMode fitMode,
                       TransferMode mode = {});

  /// Writes every destination row with `WriteRow`, and does not end the write. `BadArguments` for a
  /// picture without area, `ReadFailure` when the input withholds a row.
  [[nodiscard]] ImageStatus RunPointScale();
  ImageStatus Run() override { return RunPointScale(); }

 private:
  PixelRect destination_{};
  FittedRects fitted_{};
};

}  // namespace loomcast
