/*
 * Carries vertices from object space through scaled clip space to 16-bit screen positions,
 * gathering outcodes on the way. The matrix set is made first, for one object; each vertex is then
 * multiplied by the combined matrix, tested against the sides and the set's depth limits, and
 * divided by its depth in perspective. No state is kept between calls: results go into the
 * caller's vertex and the returned codes.
 */
#include "engine/render/pipeline/projection.h"

#include <bit>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {

RenderMatrices MakeRenderMatrices(const Matrix4& objectView, const ProjectionWindow& window,
                                  double distance) {
  RenderMatrices result;
  result.objectView = objectView;
  Matrix4& scaling = result.projectionScaling;
  scaling.m.fill(0);
  // A window or distance of zero leaves its axis at 0: nothing of such a camera reaches the screen.
  scaling.m[0] = window.Width() != 0 ? static_cast<float>(2 / window.Width()) : 0.0f;
  scaling.m[5] = window.Height() != 0 ? static_cast<float>(2 / window.Height()) : 0.0f;
  scaling.m[10] = distance != 0 ? static_cast<float>(1.0 / distance) : 0.0f;
  scaling.m[15] = 1;
  result.objectClip = scaling * objectView;
  // Scaled clip space back to view space is the inverse of the scaling alone.
  Matrix4 clip = result.objectClip;
  const Matrix4 inverseClip = InvertOrResetToIdentity(clip).value_or(Matrix4());
  // With clip = S * V, V * inverse(S * V) is inverse(S), so the object's own matrix cancels out.
  // This holds only while both matrices can be inverted.
  result.clipView = objectView * inverseClip;
  // Limits are divided by the distance because they are compared with scaled depth: 600 * 0.0025
  // is 1.5, so at distance 3 the near limit is 0.5.
  result.nearLimit = distance != 0 ? static_cast<float>(600.0 * 0.0025 / distance) : 0.0f;
  result.farLimit = distance != 0 ? static_cast<float>(1e10 / distance) : 0.0f;
  return result;
}

namespace {

// The comparisons are strict, so a point on a plane is inside. At depth 2 with slope 1, x = 2.5 is
// Right and x = 2 is not. A negative depth swaps the bounds: (0, 0, -1) gets all four side bits in
// perspective.
Outcodes SideCodes(Vec3 p, const ProjectionSettings& settings) {
  const ClipWindowSlopes& w = settings.window;
  const bool region = settings.regionRender;
  const double sL = region ? w.left : 1, sR = region ? w.right : 1;
  const double sB = region ? w.bottom : 1, sT = region ? w.top : 1;
  const double z = settings.perspective ? p.z : 1.0;
  Outcodes codes;
  if (p.x < -sL * z) codes |= Outcode::Left;
  if (p.x > sR * z) codes |= Outcode::Right;
  if (p.y < -sB * z) codes |= Outcode::Bottom;
  if (p.y > sT * z) codes |= Outcode::Top;
  return codes;
}

/// Zero and negative depths, -0.0 included, are behind the eye.
bool IsBehind(float z) { return std::bit_cast<int32_t>(z) < 1; }

}  // namespace

Outcodes ProjectVertex(ProjectedVertex& vertex, ProjectModes mode, const RenderMatrices& matrices,
                       const ProjectionSettings& settings) {
  return ProjectClipPosition(vertex, matrices.objectClip.TransformPoint(vertex.position), mode,
                             matrices, settings);
}

Outcodes ProjectClipPosition(ProjectedVertex& vertex, Vec3 p, ProjectModes mode,
                             const RenderMatrices& matrices, const ProjectionSettings& settings) {
  vertex.position = p;
  Outcodes codes;
  if (mode.Has(ProjectMode::Test)) {
    if (settings.depthTests.Has(DepthTest::Near) && p.z < matrices.nearLimit) {
      codes |= Outcode::Near;
    }
    if (settings.depthTests.Has(DepthTest::Far) && p.z > matrices.farLimit) codes |= Outcode::Far;
    codes |= SideCodes(p, settings);
  }
  const ScreenMapping& screen = settings.screen;
  if (settings.perspective) {
    if (IsBehind(p.z)) codes |= Outcode::Behind;
    if (mode.Has(ProjectMode::Project)) {
      double divisor = p.z;
      // Keeps the division finite close to the eye, with the sign of the depth preserved.
      if (std::abs(divisor) <= 0.0001) divisor = divisor < 0 ? -0.0001 : 0.0001;
      // For example, x = 0.5 at depth 2 with scale 320 and centre 320 lands on 400. The z
      // component stays the scaled depth.
      vertex.position.x = static_cast<float>(p.x * screen.scaleX / divisor + screen.centreX);
      vertex.position.y = static_cast<float>(p.y * screen.scaleY / divisor + screen.centreY);
    }
  } else if (mode.Has(ProjectMode::Project)) {
    vertex.position.x = static_cast<float>(p.x * screen.scaleX + screen.centreX);
    vertex.position.y = static_cast<float>(p.y * screen.scaleY + screen.centreY);
  }
  if (!mode.Has(ProjectMode::Project)) return codes;

  const double centre = settings.roundToCentre ? 0.5 : 0.0;
  vertex.screenX = ToShortOr8000(vertex.position.x + centre);
  vertex.screenY = ToShortOr8000(vertex.position.y + centre);
  if (vertex.screenX == kOffScreen || vertex.screenY == kOffScreen) codes |= Outcode::Overflow;
  const bool noPosition = settings.perspective ? codes.HasAny(Outcode::Overflow, Outcode::Behind)
                                               : codes.Has(Outcode::Overflow);
  if (noPosition) {
    vertex.screenX = kOffScreen;
    // The cast through int8_t extends the sign: Behind with Left, 0x81, is stored as 0xFF81, so
    // only the low byte holds the codes.
    vertex.screenY = static_cast<int16_t>(static_cast<int8_t>(codes.Bits()));
  }
  return codes;
}

}  // namespace loomcast
