// Uniform cubic Beta-splines: B-splines with a bias and a tension.

#pragma once

#include <array>
#include <span>

#include "engine/core/vector.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {

class BetaSplineBasis {
 public:
  /// Takes the point's bias and tension. A pair that has no basis gives that of a B-spline.
  explicit BetaSplineBasis(const ControlPointRecord& point);

  /// The shares of a segment's four control points, first to last, at `t` from 0 to 1.
  std::array<double, 4> Weights(double t) const;

 private:
  /// One cubic for each control point, lowest power first.
  std::array<std::array<double, 4>, 4> cubics_;
};

/// Fills `points` from one end of the segment to the other in equal steps of its parameter. The
/// first control point gives the basis.
void EvaluateBetaSplineSegment(std::span<const ControlPointRecord, 4> controlPoints,
                               std::span<Vec3> points);

}  // namespace loomcast
