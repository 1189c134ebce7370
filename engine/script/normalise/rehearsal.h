// Trying commands out on an object to see where they lead.
#pragma once

#include <span>

#include "engine/core/scope_guard.h"
#include "engine/scene/scene.h"
#include "engine/script/motion/motion_command.h"
#include "engine/script/playback/executor.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {

/// Borrows the live object, and leaves the scene as it found it.
class Rehearsal {
 public:
  explicit Rehearsal(ObjectId object);
  ~Rehearsal();

  [[nodiscard]] ObjectId Object() const { return object_; }

  /// Puts the live object into a state.
  void Enter(const ObjectState& state) const;

  /// The state after the commands, and the state before them. Meshes are left alone.
  [[nodiscard]] ObjectState Play(const ObjectState& start,
                                 std::span<const MotionCommand> commands) const;
  [[nodiscard]] ObjectState Undo(const ObjectState& end,
                                 std::span<const MotionCommand> commands) const;

 private:
  ObjectId object_;
  ObjectState live_;
  ObjectState liveMainCamera_;  ///< The object may work its lens.
  ObjectId previousObject_;
  ScopedValue<SceneStatus> status_{GetSceneStatus()};
  std::optional<PosingScope> posing_;
};

/// Whether each axis of one matrix is that of the other, to half a percent of its length.
[[nodiscard]] bool HaveSameAxes(const Matrix4& a, const Matrix4& b);

/// Whether the two would look alike, visibility aside.
[[nodiscard]] bool IsSamePose(const ObjectState& a, const ObjectState& b);

}  // namespace loomcast
