// Playing the commands that change an object's mesh: morphs, target morphs and effects. They cannot
// be undone, so every pose starts from the base mesh.
//
// A target morph or an effect may run over several intervals. The last of them holds the real
// command, and the earlier ones a continuation.
#pragma once

#include "engine/scene/ids.h"
#include "engine/script/motion/motion_store.h"

namespace loomcast {

/// Lives for one pose of one object, inside its `PosingScope`.
class MeshPlayer {
 public:
  /// Puts the base mesh back.
  explicit MeshPlayer(ObjectId object);

  /// Applies the commands of all intervals before `current` in full.
  void ApplyCompleted(MotionHandle current);

  /// Applies a command of the current interval.
  void ApplyAtProgress(MotionHandle command, double progress);

  /// Brings the mesh in step with a spline shape that has changed.
  void Finish();

 private:
  /// `fraction` is how far the morph or effect has got.
  void Apply(MotionHandle command, double fraction);

  ObjectId object_;
  bool shapeChanged_ = false;
};

}  // namespace loomcast
