// An edit that the heap lets down may throw, and may be half done, but the scene stays sound.

#include "tests/support/core/heap_failure.h"

#include <functional>
#include <utility>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_compaction.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/spline/spline_shape.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

// Sets up the scene that each run damages anew. The objects are linked through a common group,
// shared materials and spline shapes, so a half-done edit has many links it could break.
class HeapFailureTest : public SceneTest {
 protected:
  /// A light, and a group of two meshes with shapes, which share the group's materials.
  void BuildScene() {
    // The run before may have stopped halfway, so nothing of it is kept.
    ResetWholeScene();
    light = CreateLight({});
    group = AddGroup();
    const ImageHandle picture = GetImageRegistry().RegisterImage(std::make_unique<Bitmap>());
    mirror = AddMaterial(group, {.picture = picture, .mappingKind = MappingKind::FlatMirror});
    const MaterialId plain = AddMaterial(group);
    for (BuiltModel& mesh : meshes) {
      mesh = CommitMesh({TestTriangle(1, {mirror, plain})});
      Reparent(group, mesh.object);
      // The shape is filled in the scratch shape and then committed to the mesh object, so that
      // deleting the object also has a shape to deal with.
      ASSERT_TRUE(BeginSplineShapeBuild());
      GetSplineShape(kScratchShape).controlPointCount = 4;
      GetSceneObject(mesh.object).splineShape = CommitSplineShape();
    }
  }

  ObjectId light, group;
  MaterialId mirror;
  BuiltModel meshes[2];
};

TEST_F(HeapFailureTest, EditsLeaveASoundScene) {
  // Results are dropped on purpose: an edit may succeed, refuse or throw, and just the state of
  // the scene is judged.
  const std::pair<const char*, std::function<void()>> edits[] = {
      {"delete an object", [&] { DeleteSceneObject(meshes[0].object); }},
      {"delete a model", [&] { DeleteModel(meshes[0].model); }},
      {"group", [&] { static_cast<void>(GroupObjects(light, meshes[0].object)); }},
      {"delete the selection",
       [&] {
         for (ObjectId object : {light, meshes[0].object}) {
           Selection().SelectObject(object, SelectScope::Self);
         }
         DeleteSelectedObjects({});
       }},
      {"compact",
       [&] {
         MaterialRecordAt(mirror)->flags.Set(MaterialFlag::MarkedForDeletion);
         static_cast<void>(CompactMarkedMaterials());
       }},
  };
  for (const auto& [name, edit] : edits) {
    // Run n fails the nth allocation. An edit with two allocations fails in runs 1 and 2; run 3
    // ends with one left on the counter, and that ends the loop.
    for (int nth = 1;; ++nth) {
      ASSERT_LE(nth, kMaxFailureRuns) << name << ": every run met a failure";
      BuildScene();
      // Set after the scene is built, so that the count covers the edit alone.
      heapAllocationsLeft = nth;
      try {
        edit();
      } catch (const std::bad_alloc&) {
      }
      // Zero means that the counter ran out during the edit. Clearing it also lets the check below
      // and the next BuildScene allocate freely.
      const bool failed = std::exchange(heapAllocationsLeft, 0) == 0;
      EXPECT_EQ(FindSceneFault(), "") << name << ", allocation " << nth;
      if (!failed) break;
    }
  }
}

}  // namespace
}  // namespace loomcast
