/*
 * Searches the whole scene for broken rules by recomputing from the raw records what the engine
 * keeps as links, indexes, counts and runs, and comparing the two. FindSceneFault runs the checks
 * in the order of their table and stops at the first one that returns a text. The order matters:
 * runs are checked before the meshes that are read through them, and meshes before the material
 * uses counted from their slots. The checks change nothing in the scene, so they can run between
 * any two operations.
 */
#include "tests/support/scene/scene_invariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {
namespace {

// Every part is written to a string stream, so ids can be passed as they are if they have a stream
// operator.
std::string Describe(const auto&... parts) {
  std::ostringstream text;
  (text << ... << parts);
  return text.str();
}

/// The links alone must make one tree of all live objects, and the tree's queries must agree.
std::string FindTreeFault() {
  if (!IsObjectInUse(kAmbientObject)) return "the ambient object is missing";

  // One mark for each object slot. The ambient object is marked beforehand because it lives
  // outside the links: it is then not reported as unreachable, and finding it in the tree counts
  // as a second link.
  std::vector<bool> reached(ObjectCount());
  reached[kAmbientObject.Index()] = true;
  // The null id stands for the top level, so top-level objects are checked by the same loop as
  // children. The explicit stack keeps deep trees from using up the call stack.
  std::vector<ObjectId> parents = {ObjectId()};
  while (!parents.empty()) {
    const ObjectId parent = parents.back();
    parents.pop_back();
    ObjectId last;
    for (ObjectId object = parent ? GetSceneObject(parent).firstChild : TopLevelHead(); object;
         object = GetSceneObject(object).nextSibling) {
      if (!IsObjectInUse(object)) return Describe("free object ", object, " is in the tree");
      // This also ends the walk when the links form a cycle, since coming round again meets an
      // object that is already marked.
      if (reached[object.Index()]) return Describe("object ", object, " is linked twice");
      // A first child links back to its parent, and a later one to the sibling before it. If
      // object 5 has the children 8 and 9, then 8 links back to 5 and 9 to 8. The first top-level
      // object has a null back link.
      if (GetSceneObject(object).backLink != (last ? last : parent)) {
        return Describe("object ", object, " has a wrong back link");
      }
      if (GetParentObject(object) != parent) return Describe("stale parent of object ", object);
      reached[object.Index()] = true;
      parents.push_back(object);
      last = object;
    }
    // Without children `last` is still null, so the query must give null as well.
    if (GetLastChild(parent) != last) return Describe("stale last child of object ", parent);
  }

  for (ObjectId object : ObjectsInUse()) {
    // The walk sees only what is linked, so objects that are in use but in no chain have to be
    // looked for separately.
    if (!reached[object.Index()]) return Describe("object ", object, " is outside the tree");
  }
  return {};
}

/// Fails when a name or an `InUse` flag was changed through a reference.
std::string FindNameFault() {
  // emplace keeps the entry that is there, so the first object in use with a given name represents
  // it. The keys are views, so no name may change while the map is in use.
  std::map<std::string_view, ObjectId> lowest;
  for (ObjectId object : ObjectsInUse()) lowest.emplace(GetSceneObject(object).name, object);
  // Free slots are visited too: a name left in one must find nothing, unless an object in use has
  // the same name.
  for (ObjectId object : ObjectSlots()) {
    const std::string_view name = GetSceneObject(object).name;
    const auto known = lowest.find(name);
    // If objects 2 and 5 are both called "Box", the lookup must give 2. Slot 5 is skipped here,
    // because it cannot be the answer.
    if (known != lowest.end() && known->second != object) continue;
    if (FindObjectByName(name) != (known != lowest.end() ? object : ObjectId())) {
      return Describe("stale index of the name \"", name, "\" of object ", object);
    }
  }
  return {};
}

std::string FindMeshObjectFault() {
  for (ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    // Objects of other types are passed over, since their type index does not name a model.
    if (record.type == ObjectType::Mesh && !ModelRecordAt(record.Model())) {
      return Describe("object ", object, " shows the missing model ", record.Model());
    }
  }
  return {};
}

/// Polygon, corner and vertex runs must follow one another and fill their pools.
std::string FindOrderedRunFault() {
  if (ModelCount() == 0 || !ModelPolygons(kReservedModel).empty()) return "no reserved model";
  // Vertex 0 belongs to no model, so the first run must start at 1. If that model has 8 vertices,
  // the next must start at 9. Polygons and corners start at 0.
  GeometryCounts next{.vertices = 1};
  for (ModelId model : StoredModels()) {
    const ModelRecord& record = GetModel(model);
    if (record.firstPolygon != next.polygons || record.firstCorner != next.corners ||
        record.firstVertex != next.vertices) {
      return Describe("model ", model, " does not follow the one before it");
    }
    next.polygons += record.polygonCount;
    next.corners += record.cornerCount;
    next.vertices += record.vertexCount;
  }
  // The loop proves that there are no gaps between models, and these totals prove that nothing is
  // left over behind the last one.
  const GeometryCounts counts = GetGeometryCounts();
  const bool filled = next.polygons == counts.polygons && next.corners == counts.corners &&
                      next.vertices == counts.vertices;
  return filled ? "" : "the models' runs do not add up to their pools";
}

/// Slot and coordinate runs may lie in any order, but inside their pools and apart.
std::string FindLooseRunFault() {
  // Takes pointers to the members for start and length, so that one routine serves both kinds of
  // run. Empty runs are left out, which means that their start may be anything.
  const auto areApart = [](auto first, auto count, uint64_t poolSize) {
    // Sorted by start, each run needs comparing only with the one before it. A multimap is needed
    // because a plain map would drop the second of two runs with the same start, and so hide the
    // overlap.
    std::multimap<uint64_t, uint64_t> runs;
    for (ModelId model : StoredModels()) {
      const ModelRecord& record = GetModel(model);
      if (record.*count != 0) runs.emplace(record.*first, record.*count);
    }
    uint64_t end = 0;
    for (const auto& [start, length] : runs) {
      // Runs of 4 at 0 and of 2 at 3 fail, because 3 lies before the end at 4. A gap passes, such
      // as a second run that starts at 6.
      if (start < end) return false;
      end = start + length;
    }
    return end <= poolSize;
  };
  const GeometryCounts counts = GetGeometryCounts();
  if (!areApart(&ModelRecord::firstMaterialSlot, &ModelRecord::materialSlotCount,
                counts.materialSlots)) {
    return "runs of material slots overlap or leave their pool";
  }
  if (!areApart(&ModelRecord::firstTextureCoord, &ModelRecord::textureCoordCount,
                counts.textureCoords)) {
    return "runs of texture coordinates overlap or leave their pool";
  }
  return {};
}

/// Every index inside a mesh must stay inside that mesh.
std::string FindMeshFault() {
  std::set<uint64_t> versions;
  for (ModelId model : StoredModels()) {
    const MeshView mesh = ModelMesh(model);
    // insert reports false for a value that is already in the set, so no two stored models may
    // have the same version.
    if (!versions.insert(GetModel(model).geometryVersion).second) {
      return Describe("model ", model, " shares its geometry version");
    }
    if (GetModel(model).modelSlotCount > mesh.slots.size()) {
      return Describe("model ", model, " lacks some of its model-wide slots");
    }
    for (const CornerRecord& corner : mesh.corners) {
      // Vertex numbers count from the start of the model's own run, not from the start of the
      // pool.
      if (corner.vertex >= mesh.vertices.size())
        return Describe("model ", model, " lacks a vertex");
    }
    for (const Face face : Faces(mesh)) {
      const auto lacks = [&](const char* what) {
        return Describe("polygon ", face.index, " of model ", model, " lacks ", what);
      };
      if (face.corners.size() != face.polygon.cornerCount) return lacks("corners");
      const uint64_t layers = face.polygon.slotCount;
      // Without layers neither the first slot nor the corners' first coordinates are looked at, so
      // they may hold any value.
      if (layers == 0) continue;
      // A polygon with two layers from slot 2 uses slots 2 and 3, so the mesh needs at least four.
      // The 64-bit `layers` keeps the sum from wrapping.
      if (face.polygon.firstSlot + layers > mesh.slots.size()) return lacks("slots");
      for (const CornerRecord& corner : face.corners) {
        if (corner.firstTextureCoord + layers > mesh.textureCoords.size())
          return lacks("coordinates");
      }
    }
  }
  return {};
}

std::string FindMaterialFault() {
  // Uses are counted per slot, so a material in three slots of one model has three. Polygons that
  // share a slot add nothing.
  std::vector<int> uses(MaterialCount());
  for (ModelId model : StoredModels()) {
    for (MaterialId material : ModelMaterialSlots(model)) {
      if (!MaterialRecordAt(material))
        return Describe("model ", model, " names the missing material ", material);
      ++uses[material.Index()];
    }
  }
  // Materials that are in no slot are checked too, and must have a count of zero.
  for (int index = 0; index < MaterialCount(); ++index) {
    const MaterialRecord& material = Materials()[index];
    if (material.useCount != uses[index]) {
      return Describe("material ", index, " counts ", material.useCount, " uses but has ",
                      uses[index]);
    }
    if (material.mask && !MaterialRecordAt(material.mask))
      return Describe("material ", index, " lacks its mask");
  }
  return {};
}

std::string FindShapeFault() {
  // Control point runs follow one another from 0 without gaps, in the order of the shape numbers.
  uint64_t next = 0;
  for (int index = 0; index < SplineShapeCount(); ++index) {
    const SplineShapeRecord& shape = GetSplineShape(ShapeId(index));
    if (shape.firstControlPoint != next) {
      return Describe("shape ", index, " does not follow the one before it");
    }
    next += shape.controlPointCount;
  }
  // cmp_not_equal compares by value, even if one side is signed and the other is not.
  if (std::cmp_not_equal(next, ControlPointCount())) {
    return "the shapes' runs do not add up to their pool";
  }
  for (ObjectId object : ObjectsInUse()) {
    const ShapeId shape = GetSceneObject(object).splineShape;
    if (shape && shape.Index() >= SplineShapeCount()) {
      return Describe("object ", object, " has the missing shape ", shape);
    }
  }
  return {};
}

/// Deleting a light would leave a second object that shows it with another's light, or none.
std::string FindLightFault() {
  std::vector<bool> shown(LightCount());
  for (ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    if (record.type != ObjectType::Light) continue;
    // The range must be checked before the index is used on `shown`.
    if (record.typeIndex >= LightCount()) return Describe("object ", object, " lacks its light");
    if (shown[record.typeIndex]) return Describe("object ", object, " shares its light");
    shown[record.typeIndex] = true;
  }
  return {};
}

std::string FindLockFault() { return IsBuilderLocked() ? "the builder lock is held" : ""; }

/// Each check may rely on those before it.
constexpr std::string (*kChecks[])() = {
    FindTreeFault, FindNameFault,     FindMeshObjectFault, FindOrderedRunFault, FindLooseRunFault,
    FindMeshFault, FindMaterialFault, FindShapeFault,      FindLightFault,      FindLockFault,
};

}  // namespace

std::string FindSceneFault() {
  for (const auto check : kChecks) {
    if (std::string fault = check(); !fault.empty()) return fault;
  }
  return {};
}

// The message goes to stderr before the abort, so the reason is known even where no test framework
// reports it.
void RequireSoundScene() {
  const std::string fault = FindSceneFault();
  if (fault.empty()) return;
  std::fprintf(stderr, "Unsound scene: %s\n", fault.c_str());
  std::abort();
}

}  // namespace loomcast
