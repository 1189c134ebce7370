// Moving and turning the current camera.
//
// Angles are in degrees. An axis runs from its first point through its second; two equal points
// give the y direction. view.h explains the spaces.

#pragma once

#include "engine/core/vector.h"

namespace loomcast {

inline constexpr double kMinLens = 0.001;
inline constexpr double kMaxLens = 1000;

// Moves

/// Moves the eye towards the target, but no nearer than 1, and widens the lens so that things at
/// the target keep their size.
void DollyCamera(double distance);

/// Divides the lens by the factor.
void ZoomCameraBy(double factor);

/// Moves eye and target by an offset in the placed world.
void PanCamera(Vec3 offset);

/// Moves eye and target by an offset that the placement turns first.
void MoveCameraInViewSpace(Vec3 offset);

/// Switching on doubles the eye's distance from the target; switching off undoes the last doubling.
void ToggleViewOffset(bool on);

// Turns of the placement, which revolve the world in front of the camera

/// The axis is in the placed world.
void RotateViewAboutPoints(double degrees, Vec3 from, Vec3 to);

/// The axis is in the world.
void RotateViewAboutMappedAxis(double degrees, Vec3 from, Vec3 to);

/// The axis is in the placed world, relative to the eye.
void RotateViewAboutEyeRelativeAxis(double degrees, Vec3 from, Vec3 to);

/// The axis is in the placed world with z mirrored.
void RotateViewAboutLine(double degrees, Vec3 from, Vec3 to);

// Turns of the aim

/// The axis is in view space.
void RotateCameraAimAboutLine(double degrees, Vec3 from, Vec3 to);

/// Turns the placement about the centre of the face that the face walk is at, so that the face is
/// seen square and at the target distance. Uses up the face's vertices and expects the drawing
/// matrix of its object. False when it was so already, or has no usable triangle; the latter
/// changes nothing.
bool AlignCameraToFace();

}  // namespace loomcast
