/*
 * Starts and resets the single script state, and brings the per-object scripts, snapshots and
 * journal into line with it.
 */
#include "engine/script/state/script_state.h"

#include "engine/scene/hooks.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/morph/morph_record.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/state/model_journal.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

void DropAllScripts() {
  for (const ObjectId object : ObjectSlots()) {
    ForgetObjectScript(object);
    GetSceneObject(object).flags.Clear({ObjectFlag::ModelEdited, ObjectFlag::ScriptStale});
  }
  // The records are freed together, after each object has let go of its own script.
  FreeMotionRecords();
}

}  // namespace

ScriptState& Script() {
  static ScriptState state;
  return state;
}

bool BeginScript() {
  Script().active = true;
  Script().timeScale = 1;
  DropAllScripts();
  return TakeScriptSnapshots();
}

void ResetScript() {
  // Restores the defaults of every field, whereas starting a script sets only the active flag and
  // the time scale.
  Script() = {};
  DropAllScripts();
  FreeSnapshotTables();
  FreeModelJournal();
  FreeMorphRecords();
  Authoring().ClearMotionPaths();
}

}  // namespace loomcast
