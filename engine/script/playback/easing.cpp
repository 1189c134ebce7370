#include "engine/script/playback/easing.h"

#include <algorithm>
#include <cmath>

#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/timing.h"
#include "engine/script/state/script_state.h"

namespace loomcast {
namespace {

/// Axes that differ by no more than this carry their speed from one interval into the next.
constexpr double kSameAxisDegrees = 3;

/// A command together with the length of its interval.
struct Segment {
  MotionCommand command;
  double duration = 0;

  [[nodiscard]] bool IsSpline() const { return command.easing.mode == EasingMode::Spline; }
  [[nodiscard]] bool IsFactor() const { return command.Traits().valueClass == ValueClass::Factor; }
  /// A factor that flattens or mirrors has no logarithm.
  [[nodiscard]] bool LacksLogarithm() const { return IsFactor() && !(command.value > 0); }

  /// A value of this channel in the space in which its splines run.
  [[nodiscard]] double ToCurveSpace(double value) const {
    return IsFactor() ? std::log(value) : value;
  }
};

double FullValue(const MotionCommand& command) {
  return command.Traits().valueClass == ValueClass::Fraction ? 1 : command.value;
}

double DurationOf(MotionHandle interval) {
  const float duration = GetMotionRecord(interval).value;
  return duration > 0.00001 ? duration : Script().defaultDuration;
}

AccelerateCurve EasingOf(const MotionCommand& command) {
  const EasingRecord& easing =
      command.easing.mode == EasingMode::Accelerate ? command.easing : kDefaultAcceleration;
  return {easing.tensionOrEaseIn, easing.continuityOrEaseOut,
          command.Traits().valueClass == ValueClass::Factor};
}

enum class Side { Before, After };

/// The same channel in the interval on one side of a segment.
struct Neighbour : Segment {
  /// How it lies to the segment's axis; `Same` for all but turns.
  AxisRelation relation = AxisRelation::Same;

  [[nodiscard]] double Sign() const { return relation == AxisRelation::Opposite ? -1 : 1; }
  [[nodiscard]] double Change() const { return Sign() * ToCurveSpace(FullValue(command)); }
};

std::optional<Neighbour> FindNeighbour(const Segment& segment, MotionHandle interval, Side side) {
  const MotionHandle adjacent =
      side == Side::After ? NextInterval(interval) : PreviousInterval(interval);
  MotionHandle nearest = kNoMotionRecord;
  for (const MotionHandle command : CommandsOf(adjacent)) {
    if (GetMotionRecord(command).code != segment.command.code) continue;
    nearest = command;
    if (side == Side::After) break;
  }
  if (!nearest) return std::nullopt;

  Neighbour neighbour{{ReadCommand(nearest), DurationOf(adjacent)}};
  if (neighbour.LacksLogarithm()) return std::nullopt;
  if (segment.command.Traits().valueClass == ValueClass::Angle) {
    neighbour.relation =
        CompareAxes(segment.command.axis, neighbour.command.axis, kSameAxisDegrees);
  }
  return neighbour;
}

/// The slope of an accelerating neighbour over the one frame that touches the segment.
double BoundarySlope(const Neighbour& neighbour, Side side) {
  const double frames = std::max(PercentToFrames(neighbour.duration), 1.0);
  const auto valueAt = [&](double t) {
    return neighbour.ToCurveSpace(
        EvaluateAccelerateCurve(EasingOf(neighbour.command), t, FullValue(neighbour.command)));
  };
  const double change =
      side == Side::After ? valueAt(1 / frames) - valueAt(0) : valueAt(1) - valueAt(1 - 1 / frames);
  return neighbour.Sign() * frames * change;
}

/// The Kochanek-Bartels tangent at a key between two changes, for the segment on `side` of it.
double KeyTangent(const EasingRecord& key, double changeBefore, double changeAfter, Side side) {
  const double tension = key.tensionOrEaseIn;
  const double continuity =
      side == Side::After ? key.continuityOrEaseOut : -key.continuityOrEaseOut;
  const double bias = key.bias;
  return (1 - tension) / 2 *
         ((1 + bias) * (1 + continuity) * changeBefore +
          (1 - bias) * (1 - continuity) * changeAfter);
}

/// The segment's tangent at the end that faces `side`. A key has the easing of the command that
/// starts at it.
double Tangent(const Segment& segment, double change, MotionHandle interval, Side side) {
  const std::optional<Neighbour> neighbour = FindNeighbour(segment, interval, side);
  if (!neighbour) return 0;
  if (!neighbour->IsSpline()) return BoundarySlope(*neighbour, side);

  // A turn about another axis counts as standing still before, and as turning back after.
  const bool continues = neighbour->relation != AxisRelation::Different;
  const double tangent = side == Side::Before
                             ? KeyTangent(segment.command.easing,
                                          continues ? neighbour->Change() : 0, change, Side::After)
                             : KeyTangent(neighbour->command.easing, change,
                                          continues ? neighbour->Change() : -change, Side::Before);
  return tangent * 2 * segment.duration / (segment.duration + neighbour->duration);
}

SplineCurve SplineTangents(const MotionCommand& command, MotionHandle interval) {
  const Segment segment{command, DurationOf(interval)};
  if (segment.LacksLogarithm()) return {.start = 1, .end = command.value};

  const double change = segment.ToCurveSpace(FullValue(command));
  return {.end = change,
          .startTangent = Tangent(segment, change, interval, Side::Before),
          .endTangent = Tangent(segment, change, interval, Side::After),
          .logarithmic = segment.IsFactor()};
}

ChannelCurve CurveOf(const MotionCommand& command, MotionHandle handle) {
  if (command.easing.mode != EasingMode::Spline) return EasingOf(command);
  return SplineTangents(command, PreviousInterval(handle));
}

}  // namespace

std::optional<ChannelCurve> PrepareCommandEasing(MotionHandle command) {
  const MotionRecord* record = MotionRecordPtr(command);
  if (!record || IsInterval(record->code)) return std::nullopt;
  return CurveOf(ReadCommand(command), command);
}

float EvaluateCommandValue(MotionHandle handle, double t) {
  const MotionCommand command = ReadCommand(handle);
  constexpr double kLargest = std::numeric_limits<float>::max();
  const double value = EvaluateChannelCurve(CurveOf(command, handle), t, FullValue(command));
  return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

}  // namespace loomcast
