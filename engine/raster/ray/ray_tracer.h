// The colour seen through a ray-traced (glass-like) surface at one pixel: light refracted into the
// object, bounced inside it by refraction and total internal reflection, and taken from the
// object's environment layer where it leaves.
//
// The span shader draws the object's own surface and asks for the traced colour of each pixel. The
// pixel's footprint on the surface gives up to four rays, one per corner, which are followed level
// by level together; where they disagree (some leave the object, some stay inside, or they meet
// surfaces that shade differently) the footprint is split into four and each part is traced
// alone. Rays see only their own object's triangles: whatever leaves it sees the environment.
//
// Nothing recurses on the host's stack: the parts still to trace wait on a small stack of our
// own, and the ray tree of one footprint lives in a fixed table of at most 16 levels of 4 rays.
// All geometry is in eye space with the eye at the origin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/vector.h"
#include "engine/raster/ray/ray_scene.h"
#include "engine/raster/texture/footprint_sampler.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// How finely a surface quality traces: the footprint is always split while the split depth is
/// below `forcedDepth`, split on disagreement while it is below `adaptiveDepth`, and `levels`
/// counts the ray tree's levels with the surface's own (so at most levels - 1 bounces).
struct TraceParameters {
  int forcedDepth = 0;
  int adaptiveDepth = 1;
  int levels = 3;
};

inline constexpr int kMostRayLevels = 16;

/// The parameters of qualities 0, 2, 3 and 5; nothing for any other.
std::optional<TraceParameters> TraceParametersFor(uint8_t quality);

/// The traced colour B, G, R of the pixel whose footprint on `triangle` has the eye-space
/// `corners` (in cyclic order). Each perturbation (units of a unit normal) traces the pixel once
/// more with its shading normals tilted, and the traces are averaged; without any the pixel is
/// traced once as it is. Nothing when the surface's quality is not traceable or a vector leaves
/// the float range.
std::optional<std::array<uint8_t, 3>> TracePixel(ScanlineFrame& frame, const RayScene& scene,
                                                 const RayTriangle& triangle,
                                                 const std::array<Vec3, 4>& corners,
                                                 std::span<const Vec3> perturbations = {});

/// `TracePixel` for pixel (x, line) of the frame, whose footprint is where the eye's rays through
/// the pixel's four corners meet the triangle's plane; `depth` is the pixel's depth code. Each
/// bump sample of the pixel's layers tilts the shading normals of one trace by its perturbation.
std::optional<std::array<uint8_t, 3>> TraceScreenPixel(ScanlineFrame& frame, const RayScene& scene,
                                                       const RayTriangle& triangle, int32_t x,
                                                       int32_t line, DepthCode depth,
                                                       const PixelBumps* bumps = nullptr);

/// The same with explicit parameters, for the footprint's distinct points.
std::optional<std::array<double, 3>> TraceFootprint(ScanlineFrame& frame, const RayScene& scene,
                                                    const RayTriangle& triangle,
                                                    std::span<const Vec3> points,
                                                    const TraceParameters& parameters,
                                                    std::optional<Vec3> perturbation);

/// Where a ray that leaves the object reads the environment: u around the world's vertical axis
/// (a turn is 65536, -32768..32768) and v from straight down (0) to straight up (65536), seen from
/// the scene's centre towards the ray's point at the environment's reach.
struct EnvironmentCoords {
  int32_t u = 0;
  int32_t v = 0;
};
std::optional<EnvironmentCoords> RayEnvironmentCoords(const ScanlineFrame& frame,
                                                      const RayScene& scene, const Ray& ray);

}  // namespace loomcast
