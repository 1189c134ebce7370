#include "engine/image/fit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// One side of a rectangle. `high - low` is negative when the axis runs the other way.
struct Side {
  int& low;
  int& high;
  /// The length of one pixel along this side.
  double pixelLength;

  double Pixels() const { return static_cast<double>(high) - low; }
  double Length() const { return Pixels() * pixelLength; }

  /// Shortens the side about its middle to the nearest whole pixels, but never below one pixel.
  void TrimTo(double length) const {
    const double most = std::abs(Pixels()) - 1;
    const double excess =
        std::clamp(std::floor((Length() - length) / pixelLength + 0.5), -most, most);
    low += Truncate(std::floor(excess / 2));
    high -= Truncate(std::ceil(excess / 2));
  }
};

Side Horizontal(PixelRect& rect, double aspect) { return {rect.left, rect.right, aspect}; }
Side Vertical(PixelRect& rect) { return {rect.bottom, rect.top, 1.0}; }

/// Takes the same whole number of pixels off both ends of the longer side.
void TrimLonger(const Side& a, const Side& b) {
  const Side& longer = std::abs(a.Length()) > std::abs(b.Length()) ? a : b;
  const double excess = std::abs(std::abs(a.Length()) - std::abs(b.Length())) / longer.pixelLength;
  const double margin = std::min(excess, std::abs(longer.Pixels()) - 1) / 2;
  const int inwards = Truncate(std::copysign(margin, longer.Pixels()));
  longer.low += inwards;
  longer.high -= inwards;
}

PixelRect Flipped(const PixelRect& rect) { return {rect.left, rect.bottom, rect.right, rect.top}; }

}  // namespace

FittedRects FitRectangle(const PixelRect& source, double sourceAspect, const PixelRect& destination,
                         double destinationAspect, FitMode mode) {
  FittedRects fitted{source, destination};
  const Side sourceX = Horizontal(fitted.source, sourceAspect);
  const Side sourceY = Vertical(fitted.source);
  const Side destinationX = Horizontal(fitted.destination, destinationAspect);
  const Side destinationY = Vertical(fitted.destination);
  for (const Side& side : {sourceX, sourceY, destinationX, destinationY}) {
    if (!(side.pixelLength > 0) || !std::isnormal(side.Length())) return fitted;
  }

  // The share of each destination side that the unscaled source would leave free.
  const double widthGap = (destinationX.Length() - sourceX.Length()) / destinationX.Length();
  const double heightGap = (destinationY.Length() - sourceY.Length()) / destinationY.Length();

  switch (mode) {
    case FitMode::Stretch:
      break;
    case FitMode::Letterbox:
      if (widthGap < heightGap) {
        destinationY.TrimTo(destinationX.Length() / sourceX.Length() * sourceY.Length());
      } else {
        destinationX.TrimTo(destinationY.Length() / sourceY.Length() * sourceX.Length());
      }
      break;
    case FitMode::Crop:
      if (heightGap < widthGap) {
        sourceY.TrimTo(destinationY.Length() / destinationX.Length() * sourceX.Length());
      } else {
        sourceX.TrimTo(destinationX.Length() / destinationY.Length() * sourceY.Length());
      }
      break;
    case FitMode::Centre:
    default:
      TrimLonger(sourceX, destinationX);
      TrimLonger(sourceY, destinationY);
      break;
  }
  return fitted;
}

FittedRects FitRectangleTopDown(const PixelRect& source, double sourceAspect,
                                const PixelRect& destination, double destinationAspect,
                                FitMode mode) {
  const FittedRects upwards =
      FitRectangle(Flipped(source), sourceAspect, Flipped(destination), destinationAspect,
                   mode == FitMode::Centre ? FitMode::Crop : mode);
  return {Flipped(upwards.source), Flipped(upwards.destination)};
}

}  // namespace loomcast
