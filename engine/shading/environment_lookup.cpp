#include "engine/shading/environment_lookup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/scene/normals/face_normal.h"
#include "engine/scene/settings/render_settings.h"

namespace loomcast {

void SetupEnvironmentFrame(ScanlineFrame& frame, const Matrix4& viewToEnvironment) {
  const View& view = frame.view;
  EnvironmentFrame& environment = frame.environment;
  const int32_t width = view.viewport.Width(), height = view.viewport.Height();
  environment.pixelWidth = width > 0 ? (view.windowXMax - view.windowXMin) / width : 1;
  environment.pixelHeight = height > 0 ? (view.windowYMax - view.windowYMin) / height : 1;
  Matrix4 turn = viewToEnvironment;
  turn.m[3] = turn.m[7] = turn.m[11] = 0;
  environment.viewToWorld = turn;
}

std::optional<EnvironmentAngles> EnvMapLookup(const ScanlineFrame& frame, PixelRecord pixel,
                                              Vec3 objectCentre, Vector16& normal, float reach,
                                              Vec3 faceNormal) {
  // The point in view space, from its depth code (view z, or in perspective -1 over view z in
  // units of the projection distance); the window lies at that distance.
  const DepthMapping& depth = frame.depth;
  const float z =
      static_cast<float>(depth.nearDepth + (int32_t{pixel.depth} - 0x3FFF) *
                                               (depth.farDepth - depth.nearDepth) / 32768);
  if (z == 0) return std::nullopt;
  const View& view = frame.view;
  const EnvironmentFrame& environment = frame.environment;
  const double xw = (pixel.x - view.viewport.left) * environment.pixelWidth + view.windowXMin;
  const double yw = (pixel.y - view.viewport.firstLine) * environment.pixelHeight + view.windowYMin;
  Vec3d p;
  if (depth.perspective) {
    const double w = -1.0 / z;
    const double distance = view.projectionDistance != 0 ? view.projectionDistance : 1;
    p = {xw * w, yw * w, w * distance};
  } else {
    p = {xw, yw, z};
  }

  // The view vector, toward the eye, and the normal on the side of the face.
  const double length = std::max(Length(p), 0.00001);
  const Vector16 toEye16 = ToVector16(-p.x / length, -p.y / length, -p.z / length);
  NormalizeVector16(normal);
  const Vec3d toEye = depth.perspective ? -p / length : Vec3d{0, 0, -1};
  const Vec3d n{normal.x / 8191.0, normal.y / 8191.0, normal.z / 8191.0};
  if ((Dot(faceNormal.As<double>(), toEye) >= 0) != (Dot(n, toEye) >= 0)) {
    const Vec3 bent = BendNormalToFace(toEye.As<float>(), faceNormal, n.As<float>());
    normal = ToVector16(bent.x, bent.y, bent.z);
    NormalizeVector16(normal);
  }

  // The reflection, R = 2 (N . V) N - V.
  const int32_t d = DotProduct16(normal, toEye16);
  Vector16 reflected{Saturate<int16_t>(((normal.x * d) >> 12) - toEye16.x),
                     Saturate<int16_t>(((normal.y * d) >> 12) - toEye16.y),
                     Saturate<int16_t>(((normal.z * d) >> 12) - toEye16.z)};
  NormalizeVector16(reflected);
  const Vec3d r{reflected.x / 8191.0, reflected.y / 8191.0, reflected.z / 8191.0};

  // Along the reflection to the sphere of the object's surroundings, then seen from its centre.
  const Vec3d centre = objectCentre.As<double>();
  const double t = 1 + reach * RenderSettings().environmentReach - Dot(p - centre, r);
  const Vec3d hit = p + r * t;
  Vec3d direction = environment.viewToWorld.TransformDirection(UnitDirection(centre, hit));

  direction.y = std::clamp(direction.y, -1.0, 1.0);
  EnvironmentAngles angles;
  angles.v = Truncate((std::asin(direction.y) + kPi / 2) * 65536 / kPi);
  if (std::abs(direction.z) < 0.00001) direction.z = direction.z < 0 ? -0.00001 : 0.00001;
  const double a = std::atan2(-direction.x, direction.z);
  angles.u = Truncate(a * 65536 / (2 * kPi));
  angles.side = a < 0 ? -1 : 1;
  return angles;
}

}  // namespace loomcast
