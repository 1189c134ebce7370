// The lighting of one pixel of a span, in integers on 16-bit unit vectors, from the frame's light
// table: ambient light, diffuse light of point, distant and spot lights with cone, attenuation and
// soft edge, and highlights. The span shaders call it for every pixel of a polygon lit per pixel.
//
// Vectors are in eye space (depth grows away from the eye). Colours are bytes; a base colour's
// fourth byte is its transparency, 0..255.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/vector.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/vector16.h"

namespace loomcast {

/// Squared distances are compared with the light's table, else the law is evaluated: 0..254.
int LightAttenuationAt(const ScanlineFrame& frame, Vec3 point, const RenderLight& light,
                       size_t lightIndex);

struct LightDirection {
  Vec3d direction;  ///< Unit, from the light to the point; zero at the light itself.
  int step = 0;     ///< Of the attenuation, 0..254.
};

/// The direction from the light to `point`, and the light's attenuation step there, from the
/// squared distance in double precision.
LightDirection LightDirectionAndAttenuation(const ScanlineFrame& frame, const RenderLight& light,
                                            Vec3 point, size_t lightIndex);

/// The spot term 0..8191 of the light's current pixel direction.
int32_t SpotTermFixed(const RenderLight& light);

/// `eye` scaled by the frame's lighting factors.
Vec3 ScaleEyeVector(const ScanlineFrame& frame, Vec3 eye);

struct PixelLightRequest {
  PixelRecord pixel;
  Vector16 normal;
  std::array<uint8_t, 4> base{};  ///< R, G, B, transparency.
  bool lightsAll = true;          ///< Otherwise no light is reached (an empty light mask).
  uint16_t specularLevel = 0;     ///< 0..255 x shadow visibility scale.
  uint8_t selfIllumination = 0;
  bool useSecondNormal = false;
  Vector16 secondNormal;  ///< Normalised in place.
  bool environmentLayer = false;
  std::array<uint8_t, 3> environmentColour{};  ///< B, G, R.
  Vec3 eyePosition;  ///< Eye space, used when the frame needs eye positions.
  bool shadows = false;
  bool rayTraced = false;
  std::array<uint8_t, 3> tracedColour{};  ///< B, G, R.
  uint16_t tracedTransparency = 0;
};

struct PixelLight {
  std::array<uint8_t, 3> diffuse{};    ///< R, G, B.
  std::array<uint8_t, 3> highlight{};  ///< R, G, B.
};

/// Writes the per-pixel fields of the lights it reaches, and the frame's view row cache.
PixelLight LightPixel(ScanlineFrame& frame, const ScanPolygon& polygon, PixelLightRequest& request);

/// The same lighting for a pixel whose eye point the caller does not have: the point is taken back
/// from the pixel and its depth code, and normals and light directions are floats. The request's
/// eye position is not read. Writes the lights' per-pixel fields as `LightPixel` does.
PixelLight LightScreenPixel(ScanlineFrame& frame, const ScanPolygon& polygon,
                            PixelLightRequest& request);

/// The unit vector from the eye through a pixel, interpolated from five samples of its row.
Vector16 ViewDirection(ScanlineFrame& frame, int x, int y);

}  // namespace loomcast
