// The curve that one command's value follows across its interval.
#pragma once

#include <variant>

namespace loomcast {

/// A cubic Hermite segment over the progress 0..1.
struct SplineCurve {
  double start = 0;
  double end = 0;
  double startTangent = 0;
  double endTangent = 0;
  bool logarithmic = false;  ///< The four values describe the logarithm of a factor.
};

/// Speeds up from rest, cruises, and slows to rest.
struct AccelerateCurve {
  float easeInPercent = 0;
  float easeOutPercent = 0;
  bool isFactor = false;  ///< The value starts from 1, not from 0.
};

using ChannelCurve = std::variant<SplineCurve, AccelerateCurve>;

/// The part of `fullValue` that is reached at progress `t`.
[[nodiscard]] double EvaluateAccelerateCurve(const AccelerateCurve& curve, double t,
                                             double fullValue);

/// The command's value at progress `t`. A spline knows its own end and ignores `fullValue`.
[[nodiscard]] double EvaluateChannelCurve(const ChannelCurve& curve, double t, double fullValue);

}  // namespace loomcast
