// The colour of the hits of one level of a ray tree: the surface's own colour lit by the frame's
// lights at the hit, plus the colour that came back from deeper in the tree, either reflected by
// the surface or transmitted through it.
//
// The up to four hits of one footprint are shaded as one, at their mean point with their mean
// normal, and only when their surfaces shade alike. A surface with more than one texture layer
// has them sampled over the four hits as one footprint and laid over its colour, as a pixel's
// are; its environment layer is left to the exits. The lighting is the renderer's integer
// lighting in a reduced form: ambient and diffuse light, with attenuation, spot cones, soft edges
// and shadows; the traced colour stands in for highlights. Normals follow the renderer's lighting
// convention (along the light's travel on the lit side); points are in eye space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/vector.h"
#include "engine/raster/ray/ray_scene.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/vector16.h"

namespace loomcast {

/// What one hit of a footprint contributes to its shading.
struct RayShadingSample {
  const RayTriangle* triangle = nullptr;
  Vec3 point;
  Vec3 normal;
  std::array<double, 3> weights{};
};

/// The colour that arrives at a hit from deeper in the tree, B, G, R.
struct TracedLight {
  std::array<uint8_t, 3> colour{};
  /// Passed through the surface; otherwise reflected by it.
  bool transmitted = false;
};

/// The shaded colour B, G, R of four hits; nothing when their surfaces do not shade alike.
std::optional<std::array<uint8_t, 3>> ShadeRayHits(ScanlineFrame& frame,
                                                   const std::array<RayShadingSample, 4>& samples,
                                                   const TracedLight& traced);

struct RayHitLighting {
  Vector16 normal;                  ///< Normalised here.
  std::array<uint8_t, 4> colour{};  ///< R, G, B, transparency.
  uint16_t specularWeight = 0;      ///< 0..255: how much of the traced colour is reflected.
  uint16_t alphaWeight = 0;         ///< 0..255: how much of it is transmitted.
  bool reflected = false;
  bool transmitted = false;
  std::array<uint8_t, 3> tracedColour{};  ///< R, G, B.
  Vec3 position;                          ///< Eye space: where attenuation is measured.
  const PointLightDirection* lightDirections = nullptr;
};

struct RayHitLight {
  std::array<uint8_t, 3> lit{};    ///< R, G, B.
  std::array<uint8_t, 3> added{};  ///< R, G, B of the traced colour.
};

/// Writes the per-pixel fields of the lights it reaches, as the pixel lighting does.
RayHitLight LightRayHit(ScanlineFrame& frame, const RayHitLighting& hit);

}  // namespace loomcast
