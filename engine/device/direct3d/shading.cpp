/*
 * Translates the engine's objects and lights into Direct3D materials and lights. The two material
 * functions share `MaterialFor` and differ in whose colour they use and in what decides on a
 * texture. `CollectSceneLights` builds its list afresh from the object table on every call, so a
 * result does not follow later changes in the scene.
 */
#include "engine/device/direct3d/shading.h"

#include "engine/device/direct3d/transforms.h"
#include "engine/device/object_look.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

D3DColour Scaled(double red, double green, double blue, double alpha, double factor) {
  const auto scale = [&](double value) { return static_cast<float>(value * factor); };
  return {scale(red), scale(green), scale(blue), scale(alpha)};
}

// In an editing view a transparency of 255 becomes 229, so even a fully transparent object leaves
// a trace.
int ShownTransparency(SceneColour colour, bool editingView) {
  return editingView ? colour.transparency * 9 / 10 : colour.transparency;
}

D3DSurfaceMaterial MaterialFor(const ObjectRecord& object, SceneColour colour, double scale,
                               bool mayBeTextured, bool editingView) {
  const int transparency = ShownTransparency(colour, editingView);
  // A surface that is too transparent loses its texture and shows its own colour. As the editing
  // view lowers the transparency first, it may keep a texture there that it loses elsewhere.
  const bool textured = mayBeTextured && transparency <= kMostTransparentTexture;
  // A texture supplies the colour, so the body is white, dimmed by transparency: with 51 and a
  // scale of 1, red, green and blue are 204 / 255 = 0.8.
  const D3DColour body =
      textured ? Scaled(1, 1, 1, 1, (255 - transparency) * scale / 255)
               : Scaled(colour.red, colour.green, colour.blue, transparency, scale / 255);
  // With everything but the emissive colour left black, the scene's lights add nothing to it.
  if (object.flags.Has(ObjectFlag::Unlit) && !textured) return {.emissive = body};

  const double highlight = object.highlightStrength / 2.0;
  return {.diffuse = body,
          .ambient = body,
          .specular = Scaled(highlight, highlight, highlight, scale, 1),
          .power = ShininessExponent(object.highlightSize),
          .textured = textured};
}

D3DSceneLight PlaceLight(ObjectId object, const LightRecord& light) {
  const SceneColour colour = GetSceneObject(object).colour;
  const Matrix4 world = ObjectToViewMatrix(object);
  // Position and target are both transformed as points, so their difference drops the translation
  // and keeps the rotation.
  const Vec3 position = world.TransformPoint(light.localPosition);
  return {.kind = light.kind,
          .colour = Scaled(colour.red, colour.green, colour.blue, 255, 1 / 255.0),
          .position = position,
          .direction = world.TransformPoint(light.localTarget) - position,
          .innerCone = light.hotSpotFalloff,
          .outerCone = light.coneAngle};
}

}  // namespace

D3DSurfaceMaterial LinkMaterial(const ObjectRecord& object, const MaterialSummary& materials,
                                bool editingView) {
  return MaterialFor(object, object.colour, ColourScale(object, materials), materials.textured,
                     editingView);
}

D3DSurfaceMaterial PolygonMaterial(const ObjectRecord& object, const MaterialSummary& materials,
                                   SceneColour colour, bool editingView) {
  // The object's own transparency decides here whether a texture is allowed, and `MaterialFor`
  // then tests the polygon's as well. Both must pass.
  return MaterialFor(object, colour, ColourScale(object, materials),
                     LinkMaterial(object, materials, editingView).textured, editingView);
}

D3DSceneLights CollectSceneLights() {
  D3DSceneLights scene;
  for (const ObjectId object : ObjectSlots() | std::views::filter(IsShiningObject)) {
    const ObjectRecord& record = GetSceneObject(object);
    if (object == kAmbientObject) {
      scene.ambient =
          Pixel::FromRgb(record.colour.red, record.colour.green, record.colour.blue, 255);
    } else if (const LightRecord* light = LightRecordAt(record.Light())) {
      // The ambient object and objects without a light record do not count towards the limit.
      scene.lights.push_back(PlaceLight(object, *light));
      if (scene.lights.size() == D3DSceneLights::kMaxLights) break;
    }
  }
  return scene;
}

}  // namespace loomcast
