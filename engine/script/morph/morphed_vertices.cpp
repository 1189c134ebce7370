/*
 * Lists vertices by object with their rest positions, and can put them back, take their present
 * positions as the new rest, or hold a temporary copy of where they stand. The object's model is
 * looked up again at each call, so an object that is gone or lacks a listed vertex makes the move
 * or reading fail. Saving and restoring form a pair: while saved positions are held, another save
 * changes nothing.
 */
#include "engine/script/morph/morphed_vertices.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

using VertexPositions = std::unordered_map<uint16_t, Vec3>;

struct MorphedVertices {
  std::map<ObjectId, VertexPositions> rest;
  std::map<ObjectId, VertexPositions> saved;
};

MorphedVertices& Listed() {
  static MorphedVertices listed;
  return listed;
}

// GetSceneObject is reached only for an object in use; others give an empty ModelId.
ModelId ModelOf(ObjectId object) {
  return IsObjectInUse(object) ? GetSceneObject(object).Model() : ModelId();
}

// Vertices handled before a missing one stay moved, and the unordered map doesn't fix which those
// are.
bool MoveTo(ObjectId object, const VertexPositions& positions) {
  const std::span<Vec3> vertices = MoveVerticesOf(object);
  for (const auto& [vertex, position] : positions) {
    if (vertex >= vertices.size()) return false;
    vertices[vertex] = position;
  }
  return true;
}

bool ReadPositions(ObjectId object, VertexPositions& positions) {
  const std::span<const Vec3> vertices = ModelVertices(ModelOf(object));
  for (auto& [vertex, position] : positions) {
    if (vertex >= vertices.size()) return false;
    position = vertices[vertex];
  }
  return true;
}

}  // namespace

std::span<Vec3> MoveVerticesOf(ObjectId object) {
  const ModelId model = ModelOf(object);
  if (!MarkModelVerticesChanged(model)) return {};
  GetModel(model).flags.Clear(ModelFlag::BoundsValid);
  return EditModelVertices(model);
}

bool RememberMorphedVertex(ObjectId object, uint16_t vertex, Vec3 rest) {
  const auto listed = Listed().rest.find(object);
  // The first rest position wins, so a later record for the same vertex can't replace it.
  if (listed != Listed().rest.end() && listed->second.contains(vertex)) return true;

  // (0.5, 0, -0.2) is replaced by the present position, while (1, 0, 0) is taken as given.
  if (std::max({std::abs(rest.x), std::abs(rest.y), std::abs(rest.z)}) < 1) {
    const std::optional<Vec3> present = ReadVertex(ModelOf(object), vertex);
    if (!present) return false;
    rest = *present;
  }
  Listed().rest[object][vertex] = rest;
  return true;
}

void ForgetMorphedVertices(ObjectId object) {
  Listed().rest.erase(object);
  Listed().saved.erase(object);
}

void ForgetAllMorphedVertices() { Listed() = {}; }

bool ResetMorphedVertices(ObjectId object) {
  const auto listed = Listed().rest.find(object);
  return listed != Listed().rest.end() && MoveTo(object, listed->second);
}

bool RebaseMorphedVertices(ObjectId object) {
  const auto listed = Listed().rest.find(object);
  return listed != Listed().rest.end() && ReadPositions(object, listed->second);
}

void SaveMorphedVertexPositions() {
  if (!Listed().saved.empty()) return;
  // Copying `rest` supplies the objects and vertex numbers; the loop then overwrites the
  // positions. Where a vertex can't be read, its rest position stays.
  Listed().saved = Listed().rest;
  for (auto& [object, positions] : Listed().saved) ReadPositions(object, positions);
}

void RestoreMorphedVertexPositions() {
  // The exchange empties the kept set, which lets the next save take new positions.
  for (const auto& [object, positions] : std::exchange(Listed().saved, {})) {
    MoveTo(object, positions);
  }
}

}  // namespace loomcast
