/*
 * Evaluates a segment by turning its first control point's bias and tension into four cubics, then
 * adding up the four positions, each times its cubic's value at the step. The sums run in double
 * and become float only when stored.
 */
#include "engine/scene/spline/beta_spline.h"

#include <cmath>

namespace loomcast {
namespace {

/// What the four blending functions add up to before they are scaled.
double WeightSum(double bias, double tension) {
  return tension + ((2 * bias + 4) * bias + 4) * bias + 2;
}

}  // namespace

BetaSplineBasis::BetaSplineBasis(const ControlPointRecord& point) {
  const double sum = WeightSum(point.bias, point.tension);
  // The sum is a divisor below. Bias -1 with tension 0, for one, gives 0, and then bias 1 and
  // tension 0 stand in, with a sum of 12.
  const bool usable = std::isfinite(sum) && std::abs(sum) > 1e-6;
  const double a = usable ? point.tension : 0;
  const double b = usable ? point.bias : 1;
  const double b2 = b * b;
  const double b3 = b2 * b;

  cubics_ = {{
      {2 * b3, -6 * b3, 6 * b3, -2 * b3},
      {a + 4 * b + 4 * b2, 6 * (b3 - b), -3 * (a + 2 * b2 + 2 * b3), 2 * (a + b + b2 + b3)},
      {2, 6 * b, 3 * (a + 2 * b2), -2 * (a + b + b2 + 1)},
      {0, 0, 0, 2},
  }};
  // After this the weights add up to 1 at every t. With bias 1 and tension 0 they start at 1/6,
  // 4/6, 1/6 and 0.
  for (auto& cubic : cubics_) {
    for (double& coefficient : cubic) coefficient /= WeightSum(b, a);
  }
}

std::array<double, 4> BetaSplineBasis::Weights(double t) const {
  std::array<double, 4> weights;
  for (size_t i = 0; i < weights.size(); ++i) {
    const auto& k = cubics_[i];
    weights[i] = ((k[3] * t + k[2]) * t + k[1]) * t + k[0];
  }
  return weights;
}

void EvaluateBetaSplineSegment(std::span<const ControlPointRecord, 4> controlPoints,
                               std::span<Vec3> points) {
  const BetaSplineBasis basis(controlPoints.front());
  // A single point gets t = 0 instead of 0 / 0.
  const double steps = points.size() > 1 ? static_cast<double>(points.size() - 1) : 1;
  for (size_t step = 0; step < points.size(); ++step) {
    const std::array<double, 4> weights = basis.Weights(static_cast<double>(step) / steps);
    Vec3d sum;
    for (size_t i = 0; i < weights.size(); ++i) {
      sum += controlPoints[i].position.As<double>() * weights[i];
    }
    points[step] = sum.As<float>();
  }
}

}  // namespace loomcast
