// The render settings that belong to the scene and come with its file.
//
// A plain value: copy it to save the settings, and put them back with `RestoreRenderSettings`.
// Every field may be assigned, except those that have a setter here or in background.h. The values
// of a file are kept as they came, so whoever reads one checks its range.

#pragma once

#include <array>
#include <cstdint>

#include "engine/core/flags.h"
#include "engine/scene/settings/background.h"
#include "engine/scene/settings/shadow_planes.h"

namespace loomcast {

enum class SceneRenderFlag : uint32_t {
  Materials = 1u << 1,         ///< Without it no material has any effect.
  SphereMaps = 1u << 2,        ///< Reflections of a given picture.
  SceneReflections = 1u << 3,  ///< Environment maps and mirrors.
  Textures = 1u << 4,
  BumpMaps = 1u << 5,
  /// While a reflection renders: the picture behind it is flipped.
  ReflectionFlippedX = 1u << 6,
  ReflectionFlippedY = 1u << 7,
  FilteredTextures = 1u << 8,
  /// A render to a picture makes its reflections at that picture's size, and covers only a region.
  OutputSizedPasses = 1u << 9,
  RegionClearsFrame = 1u << 12,  ///< A region render starts from a whole new background.
};

enum class EdgeOption : uint8_t {
  /// Extra coverage terms for edges that are nearly level, and on the A-buffer path spans a
  /// pixel wider on each side and partly covered pixels at the depth of the outline inside them.
  SteepEdges = 1u << 0,
  DoubleResolution = 1u << 1,  ///< 2 x 2 supersampling.
};

/// How a highlight falls off. Of a file's other values, odd ones count as `Exponential` and even
/// ones as `AngleTable`.
enum class SpecularMode : uint8_t {
  CosinePower = 0,
  Exponential = 1,
  AngleTable = 2,
};

/// The lines that a frame renders, for interlaced video.
enum class FieldSelector : uint8_t {
  AllLines = 0,
  OddLines = 1,
  EvenLines = 2,
};

struct FogSettings {
  bool enabled = false;
  double start = 0;  ///< Distances from the eye.
  double end = 900;
  double density = 0.9;  ///< At the end, from 0 to 1.

  bool operator==(const FogSettings&) const = default;
};

struct SceneShadowSettings {
  bool enabled = true;
  /// Otherwise only the shadow wall and floor do.
  bool everyObjectReceives = false;
  /// Frames are prepared for shadows even when no light casts any.
  bool alwaysPrepared = true;
  int mapSizeBits = 9;
  int sampleExponent = 4;    ///< A test takes 4 to the power of one less than this many samples.
  int softnessExponent = 2;  ///< Each step doubles the width of a shadow's edge.
  double depthBias = 15;
  double spareBias = 0;  ///< Stored after the bias; nothing reads it.

  bool operator==(const SceneShadowSettings&) const = default;
};

struct FlareParameters {
  int size = 50;       ///< Ray length, in percent.
  int angle = 0;       ///< Of the first ray: 0 to 180 degrees.
  int intensity = 68;  ///< How bright a pixel must be: 0 to 100 percent.
  int count = 8;       ///< 2 to 100 rays.
  bool enabled = false;
  int threshold = 20;  ///< Highlights within this many pixels share a flare.

  bool operator==(const FlareParameters&) const = default;
};

struct AntiAliasSettings {
  uint16_t kernelKind = 3;  ///< 0 to 5.
  uint16_t kernelSize = 0;  ///< 3 or 5; 0 for no filter.

  bool operator==(const AntiAliasSettings&) const = default;
};

/// How reflections are brought up to date before a full-quality frame. No file sets these; a host
/// may.
struct EnvironmentPassOptions {
  /// Every preparation redoes all reflections, as when several that may see each other are there.
  bool recompute = false;
  /// After a failed or a recomputed preparation of reflections rendered from the scene, the views
  /// are drawn in wireframe.
  bool wireframeAfter = false;
  /// Objects lit per pixel find their reflections per pixel, and are given reflection
  /// coordinates only when every reflection is redone, or when this allows it.
  bool coordinatesWhenLitPerPixel = false;

  bool operator==(const EnvironmentPassOptions&) const = default;
};

/// Packed values that files carry and nothing reads.
using SceneOptionWords = std::array<uint32_t, 4>;

struct SceneRenderSettings {
  Flags<SceneRenderFlag> flags{SceneRenderFlag::Materials, SceneRenderFlag::SphereMaps,
                               SceneRenderFlag::SceneReflections, SceneRenderFlag::Textures,
                               SceneRenderFlag::BumpMaps};

  Background background;
  Foreground foreground;
  FogSettings fog;
  SceneShadowSettings shadows;
  ShadowPlaneSettings shadowPlanes;
  FlareParameters flares;  ///< See `SetFlareParameters`.
  AntiAliasSettings antiAlias;

  // Geometry.
  bool cullBackFaces = true;  ///< Of the objects that ask for it.
  bool blackout = false;      ///< Models that are blackout candidates render as holes.
  Flags<EdgeOption> edgeOptions;
  uint16_t depthTolerance = 16;  ///< Surfaces this close in depth are blended.

  // Lighting.
  SpecularMode specularMode = SpecularMode::AngleTable;
  bool perPixelPointLights = true;  ///< Otherwise one direction serves a whole object.
  int16_t softEdgeSpread = 12;      ///< Degrees over which light fades into shade.
  /// The radius of the surroundings that an object reflects, in radii of the object.
  double environmentReach = 3;
  EnvironmentPassOptions environmentPasses;

  // Output.
  bool showBackground = true;  ///< Otherwise lines start black.
  bool keepAlpha = false;      ///< Leaves the output's alpha as transparency.
  FieldSelector fields = FieldSelector::AllLines;
  bool notifyViewsDrawn = false;

  SceneOptionWords optionWords{};

  bool operator==(const SceneRenderSettings&) const = default;
};

SceneRenderSettings& RenderSettings();

/// Assigns them all, and moves the marks of the background and foreground pictures.
void RestoreRenderSettings(const SceneRenderSettings& saved);

/// What a new scene starts from: a white background colour, default option words and shadows on the
/// planes only, without fog. The other settings stay.
void ResetSceneRenderSettings();

/// Resets the option words.
void ResetRenderOptions();

/// False, with nothing changed, when a value is out of its range.
bool SetFlareParameters(const FlareParameters& flares);

/// The flare size for the quality levels 0 to 2 of old files. Other values are sizes already.
int FlareQualityPercent(int level);

}  // namespace loomcast
