// The surface steps that bump layers perturb a normal along: where the surface of a face moves
// when the point under the pixel moves one pixel across the screen, and one pixel up.
//
// Points and normals are in view space. The steps are packed as the pipeline packs normals for the
// rasteriser (8191 x component + 0x1FFF), scaled together so that their longest component is 1:
// only their directions and the ratio of their lengths count.
#pragma once

#include <array>

#include "engine/core/vector.h"
#include "engine/render/pipeline/projection.h"
#include "engine/shading/fixed_point.h"

namespace loomcast {

/// How the object's view space reaches the screen.
struct PixelStepProjection {
  const RenderMatrices& matrices;
  ScreenMapping screen;
  bool perspective = true;
};

/// The steps at the point `p` of the plane through it with normal `n`. A step along which the
/// plane cannot be met (it is seen edge-on) is the line of sight's own step; a point whose plane
/// passes through the eye has none.
PixelSteps SurfacePixelSteps(const PixelStepProjection& projection, Vec3 p, Vec3 n);

/// Two surface steps (across, then up) packed for the rasteriser, scaled together.
PixelSteps PackPixelSteps(const Vec3d& across, const Vec3d& up);

/// Decodes a normal packed for the rasteriser.
Vec3 UnpackNormal(const std::array<uint16_t, 4>& packed);

}  // namespace loomcast
