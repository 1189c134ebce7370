/*
 * Carries structural changes of the live scene over to the initial and final snapshots while a
 * script is active. Creation and relinking copy live links into both, while deletion edits the
 * stored trees itself. The order of calls matters: `ScriptObjectDeleted` reads the live links and
 * so has to run while the object is still in the tree, but `ScriptModelDeleted` expects live
 * objects that have been renumbered. Stored type indices are moved down separately in each
 * snapshot.
 */
#include "engine/script/edit/script_observer.h"

#include <array>

#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/edit/recording.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/morph/morphed_vertices.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/timing.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

/// The snapshots that playback starts from.
std::array<SceneSnapshot*, 2> BothEnds() { return {&Snapshots().initial, &Snapshots().final}; }

// Leaves the snapshot alone, its root included, when it holds no record of the object.
void CopyLinks(SceneSnapshot& snapshot, ObjectId object) {
  ObjectRecord* stored = snapshot.Object(object);
  if (!stored) return;
  const ObjectRecord& live = GetSceneObject(object);
  stored->backLink = live.backLink;
  stored->nextSibling = live.nextSibling;
  stored->firstChild = live.firstChild;
  snapshot.root = TopLevelHead();
}

void NoteObjectCreated(ObjectId object) {
  const ObjectRecord& created = GetSceneObject(object);
  for (SceneSnapshot* snapshot : BothEnds()) {
    for (const ObjectId neighbour : {created.backLink, created.nextSibling, created.firstChild}) {
      CopyLinks(*snapshot, neighbour);
    }
    // Set here as well, because `CopyLinks` gets to the root only for a neighbour that the
    // snapshot holds. The first object of a scene has none.
    snapshot->root = TopLevelHead();
  }

  ForgetObjectScript(object);
  if (!CreateFirstInterval(object)) return;
  const PlaybackRange range = SceneLengthInFrames()->Range();
  const int editFrame = Script().editFrame;
  // For an edit at frame 10, all objects are sought to 9 before the snapshots are taken, and the
  // new object's own interval is then sought with 8.
  if (editFrame != 0) SeekAllObjects(editFrame - 1, range);
  // Without its snapshots the object must not keep the interval created above, so the script is
  // freed again.
  if (!TakeScriptSnapshots(object)) return FreeObjectScript(object);

  // The new object is in the interval that leads up to the frame being edited, or to the last.
  if (editFrame != 0) {
    SeekObjectInterval(object, editFrame - 2, range);
  } else if (range.frames > 0) {
    SeekObjectInterval(object, range.frames - 1, range);
  }
}

void NoteObjectRenamed(ObjectId object) {
  // Without a script the live object is its own initial state and can be stored whole. With one,
  // the live pose may belong to another frame, so only the name is taken over.
  if (!HasObjectScript(object)) return RecordInitialState(object);
  if (ObjectRecord* initial = Snapshots().initial.Object(object)) {
    initial->name = GetSceneObject(object).name;
  }
}

/// Has the children start where they did in the world, once they are at the top level.
void FoldIntoChildren(SceneSnapshot& initial, ObjectId parent) {
  // The caller has made sure that the parent is stored. The ancestors and children come from the
  // live tree, so this has to run before the object is unlinked there.
  Matrix4 toWorld = initial.Object(parent)->matrix;
  for (const ObjectId ancestor : Ancestors(parent)) {
    if (const ObjectRecord* stored = initial.Object(ancestor)) toWorld.PreMultiply(stored->matrix);
  }
  for (const ObjectId child : Children(parent)) {
    if (ObjectRecord* stored = initial.Object(child)) stored->matrix.PreMultiply(toWorld);
    MarkScriptStale(child);
  }
}

