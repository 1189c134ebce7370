// What motion commands do to an object. Each marks the scene modified. Angles are in degrees.
//
// A transform that would carry a matrix beyond any sensible size is dropped, so matrices stay
// finite whatever a script asks for.
#pragma once

#include <array>

#include "engine/core/matrix.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/ids.h"
#include "engine/script/motion/axis.h"

namespace loomcast {

inline constexpr double kMaxShine = 1;
inline constexpr double kMinRoughness = 0.1f;
inline constexpr double kMaxRoughness = 25;

/// Whether every element is small enough that products along a hierarchy stay finite.
[[nodiscard]] bool IsWithinSceneLimits(const Matrix4& matrix);
[[nodiscard]] bool IsWithinSceneLimits(const CameraRecord& camera);

/// Stretches by `factor` along the axis, about the plane through its first point.
[[nodiscard]] Matrix4 BuildAxisStretchMatrix(double factor, const Axis& axis);

/// The axis is in the parent's space. Two equal points give the negative x direction.
void RotateCurrentObjectAboutLine(double degrees, const Axis& axis);

/// The axis is in the object's own space. The turn is rigid even if the object is stretched.
void RotateObjectAboutLocalAxis(double degrees, const Axis& axis);

/// In the parent's space.
void TranslateCurrentObject(Vec3 offset);

/// The axis is in the object's own space.
void StretchCurrentObjectAlongAxis(const Axis& axis, double factor);

/// Along the object's own axes, about its pivot. A pivot at the origin counts as unset, and becomes
/// the centre of the object.
void StretchCurrentObject(Vec3 factors);

/// Along the axes of the current camera's view, about the pivot as it is.
void ScaleCurrentObjectInView(Vec3 factors);

/// Adds the whole part of each delta to red, green, blue and transparency, within 0..255.
void AdjustObjectColour(ObjectId object, const std::array<double, 4>& deltas);

void AdjustObjectHighlight(ObjectId object, double shineDelta, double roughnessDelta);

}  // namespace loomcast
