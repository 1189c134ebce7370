/*
 * Puts an interval boundary at a wanted frame by rewriting the object's chain of intervals and
 * commands. The cursor fields of the object record decide the case: a frame inside the current
 * interval divides it along with its commands, a frame at or past the end of the last interval
 * extends the script, and other frames need no new boundary. Unless a step fails, the script is
 * then marked stale, normalised and sought again.
 */
#include "engine/script/edit/interval_split.h"

#include <cmath>

#include "engine/core/numeric.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/edit/recording.h"
#include "engine/script/morph/morph_record.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/normalise/normalisation.h"
#include "engine/script/playback/easing.h"
#include "engine/script/playback/timing.h"

namespace loomcast {
namespace {

using Code = MotionCommandCode;

struct DividedCommands {
  MotionCommands before;
  MotionCommands after;
};

void DivideCommand(MotionHandle handle, double fraction, DividedCommands& parts) {
  MotionCommand first = ReadCommand(handle);
  MotionCommand second = first;
  const ValueClass valueClass = first.Traits().valueClass;
  // A command without an amount has nothing to divide, so it stays whole in the first part.
  if (valueClass == ValueClass::None) return parts.before.push_back(first);

  if (first.code == Code::Morph) {
    const MorphHandle rest = SplitMorphRecord(MorphOfValue(first.value), fraction);
    if (!rest) return parts.before.push_back(first);
    second.value = ValueOfMorph(rest);
  } else if (valueClass == ValueClass::Fraction) {
    // The first part keeps just the easing and flags, while the second stays the full original
    // command.
    first = {.code = IsEffect(first.code) ? Code::Effect : Code::TargetMorph,
             .easing = first.easing,
             .flags = first.flags};
  } else {
    first.value = EvaluateCommandValue(handle, fraction);
    // Truncating keeps both parts whole: a change of 25 caught at 12.5 becomes 12 and 13. The test
    // relies on the order of the codes in their enum.
    if (first.code >= Code::Red && first.code <= Code::Transparency) {
      first.value = std::trunc(first.value);
    }
    // Nothing leads on from a factor of 0, so a mirroring caught just there comes all after.
    if (valueClass == ValueClass::Factor && !std::isnormal(first.value)) first.value = 1;
    // Factors multiply and other values add up to the original: a factor of 6 caught at 2 leaves
    // 3, a change of 10 caught at 4 leaves 6.
    second.value =
        valueClass == ValueClass::Factor ? second.value / first.value : second.value - first.value;
  }
  parts.before.push_back(first);
  parts.after.push_back(second);
}

/// Closes the interval and adds one that is open or closed as it was.
MotionHandle AddIntervalAfter(ObjectId object, MotionHandle interval, float duration) {
  const MotionHandle added = InsertInterval(object, EndOfInterval(interval), duration);
  if (!added) return kNoMotionRecord;
  GetMotionRecord(added).code = std::exchange(GetMotionRecord(interval).code, Code::ClosedInterval);
  return added;
}

bool CutInterval(ObjectId object, MotionHandle interval, double fraction) {
  const float duration = GetMotionRecord(interval).value;
  const auto firstDuration = static_cast<float>(duration * fraction);

  DividedCommands parts;
  for (const MotionHandle command : CommandsOf(interval)) DivideCommand(command, fraction, parts);

  const MotionHandle second = AddIntervalAfter(object, interval, duration - firstDuration);
  if (!second) return false;
  GetMotionRecord(interval).value = firstDuration;
  return ReplaceCommands(object, second, parts.after) &&
         ReplaceCommands(object, interval, parts.before);
}

/// Makes the script, whose last interval is `last`, go on to a boundary at `frame`.
bool LengthenScript(ObjectId object, MotionHandle last, int frame) {
  const ObjectRecord& cursor = GetSceneObject(object);
  int start = cursor.intervalEndFrame - cursor.intervalLength;
  // An interval with commands must keep its timing, so a new one starts at its end; an empty one
  // is stretched instead. For frame 50 and a last interval from 20 to 30, that gives 20 or 30
  // frames.
  if (NextCommand(last)) {
    last = AddIntervalAfter(object, last, 0);
    if (!last) return false;
    start = cursor.intervalEndFrame;
  }
  GetMotionRecord(last).code = Code::OpenInterval;
  GetMotionRecord(last).value = FramesToPercent(frame - start);
  // The added empty interval takes over the open code and closes the one before it, which makes
  // `frame` a boundary.
  return frame == start || AddIntervalAfter(object, last, 0);
}

}  // namespace

bool SplitIntervalAtFrame(ObjectId object, int frame) {
  const ObjectRecord& cursor = GetSceneObject(object);
  const MotionHandle interval = cursor.currentInterval;
  if (!MotionRecordPtr(interval)) return false;

  const int framesAfter = cursor.intervalEndFrame - frame;
  const bool isInside = framesAfter > 0 && framesAfter < cursor.intervalLength;
  if (isInside) {
    // With an end at 40, a length of 20 and frame 25, 15 frames remain and the fraction is 0.25.
    const double fraction = 1 - static_cast<double>(framesAfter) / cursor.intervalLength;
    if (!CutInterval(object, interval, fraction)) return false;
  } else if (framesAfter <= 0 && !NextInterval(interval)) {
    if (!LengthenScript(object, interval, frame)) return false;
  }

  MarkScriptStale(object);
  NormalizeObjectScript(object);
  return SeekObjectInterval(object, frame, SceneLengthInFrames().value_or(SceneLength()).Range());
}

}  // namespace loomcast
