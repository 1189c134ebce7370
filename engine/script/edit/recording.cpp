/*
 * Turns edits and changes of live objects into commands of the object's script. `AppendCommand` is
 * the centre: it brings the cursor to the edit frame, cutting or lengthening the script if needed,
 * then adds to the current interval or, where there is none, alters the initial state. Changes
 * reported by the scene are filtered first and end up there too. The edit frame in `Script()` is
 * shared by all of this and counts from one, with 0 meaning that commands simply go to the current
 * interval.
 */
#include "engine/script/edit/recording.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/scene/hooks.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene_file/object_file.h"
#include "engine/script/edit/interval_split.h"
#include "engine/script/morph/morphed_vertices.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/motion/motion_store.h"
#include "engine/script/playback/timing.h"
#include "engine/script/state/model_journal.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

MotionHandle CurrentInterval(ObjectId object) { return GetSceneObject(object).currentInterval; }

bool IsVisibilityChange(Code code) { return TraitsOf(code).channel == MotionChannel::Visibility; }

/// Showing and hiding count as one channel.
bool IsSameChannel(Code a, Code b) {
  return a == b || (IsVisibilityChange(a) && IsVisibilityChange(b));
}

/// Stands for all codes of its channel.
Code ChannelKey(Code code) { return IsVisibilityChange(code) ? Code::Show : code; }

/// What appending to an interval asks of it: where it ends, the first command of each channel, and
/// whether another interval follows. A script's reader appends thousands of commands to one
/// interval, which must not walk it each time.
class IntervalIndex {
 public:
  /// The index of `interval`. It walks the interval again only when the store has changed since.
  static IntervalIndex& Of(MotionHandle interval) {
    // One index serves all callers, so a call for another interval refills the one that an earlier
    // reference points to.
    static IntervalIndex index;
    if (index.interval_ != interval || index.version_ != MotionStoreVersion()) {
      index.Build(interval);
    }
    return index;
  }

  MotionHandle End() const { return end_; }
  bool HasNextInterval() const { return hasNextInterval_; }
  /// The interval's first command of the code's channel, or none.
  MotionHandle ChannelCommand(Code code) const {
    const auto found = firstOfChannel_.find(ChannelKey(code));
    return found == firstOfChannel_.end() ? kNoMotionRecord : found->second;
  }

  /// After `command` has been inserted at the end.
  void NoteAppended(MotionHandle command) {
    // Call this straight after the insertion: taking over the store's version hides any other
    // change made since `Of`. `emplace` leaves an existing entry alone, so the channel's first
    // command stays the one found.
    end_ = command;
    firstOfChannel_.emplace(ChannelKey(GetMotionRecord(command).code), command);
    version_ = MotionStoreVersion();
  }

 private:
  void Build(MotionHandle interval) {
    interval_ = interval;
    version_ = MotionStoreVersion();
    end_ = EndOfInterval(interval);
    hasNextInterval_ = NextInterval(interval) != kNoMotionRecord;
    firstOfChannel_.clear();
    for (const MotionHandle command : CommandsOf(interval)) {
      firstOfChannel_.emplace(ChannelKey(GetMotionRecord(command).code), command);
    }
  }

  MotionHandle interval_ = kNoMotionRecord;
  uint32_t version_ = 0;
  MotionHandle end_ = kNoMotionRecord;
  bool hasNextInterval_ = false;
  std::unordered_map<Code, MotionHandle> firstOfChannel_;
};

/// An edit of visibility or of the morph target holds to the end of the script.
void DeleteLaterCommands(ObjectId object, MotionHandle after, Code code) {
  if (!IsVisibilityChange(code) && code != Code::TargetMorph) return;
  for (MotionHandle entry = NextEntry(after); entry;) {
    // The next entry is fetched before the candidate may be deleted, since a deleted entry can no
    // longer lead on.
    const MotionHandle candidate = std::exchange(entry, NextEntry(entry));
    if (IsSameChannel(GetMotionRecord(candidate).code, code)) DeleteEntry(object, candidate);
  }
}

// A factor does nothing near 1, a delta or angle near 0: a factor of 1.000005 is negligible, a
// delta of 0.001 is not. Other classes always count.
bool IsNegligible(const MotionCommand& command) {
  switch (command.Traits().valueClass) {
    case ValueClass::Factor:
      return command.value > 0.999999 && command.value < 1.00001;
    case ValueClass::Delta:
    case ValueClass::Angle:
      return std::abs(command.value) < 0.00001;
    default:
      return false;
  }
}

