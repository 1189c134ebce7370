/*
 * Moves, zooms and turns the current camera by rewriting its eye, lens, placement or orientation.
 * Turns of the view multiply the placement and so revolve the world, while turns of the aim
 * multiply the orientation. The placement works on coordinates with z mirrored, so axes, pivots
 * and offsets given in the placed world pass through `MirrorZ` on the way. `AlignCameraToFace`
 * combines these steps, and their order matters because the conversions between view and world
 * depend on the camera as it stands at that moment.
 */
#include "engine/scene/camera/camera_motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/object/current_object.h"

namespace loomcast {
namespace {

/// Lengths below this count as none when a face is aligned.
constexpr double kAlignTolerance = 0.001;

using Triangle = std::array<Vec3, 3>;

/// A lens that is not a number becomes the widest.
double LimitLens(double lens) { return lens > kMinLens ? std::min(lens, kMaxLens) : kMinLens; }

/// What is left of the current face, in view space.
std::vector<Vec3> TakeFaceVertices() {
  std::vector<Vec3> points;
  while (const auto vertex = NextFaceVertex()) {
    points.push_back(CurrentDrawingMatrix().TransformPoint(vertex->position));
  }
  return points;
}

/// Three of the points that fix the face's plane: the first two that differ and, preferably, one
/// that makes a wide angle with them.
std::optional<Triangle> FindSpanningTriangle(std::span<const Vec3> points) {
  if (points.empty()) return std::nullopt;
  const Vec3 a = points.front();
  const auto b = std::ranges::find_if(points, [&](Vec3 point) {
    const Vec3 edge = point - a;
    return std::max({std::abs(edge.x), std::abs(edge.y), std::abs(edge.z)}) >= kAlignTolerance;
  });
  // This covers both no second point and a second point that is the last, so `rest` below is never
  // empty.
  if (points.end() - b < 2) return std::nullopt;

  const std::span rest(b + 1, points.end());
  for (const Vec3 c : rest) {
    if (IsTriangleWellShaped(a, *b, c)) return Triangle{a, *b, c};
  }
  // The same corners are tried from another starting point. Their cyclic order stays, so the
  // normal keeps its direction.
  const Vec3 last = rest.back();
  if (IsTriangleWellShaped(*b, last, a)) return Triangle{*b, last, a};
  if (IsTriangleWellShaped(last, a, *b)) return Triangle{last, a, *b};
  for (const Vec3 c : rest) {
    if (IsTriangleNonDegenerate(a, *b, c)) return Triangle{a, *b, c};
  }
  return std::nullopt;
}

Vec3 Centroid(std::span<const Vec3> points) {
  // The sum is divided by the number of points, so the span must not be empty.
  Vec3d sum;
  for (const Vec3 point : points) sum += point.As<double>();
  return (sum / static_cast<double>(points.size())).As<float>();
}

/// Revolves the world about the target until a view-space direction lies along the line of sight.
void TurnOntoLineOfSight(Vec3 direction) {
  // Of the two opposite normals, the one pointing away from the eye needs the smaller turn, at
  // most 90 degrees.
  if (direction.z < 0) direction = -direction;
  const Vec3 pivot = MirrorZ(GetCameraEyeAndTarget().target);
  const Matrix4 orientation = GetCameraOrientation();

  Matrix4 placement = GetCameraMatrix();
  placement.Translate(-pivot);
  // The direction is in view space, so the turns are made in the view's axes, and the inverse
  // orientation then leads back. For (3, 12, 4) they are -36.87 degrees about y and 67.38 about x,
  // which leaves (0, 0, 13).
  placement.PreMultiply(orientation);
  placement.RotateY(-ToDegrees(std::atan2(direction.x, std::abs(direction.z))));
  placement.RotateX(ToDegrees(std::atan2(direction.y, Hypot(direction.x, direction.z))));
  placement.PreMultiply(orientation.GetInverse());
  placement.Translate(pivot);
  SetCameraMatrix(placement);
}

}  // namespace

void DollyCamera(double distance) {
  const double before = CameraTargetDistance();
  // Both points are converted before anything is set, as they are relative to the old camera. From
  // distance 200 with lens 1, a dolly of 50 gives distance 150 and lens 0.75, and the frame at the
  // target stays 66.7 wide, unless the lens reaches a limit.
  const double after = std::max(before - distance, 1.0);
  const Vec3 eye = CameraToWorldPoint(MakeVec3(0, 0, before - after));
  const Vec3 target = CameraToWorldPoint(MakeVec3(0, 0, before));
  if (before > 0) SetCameraLens(LimitLens(GetCameraLens() * after / before));
  SetCameraEyeAndTarget({eye, target});
}

void ZoomCameraBy(double factor) { SetCameraLens(LimitLens(GetCameraLens() / factor)); }

// No target is stored; it follows from eye, aim and target distance, so moving the eye carries it
// along.
void PanCamera(Vec3 offset) { CurrentCamera().eye += offset; }

void MoveCameraInViewSpace(Vec3 offset) {
  PanCamera(MirrorZ(GetCameraMatrix().TransformDirection(MirrorZ(offset))));
}

void ToggleViewOffset(bool on) {
  ViewState& view = GetViewState();
  if (!on && !view.viewOffsetOn) return;
  const auto [eye, target] = GetCameraEyeAndTarget();
  view.viewOffsetOn = on;
  // With the eye at z 200 and the target at 0, switching on stores -200 and puts the eye at 400;
  // switching off negates that to 200 and brings the eye back to 200.
  view.viewOffset = on ? target - eye : -view.viewOffset;
  SetCameraEyeAndTarget({eye - view.viewOffset, target});
}

void RotateViewAboutPoints(double degrees, Vec3 from, Vec3 to) {
  RotateViewAboutLine(degrees, MirrorZ(from), MirrorZ(to));
}

void RotateViewAboutMappedAxis(double degrees, Vec3 from, Vec3 to) {
  RotateViewAboutPoints(degrees, WorldToCameraDirection(from), WorldToCameraDirection(to));
}

void RotateViewAboutEyeRelativeAxis(double degrees, Vec3 from, Vec3 to) {
  const Vec3 eye = CurrentCamera().eye;
  RotateViewAboutPoints(degrees, eye + from, eye + to);
}

void RotateViewAboutLine(double degrees, Vec3 from, Vec3 to) {
  // The new turn stands on the left and so applies after the present placement, which is why the
  // axis is taken in the world as already placed.
  SetCameraMatrix(Matrix4::RotationAboutLine(degrees, from, to) * GetCameraMatrix());
}

void RotateCameraAimAboutLine(double degrees, Vec3 from, Vec3 to) {
  SetCameraOrientation(Matrix4::RotationAboutLine(degrees, from, to) * GetCameraOrientation());
}

bool AlignCameraToFace() {
  const std::vector<Vec3> points = TakeFaceVertices();
  const std::optional<Triangle> triangle = FindSpanningTriangle(points);
  if (!triangle) return false;
  const auto& [a, b, c] = *triangle;
  const Vec3 firstEdge = UnitDirection(a, b);
  const Vec3 secondEdge = UnitDirection(c, b);

  // Look at the face's centre, and turn the face square about it.
  const EyeAndTarget before = GetCameraEyeAndTarget();
  // The points are in the view space of the unmoved camera, so the centre is converted before the
  // pan. The pan puts the target on the centre, which makes it the pivot of the turn.
  const Vec3 centre = CameraToWorldPoint(Centroid(points));
  PanCamera(centre - before.target);
  TurnOntoLineOfSight(Cross(firstEdge, secondEdge));

  // Slide back across the view, keeping the face at the target distance.
  const Vec3 eye = WorldToCameraPoint(before.eye);
  const Vec3 target = WorldToCameraPoint(before.target);
  SetCameraEyeAndTarget({CameraToWorldPoint({eye.x, eye.y, 0}),
                         CameraToWorldPoint(MakeVec3(target.x, target.y, CameraTargetDistance()))});

  // The edges were measured before the turn and have unit length, so a z below 0.001 means a tilt
  // under about 0.06 degrees. The camera has been set by now, even when the answer is false.
  return std::max({std::abs(firstEdge.z), std::abs(secondEdge.z),
                   std::abs(centre.z - before.target.z)}) >= kAlignTolerance;
}

}  // namespace loomcast
