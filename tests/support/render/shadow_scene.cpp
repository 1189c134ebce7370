/*
 * Works out by plain geometry what a pixel should show of a box and the wall behind it.
 * WallPointOf gives the wall point that BoxShadows can test against a light, while InsideBoxImage
 * tells which pixels the box itself covers.
 */
#include "tests/support/render/shadow_scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/scene/camera/camera.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {

Vec3d WallPointOf(int column, int row) {
  const double eye = kDefaultTargetDistance;
  const Vec3d onPlane{column + 0.5 - kTargetSize.width / 2.0,
                      kTargetSize.height / 2.0 - (row + 0.5), 0};
  // The wall lies behind the plane z = 0, so the ray is stretched past it: t is 1 + 60 / eye.
  const double t = (eye - kWallZ) / eye;
  return Vec3d{0, 0, eye} + (onPlane - Vec3d{0, 0, eye}) * t;
}

bool BoxShadows(Vec3d p, Vec3d light, const Box3& box) {
  // The margins keep a box that touches just an end of the segment from counting.
  double t0 = 1e-6, t1 = 1 - 1e-6;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = light[axis] - p[axis];
    // Parallel to this pair of faces there is no crossing to divide for, so `p` must already lie
    // between them.
    if (std::abs(d) < 1e-12) {
      if (p[axis] < box.minimum[axis] || p[axis] > box.maximum[axis]) return false;
      continue;
    }
    double u = (box.minimum[axis] - p[axis]) / d, v = (box.maximum[axis] - p[axis]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

bool InsideBoxImage(int column, int row, double grow) {
  const Box3& box = kShadowBox;
  const double eye = kDefaultTargetDistance;
  // The front face, at z = 25, is nearer the eye than the plane z = 0 and so appears enlarged.
  const double s = eye / (eye - box.maximum.z);
  const double x = column + 0.5 - kTargetSize.width / 2.0, y = kTargetSize.height / 2.0 - row - 0.5;
  return x > box.minimum.x * s - grow && x < box.maximum.x * s + grow &&
         y > box.minimum.y * s - grow && y < box.maximum.y * s + grow;
}

}  // namespace loomcast
