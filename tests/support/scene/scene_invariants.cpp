#include "tests/support/scene/scene_invariants.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

std::string Describe(const auto&... parts) {
  std::ostringstream text;
  (text << ... << parts);
  return text.str();
}

/// The links alone must make one tree of all live objects, and the tree's queries must agree.
std::string FindTreeFault() {
  if (!IsObjectInUse(kAmbientObject)) return "the ambient object is missing";

  std::vector<bool> reached(ObjectCount());
  reached[kAmbientObject.Index()] = true;
  std::vector<ObjectId> parents = {ObjectId()};
  while (!parents.empty()) {
    const ObjectId parent = parents.back();
    parents.pop_back();
    ObjectId last;
    for (ObjectId object = parent ? GetSceneObject(parent).firstChild : TopLevelHead(); object;
         object = GetSceneObject(object).nextSibling) {
      if (!IsObjectInUse(object)) return Describe("free object ", object, " is in the tree");
      if (reached[object.Index()]) return Describe("object ", object, " is linked twice");
      if (GetSceneObject(object).backLink != (last ? last : parent)) {
        return Describe("object ", object, " has a wrong back link");
      }
      if (GetParentObject(object) != parent) return Describe("stale parent of object ", object);
      reached[object.Index()] = true;
      parents.push_back(object);
      last = object;
    }
    if (GetLastChild(parent) != last) return Describe("stale last child of object ", parent);
  }

  for (ObjectId object : ObjectsInUse()) {
    if (!reached[object.Index()]) return Describe("object ", object, " is outside the tree");
  }
  return {};
}

/// Fails when a name or an `InUse` flag was changed through a reference.
std::string FindNameFault() {
  std::map<std::string_view, ObjectId> lowest;
  for (ObjectId object : ObjectsInUse()) lowest.emplace(GetSceneObject(object).name, object);
  for (ObjectId object : ObjectSlots()) {
    const std::string_view name = GetSceneObject(object).name;
    const auto known = lowest.find(name);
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
    if (record.type == ObjectType::Mesh && !ModelRecordAt(record.Model())) {
      return Describe("object ", object, " shows the missing model ", record.Model());
    }
  }
  return {};
}

/// Each check may rely on those before it.
constexpr std::string (*kChecks[])() = {
    FindTreeFault,
    FindNameFault,
    FindMeshObjectFault,
};

}  // namespace

std::string FindSceneFault() {
  for (const auto check : kChecks) {
    if (std::string fault = check(); !fault.empty()) return fault;
  }
  return {};
}

void RequireSoundScene() {
  const std::string fault = FindSceneFault();
  if (fault.empty()) return;
  std::fprintf(stderr, "Unsound scene: %s\n", fault.c_str());
  std::abort();
}

}  // namespace loomcast
