/*
 * Plays morphs, target morphs and effects on a mesh that the constructor has put back to its base.
 * Completed commands are applied in full and then the current ones in part, so `ApplyCompleted`
 * must come before `ApplyAtProgress`, and `Finish` last. For a command that runs over several
 * intervals, the helpers add up the durations on both sides of the current interval's start, and
 * progress is taken over the whole run.
 */
#include "engine/script/playback/mesh_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/numeric.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/spline/tessellation.h"
#include "engine/script/effect/effect.h"
#include "engine/script/morph/morph_record.h"
#include "engine/script/morph/morphed_vertices.h"
#include "engine/script/morph/target_morph.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/easing.h"
#include "engine/script/state/model_journal.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

// Shorter times count as none, which absorbs rounding in sums of durations and guards a division.
constexpr double kNegligibleDuration = 1e-5;

/// The feature that a mesh command belongs to. Those of one feature form runs.
std::optional<Capability> FeatureOf(MotionHandle command) {
  const Code code = GetMotionRecord(command).code;
  if (code == Code::Morph) return Capability::Morphs;
  if (code == Code::TargetMorph) return Capability::TargetMorphs;
  if (IsEffect(code)) return Capability::Effects;
  return std::nullopt;
}

bool IsEnabled(std::optional<Capability> feature) {
  return feature && Options().capabilities.Has(*feature);
}

MotionHandle FindCommandOf(MotionHandle interval, Capability feature) {
  const MotionWalk commands = CommandsOf(interval);
  return *std::ranges::find(commands, feature, FeatureOf);
}

/// The time that a run has lasted when `interval` begins.
double DurationBefore(MotionHandle interval, Capability feature) {
  double duration = 0;
  for (const MotionHandle earlier : MotionWalk(PreviousInterval(interval), PreviousInterval)) {
    // A real command ends an earlier run, so its interval and those before it do not count.
    if (!ReadCommand(FindCommandOf(earlier, feature)).IsContinuation()) break;
    duration += GetMotionRecord(earlier).value;
  }
  return duration;
}

struct RunEnd {
  MotionHandle command = kNoMotionRecord;  ///< None when the script ends first.
  double duration = 0;                     ///< From the start of the current interval.
};

// The sum includes `interval` itself. For durations of 10, 20 and 30 with the real command in the
// third, a call for the second gives 50.
RunEnd FindRunEnd(MotionHandle interval, Capability feature) {
  RunEnd end;
  for (const MotionHandle later : IntervalsFrom(interval)) {
    const MotionHandle command = FindCommandOf(later, feature);
    if (!command) continue;
    end.duration += GetMotionRecord(later).value;
    if (!ReadCommand(command).IsContinuation()) return {command, end.duration};
  }
  return end;
}

}  // namespace

MeshPlayer::MeshPlayer(ObjectId object) : object_(object) {
  ResetMorphedVertices(object);
  if (const auto base = FindJournalledModel(object, JournalledModel::Base)) {
    // A replayed base mesh can count as a change too, so that `Finish` brings a spline shape back
    // in step even if no target morph follows.
    shapeChanged_ = ReplayJournalEntry(object, *base);
  }
}

void MeshPlayer::ApplyCompleted(MotionHandle current) {
  if (!current) return;
  // A finished target morph leaves nothing of an earlier one, so only the last need be read.
  MotionHandle lastTarget = kNoMotionRecord;
  for (const MotionHandle entry : EntriesFrom(FirstInterval(object_))) {
    if (entry == current) break;
    const std::optional<Capability> feature = FeatureOf(entry);
    // A continuation is skipped, as the real command at the end of its run does the whole work. A
    // run still open at `current` is left to `ApplyAtProgress`.
    if (!IsEnabled(feature) || ReadCommand(entry).IsContinuation()) continue;
    if (feature == Capability::TargetMorphs) {
      lastTarget = entry;
    } else {
      Apply(entry, 1);
    }
  }
  if (lastTarget) Apply(lastTarget, 1);
}

void MeshPlayer::ApplyAtProgress(MotionHandle command, double progress) {
  const std::optional<Capability> feature = FeatureOf(command);
  if (!IsEnabled(feature)) return;
  if (feature == Capability::Morphs) return Apply(command, progress);

  const MotionHandle interval = PreviousInterval(command);
  const double duration = GetMotionRecord(interval).value;
  const double before = DurationBefore(interval, *feature);
  const RunEnd end = FindRunEnd(interval, *feature);
  if (std::abs(end.duration - duration) > kNegligibleDuration) {
    // More time than this interval's own means that the run goes on, so there is a next interval
    // to mark.
    GetMotionRecord(NextInterval(interval)).flags.Set(MotionFlag::ContinuesRun);
  }
  if (!end.command) return;

  const double total = before + end.duration;
  // In a run of 10, 20 and 30, progress 0.5 in the second interval gives (10 + 0.5 * 20) / 60 =
  // 1/3. A run of no length counts as complete.
  const double fraction = total > kNegligibleDuration ? (before + progress * duration) / total : 1;
  const bool isEased = feature == Capability::TargetMorphs;
  // A target morph is eased over the run as a whole, by its real command, and not afresh in each
  // interval. An effect advances evenly.
  Apply(end.command, isEased ? EvaluateCommandValue(end.command, fraction) : fraction);
}

void MeshPlayer::Finish() {
  // Tessellation waits until here so that it runs once for a pose, however many commands changed
  // the shape.
  if (const ShapeId shape = DrivingShape(object_); shape && shapeChanged_) {
    TessellateSplineShape(shape);
  }
}

void MeshPlayer::Apply(MotionHandle handle, double fraction) {
  const MotionCommand command = ReadCommand(handle);
  if (command.code == Code::Morph) {
    ApplyMorphRecord(MorphOfValue(command.value), fraction);
  } else if (command.code == Code::TargetMorph) {
    MorphShapeToObjectFile(object_, fraction, command.target);
    shapeChanged_ = true;
  } else {
    ApplyEffect(object_, command.pageTurn, fraction);
  }
}

}  // namespace loomcast
