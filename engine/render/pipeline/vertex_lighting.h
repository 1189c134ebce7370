// The lighting of one surface point of the object being drawn, in floats, from every light of the
// frame: the flat path lights each face once, the smooth path each corner in shading mode 1. The
// diffuse term saturates towards the surface colour; highlights fall off through `Pow`.
//
// Points, normals and light positions are in view space (z away from the eye). Colours are 0..1
// floats inside and 0..255 values out.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/vector.h"
#include "engine/shading/material_render_record.h"

namespace loomcast {

/// Red, green, blue and transparency, 0..1.
using FloatColour = std::array<float, 4>;
/// 0..255 each.
using LitColour = std::array<uint16_t, 4>;
using LitHighlight = std::array<uint16_t, 3>;

/// What the lighting needs to know of the object being drawn and of the frame.
struct VertexLightingSettings {
  bool perspective = true;
  bool fullQuality = false;  ///< Render type 2.
  bool blackout = false;
  bool unlit = false;
  bool pixelShading = false;
  bool angleTableShading = false;
  double highlightStrength = 0;
  double highlightSize = 0;   ///< The highlight's exponent.
  int highlightExponent = 0;  ///< Of `SpecularLookup`.
  /// The scene's textures are on: a second colour for the texture layers is made.
  bool texturesOn = false;
};

/// The result of one point.
struct VertexLight {
  LitColour colour{};
  LitHighlight highlight{};  ///< Written in render type 2.
  /// What the texture layers take of the base colour, 8.8; written only by an ambient light in
  /// render type 2 while textures are on, and left as it was otherwise.
  std::array<int32_t, 3> second{};
};

/// Unit vector from a view-space point to the eye, and whether `normal` faces it (dot > 0).
struct EyeFacing {
  Vec3 toEye;
  bool facing = false;
};
EyeFacing DirectionToEye(Vec3 point, Vec3 normal, bool perspective);

class VertexLighter {
 public:
  VertexLighter(std::span<const RenderLight> lights, const VertexLightingSettings& settings);

  /// `polygonTextureFlags` are the face's (a texture-lit face keeps its highlight apart). `second`
  /// comes back as it went in unless an ambient light writes it.
  VertexLight Light(Vec3 point, Vec3 normal, Vec3 faceNormal, const FloatColour& base,
                    uint32_t polygonTextureFlags, std::array<int32_t, 3> second = {});

 private:
  std::span<const RenderLight> lights_;
  VertexLightingSettings settings_;
  std::vector<double> deferred_;  ///< One highlight factor per light, for the second pass.
};

}  // namespace loomcast