/// Target morphs and effects are no changes of the live object, and come by `AppendCommand` alone.
bool IsReportable(Code code) {
  return TraitsOf(code).channel != MotionChannel::None && code != Code::TargetMorph &&
         !IsEffect(code);
}

// Closes the interval, then looks for an earlier command of the same channel. A second target
// morph is refused, and a visibility change overwrites the earlier one, so that showing and then
// hiding leaves one hide. Other commands are added beside the earlier one.
AppendResult AppendToInterval(ObjectId object, MotionHandle interval, MotionCommand command) {
  GetMotionRecord(interval).code = Code::ClosedInterval;

  IntervalIndex& index = IntervalIndex::Of(interval);
  if (const MotionHandle earlier = index.ChannelCommand(command.code)) {
    if (command.code == Code::TargetMorph) return AppendResult::SecondTargetMorph;
    if (IsVisibilityChange(command.code)) {
      GetMotionRecord(earlier).code = command.code;
      return AppendResult::Done;
    }
    // Commands of one channel in an interval share the easing of the first, even if another was
    // pending.
    command.easing = GetMotionRecord(earlier).easing;
  }
  if (command.easing.mode == EasingMode::None) {
    command.easing = command.Traits().defaultsToSpline ? kDefaultSpline : kDefaultAcceleration;
  }

  // The index must supply the end before the insertion and learn of the new command after it, or
  // the next command would go in at the wrong place.
  const MotionHandle inserted = InsertCommand(object, index.End(), command);
  if (!inserted) return AppendResult::Failed;
  index.NoteAppended(inserted);
  if (Script().editFrame != 0) DeleteLaterCommands(object, inserted, command.code);
  return AppendResult::Done;
}

// Used at the script's start, where no interval can hold a command. The change goes into the
// initial snapshot, or for a target morph into the journalled base model.
AppendResult ChangeInitialState(ObjectId object, const MotionCommand& command) {
  if (command.code != Code::TargetMorph) {
    RecordInitialState(object);
    RebaseMorphedVertices(object);
  } else if (!JournalModel(object, JournalledModel::Base, command.target.name)) {
    return AppendResult::Failed;
  }
  // The walk begins after the first interval's own entry, so the commands inside that interval are
  // covered too.
  DeleteLaterCommands(object, FirstInterval(object), command.code);
  return AppendResult::Done;
}

}  // namespace

void NoteSceneChange(MotionCommandCode code, ObjectId object, double value, const Axis& axis) {
  if (!Script().active) return;
  // Without a script there is nothing to append to, so the change merely refreshes the initial
  // snapshot.
  if (!HasObjectScript(object)) return RecordInitialState(object);
  if (GetSceneObject(object).type == ObjectType::SpecialCamera) {
    std::ignore = TakeScriptSnapshots(object);
    return;
  }
  // The negated comparison also rejects NaN, and the limit keeps the conversion to float below in
  // range.
  if (!IsReportable(code) || !(std::abs(value) <= std::numeric_limits<float>::max())) return;

  const MotionHandle interval = CurrentInterval(object);
  // Remembered now because appending closes the interval; a negligible change puts this code back.
  const Code intervalCode = GetMotionRecord(interval).code;
  const MotionCommand command{.code = code, .value = static_cast<float>(value), .axis = axis};
  AppendCommand(object, command);

  // A change too small to see does not make the last interval count.
  if (IsNegligible(command) && !IntervalIndex::Of(interval).HasNextInterval()) {
    GetMotionRecord(interval).code = intervalCode;
  }
}

AppendResult AppendCommand(ObjectId object, MotionCommand command) {
  if (!Script().active) return AppendResult::Done;
  // The pending easing replaces the caller's and serves one command. It is used up even if that
  // command then fails.
  command.easing = Script().currentEasing;
  Script().currentEasing.mode = EasingMode::None;

  // Finiteness is tested first because preparing may already create or cut intervals.
  if (!command.IsFinite() || !PrepareEditAtFrame(object)) return AppendResult::Failed;
  const MotionHandle interval = CurrentInterval(object);
  if (!interval && Script().editFrame == 0) return AppendResult::Failed;

  const AppendResult result =
      interval ? AppendToInterval(object, interval, command) : ChangeInitialState(object, command);
  // Both a failure and a refused second target morph leave here, before the script is marked
  // stale.
  if (result != AppendResult::Done) return result;

  MarkScriptStale(object);
  if (command.code == Code::TargetMorph)
    GetSceneObject(object).flags.Clear(ObjectFlag::ModelEdited);
  // Runs for commands in an interval and for changes of the initial state alike.
  if (command.flags.Has(MotionFlag::NeedsBaseModel) && !EnsureBaseModelJournalled(object)) {
    return AppendResult::Failed;
  }
  return AppendResult::Done;
}