/// Does to the stored tree what the deletion is about to do to the live one.
void CutOutOfTree(SceneSnapshot& snapshot, ObjectId object) {
  const ObjectRecord& live = GetSceneObject(object);
  // Joins two neighbours in the stored tree. A null `before` stands for the head of the top level,
  // in which case `after` becomes the root.
  const auto link = [&snapshot](ObjectId before, ObjectId after, bool isParent) {
    if (ObjectRecord* stored = snapshot.Object(before)) {
      (isParent ? stored->firstChild : stored->nextSibling) = after;
    }
    if (ObjectRecord* stored = snapshot.Object(after)) stored->backLink = before;
    if (!before) snapshot.root = after;
  };
  // The back link of a first child is its parent, and that of a later one is its previous sibling.
  // This decides which of the two forward links is changed.
  link(live.backLink, live.nextSibling, !GetPreviousSibling(object));
  if (live.firstChild) {
    const ObjectId lastAtTop = GetLastChild({});
    // The children go to the end of the top level as one chain, so only the first needs a new back
    // link. If the top level is A, X and X with child C is deleted, X is itself the last: the call
    // above ends the list at A, and this one then puts C after A.
    link(lastAtTop == object ? live.backLink : lastAtTop, live.firstChild, false);
  }
  if (ObjectRecord* stored = snapshot.Object(object)) stored->flags.Clear(ObjectFlag::InUse);
}

/// Follows the removal of a model or light from its table, in which later ones move down.
void Renumber(SceneSnapshot& snapshot, ObjectType type, uint16_t removed) {
  for (ObjectRecord& stored : snapshot.Objects()) {
    // When index 3 is removed, a stored 2 stays, the record with 3 goes out of use and a 5 becomes
    // 4.
    if (!stored.IsInUse(type) || stored.typeIndex < removed) continue;
    if (stored.typeIndex == removed) {
      stored.flags.Clear(ObjectFlag::InUse);
    } else {
      --stored.typeIndex;
    }
  }
}

}  // namespace

bool ScriptObserver::IsScriptActive() const { return Script().active; }

void ScriptObserver::DeactivateScript() { Script().active = false; }

void ScriptObserver::SceneReset() { ResetScript(); }

void ScriptObserver::NoteSceneChange(SceneChange change, ObjectId object) {
  if (!Script().active) return;
  switch (change) {
    case SceneChange::Created:
      return NoteObjectCreated(object);
    case SceneChange::LinksChanged:
      for (SceneSnapshot* snapshot : BothEnds()) CopyLinks(*snapshot, object);
      return;
    case SceneChange::Renamed:
      return NoteObjectRenamed(object);
    case SceneChange::Detached:
      // A detached object appears from here on, or at frame 0 starts from its new place.
      return loomcast::NoteSceneChange(MotionCommandCode::Show, object);
  }
}

void ScriptObserver::ScriptObjectDeleted(ObjectId object) {
  if (!Script().active || !Snapshots().initial.Object(object)) return;
  Authoring().HideObjectPath(object);
  // Folding comes first, since it needs the object's stored matrix and `CutOutOfTree` marks that
  // record as no longer in use.
  FoldIntoChildren(Snapshots().initial, object);
  for (SceneSnapshot* snapshot : BothEnds()) CutOutOfTree(*snapshot, object);
  FreeObjectScript(object);
  ForgetMorphedVertices(object);
}

void ScriptObserver::ScriptModelDeleted(ModelId model) {
  if (!Script().active) return;
  for (SceneSnapshot* snapshot : BothEnds()) {
    Renumber(*snapshot, ObjectType::Mesh, model.Index());
    // The model's spline shape has gone before it, and the live objects are renumbered already.
    for (const ObjectId object : ObjectSlots()) {
      if (ObjectRecord* stored = snapshot->Object(object)) {
        stored->splineShape = GetSceneObject(object).splineShape;
      }
    }
  }
}

void ScriptObserver::ScriptLightDeleted(ObjectId object) {
  const ObjectRecord* initial = Snapshots().initial.Object(object);
  if (!Script().active || !initial || !initial->Light()) return;
  // Copied before the loop, because `Renumber` changes the very record that `initial` points to,
  // and both snapshots must be searched for the same light.
  const LightId light = initial->Light();
  for (SceneSnapshot* snapshot : BothEnds()) {
    Renumber(*snapshot, ObjectType::Light, light.Index());
    snapshot->EraseLight(light);
  }
}

void ScriptObserver::DeleteObjectScript(ObjectId object) {
  loomcast::DeleteObjectScript(object, RecordUndo::Yes);
}

bool ScriptObserver::FindOrCreateMediaSource(ImageHandle image) {
  return MediaSources().FindOrCreateForImage(image);
}

}  // namespace loomcast
