/*
 * Translates between faces that carry their own positions, materials and coordinates, and the
 * engine's indexed models. BuildScratchMesh gives out the indices while it fills the scratch
 * model, CommitMesh turns that into a stored model, and ResolveMesh follows the indices back to
 * plain values. A mesh can therefore be stored, changed by the engine, resolved and compared with
 * ==, however its vertices and slots are shared.
 */
#include "tests/support/scene/test_mesh.h"

#include <algorithm>

#include "engine/scene/geometry/faces.h"
#include "engine/scene/material/material_slots.h"

namespace loomcast {

TestFace TestTriangle(int seed, const std::vector<MaterialId>& layers) {
  TestFace face{.layers = layers};
  for (int corner = 0; corner < 3; ++corner) {
    face.corners.push_back({MakeVec3(corner == 1, corner == 2, seed)});
    for (int layer = 0; layer < std::ssize(layers); ++layer) {
      // With seed 2 and two layers the corners get 201 and 202, 211 and 212, then 221 and 222, so
      // a mixed-up corner or layer shows in the number.
      face.corners.back().coords.push_back(100 * seed + 10 * corner + layer + 1);
    }
  }
  return face;
}

bool BuildScratchMesh(const TestMesh& mesh) {
  if (!BeginModelBuild()) return false;
  ModelRecord& model = GetModel(kScratchModel);
  // The slot and coordinate counts stay as BeginModelBuild left them. All five counts are then
  // raised in place through this reference, and each serves as the index of the next record.
  model.polygonCount = model.cornerCount = model.vertexCount = 0;

  bool good = true;
  std::vector<Vec3> vertices;
  const TestFace* previous = nullptr;
  for (const TestFace& face : mesh) {
    // Only the face just before is compared, so layers A, B and A again give three runs of slots.
    if (!previous || previous->layers != face.layers) {
      for (MaterialId layer : face.layers)
        good &= SetModelMaterialSlot(kScratchModel, model.materialSlotCount++, layer);
    }
    previous = &face;

    PolygonRecord polygon;
    polygon.cornerCount = static_cast<uint16_t>(face.corners.size());
    polygon.slotCount = static_cast<uint16_t>(face.layers.size());
    // The face's layers are the last slots in the model, whether new or shared. With 5 slots and 2
    // layers the run starts at 3, and an equal face after it gets 3 again.
    polygon.firstSlot = static_cast<uint16_t>(model.materialSlotCount - polygon.slotCount);
    polygon.flags.Set(PolygonFlag::Textured, !face.layers.empty());
    good &= WritePolygon(kScratchModel, model.polygonCount++, polygon);

    for (const TestFace::Corner& corner : face.corners) {
      // A position that is not found gives the size of the list, which is the index it gets when
      // it is appended below.
      const auto vertex =
          static_cast<uint16_t>(std::ranges::find(vertices, corner.position) - vertices.begin());
      if (vertex == vertices.size()) {
        vertices.push_back(corner.position);
        good &= WriteVertex(kScratchModel, model.vertexCount++, corner.position);
      }
      // The coordinate count is read before this corner's coordinates are written, so it is the
      // index of the first of them.
      good &= WriteCorner(kScratchModel, model.cornerCount++,
                          {.vertex = vertex, .firstTextureCoord = model.textureCoordCount});
      for (int u : corner.coords)
        good &=
            WriteTextureCoord(kScratchModel, static_cast<int>(model.textureCoordCount++), {.u = u});
    }
  }
  return good;
}

BuiltModel CommitMesh(const TestMesh& mesh) {
  // After a failed fill, the build is ended instead of committed, so that it does not stay open
  // for the next test.
  if (BuildScratchMesh(mesh)) return CommitModelBuild().value_or(BuiltModel());
  EndModelBuild();
  return {};
}

TestMesh ResolveMesh(ModelId model) {
  TestMesh mesh;
  for (const Face face : ModelFaces(model)) {
    TestFace& resolved = mesh.emplace_back();
    // A layer's slot and its coordinate lie equally far from their firsts, so `layer` is the
    // offset for both. Each value is unwrapped unchecked, so the model has to be sound.
    for (int layer = 0; layer < face.polygon.slotCount; ++layer) {
      resolved.layers.push_back(
          GetModelMaterialSlot(model, face.polygon.firstSlot + layer).value());
    }
    for (const CornerRecord& corner : face.corners) {
      resolved.corners.push_back({ReadVertex(model, corner.vertex).value()});
      for (int layer = 0; layer < face.polygon.slotCount; ++layer) {
        const int index = static_cast<int>(corner.firstTextureCoord) + layer;
        resolved.corners.back().coords.push_back(ReadTextureCoord(model, index).value().u);
      }
    }
  }
  return mesh;
}

}  // namespace loomcast
