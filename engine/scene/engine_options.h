// What the host chooses for the engine as a whole. These outlive scenes; `EngineSystem` sets them
// at start-up.

#pragma once

#include <cstdint>

#include "engine/core/flags.h"
#include "engine/scene/colour.h"

namespace loomcast {

enum class LightKind : uint8_t;

/// Features of the script reader and player.
enum class Capability : uint32_t {
  Effects = 1 << 0,
  TargetMorphs = 1 << 1,
  Morphs = 1 << 2,
  SnapPathMarkersToTenths = 1 << 4,  ///< Of a second.
  AnimateCamerasOnly = 1 << 5,
  MediaSources = 1 << 8,
  IgnoreBeginPositions = 1 << 10,
};

using CapabilityFlags = Flags<Capability>;

inline constexpr SceneColour kDefaultObjectColour{.blue = 255};

/// What a scene load does about a picture file that does not exist.
enum class MissingPictures {
  AskHost,  ///< For another file; without one, the load goes on.
  Skip,
  FailLoad,
};

struct EngineOptions {
  MissingPictures missingPictures = MissingPictures::AskHost;
  /// A scene file's replaceable pictures are left blank instead of being searched for.
  bool usePlaceholderPictures = false;
  SceneColour newObjectColour = kDefaultObjectColour;
};

/// How one kind of light takes part in lighting.
struct LightKindOptions {
  bool diffuse = true;
  bool specular = true;
  /// Highlights are seen along the view axis rather than from the eye.
  bool straightViewVector = false;
};

struct RenderOptions {
  /// Each multiplies a light's own repeat count.
  int diffuseRepeat = 1;
  int highlightRepeat = 1;
  LightKindOptions bulb;
  LightKindOptions distant;
  LightKindOptions spot;
  /// Softens every full-quality software frame with a 1-2-1 blur. The add-in leaves it off.
  bool blurFullQualityFrames = false;

  /// All off for a kind that does not exist.
  LightKindOptions ForLightKind(LightKind kind) const;
};

struct GlobalOptions {
  CapabilityFlags capabilities{Capability::Effects, Capability::TargetMorphs, Capability::Morphs,
                               Capability::MediaSources};
  EngineOptions engine;
  RenderOptions render;
};

GlobalOptions& Options();

}  // namespace loomcast
