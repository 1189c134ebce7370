// Carrying out one motion command, forward or backward.
#pragma once

#include "engine/scene/ids.h"
#include "engine/script/motion/motion_command.h"

namespace loomcast {

/// Makes an object the one that commands act on. It becomes the current object and stays so. For
/// the scope, the current camera is the object itself if it is one, and else the main camera.
class PosingScope {
 public:
  explicit PosingScope(ObjectId object);
  ~PosingScope();
  PosingScope(const PosingScope&) = delete;
  PosingScope& operator=(const PosingScope&) = delete;

 private:
  ObjectId previousCamera_;
};

/// Whether the command has something to change that the snapshots can put back: camera commands
/// need a camera, and a cone angle needs a light. Any object may work the lens of the main camera.
[[nodiscard]] bool CanTakeCommand(ObjectId object, MotionCommandCode code);

/// Applies a command with `value` in place of its own, inside a `PosingScope` for the object.
/// Morphs and effects, and commands that the object cannot take, do nothing here.
void ApplyChannelCommand(ObjectId object, const MotionCommand& command, double value);

/// Takes back a continuous command.
void UndoChannelCommand(ObjectId object, const MotionCommand& command);

}  // namespace loomcast
