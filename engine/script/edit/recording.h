// Recording changes of an object as commands of its script. The reader records a text this way, and
// an authoring host its user's edits.
//
// Commands go into the object's current interval or, while a frame is being edited, into the
// interval that ends there; an edit of frame 0 changes the initial state. Nothing here does
// anything while no script is active.
#pragma once

#include "engine/scene/ids.h"
#include "engine/script/motion/motion_command.h"

namespace loomcast {

/// Reports that the object has been changed by a command with this value. For an object without a
/// script, the change becomes part of its initial state.
void NoteSceneChange(MotionCommandCode code, ObjectId object, double value = 0,
                     const Axis& axis = {});

enum class AppendResult { Done, Failed, SecondTargetMorph };

/// Records a command. Its easing is that of an earlier command of the same code in the interval, or
/// else the script's current easing, or else the code's default. A value that is not finite fails.
AppendResult AppendCommand(ObjectId object, MotionCommand command);

/// Gives an object one open interval as long as the scene, and makes that current. None when memory
/// is short.
[[nodiscard]] MotionHandle CreateFirstInterval(ObjectId object);

/// Makes sure that the object has a script in which an interval ends at the edit frame.
[[nodiscard]] bool PrepareEditAtFrame(ObjectId object);

/// Stores the live object as its initial snapshot.
void RecordInitialState(ObjectId object);

/// Has the object's script normalised before it is next played.
void MarkScriptStale(ObjectId object);

[[nodiscard]] bool HasObjectScript(ObjectId object);

enum class RecordUndo { No, Yes };

/// Removes the object's script; it stays as it is posed.
void ClearObjectScript(ObjectId object, RecordUndo undo);

/// The same, with its motion path.
void DeleteObjectScript(ObjectId object, RecordUndo undo);

/// Takes a user's change of the object's mesh into the script: at frame 0 as the base mesh,
/// elsewhere as the file that the current interval morphs to. False when it has no place to go.
bool CommitObjectModelEdit(ObjectId object);

}  // namespace loomcast
