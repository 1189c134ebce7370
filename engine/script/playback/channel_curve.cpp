#include "engine/script/playback/channel_curve.h"

#include <algorithm>
#include <cmath>

namespace loomcast {
namespace {

/// Distance covered `t` into a ramp of the given length, whose speed rises from 0 to 1 along a
/// parabola that arrives level.
double RampDistance(double t, double length) { return t * t / length * (1 - t / (3 * length)); }

/// The share of the way covered at progress `t`.
double AcceleratedShare(const AccelerateCurve& curve, double t) {
  const double easeIn = std::clamp(curve.easeInPercent * 0.01, 0.0, 1.0);
  const double easeOut = std::clamp(curve.easeOutPercent * 0.01, 0.0, 1 - easeIn);

  // A ramp over the whole interval, or none. The written percentages choose here, so a negative
  // one, which is otherwise taken as 0, gives a whole-interval ramp.
  if (easeIn == 1 || easeOut == 1 || (easeIn == 0 && easeOut == 0)) {
    if (curve.easeInPercent != 0) return 1.5 * RampDistance(t, 1);
    if (curve.easeOutPercent != 0) return 1 - 1.5 * RampDistance(1 - t, 1);
    return t;
  }

  const double cruisingSpeed = 3 / (3 - easeIn - easeOut);
  if (easeIn > 0 && t <= easeIn) return cruisingSpeed * RampDistance(t, easeIn);
  if (easeOut > 0 && t > 1 - easeOut) return 1 - cruisingSpeed * RampDistance(1 - t, easeOut);
  return cruisingSpeed * (t - easeIn / 3);
}

double EvaluateSplineCurve(const SplineCurve& curve, double t) {
  const double u = 1 - t;
  const double value = u * u * (1 + 2 * t) * curve.start + t * t * (1 + 2 * u) * curve.end +
                       t * u * u * curve.startTangent - t * t * u * curve.endTangent;
  return curve.logarithmic ? std::exp(value) : value;
}

}  // namespace

double EvaluateAccelerateCurve(const AccelerateCurve& curve, double t, double fullValue) {
  const double start = curve.isFactor ? 1 : 0;
  return std::lerp(start, fullValue, AcceleratedShare(curve, t));
}

double EvaluateChannelCurve(const ChannelCurve& curve, double t, double fullValue) {
  if (const auto* spline = std::get_if<SplineCurve>(&curve)) return EvaluateSplineCurve(*spline, t);
  return EvaluateAccelerateCurve(std::get<AccelerateCurve>(curve), t, fullValue);
}

}  // namespace loomcast
