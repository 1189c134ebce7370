/*
 * Converts between seconds, frames and percentages of the time scale, and finds the interval that
 * a frame falls in. Lengths are summed in percent and turned into frames at the end, so rounding
 * happens once. `SeekObjectInterval` spreads the frames of a playback over the intervals and
 * stores the result in the object record, where `EvaluateObjectAtFrame` reads it.
 */
#include "engine/script/playback/timing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/scene/object/object_table.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/state/script_state.h"

namespace loomcast {
namespace {

constexpr double kMinTimeScale = 0.0001;

int WholeFrames(double percent) { return Truncate(PercentToFrames(percent) + 0.5); }

}  // namespace

double TimeScale() {
  double& scale = Script().timeScale;
  // Negated so that NaN, which fails the comparison, is raised too. The raised scale is written
  // back to the script.
  if (!(scale >= kMinTimeScale)) scale = kMinTimeScale;
  return scale;
}

// 0.05 s is 1.5 frames, which gives 2.
int SecondsToFrames(double seconds) { return Truncate(kScriptFrameRate * seconds + 0.5); }

double FramesToSeconds(int frames) { return static_cast<double>(frames) / kScriptFrameRate; }

double RoundToTenth(double seconds) { return std::floor(seconds * 10 + 0.5) * 0.1; }

float FramesToPercent(int frames) {
  return static_cast<float>(FramesToSeconds(frames) / TimeScale() * 100);
}

// With a time scale of 2 s, 50 percent is 1 s and so 30 frames.
double PercentToFrames(double percent) { return kScriptFrameRate * (percent * TimeScale() * 0.01); }

PlaybackRange ObjectLengthInFrames(ObjectId object) {
  double duration = 0;
  for (const MotionHandle interval : IntervalsOf(object)) {
    const MotionRecord& record = GetMotionRecord(interval);
    // An interval with no record after it does not count.
    if (record.code == MotionCommandCode::ClosedInterval && record.next) duration += record.value;
  }
  return {duration, WholeFrames(duration)};
}

std::optional<SceneLength> SceneLengthInFrames() {
  if (!Script().active) return std::nullopt;
  double longest = 0;
  for (const ObjectId object : ObjectsInUse()) {
    longest = std::max(longest, ObjectLengthInFrames(object).duration);
  }
  // A length of 30 frames makes a count of 31. The sum is widened and saturated so that a huge
  // length cannot overflow.
  return SceneLength{longest, Saturate<int>(int64_t{WholeFrames(longest)} + 1)};
}

void SetSceneDuration(float seconds) {
  const std::optional<SceneLength> length = SceneLengthInFrames();
  if (!length) return MediaSources().SeekToTime(seconds);
  const int frames = SecondsToFrames(seconds);
  MediaSources().RescaleTiming(frames, length->Range().frames);
  // For a duration of 200 percent and 4 s, the scale becomes 4 / 200 * 100 = 2 s. A script of no
  // length would divide by zero and gets 1.
  Script().timeScale = length->duration > 0 ? FramesToSeconds(frames) / length->duration * 100 : 1;
}

bool SeekObjectInterval(ObjectId object, int frame, PlaybackRange range) {
  if (!IsObjectInUse(object)) return false;

  // Each interval is sized against what is left of both totals, so rounding errors do not add up.
  MotionHandle current = kNoMotionRecord;
  double elapsed = 0;
  int length = 0;
  int end = 0;
  for (const MotionHandle interval : IntervalsOf(object)) {
    if (end >= frame) break;
    const double duration = GetMotionRecord(interval).value;
    const double framesLeft = static_cast<double>(range.frames) - end;
    const double durationLeft = range.duration - elapsed;
    const double rate = framesLeft > 0 && durationLeft > 0 ? framesLeft / durationLeft : 0;
    // Four intervals of 25 over 10 frames get 3, 2, 3 and 2, where rounding each alone would give
    // 12 in total. The upper bound keeps `end` from overflowing.
    length = std::clamp(Truncate(duration * rate + 0.5), 0, std::numeric_limits<int>::max() - end);
    current = interval;
    end += length;
    elapsed += duration;
  }

  ObjectRecord& record = GetSceneObject(object);
  record.currentInterval = current;
  record.elapsedDuration = static_cast<float>(elapsed);
  record.intervalLength = length;
  record.intervalEndFrame = end;
  return true;
}

void SeekAllObjects(int frame, PlaybackRange range) {
  for (const ObjectId object : ObjectsInUse()) SeekObjectInterval(object, frame, range);
}

}  // namespace loomcast
