/*
 * Changes the current object's matrix, or a given object's colour and highlight, by one step.
 * Matrix operations work out a new matrix and hand it to `StoreMatrix`, which keeps the old one if
 * the result is out of bounds. A matrix multiplied on the right acts in the object's own space,
 * and one on the left in its parent's space.
 */
#include "engine/script/playback/transforms.h"

#include <algorithm>

#include "engine/core/numeric.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"

namespace loomcast {
namespace {

// NaN fails the comparison too, so it is refused like a value that is too large.
bool IsWithinLimit(double value) { return std::abs(value) <= 1e9; }

ObjectRecord& Current() { return GetSceneObject(CurrentObject()); }

void StoreMatrix(const Matrix4& matrix) {
  if (IsWithinSceneLimits(matrix)) Current().matrix = matrix;
  MarkSceneModified();
}

Matrix4 ScalingAbout(Vec3 centre, Vec3 factors) {
  // Read from the right: for a centre of 10 and a factor of 2, a point at 12 goes to 2, then 4,
  // then 14.
  return Matrix4::Translation(centre) * Matrix4::Scaling(factors) * Matrix4::Translation(-centre);
}

/// Turns the current object about the line through `point`, in its parent's space. The direction
/// comes apart from the point because a small object far away would lose it in their difference.
void RotateAbout(double degrees, Vec3 point, Vec3d direction) {
  // A zero direction cannot be normalised and falls back to the negative x axis.
  const Vec3 unit = direction == Vec3d() ? Vec3{-1, 0, 0} : Normalized(direction).As<float>();
  Matrix4 matrix = Current().matrix;
  matrix.Translate(-point);
  matrix.PreMultiply(Matrix4::RotationAboutLine(degrees, Vec3(), unit));
  matrix.Translate(point);
  StoreMatrix(matrix);
}

}  // namespace

bool IsWithinSceneLimits(const Matrix4& matrix) {
  return std::ranges::all_of(matrix.m, IsWithinLimit);
}

bool IsWithinSceneLimits(const CameraRecord& camera) {
  return IsWithinSceneLimits(camera.placement) && IsWithinSceneLimits(camera.orientation) &&
         IsWithinLimit(Length(camera.eye)) && IsWithinLimit(camera.targetDistance);
}

Matrix4 BuildAxisStretchMatrix(double factor, const Axis& axis) {
  const Vec3d along = axis.IsDegenerate() ? Vec3d{0, 1, 0} : axis.Direction();
  const Vec3d growth = along * (factor - 1);
  Matrix4 stretch;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Along y with a factor of 3, `growth` is (0, 2, 0) and the y diagonal becomes 1 + 2 = 3,
      // while x and z stay as they were.
      stretch(row, column) = static_cast<float>((row == column) + growth[row] * along[column]);
    }
  }
  // Keeps `axis.from` in place: at y = 5 the stretch above gives 15, and the shift of -10 brings
  // it back to 5.
  stretch.Translate((growth * -Dot(along, axis.from.As<double>())).As<float>());
  return stretch;
}

void RotateCurrentObjectAboutLine(double degrees, const Axis& axis) {
  RotateAbout(degrees, axis.from, axis.Direction());
}

void RotateObjectAboutLocalAxis(double degrees, const Axis& axis) {
  const Matrix4 matrix = Current().matrix;
  // Point and direction are each taken to the parent's space, where `RotateAbout` works.
  RotateAbout(degrees, matrix.TransformPoint(axis.from),
              matrix.TransformDirection(axis.Direction()));
}

void TranslateCurrentObject(Vec3 offset) {
  Matrix4 matrix = Current().matrix;
  matrix.Translate(offset);
  StoreMatrix(matrix);
}

void StretchCurrentObjectAlongAxis(const Axis& axis, double factor) {
  StoreMatrix(Current().matrix * BuildAxisStretchMatrix(factor, axis));
}

void StretchCurrentObject(Vec3 factors) {
  // A pivot at the origin counts as unset. The centre is stored, so later stretches keep to the
  // same point.
  if (Current().pivot == Vec3()) Current().pivot = GetCurrentObjectCentre();
  StoreMatrix(Current().matrix * ScalingAbout(Current().pivot, factors));
}

void ScaleCurrentObjectInView(Vec3 factors) {
  const Matrix4 matrix = Current().matrix;
  const Vec3 centre = matrix.TransformPoint(Current().pivot);

  // Only the view's axes matter: the scaling is centred on the pivot, in the parent's space.
  Matrix4 toView = GetViewMatrix() * GetParentWorldMatrix(CurrentObject());
  toView.Translate(-toView.GetTranslation());
  const std::optional<Matrix4> fromView = toView.Invert();
  // Turns to the view's axes, scales and turns back. If that transform has no inverse, the factors
  // apply along the parent's axes instead.
  const Matrix4 scaling =
      fromView ? *fromView * Matrix4::Scaling(factors) * toView : Matrix4::Scaling(factors);
  StoreMatrix(Matrix4::Translation(centre) * (scaling * (Matrix4::Translation(-centre) * matrix)));
}

void AdjustObjectColour(ObjectId object, const std::array<double, 4>& deltas) {
  SceneColour& colour = GetSceneObject(object).colour;
  const std::array channels = {&colour.red, &colour.green, &colour.blue, &colour.transparency};
  // The fraction of a delta is dropped and the sum is held within a byte: 250 with a delta of 10.7
  // makes 260 and ends at 255.
  for (size_t i = 0; i < channels.size(); ++i) {
    *channels[i] = Saturate<uint8_t>(*channels[i] + Truncate<int16_t>(deltas[i]));
  }
  MarkSceneModified();
}

void AdjustObjectHighlight(ObjectId object, double shineDelta, double roughnessDelta) {
  ObjectRecord& record = GetSceneObject(object);
  record.highlightStrength =
      static_cast<float>(std::clamp(record.highlightStrength + shineDelta, 0.0, kMaxShine));
  record.highlightSize = static_cast<float>(
      std::clamp(record.highlightSize + roughnessDelta, kMinRoughness, kMaxRoughness));
  MarkSceneModified();
}

}  // namespace loomcast
