/*
 * Finds the longest script in a hierarchy and brings the intervals of each object's script to that
 * total. The fit works from the difference between the wanted and the present sum, so it either
 * adds an interval at the end or changes the one that is there.
 */
#include "engine/script/edit/script_fitting.h"

#include <algorithm>

#include "engine/scene/object/hierarchy.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/timing.h"

namespace loomcast {

float LongestDurationInSubtree(ObjectId root) {
  double longest = 0;
  for (const ObjectId object : Subtree(root)) {
    longest = std::max(longest, ObjectLengthInFrames(object).duration);
  }
  return static_cast<float>(longest);
}

bool FitScriptToDuration(ObjectId object, float duration) {
  double sum = 0;
  for (const MotionHandle interval : IntervalsOf(object)) sum += GetMotionRecord(interval).value;
  const float missing = duration - static_cast<float>(sum);

  const MotionHandle last = LastEntry(FirstInterval(object));
  if (!last) return bool(InsertInterval(object, kNoMotionRecord, duration));
  if (!IsInterval(GetMotionRecord(last).code)) {
    return missing <= 0 || InsertInterval(object, last, missing);
  }
  // With intervals of 30 and 20 and a duration of 40, `missing` is -10 and the last one shrinks to
  // 10. With a duration of 25 it would fall to -5, so it is deleted and the script keeps 30.
  if ((GetMotionRecord(last).value += missing) <= 0) DeleteEntry(object, last);
  return true;
}

bool FitGroupScripts(ObjectId root) {
  const float duration = LongestDurationInSubtree(root);
  // Stops at the first script that fails; those before it stay fitted.
  return std::ranges::all_of(
      Subtree(root), [duration](ObjectId object) { return FitScriptToDuration(object, duration); });
}

}  // namespace loomcast
