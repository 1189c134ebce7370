/*
 * Rebuilds a stale script one interval after another, posing the live object through a Rehearsal.
 * Each interval is played as written, rewritten, and played again in its new form. Two states run
 * side by side from the initial snapshot: where the written commands lead, and where the rewritten
 * ones do. The second becomes the final snapshot, and once that is stored the object loses its
 * stale mark.
 */
#include "engine/script/normalise/normalisation.h"

#include <algorithm>

#include "engine/scene/object/object_table.h"
#include "engine/script/edit/recording.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/normalise/interval_rewrite.h"
#include "engine/script/state/script_state.h"

namespace loomcast {
namespace {

/// Its effect depends on how the camera and the parents stand when it is played.
bool ScalesInView(const MotionCommand& command) {
  // Relies on the view scale codes being neighbours in the enum.
  return command.code >= MotionCommandCode::ViewScaleX &&
         command.code <= MotionCommandCode::ViewScaleZ;
}

bool MovesCamera(const MotionCommand& command) { return command.Traits().MovesCamera(); }

// Undoes the commands from `end` and compares the result with `start`. A view scale counts as
// irreversible even if it undoes here.
Flags<MotionFlag> IntervalFlags(const Rehearsal& rehearsal, const MotionCommands& commands,
                                const ObjectState& start, const ObjectState& end) {
  Flags<MotionFlag> flags;
  for (const MotionCommand& command : commands) flags |= command.flags & MotionFlag::NeedsBaseModel;
  flags.Set(MotionFlag::Irreversible, std::ranges::any_of(commands, ScalesInView) ||
                                          !IsSamePose(start, rehearsal.Undo(end, commands)));
  return flags;
}

bool RebuildScript(ObjectId object) {
  const std::optional<ObjectState> initial = Snapshots().initial.State(object);
  if (!initial) return false;

  const Rehearsal rehearsal(object);
  // The rehearsal has to exist by now, as it saves the live state that this pose overwrites.
  ApplyPose(object, *initial);
  ObjectState asWritten = ReadObjectState(object);
  ObjectState asRebuilt = asWritten;
  bool movesOtherCamera = false;

  for (const MotionHandle interval : IntervalsOf(object)) {
    const MotionCommands old = ReadCommands(interval);
    const WrittenInterval written = PlayAsWritten(rehearsal, asWritten, old);
    const MotionCommands commands = RewriteInterval(rehearsal, written, asRebuilt);
    if (commands != old && !ReplaceCommands(object, interval, commands)) return false;

    const ObjectState end = rehearsal.Play(asRebuilt, commands);
    GetMotionRecord(interval).flags = IntervalFlags(rehearsal, commands, asRebuilt, end);
    // With no camera of its own in `end`, the object's camera commands work another's lens.
    movesOtherCamera |= !end.camera && std::ranges::any_of(commands, MovesCamera);
    // Kept apart from `asRebuilt`, so a small slip in one rewrite does not become the goal of the
    // next.
    asWritten = written.end;
    asRebuilt = end;
  }

  // The final snapshot knows nothing of another object's lens, so no frame can start from there.
  if (movesOtherCamera) {
    GetMotionRecord(LastInterval(FirstInterval(object))).flags.Set(MotionFlag::Irreversible);
  }
  // The state was read while the object was still stale, so the snapshot's copy of the mark is
  // cleared separately.
  asRebuilt.record.flags.Clear(ObjectFlag::ScriptStale);
  return Snapshots().final.Store(object, asRebuilt);
}

}  // namespace

void NormalizeObjectScript(ObjectId object) {
  if (!IsObjectInUse(object) || GetSceneObject(object).type == ObjectType::SpecialCamera) return;
  CommitObjectModelEdit(object);
  if (!GetSceneObject(object).flags.Has(ObjectFlag::ScriptStale) || !FirstInterval(object)) return;
  // By now the rehearsal has ended and put the live state back.
  if (RebuildScript(object)) GetSceneObject(object).flags.Clear(ObjectFlag::ScriptStale);
}

void NormalizeAllScripts() {
  for (const ObjectId object : ObjectSlots()) NormalizeObjectScript(object);
  Script().normalised = true;
}

}  // namespace loomcast
