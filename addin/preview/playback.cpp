/*
 * Poses the loaded script and paints it against a clock. `PlayTransition` first has
 * `SpreadOverFrames` set the scene's duration, then poses frame 0 and lets the elapsed counts
 * choose each later frame. A slow paint therefore skips frames and does not lengthen the play.
 */
#include "addin/preview/playback.h"

#include <utility>

#include "engine/core/numeric.h"
#include "engine/device/render_device.h"
#include "engine/script/playback/evaluation.h"

namespace loomcast {
namespace {

using namespace std::chrono_literals;

constexpr int kPreviewFrameRate = 60;

void Paint() {
  if (RenderDevice* device = GetHostRenderDevice()) device->PaintClientArea();
}

}  // namespace

PlaybackRange SpreadOverFrames(std::chrono::milliseconds duration) {
  // 1500 ms gives 90 frames; a part of a frame is dropped.
  const auto frames = static_cast<int>(duration * kPreviewFrameRate / 1s);
  SetSceneDuration(static_cast<float>(frames) * (1.0f / kScriptFrameRate));
  return {SceneLengthInFrames().value_or(SceneLength{}).duration, frames};
}

void PlayTransition(std::chrono::milliseconds duration, PlaybackClock& clock) {
  const PlaybackRange range = SpreadOverFrames(duration);
  int posed = 0;
  EvaluateAllObjects(posed, range);
  Paint();

  // In counts of the clock, and 0 without a counter.
  const double length = static_cast<double>(clock.CounterFrequency()) * (duration / 1.0s);
  const int64_t start = clock.Now();
  for (double elapsed = 0; elapsed < length; elapsed = static_cast<double>(clock.Now() - start)) {
    // With a length of 2000 counts and 120 frames, 500 elapsed counts make frame 30 due.
    const int due = Truncate(elapsed * range.frames / length);
    if (due != std::exchange(posed, due)) EvaluateAllObjects(due, range);
    Paint();
  }
}

}  // namespace loomcast
