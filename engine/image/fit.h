// Fitting a picture of one size and pixel aspect into a rectangle of another.
#pragma once

#include "engine/core/pixel_rect.h"

namespace loomcast {

/// The values are stored in files.
enum class FitMode {
  /// Shrinks the destination so that the whole source shows.
  Letterbox = 0,
  /// Shrinks the source so that it fills the destination.
  Crop = 1,
  /// Changes neither.
  Stretch = 2,
  /// No scaling: trims the larger of each pair of sides.
  Centre = 3,
};

struct FittedRects {
  PixelRect source;
  PixelRect destination;
};

/// Trims the two rectangles about their centres. Their y may grow upwards (`top` above `bottom` in
/// value) or downwards, as long as both agree. A rectangle without area, or an aspect that is not
/// positive, leaves both as they are.
[[nodiscard]] FittedRects FitRectangle(const PixelRect& source, double sourceAspect,
                                       const PixelRect& destination, double destinationAspect,
                                       FitMode mode);

/// For y growing downwards, trimmed as if it grew upwards: the top edge takes the odd row.
/// `Centre` counts as `Crop`.
[[nodiscard]] FittedRects FitRectangleTopDown(const PixelRect& source, double sourceAspect,
                                              const PixelRect& destination,
                                              double destinationAspect, FitMode mode);

}  // namespace loomcast
