// The scene's surfaces and lights in Direct3D's terms. An alpha is a transparency: 0 is opaque.
#pragma once

#include <vector>

#include "engine/device/object_look.h"
#include "engine/scene/light/light.h"

namespace loomcast {

struct D3DColour {
  float red = 0, green = 0, blue = 0, alpha = 1;
};

/// The default is black in every respect.
struct D3DSurfaceMaterial {
  D3DColour diffuse, ambient, specular, emissive;
  float power = 0;
  /// It is white, for a texture to colour.
  bool textured = false;
};

/// The material of an object as a whole. An editing view draws it a little less transparent.
D3DSurfaceMaterial LinkMaterial(const ObjectRecord& object, const MaterialSummary& materials,
                                bool editingView);
/// That of one of its polygons, which is textured only if the object is.
D3DSurfaceMaterial PolygonMaterial(const ObjectRecord& object, const MaterialSummary& materials,
                                   SceneColour colour, bool editingView);

/// In Direct3D's world.
struct D3DSceneLight {
  LightKind kind = LightKind::Bulb;
  D3DColour colour;
  Vec3 position;
  Vec3 direction;
  float innerCone = 0, outerCone = 0;
};

struct D3DSceneLights {
  static constexpr size_t kMaxLights = 8;

  Pixel ambient = Pixel::FromRgb(0, 0, 0, 255);
  std::vector<D3DSceneLight> lights;
};

/// The first lights that shine, as they stand now.
D3DSceneLights CollectSceneLights();

}  // namespace loomcast