// The first interval spans the scene's length where that is known, and the default duration
// otherwise. The new handle also becomes the current interval; it is none if the insertion fails.
MotionHandle CreateFirstInterval(ObjectId object) {
  const std::optional<SceneLength> length = SceneLengthInFrames();
  const float duration = length ? static_cast<float>(length->duration) : Script().defaultDuration;
  return GetSceneObject(object).currentInterval = InsertInterval(object, kNoMotionRecord, duration);
}

bool PrepareEditAtFrame(ObjectId object) {
  if (!IsObjectInUse(object)) return false;
  if (!HasObjectScript(object) && !CreateFirstInterval(object)) return false;
  if (Script().editFrame == 0) return true;

  // Edit frame 1 is frame 0, and 31 is frame 30.
  const int frame = Script().editFrame - 1;
  SeekObjectInterval(object, frame, SceneLengthInFrames().value_or(SceneLength()).Range());
  const ObjectRecord& cursor = GetSceneObject(object);
  // The end of the last interval is not enough: a split there lengthens the script, so that
  // another interval follows the boundary. Frame 0 needs no boundary, as edits there change the
  // initial state.
  const bool endsThere = cursor.intervalEndFrame == frame && NextInterval(cursor.currentInterval);
  return frame == 0 || endsThere || SplitIntervalAtFrame(object, frame);
}

void RecordInitialState(ObjectId object) {
  if (!Script().active) return;
  ObjectState state = ReadObjectState(object);
  // Cleared in the copy alone; the live object keeps its flag.
  state.record.flags.Clear(ObjectFlag::ScriptStale);
  // Without memory for the snapshot the object merely cannot be animated.
  std::ignore = Snapshots().initial.Store(object, state);
}

void MarkScriptStale(ObjectId object) {
  GetSceneObject(object).flags.Set(ObjectFlag::ScriptStale);
  Script().normalised = false;
}

bool HasObjectScript(ObjectId object) { return FirstInterval(object) != kNoMotionRecord; }

void ClearObjectScript(ObjectId object, RecordUndo undo) {
  if (undo == RecordUndo::Yes) Authoring().RecordEdit(SceneEdit::RemoveScript, object);
  FreeObjectScript(object);

  ScriptSnapshots& snapshots = Snapshots();
  // An object without an initial snapshot has no others refreshed either. For the rest, each
  // snapshot that holds the object captures it anew, now without a script.
  if (!snapshots.initial.Object(object)) return;
  for (SceneSnapshot* snapshot :
       {&snapshots.initial, &snapshots.final, &snapshots.path, &snapshots.saved}) {
    // An entry that is there already needs no memory.
    if (snapshot->Object(object)) std::ignore = snapshot->Capture(object);
  }
}

void DeleteObjectScript(ObjectId object, RecordUndo undo) {
  if (undo == RecordUndo::Yes) Authoring().RecordEdit(SceneEdit::RemoveScript, object);
  Authoring().HideObjectPath(object);
  // The edit was recorded above, before anything changed, so passing `No` keeps it from being
  // recorded twice.
  ClearObjectScript(object, RecordUndo::No);
}

// Stores an edited model where the edit frame calls for it: in the base model's journal at frame
// 0, otherwise in the file of the current interval's target morph. It fails if there is no
// interval or the morph is a continuation.
bool CommitObjectModelEdit(ObjectId object) {
  if (!GetSceneObject(object).flags.Has(ObjectFlag::ModelEdited)) return true;

  if (Script().editFrame == 1) {
    if (!JournalModel(object, JournalledModel::Base)) return false;
  } else if (const MotionHandle interval = CurrentInterval(object)) {
    const MotionHandle morph = FindCommand(interval, Code::TargetMorph);
    // Without a target morph nothing is stored, and the flag stays set so that a later call can
    // still do it.
    if (!morph) return true;
    const MotionCommand command = ReadCommand(morph);
    if (command.IsContinuation() || !SaveObjectFile(command.target, object)) return false;
  } else {
    return false;
  }
  GetSceneObject(object).flags.Clear(ObjectFlag::ModelEdited);
  return true;
}

}  // namespace loomcast
