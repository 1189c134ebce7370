// The settings of a scene file. The defaults are those of a new scene, but for a black background.

#pragma once

#include <cstdint>

#include "engine/core/length_unit.h"
#include "tools/scene_writer/mesh.h"

namespace loomcast::scene_writer {

/// How a picture marked as the foreground is laid over a full-quality frame.
enum class Matte : uint8_t {
  Unnamed = 0,    ///< The file names none: the engine's own, by brightness.
  Luminance = 1,  ///< By the brightness of its pixels.
  Alpha = 2,      ///< By their alpha, over colours premultiplied by it.
  Key = 3,        ///< As a key, by brightness too.
};

struct Settings {
  Colour ambient{38, 38, 38};
  Colour background;  ///< A picture marked as the background covers it.
  /// Black behind the scene, for laying the frame over video, whatever `background` says. A
  /// picture marked as the background comes first.
  bool blackBackground = false;
  Matte foregroundMatte = Matte::Unnamed;

  LengthUnit lengthUnit = LengthUnit::Feet;
  float unitsPerSceneUnit = 0.025f;
  int lengthStep = 1;

  struct Fog {
    bool enabled = false;
    float start = 0;
    float end = 900;
    float density = 0.9f;
  } fog;

  struct Shadows {
    bool enabled = true;
    int mapSizeBits = 9;
    int sampleExponent = 4;
    int softnessExponent = 2;
    float depthBias = 15;
  } shadows;

  struct Flares {
    bool enabled = false;
    int size = 50;
    int angle = 0;
    int intensity = 68;
    int count = 8;
    int threshold = 20;
  } flares;

  uint8_t edgeOptions = 0;
  int depthTolerance = 16;
  uint8_t specularMode = 2;
  bool blackout = false;
  bool perPixelPointLights = true;
  float environmentReach = 3;

  // Only from format digit 8 on.
  int softEdgeSpread = 12;
  bool sceneReflections = true;
  bool textures = true;
  bool outputSizedPasses = false;
  bool filteredTextures = false;
  bool showBackground = true;
  bool keepAlpha = false;
  uint8_t fields = 0;
  int antiAliasKernelKind = 3;
  int antiAliasKernelSize = 0;
};

}  // namespace loomcast::scene_writer
