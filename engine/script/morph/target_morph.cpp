/*
 * Moves a spline shape's control points towards those of a shape read from an object file. That
 * shape is loaded into the scratch shape within a begin and end of a build, and once the two
 * match, each point moves by the fraction t. Position and weight change linearly. Tension and bias
 * go along tables of steps, or linearly when either value lies outside its table.
 */
#include "engine/script/morph/target_morph.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/file_stream.h"
#include "engine/core/numeric.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stream_factory.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene_file/object_file.h"

namespace loomcast {
namespace {

constexpr int kLastStep = 32;
using Steps = std::array<float, kLastStep + 1>;

// These steps fall while those for bias rise; FindBracket needs each table sorted in one direction
// throughout.
constexpr Steps kTensionSteps = {
    25,    20.535f, 17.41f, 14.855f, 12.67f, 10.78f, 9.11f, 7.67f,  6.39f,  5.25f,  4.22f,
    3.28f, 2.41f,   1.6f,   0.84f,   0.12f,  -0.56f, -1.2f, -1.8f,  -2.36f, -2.88f, -3.36f,
    -3.8f, -4.2f,   -4.56f, -4.88f,  -5.16f, -5.4f,  -5.6f, -5.76f, -5.88f, -5.96f, -6};
constexpr Steps kBiasSteps = {0.45f, 0.46f,  0.47f,  0.495f, 0.52f,  0.55f, 0.58f, 0.615f, 0.65f,
                              0.69f, 0.73f,  0.77f,  0.81f,  0.855f, 0.9f,  0.95f, 1,      1.325f,
                              1.65f, 2.075f, 2.5f,   3.125f, 3.75f,  4.5f,  5.25f, 6.125f, 7,
                              8,     9,      10.25f, 11.5f,  12.75f, 14};

/// The steps on either side of a value; both the same when it is one itself.
struct Bracket {
  int before, after;
};

// Tension 22 lies between 25 and 20.535 and gives steps 0 and 1; 20.535 itself gives step 1 twice.
std::optional<Bracket> FindBracket(const Steps& steps, float value) {
  const bool isRising = steps.front() < steps.back();
  const auto [first, last] = std::ranges::equal_range(
      steps, value, [isRising](float a, float b) { return isRising ? a < b : a > b; });
  // NaN compares false with every step, so its range would span the whole table and has to be
  // refused separately. The other two tests catch values beyond either end.
  if (std::isnan(value) || first == steps.end() || last == steps.begin()) return std::nullopt;
  return Bracket{static_cast<int>(last - steps.begin()) - 1,
                 static_cast<int>(first - steps.begin())};
}

float Mix(double from, double to, double t) { return static_cast<float>(std::lerp(from, to, t)); }

float MixShapeParameter(float from, float to, double t, ShapeParameter parameter) {
  // Equal values would otherwise shift to a step: tension 22 on both sides would give 25 at t = 0.
  if (from == to) return from;
  return InterpolateShapeParameter(from, to, t, parameter).value_or(Mix(from, to, t));
}

// Starts from the point's present state, so calls add up: a weight of 0 going towards 8 with t =
// 0.5 becomes 4, then 6.
void MoveTowards(ControlPointRecord& point, const ControlPointRecord& target, double t) {
  point.position = Lerp(point.position.As<double>(), target.position.As<double>(), t).As<float>();
  point.weight = Mix(point.weight, target.weight, t);
  point.tension = MixShapeParameter(point.tension, target.tension, t, ShapeParameter::Tension);
  point.bias = MixShapeParameter(point.bias, target.bias, t, ShapeParameter::Bias);
}

}  // namespace

bool MorphShapeToObjectFile(ObjectId object, double t, const FilePath& target) {
  const ShapeId shape = GetSceneObject(object).splineShape;
  if (!IsObjectInUse(object) || !shape) return false;
  const std::unique_ptr<FileStream> stream = Streams().CreateObjectStream();
  if (!stream || !stream->OpenRead(target.Format(256))) return false;
  const std::optional<RecordFormat> format = ReadObjectFileHeader(*stream);
  if (!format || !BeginSplineShapeBuild()) return false;
  const ScopeGuard endBuild(EndSplineShapeBuild);
  if (LoadObjectFileShape(*stream, *format, kScratchShape) != ShapeLoadStatus::Done ||
      !SplineShapesMatch(shape, kScratchShape)) {
    return false;
  }

  const std::span<const ControlPointRecord> targets = ControlPoints(kScratchShape);
  const std::span<ControlPointRecord> points = ControlPoints(shape);
  // The last check before the first change, because the points are overwritten in place.
  if (points.size() != targets.size()) return false;
  for (size_t i = 0; i < points.size(); ++i) MoveTowards(points[i], targets[i], t);
  for (const ShapeFlag cap : {ShapeFlag::StartCap, ShapeFlag::EndCap}) {
    if (!GetSplineShape(kScratchShape).flags.Has(cap)) GetSplineShape(shape).flags.Clear(cap);
  }

  const ModelId model = GetSceneObject(object).Model();
  GetModel(model).flags.Clear(ModelFlag::BoundsValid);
  MarkModelVerticesChanged(model);
  return true;
}

std::optional<float> InterpolateShapeParameter(float from, float to, double t,
                                               ShapeParameter parameter) {
  const Steps& steps = parameter == ShapeParameter::Tension ? kTensionSteps : kBiasSteps;
  const std::optional<Bracket> start = FindBracket(steps, from);
  const std::optional<Bracket> end = FindBracket(steps, to);
  if (!start || !end) return std::nullopt;

  // Tells which way the walk runs along the table, and so which neighbouring steps enclose both
  // values.
  const bool goesBack = parameter == ShapeParameter::Tension ? to > from : to < from;
  // Bias 1 to 7 goes from step 16 to step 26, so t = 0.5 gives step 21, which is 3.125, where a
  // linear mix gives 4. The clamp keeps a t outside 0 to 1 on the table.
  const double place = std::clamp<double>(
      goesBack ? std::lerp(start->after, end->before, t) : std::lerp(start->before, end->after, t),
      0, kLastStep);
  // Place 32 becomes step 31 with fraction 1, since `step + 1` must still be in the table.
  const int step = std::min(Truncate(place), kLastStep - 1);
  return Mix(steps[step], steps[step + 1], place - step);
}

}  // namespace loomcast
