// The authoring services must scale with the scene: queries, picks and remembered vertices grow
// with the count, and journalling a mesh costs little more than copying its bytes.

#include <cstring>

#include "bench/bench.h"
#include "engine/authoring/journal/undo_journal.h"
#include "engine/authoring/picking/picker.h"
#include "engine/core/memory_block.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/append_path.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/script/morph/morphed_vertices.h"

namespace loomcast::bench {
namespace {

/// Groups of ten small meshes side by side, every other group selected.
void BuildScene(int count) {
  Require(ResetSceneDatabase() && ResetCamera(), "the scene could not be reset");
  SetCameraEyeAndTarget({.eye = {0, 0, 600}, .target = {}});
  Selection() = {};
  // One shared model keeps the build quick; each object has its own place.
  for (Vec3 v : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}) BuilderAddVertex(v);
  BuilderEndPolygon();
  Require(CommitBuiltModel({}, false), "the model could not be built");
  const ObjectId first = CurrentObject();
  const uint16_t model = GetSceneObject(first).typeIndex;
  ObjectId group;
  for (int i = 1; i < count; ++i) {
    if (i % 11 == 1) {
      group = CreateSceneObject(ObjectRecord::kNoTypeIndex);
      Require(bool(group), "a group could not be added");
      if (i % 22 == 1) Selection().SelectObject(group, SelectScope::Hierarchy);
      continue;
    }
    const ObjectId object = CreateSceneObject(model);
    Require(object && AttachChild(group, object), "an object could not be added");
    GetSceneObject(object).matrix = Matrix4::Translation(MakeVec3(i % 200 - 100, i % 150 - 75, 0));
  }
}

Work Queries(int count) {
  return {[count] { BuildScene(count); },
          [] {
            int inList = 0;
            for (ObjectId object : ObjectsInUse()) {
              inList += Selection().IsInFiltered(object, IsNotGroup);
            }
            KeepResult(inList + Selection().FilteredCount(IsSelected));
            KeepResult(Selection().CopyFilteredList(AcceptAnyObject));
          }};
}

Work Picks(int count) {
  return {[count] { BuildScene(count); },
          [] {
            Picker picker;
            picker.SetViewportSize(640, 480);
            for (int x = 100; x < 600; x += 100) picker.SelectAtPoint(x, 240, PickFlag::Extend);
            KeepResult(picker.SelectionScreenRect(0));
          }};
}

Work Remember(int count) {
  return {[] {
            BuildScene(2);
            ForgetAllMorphedVertices();
          },
          [count] {
            const ObjectId mesh = TopLevelHead();
            for (int i = 0; i < count; ++i) {
              RememberMorphedVertex(mesh, uint16_t(i), MakeVec3(i + 1, 2, 3));
            }
          }};
}

}  // namespace

BENCH(AuthoringQueries) {
  // The object table holds at most 32767 objects.
  for (int count : {1000, 10000, 32000}) {
    const std::string size = FormatInteger(count);
    Compare("filtered queries, " + size + " objects / a quarter", 5, Queries(count),
            Queries(count / 4));
    Compare("five picks, " + size + " objects / a quarter", 5, Picks(count), Picks(count / 4));
  }
  Compare("remember 16000 morphed vertices / 4000", 5, Remember(16000), Remember(4000));
}

BENCH(Journal) {
  // A mesh of 5000 triangles, as large as the builder takes,, deleted and journalled, against
  // copying its runs.
  BuildScene(2);
  for (int i = 0; i < 5000; ++i) {
    for (int k = 0; k < 3; ++k) BuilderAddVertex(MakeVec3(i, k, i % 7));
    BuilderEndPolygon();
  }
  Require(CommitBuiltModel({}, false), "the mesh could not be built");
  const ObjectId mesh = CurrentObject();
  const ModelId model = GetSceneObject(mesh).Model();
  const auto bytes = [](auto run) { return std::as_bytes(run); };
  const std::vector<std::span<const std::byte>> runs{
      bytes(ModelPolygons(model)), bytes(ModelCorners(model)), bytes(ModelVertices(model))};
  UndoJournal journal;
  size_t total = 0;
  for (std::span<const std::byte> run : runs) total += run.size();
  // The journal takes new memory for each edit, and so does the copy.
  Compare(
      "journal a 5000-triangle mesh / memcpy of its runs", 4,
      [&] { journal.RecordEdit(int32_t(EditCode::DeleteObject), mesh); },
      [&] {
        MemoryBlock copy;
        Require(copy.Allocate(total), "no memory for the copy");
        size_t at = 0;
        for (std::span<const std::byte> run : runs) {
          std::memcpy(copy.Data() + at, run.data(), run.size());
          at += run.size();
        }
        KeepResult(copy.Data());
      });
}

}  // namespace loomcast::bench
