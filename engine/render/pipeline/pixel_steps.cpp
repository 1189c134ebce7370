#include "engine/render/pipeline/pixel_steps.h"

#include <algorithm>
#include <cmath>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// Normals travel to the rasteriser as 8191 x component, biased by this.
constexpr int32_t kPackedBias = 0x1FFF;

/// The view-space point under the screen point `s` (the screen's units) at scaled depth `z`.
Vec3d Unproject(const PixelStepProjection& projection, Vec2d s, double z) {
  const ScreenMapping& screen = projection.screen;
  const double along = projection.perspective ? z : 1.0;
  const double x = screen.scaleX != 0 ? (s.x - screen.centreX) / screen.scaleX * along : 0;
  const double y = screen.scaleY != 0 ? (s.y - screen.centreY) / screen.scaleY * along : 0;
  return projection.matrices.clipView.TransformPoint(Vec3d{x, y, z});
}

/// Where the plane through `p` with normal `n` moves when the screen point under `p` moves one
/// unit along screen axis `axis` (0 across, 1 up).
Vec3d SurfaceStep(const PixelStepProjection& projection, int axis, Vec3d p, Vec3d n) {
  const Vec3d clip = projection.matrices.projectionScaling.TransformPoint(p);
  const double z = clip.z > 0 ? clip.z : 1e-6;
  const ScreenMapping& screen = projection.screen;
  const double divisor = projection.perspective ? z : 1.0;
  Vec2d s{clip.x / divisor * screen.scaleX + screen.centreX,
          clip.y / divisor * screen.scaleY + screen.centreY};
  (axis == 0 ? s.x : s.y) += 1.0;

  // Two points on the line of sight through the moved point: on the window's plane, and 100 units
  // of view depth behind it.
  const double far = 1 + 100 * projection.matrices.projectionScaling.m[10];
  const Vec3d a = Unproject(projection, s, 1.0), b = Unproject(projection, s, far);
  const double offset = -Dot(p, n);
  const double atA = Dot(a, n) + offset, atB = Dot(b, n) + offset;
  if (std::abs(atA) < 0.001 && std::abs(atB) < 0.001) return {};
  const Vec3d d = a - b;
  const double facing = Dot(n, d);
  const double t = std::abs(facing) <= 1e-5 ? 1025 : -atB / facing;
  if (std::abs(t) > 1024) return d;
  return d * t - p + b;
}

}  // namespace

PixelSteps SurfacePixelSteps(const PixelStepProjection& projection, Vec3 p, Vec3 n) {
  return PackPixelSteps(SurfaceStep(projection, 0, p.As<double>(), n.As<double>()),
                        SurfaceStep(projection, 1, p.As<double>(), n.As<double>()));
}

PixelSteps PackPixelSteps(const Vec3d& across, const Vec3d& up) {
  double largest = 0;
  for (int c = 0; c < 3; ++c) largest = std::max({largest, std::abs(across[c]), std::abs(up[c])});
  const double scale = largest > 0.0001 ? 1 / largest : 1.0;
  const auto pack = [scale](const Vec3d& v) {
    const auto one = [scale](double c) {
      return static_cast<int16_t>(Truncate<int32_t>(kFixedUnit * scale * c) + kPackedBias);
    };
    return Vector16{one(v.x), one(v.y), one(v.z)};
  };
  return {pack(across), pack(up)};
}

Vec3 UnpackNormal(const std::array<uint16_t, 4>& packed) {
  const auto one = [](uint16_t v) {
    return static_cast<float>((static_cast<int32_t>(v) - kPackedBias) / double{kFixedUnit});
  };
  return {one(packed[0]), one(packed[1]), one(packed[2])};
}

}  // namespace loomcast
