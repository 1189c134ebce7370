// What the materials of an object do, taken together. The renderers use this summary to pass over
// objects that have nothing for them.

#pragma once

#include <cstdint>

#include "engine/core/flags.h"

namespace loomcast {

struct MaterialRecord;

enum class MaterialFeature : uint16_t {
  ColourMap = 1u << 0,
  BumpMap = 1u << 1,
  RenderedEnvironment = 1u << 2,
  EnvironmentSphere = 1u << 3,
  TextureTransform = 1u << 4,
  OpacityMap = 1u << 5,
  FlatMirror = 1u << 6,
  SpecularMap = 1u << 7,
  GlowMap = 1u << 8,
  ScreenProjected = 1u << 9,
  /// Not about materials: the object was visible before a mirror or environment pass hid it.
  HiddenForPass = 1u << 11,
};

/// Adds what the material does to the summary, unless no slot uses the material.
void AccumulateMaterialFlags(Flags<MaterialFeature>& summary, const MaterialRecord& material);

}  // namespace loomcast
