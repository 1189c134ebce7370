/*
 * Builds a sphere model straight from its records and makes a scene object of it. Polygons,
 * corners, vertices and coordinates refer to each other by index, so all are laid out before
 * AppendModel takes them. The bounds, the materials' use counts and the object follow once the
 * model exists.
 */
#include "tests/support/render/textured_sphere.h"

#include <cmath>
#include <vector>

#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {

ObjectId AddTexturedSphere(float radius, int slices, int stacks,
                           const std::vector<MaterialId>& materials) {
  const auto layers = static_cast<uint16_t>(materials.size());
  std::vector<Vec3> vertices;
  // Each pole gets a full ring of vertices in one place, so that every face can have four corners;
  // in the faces at a pole, two of them coincide.
  for (int stack = 0; stack <= stacks; ++stack) {
    for (int slice = 0; slice < slices; ++slice) {
      const double polar = kPi * stack / stacks, around = 2 * kPi * slice / slices;
      vertices.push_back(MakeVec3(radius * std::sin(polar) * std::cos(around),
                                  radius * std::cos(polar),
                                  radius * std::sin(polar) * std::sin(around)));
    }
  }
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  const auto at = [slices](int stack, int slice) {
    // The remainder joins the last slice to the first. Indices are 16 bits wide, so (stacks + 1) *
    // slices must not pass 65536.
    return static_cast<uint16_t>(stack * slices + (slice % slices));
  };
  // Each face runs anticlockwise as seen from outside.
  for (int stack = 0; stack < stacks; ++stack) {
    for (int slice = 0; slice < slices; ++slice) {
      polygons.push_back(
          {.cornerCount = 4, .firstSlot = 0, .slotCount = layers, .flags = PolygonFlag::Textured});
      for (const uint16_t v : {at(stack, slice), at(stack, slice + 1), at(stack + 1, slice + 1),
                               at(stack + 1, slice)}) {
        // Each corner owns `layers` consecutive coordinates: with two materials, corner 5 starts
        // at 10.
        corners.push_back(
            {.vertex = v, .firstTextureCoord = static_cast<uint32_t>(corners.size() * layers)});
      }
    }
  }
  const std::vector<TextureCoordRecord> coords(corners.size() * layers);
  const std::vector<MaterialSlot> slots(materials.begin(), materials.end());
  const ModelId model = AppendModel({}, {polygons, corners, vertices, coords, slots});
  ComputeModelBounds(model);
  // This counts once per entry, so a material listed twice is counted twice.
  for (const MaterialId material : materials) ChangeMaterialUse(material, UseChange::Add);
  return CreateSceneObject(model.Index());
}

}  // namespace loomcast
