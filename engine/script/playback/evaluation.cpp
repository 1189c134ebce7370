/*
 * Poses an object by rebuilding its state from a snapshot and replaying its motion commands. The
 * interval that holds the frame is found first; completed commands are then applied forward from
 * the initial snapshot or undone back from the final one, and the current interval is applied in
 * part. Mesh commands take a separate path through a `MeshPlayer`, which starts again from the
 * base mesh. The posing scope has to be open before commands run, because they act on the current
 * object and camera.
 */
#include "engine/script/playback/evaluation.h"

#include <algorithm>
#include <vector>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/normalise/normalisation.h"
#include "engine/script/playback/easing.h"
#include "engine/script/playback/executor.h"
#include "engine/script/playback/mesh_commands.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

bool HasSomethingToPlay(const ObjectRecord& object) {
  if (!object.IsInUse() || !object.firstMotionRecord) return false;
  if (Options().capabilities.Has(Capability::AnimateCamerasOnly)) {
    return object.type == ObjectType::Camera;
  }
  return object.type != ObjectType::SpecialCamera;
}

// One irreversible command in `interval` or later is enough to force the replay from the start.
bool CanUndoBackTo(MotionHandle interval) {
  return std::ranges::none_of(IntervalsFrom(interval), [](MotionHandle later) {
    return GetMotionRecord(later).flags.Has(MotionFlag::Irreversible);
  });
}

/// Calls `visit` with each command from `first` up to `end` whose traits pass `wanted`.
void VisitCommands(MotionWalk entries, MotionHandle end, auto wanted, auto visit) {
  // Without a current interval, as at frame 0, nothing has been completed.
  if (!end) return;
  for (const MotionHandle entry : entries) {
    if (entry == end) break;
    if (wanted(TraitsOf(GetMotionRecord(entry).code))) visit(ReadCommand(entry));
  }
}

/// Puts the object, its mesh aside, into its state at the start of `current`.
bool ApplyCompletedIntervals(ObjectId object, MotionHandle current, bool fromEnd) {
  const ObjectRecord* initial = Snapshots().initial.Object(object);
  const auto start = (fromEnd ? Snapshots().final : Snapshots().initial).State(object);
  if (!initial || !start) return false;
  ApplyPose(object, *start);

  const MotionWalk forward = EntriesFrom(FirstInterval(object));
  const auto apply = [object](const MotionCommand& command) {
    ApplyChannelCommand(object, command, command.value);
  };
  const auto undo = [object](const MotionCommand& command) { UndoChannelCommand(object, command); };
  const auto isContinuous = [](const CommandTraits& traits) { return traits.IsContinuous(); };
  if (fromEnd) {
    // Walking backward undoes the last command first, since transforms do not commute. The walk
    // stops at `current`, so the commands of that interval are taken back too.
    VisitCommands(EntriesBackFrom(LastEntry(current)), current, isContinuous, undo);
  } else {
    VisitCommands(forward, current, isContinuous, apply);
  }

  // Showing and hiding cannot be undone, so they are always played from the start.
  GetSceneObject(object).flags.Set(ObjectFlag::Visible, initial->IsVisible());
  VisitCommands(
      forward, current,
      [](const CommandTraits& traits) { return traits.channel == MotionChannel::Visibility; },
      apply);
  return true;
}

void ApplyIntervalAtProgress(ObjectId object, MotionHandle interval, double progress,
                             MeshPlayer& mesh) {
  for (const MotionHandle handle : CommandsOf(interval)) {
    const MotionCommand command = ReadCommand(handle);
    if (command.Traits().channel == MotionChannel::Mesh) {
      mesh.ApplyAtProgress(handle, progress);
    } else {
      // Show and hide ignore the value, so they take full effect as soon as the interval has any
      // progress.
      ApplyChannelCommand(object, command, EvaluateCommandValue(handle, progress));
    }
  }
}

}  // namespace

void EvaluateAllObjects(int frame, PlaybackRange range, Redraw redraw) {
  if (!Script().active) return;
  // What playback does to the scene is no edit, and must not be recorded as one.
  const ScopedValue notRecording(Script().active, false);
  EngineStopFlag::Clear();
  for (const ObjectId object : ObjectSlots()) EvaluateObjectAtFrame(object, frame, range);
  if (redraw == Redraw::AllViews) Views().RenderAllViews();
}

void EvaluateSubtreeAtFrame(ObjectId object, int frame, PlaybackRange range) {
  // An object is posed once the walk has left its subtree.
  std::vector<ObjectId> ancestors;
  const auto poseUpTo = [&](ObjectId parent) {
    for (; !ancestors.empty() && ancestors.back() != parent; ancestors.pop_back()) {
      EvaluateObjectAtFrame(ancestors.back(), frame, range);
    }
  };
  // With A the parent of B and C, and D the child of B, a walk of A, B, D, C poses D and B on
  // reaching C, then C and A at the end.
  for (const ObjectId member : Subtree(object)) {
    poseUpTo(GetParentObject(member));
    ancestors.push_back(member);
  }
  poseUpTo(ObjectId());
}

bool EvaluateObjectAtFrame(ObjectId object, int frame, PlaybackRange range) {
  if (!HasSomethingToPlay(GetSceneObject(object))) return true;
  if (!FirstInterval(object)) return false;
  if (!Script().normalised) NormalizeAllScripts();
  Script().editFrame = 0;

  SeekObjectInterval(object, frame, range);
  const ObjectRecord& cursor = GetSceneObject(object);
  const MotionHandle current = cursor.currentInterval;
  const int length = cursor.intervalLength;
  const int start = cursor.intervalEndFrame - length;
  // With 100 frames and an interval that starts at 60, the end is only 40 frames away, so the
  // final snapshot is used if the commands can be undone.
  const bool fromEnd = int64_t{range.frames} - start < start && CanUndoBackTo(current);

  const PosingScope posing(object);
  if (!ApplyCompletedIntervals(object, current, fromEnd)) return false;
  MeshPlayer mesh(object);
  mesh.ApplyCompleted(current);
  // An interval of no frames is skipped, which also avoids a zero divisor. For a start of 40 and a
  // length of 20, frame 45 gives 5/20 = 0.25, and frame 70 is capped at 1.
  if (length > 0 && frame > start) {
    const float progress =
        static_cast<float>(std::min(frame - start, length)) / static_cast<float>(length);
    ApplyIntervalAtProgress(object, current, progress, mesh);
  }
  mesh.Finish();
  return true;
}

}  // namespace loomcast
