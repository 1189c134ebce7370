/*
 * Tries commands by running them on the live object and reading back the state they leave.
 * Construction saves the object and the main camera, and destruction restores both. Play and Undo
 * first enter the state they are given, so neither builds on the object's pose from an earlier
 * call.
 */
#include "engine/script/normalise/rehearsal.h"

#include <algorithm>

#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

bool IsSameTransform(const Matrix4& a, const Matrix4& b) {
  return HaveSameAxes(a, b) && IsNearZero(a.GetTranslation() - b.GetTranslation());
}

// The lens tolerance is relative: at 50, a difference of up to 0.005 passes.
bool IsSameCamera(const CameraRecord& a, const CameraRecord& b) {
  return IsSameTransform(a.placement, b.placement) &&
         IsSameTransform(a.orientation, b.orientation) && IsNearZero(a.eye - b.eye) &&
         IsNearZero(a.targetDistance - b.targetDistance) &&
         std::abs(a.lens - b.lens) <= 1e-4 * std::abs(a.lens);
}

}  // namespace

// Members initialise in the order of their declaration, so both states are read before the posing
// scope opens.
Rehearsal::Rehearsal(ObjectId object)
    : object_(object),
      live_(ReadObjectState(object)),
      liveMainCamera_(ReadObjectState(Cameras().mainCamera)),
      previousObject_(CurrentObject()),
      posing_(std::in_place, object) {}

Rehearsal::~Rehearsal() {
  ApplyPose(Cameras().mainCamera, liveMainCamera_);
  Enter(live_);
  // Ended by hand, since a member would otherwise outlive this body and close after the current
  // object is restored.
  posing_.reset();
  SetCurrentObject(previousObject_);
}

void Rehearsal::Enter(const ObjectState& state) const {
  ApplyPose(object_, state);
  // A stretch settles a pivot that is unset.
  GetSceneObject(object_).pivot = state.record.pivot;
}

ObjectState Rehearsal::Play(const ObjectState& start,
                            std::span<const MotionCommand> commands) const {
  Enter(start);
  for (const MotionCommand& command : commands) {
    ApplyChannelCommand(object_, command, command.value);
  }
  return ReadObjectState(object_);
}

ObjectState Rehearsal::Undo(const ObjectState& end, std::span<const MotionCommand> commands) const {
  Enter(end);
  // Last command first, because turns and moves do not commute. A move from the origin to (1, 0)
  // and a quarter turn about the origin end at (0, 1); taking back the move first would lead to
  // (1, 1), not (0, 0).
  std::for_each(commands.rbegin(), commands.rend(),
                [this](const MotionCommand& command) { UndoChannelCommand(object_, command); });
  return ReadObjectState(object_);
}

// Compares length as well as direction, so a scale or mirroring counts as a difference. The
// tolerance comes from `a`: its axis of length 2 allows 0.01.
bool HaveSameAxes(const Matrix4& a, const Matrix4& b) {
  constexpr Vec3d kAxes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return std::ranges::all_of(kAxes, [&](Vec3d axis) {
    const Vec3d expected = a.TransformDirection(axis);
    return Length(b.TransformDirection(axis) - expected) <= 0.005 * Length(expected);
  });
}

// Colours must match exactly. Camera and light are compared only where both states have one.
bool IsSamePose(const ObjectState& a, const ObjectState& b) {
  return IsSameTransform(a.record.matrix, b.record.matrix) && a.record.colour == b.record.colour &&
         IsNearZero(a.record.highlightStrength - b.record.highlightStrength) &&
         IsNearZero(a.record.highlightSize - b.record.highlightSize) &&
         (!a.camera || !b.camera || IsSameCamera(*a.camera, *b.camera)) &&
         (!a.light || !b.light || IsNearZero(a.light->coneAngle - b.light->coneAngle));
}

}  // namespace loomcast
