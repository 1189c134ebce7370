/*
 * Sets the scene aside and puts it back, with object states in a snapshot, meshes in the model
 * journal and morphed vertices saved separately. One state is held at a time, and an empty
 * snapshot means that there is none to restore.
 */
#include "engine/script/playback/saved_scene.h"

#include "engine/scene/camera/view.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/spline/tessellation.h"
#include "engine/script/morph/morphed_vertices.h"
#include "engine/script/state/model_journal.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

bool SaveMesh(ObjectId object) {
  // A mesh without a base entry is not changed by the script, so it counts as saved without a
  // copy.
  return !FindJournalledModel(object, JournalledModel::Base) ||
         JournalModel(object, JournalledModel::Saved);
}

void RestoreMesh(ObjectId object) {
  const auto saved = FindJournalledModel(object, JournalledModel::Saved);
  if (!saved || !ReplayJournalEntry(object, *saved)) return;
  if (const ShapeId shape = DrivingShape(object)) TessellateSplineShape(shape);
}

}  // namespace

bool SaveSceneState() {
  ScriptSnapshots& snapshots = Snapshots();
  snapshots.savedCamera = CurrentCameraObject();
  if (!snapshots.saved.CaptureScene() || !std::ranges::all_of(ObjectsInUse(), SaveMesh)) {
    // Freeing the partial snapshot makes a later restore do nothing.
    snapshots.saved.Free();
    return false;
  }
  SaveMorphedVertexPositions();
  return true;
}

void RestoreSceneState() {
  SceneSnapshot& saved = Snapshots().saved;
  if (saved.Objects().empty()) return;
  for (const ObjectId object : ObjectSlots()) {
    if (const auto state = saved.State(object)) WriteObjectState(object, *state);
  }
  for (const ObjectId object : ObjectsInUse()) RestoreMesh(object);
  saved.Free();
  RestoreMorphedVertexPositions();
  // Comes after the object states are back, so that the view is set from the restored camera.
  LookThroughCamera(Snapshots().savedCamera);
}

}  // namespace loomcast
