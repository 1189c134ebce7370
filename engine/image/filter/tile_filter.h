// Repeats a small picture over a rectangle of the outputs, last row first.
#pragma once

#include <memory>
#include <optional>

#include "engine/image/filter/surface_filter.h"

namespace loomcast {

/// How the view lies over the world, so that the pattern stays put while the view moves.
struct TileAnchor {
  /// The camera's projection window, in world units.
  double windowMinX = 0;
  double windowMaxX = 0;
  double windowMinY = 0;
  /// The world position of the view's first corner.
  double cornerX = 0;
  double cornerY = 0;
  /// The frame within the view, in pixels.
  PixelRect frame{};
};

class TileFilter final : public SurfaceFilter {
 public:
  /// Fills what `clip` and `placement` have in common; without either, the whole output.
  void SetupTileFilter(PixelSize tile, PixelSize output, const std::optional<PixelRect>& clip,
                       const std::optional<PixelRect>& placement, TransferMode mode = {});
  /// Without an anchor, the pattern starts at the output's top left corner.
  void SetTileAnchor(const TileAnchor& anchor) { anchor_ = anchor; }
  /// A tile of the filter's own, read in place of input 0.
  void SetTilePicture(std::unique_ptr<Surface> picture) { tilePicture_ = std::move(picture); }

  /// `BadArguments` for a tile without area, `ReadFailure` when it withholds a row, or `Stopped`;
  /// only a run that is done ends the write.
  [[nodiscard]] ImageStatus RunTileFilter();
  ImageStatus Run() override { return RunTileFilter(); }

 private:
  /// The position within the pattern of the target's top left pixel.
  struct Offset {
    int64_t x = 0;
    int64_t y = 0;
  };

  Offset ComputeTileOffset() const;

  PixelSize tile_;
  PixelSize output_;
  PixelRect target_{};
  TileAnchor anchor_;
  std::unique_ptr<Surface> tilePicture_;
};

}  // namespace loomcast
