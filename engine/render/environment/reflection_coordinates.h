// Where a reflective surface sees its surroundings: for a point of the surface, the direction in
// which the eye sees the environment reflected there, as a coordinate into a longitude-latitude
// panorama of the environment.
//
// Points and normals are in the camera space of the object being mapped (perspective points
// already divided, so that the eye is at the origin). The environment is a sphere around the
// object's centre, `reach` times the object's radius; its panorama is held still in the world by
// turning the direction back by the camera's rotation.
#pragma once

#include <cstdint>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"

namespace loomcast {

/// Radians.
struct EulerAngles {
  double pitch = 0;
  double yaw = 0;
  double roll = 0;
};

/// The angles of a rotation matrix (row by row, element (row, column)): pitch from -m(2,1), then
/// roll and yaw, or roll alone when the pitch is a quarter turn.
EulerAngles MatrixToEulerAngles(const Matrix4& m);

/// What every coordinate of one object shares.
struct ReflectionSetting {
  /// Turned back by the camera's angles: roll about z, then pitch about x, then yaw about y.
  explicit ReflectionSetting(const EulerAngles& camera);
  /// Turned back by the view's own rotation, so that the environment stands still in the world
  /// whichever way the camera looks, its mirrored depth axis included.
  static ReflectionSetting ForView(const Matrix4& worldToView);

  /// Camera-space directions into the environment's frame.
  Matrix4 turn;
  bool perspective = true;
  Vec3d centre;  ///< Of the object.
  double radius = 0;
  double reach = 3;  ///< The environment's radius, in object radii.
};

/// A view-space point as the panorama sees it: longitude in 0 .. 2 pi (0 along +z, growing
/// towards -x; unwrapped, in -pi .. pi), latitude in 0 .. pi (0 at the south pole, -y) and its
/// distance from the eye.
struct PanoramaAngles {
  double longitude = 0;
  double unwrappedLongitude = 0;
  double latitude = 0;
  double distance = 0;
};
PanoramaAngles SphericalAngles(Vec3d point);

/// The turn that takes camera-space directions into the environment's frame. A panorama rendered
/// through it and the coordinates made with the same setting agree.
inline Matrix4 EnvironmentTurn(const ReflectionSetting& setting) { return setting.turn; }

/// u is the longitude in 1/65536 of a turn (0 to 65535 in one turn), v the latitude from the south
/// pole, 0 to 65536 over half a turn.
struct ReflectionCoordinate {
  int32_t u = 0;
  int32_t v = 0;
  double longitude = 0;  ///< Radians; with `keepUnwrapped`, before a negative one is raised.
  double latitude = 0;
};

/// The coordinate at `point` with the (smoothed) `normal` of a face whose own normal is
/// `faceNormal`. A normal that the eye sees from the other side than the face is first bent to
/// the silhouette.
ReflectionCoordinate ComputeReflectionCoordinate(Vec3d point, Vec3d normal, Vec3d faceNormal,
                                                 const ReflectionSetting& setting,
                                                 bool keepUnwrapped);

}  // namespace loomcast
