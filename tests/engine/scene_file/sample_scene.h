// One scene with something of everything, and what the tests of this layer share.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/image/image_base.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {

namespace sw = scene_writer;

inline constexpr sw::PictureNumber kWood = 0;
inline constexpr sw::PictureNumber kSky = 1;

/// Stage(Slide Crate(Lid) Sheet) Frame Key, and a camera.
inline sw::Scene SampleScene() {
  sw::Scene scene;
  scene.AddPictureFile("PICTURES\\WOOD.TGA");
  scene.AddPictureFile("PICTURES\\SKY.TGA");

  sw::Node& stage = scene.AddGroup("Stage").TurnY(30).At({1, 2, 3});
  stage.AddMesh("Slide", sw::Quad()).Texture(kSky).Highlight(0.5f, 7).Transparency(40);
  sw::Node& crate = stage.AddMesh("Crate", sw::Box(2, 4, 6)).Paint({10, 20, 30});
  crate.TextureFace(sw::kRight, kWood)
      .TextureFace(sw::kTop, kSky)
      .PaintFace(sw::kBack, {200, 0, 9});
  crate.AddMesh("Lid", sw::Quad(2, 6)).Shade(sw::Shading::Metallic).At({0, 2, 0}).pivot = {0, 0, 3};
  sw::Spline sheet = sw::SplineSheet(1, 1, 8, 8);
  sheet.steps = 2;
  sheet.points[5].position.z = 9;
  stage.AddSpline("Sheet", sheet).Shade(sw::Shading::PerVertex);

  scene.AddMesh("Frame", sw::Outline({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}, {{2, 2}, {2, 6}, {6, 2}}}))
      .Texture(kWood);
  scene.AddLight("Key", {.position = {5, 6, 7}, .castsShadows = true}).Paint({255, 240, 200});
  scene.AddCamera("Cam", {.eye = {1, 2, 300}});

  // Full and half channels, which a scale off by one level changes.
  scene.settings.ambient = {11, 128, 255};
  scene.settings.background = {44, 55, 66};
  scene.settings.lengthUnit = LengthUnit::Metres;
  scene.settings.fog = {true, 10, 500, 0.5f};
  scene.settings.shadows = {true, 10, 3, 1, 7};
  scene.settings.flares = {true, 1, 45, 60, 6, 15};
  scene.settings.edgeOptions = 2;
  scene.settings.depthTolerance = 33;
  scene.settings.specularMode = 1;
  // Neighbouring switches of the file differ, so that one read in another's place shows.
  scene.settings.blackout = true;
  scene.settings.perPixelPointLights = false;
  scene.settings.showBackground = false;
  scene.settings.environmentReach = 4.5f;
  scene.settings.softEdgeSpread = 20;
  scene.settings.sceneReflections = false;
  scene.settings.filteredTextures = true;
  scene.settings.keepAlpha = true;
  scene.settings.fields = 2;
  scene.settings.antiAliasKernelSize = 5;
  return scene;
}

/// A new scene, in which the sample's two pictures are registered.
class SceneFileTest : public SceneTest {
 protected:
  SceneFileTest() { Restart(); }

  void Restart() {
    StartNewScene();
    wood = RegisterPictureNamed("WOOD.TGA");
    sky = RegisterPictureNamed("SKY.TGA");
  }

  ImageHandle wood;
  ImageHandle sky;
};

inline ObjectRecord& Named(std::string_view name) { return GetSceneObject(FindObjectByName(name)); }
inline MeshView MeshNamed(std::string_view name) { return ModelMesh(Named(name).Model()); }
inline int UsesOf(ImageHandle picture) {
  return ResolveImageHandle(picture)->TextureCache().useCount;
}

/// The materials of a polygon, lowest first.
inline std::vector<MaterialRecord> LayersOf(std::string_view name, int polygon) {
  const MeshView mesh = MeshNamed(name);
  std::vector<MaterialRecord> layers;
  for (int i = 0; i < mesh.polygons[polygon].slotCount; ++i)
    layers.push_back(*MaterialRecordAt(mesh.slots[mesh.polygons[polygon].firstSlot + i]));
  return layers;
}

/// The tree as "a(b c) d". The engine's own camera has no name and shows as "-".
inline std::string DescribeTree(ObjectId first = TopLevelHead()) {
  std::string text;
  for (const ObjectId object : Siblings(first)) {
    const ObjectRecord& record = GetSceneObject(object);
    text += text.empty() ? "" : " ";
    text += record.name.IsEmpty() ? "-" : record.name.View();
    if (record.firstChild) text += "(" + DescribeTree(record.firstChild) + ")";
  }
  return text;
}

template <typename T>
void Patch(sw::Bytes& bytes, size_t offset, T value) {
  ASSERT_LE(offset + sizeof value, bytes.size());
  StoreLittle<T>(&bytes[offset], value);
}

}  // namespace loomcast
