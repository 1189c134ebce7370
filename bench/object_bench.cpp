// The object table must scale: nothing in building, naming or walking a scene may search it.

#include "bench/bench.h"
#include "engine/core/text.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"

namespace loomcast::bench {
namespace {

// Makes `count` objects, the group included. For 8000, the 4000 odd ones become the group's
// children, 3999 stay outside it, and 1999 of those get names of their own.
void CreateNameAndWalk(int count) {
  const ObjectId group = CreateSceneObject(ObjectRecord::kNoTypeIndex);
  for (int i = 1; i < count; ++i) {
    const ObjectId object = CreateSceneObject(0);
    Require(object && (i % 2 == 0 || AttachChild(group, object)), "an object could not be added");
    if (i % 4 == 0) SetObjectName(object, "Part" + FormatInteger(i));
  }
  for (ObjectId object : SceneTree()) {
    Require(FindObjectByName(GetSceneObject(object).name) == object, "a name is not unique");
    KeepResult(GetWorldMatrix(object));
  }
  // The condition does the stepping, so the loop has no third part.
  for (SelectAndMakeCurrent(group); NextHierarchyObject();) KeepResult(CurrentObject());
  KeepResult(Selection().CopyFilteredList(IsNotGroup));
}

// The reset is untimed and precedes each run, so objects never pile up between rounds.
Work WithObjects(int count) {
  return {[] { Require(ResetSceneDatabase(), "the scene could not be reset"); },
          [count] { CreateNameAndWalk(count); }};
}

}  // namespace

BENCH(Objects) {
  // Four times the objects should take about 4 times as long; a search per object would approach
  // 16, far over the limit of 5.
  Compare("create, name and walk 32000 objects / 8000", 5, WithObjects(32000), WithObjects(8000));
}

}  // namespace loomcast::bench
