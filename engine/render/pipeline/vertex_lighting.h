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
#include "engine/scene/engine_options.h"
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
/// The unit vector of `DirectionToEye` in doubles, before it is rounded to floats.
Vec3d ExactDirectionToEye(Vec3 point, bool perspective);
/// `DirectionToEye` from the direction that `ExactDirectionToEye` gave for the point.
inline EyeFacing FacingFrom(const Vec3d& toEye, Vec3 normal) {
  return {toEye.As<float>(), Dot(toEye, normal.As<double>()) > 0};
}
/// Whether the eye, along `toEye`, sees the back of a face with `faceNormal`: the lighting then
/// turns the face's normals round.
inline bool SeesBackOfFace(Vec3 toEye, Vec3 faceNormal) {
  return Dot(toEye.As<double>(), faceNormal.As<double>()) < 0;
}

class VertexLighter {
 public:
  VertexLighter(std::span<const RenderLight> lights, const VertexLightingSettings& settings);

  /// `polygonTextureFlags` are the face's (a texture-lit face keeps its highlight apart). `second`
  /// comes back as it went in unless an ambient light writes it.
  VertexLight Light(Vec3 point, Vec3 normal, Vec3 faceNormal, const FloatColour& base,
                    uint32_t polygonTextureFlags, std::array<int32_t, 3> second = {});

  /// `Light` of a corner on vertex `vertex` of the object, whose view-space point is the same for
  /// every corner of the vertex and whose direction to the eye is `toEye` (`DirectionToEye`'s).
  /// The faces around a vertex mostly light it alike: the result is kept per vertex and given
  /// again to the next corner with the same normal, face side, colour, flags and second colour
  /// (unless the ambient light writes the second colour, which then does not count).
  VertexLight LightCorner(uint16_t vertex, Vec3 toEye, Vec3 point, Vec3 normal, Vec3 faceNormal,
                          const FloatColour& base, uint32_t polygonTextureFlags,
                          std::array<int32_t, 3> second);
  /// `Light` with the point's direction to the eye given, as `DirectionToEye` gives it; nothing
  /// is kept.
  VertexLight LightSeenAlong(Vec3 toEye, Vec3 point, Vec3 normal, Vec3 faceNormal,
                             const FloatColour& base, uint32_t polygonTextureFlags,
                             std::array<int32_t, 3> second);

  /// The ambient light writes every result's second colour, whatever second colour comes in.
  bool SecondFromAmbient() const { return secondFromAmbient_; }

 private:
  /// What a corner's lighting depends on besides its vertex's point, bit for bit.
  struct CornerKey {
    std::array<uint32_t, 3> normal{};
    std::array<uint32_t, 4> base{};
    uint32_t textureFlags = 0;
    std::array<int32_t, 3> second{};
    bool backOfFace = false;
    /// Word by word, inline: the library's comparison of the arrays calls out to memcmp, which
    /// costs more than the few words that it compares, once for every corner.
    bool operator==(const CornerKey& other) const {
      const auto same = [](const auto& a, const auto& b) {
        for (size_t i = 0; i < a.size(); ++i) {
          if (a[i] != b[i]) return false;
        }
        return true;
      };
      return same(normal, other.normal) && same(base, other.base) &&
             textureFlags == other.textureFlags && same(second, other.second) &&
             backOfFace == other.backOfFace;
    }
  };
  struct KeptCorner {
    bool kept = false;
    CornerKey key;
    VertexLight light;
  };

  VertexLight LightFromEye(const Vec3d& eye, Vec3 point, Vec3 normal, double faceSign,
                           const FloatColour& base, uint32_t polygonTextureFlags,
                           std::array<int32_t, 3> second);

  std::span<const RenderLight> lights_;
  VertexLightingSettings settings_;
  std::vector<double> deferred_;  ///< One highlight factor per light, for the second pass.
  std::vector<std::array<double, 3>> lightChannels_;  ///< Each light's colour, 0..1.
  std::vector<LightKindOptions> lightKinds_;          ///< Each light's, from the options.
  int diffuseRepeat_ = 1, highlightRepeat_ = 1;       ///< The options' repeat factors.
  std::vector<KeptCorner> keptCorners_;               ///< By vertex.
  /// The ambient light writes every result's second colour: the one passed in does not count.
  bool secondFromAmbient_ = false;
};

}  // namespace loomcast
