/*
 * Builds a lit scene of three meshes, which can then be made shiny. AddLitScene sets the ambient
 * colour, adds a light, and gives each mesh its place and then its look through Paint.
 * MakeTopLevelMeshesShiny has to come afterwards, since Paint sets the shading mode and puts the
 * highlight strength back to 0.
 */
#include "tests/support/render/lit_scene.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/scene/object/hierarchy.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

/// A globe of quads, triangles at the poles, wound anticlockwise seen from outside.
ObjectId AddSphere(Vec3 centre, float radius, int slices, int stacks) {
  // Vertices run from the south pole, number 0, through stacks - 1 rings of `slices` each to the
  // north pole. With 20 slices and 12 stacks the rings take 1 to 220, and `top` is 221.
  std::vector<Vec3> vertices{centre + Vec3{0, -radius, 0}};
  for (int stack = 1; stack < stacks; ++stack) {
    const double latitude = std::numbers::pi * stack / stacks - std::numbers::pi / 2;
    for (int slice = 0; slice < slices; ++slice) {
      const double longitude = 2 * std::numbers::pi * slice / slices;
      vertices.push_back(
          centre + Vec3{static_cast<float>(radius * std::cos(latitude) * std::sin(longitude)),
                        static_cast<float>(radius * std::sin(latitude)),
                        static_cast<float>(radius * std::cos(latitude) * std::cos(longitude))});
    }
  }
  const int top = static_cast<int>(vertices.size());
  vertices.push_back(centre + Vec3{0, radius, 0});
  // The remainder closes the globe: with 20 slices, ring(1, 20) is vertex 1 again.
  const auto ring = [&](int stack, int slice) { return 1 + (stack - 1) * slices + slice % slices; };
  std::vector<std::vector<int>> polygons;
  for (int slice = 0; slice < slices; ++slice) {
    polygons.push_back({0, ring(1, slice + 1), ring(1, slice)});
    // These are the bands between two rings, 10 of them for 12 stacks; the triangles before and
    // after the loop close the poles.
    for (int stack = 1; stack + 1 < stacks; ++stack) {
      polygons.push_back({ring(stack, slice), ring(stack, slice + 1), ring(stack + 1, slice + 1),
                          ring(stack + 1, slice)});
    }
    polygons.push_back({ring(stacks - 1, slice), ring(stacks - 1, slice + 1), top});
  }
  return AddMesh(vertices, polygons);
}

void Paint(ObjectId object, Pixel colour, ShadingMode shading, uint8_t transparency = 0) {
  ObjectRecord& record = GetSceneObject(object);
  record.shadingMode = shading;
  record.colour = ToSceneColour(colour, transparency);
  record.highlightStrength = 0;
  record.flags.Clear(ObjectFlag::Unlit);
}

}  // namespace

void AddLitScene() {
  GetSceneObject(kAmbientObject).colour = ToSceneColour(Pixel::FromRgb(45, 45, 45));
  (void)AddLight({.localPosition = {-120, 140, 320}}, Pixel::FromRgb(240, 230, 210));
  Paint(AddSphere({-25, 5, 0}, 42, 20, 12), Pixel::FromRgb(220, 120, 60), ShadingMode::PerVertex);
  const ObjectId box = MakeMatte(AddBox({{-20, -20, -20}, {20, 20, 20}}));
  GetSceneObject(box).matrix.RotateY(30);
  GetSceneObject(box).matrix.RotateX(20);
  GetSceneObject(box).matrix.Translate(35, -10, 10);
  Paint(box, Pixel::FromRgb(90, 170, 230), ShadingMode::Flat);
  const ObjectId pane = AddPanels({{{-70, -55}, {15, 0}}});
  // The sphere's front reaches z = 42, so the pane has to move farther than that to stand before
  // it.
  GetSceneObject(pane).matrix.Translate(0, 0, 45);
  Paint(pane, Pixel::FromRgb(80, 220, 110), ShadingMode::PerVertex, 110);
}

void MakeTopLevelMeshesShiny() {
  for (const ObjectId object : TopLevelObjects()) {
    ObjectRecord& record = GetSceneObject(object);
    // Lights and other kinds of object keep their settings, and so do meshes below the top level.
    if (record.type != ObjectType::Mesh) continue;
    record.shadingMode = ShadingMode::PerPixel;
    record.highlightStrength = 1;
    record.highlightSize = 4;
  }
}

}  // namespace loomcast
