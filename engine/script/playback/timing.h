// Script time. An interval's duration is a percentage of the time scale; frames come from spreading
// a number of them over the longest script.
#pragma once

#include <optional>

#include "engine/scene/ids.h"

namespace loomcast {

inline constexpr int kScriptFrameRate = 30;

/// The script's time scale in seconds, which is first raised to 0.0001 if it is less.
[[nodiscard]] double TimeScale();

/// Halves round up.
[[nodiscard]] int SecondsToFrames(double seconds);
[[nodiscard]] double FramesToSeconds(int frames);
[[nodiscard]] double RoundToTenth(double seconds);
[[nodiscard]] float FramesToPercent(int frames);
[[nodiscard]] double PercentToFrames(double percent);

/// How a playback spreads the script over frames: `frames` shows the `duration` complete.
struct PlaybackRange {
  double duration = 0;  ///< No less than that of any object's script.
  int frames = 0;
};

/// The length of the object's closed intervals, at the script's own frame rate.
[[nodiscard]] PlaybackRange ObjectLengthInFrames(ObjectId object);

struct SceneLength {
  double duration = 0;  ///< Of the longest script.
  int frameCount = 0;   ///< Frame 0 included.

  [[nodiscard]] PlaybackRange Range() const { return {duration, frameCount - 1}; }
};

/// Nothing while no script is active.
[[nodiscard]] std::optional<SceneLength> SceneLengthInFrames();

/// Stretches the script and the media sources to play for this long, rounded to whole frames.
/// Without an active script it only seeks the media sources.
void SetSceneDuration(float seconds);

/// Makes the interval that the frame falls in, or ends, the object's current one: none for frame 0,
/// and the last for frames past the end. False when the object is not in use.
bool SeekObjectInterval(ObjectId object, int frame, PlaybackRange range);
void SeekAllObjects(int frame, PlaybackRange range);

}  // namespace loomcast
