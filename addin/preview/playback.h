// Playing the loaded transition against a clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/script/playback/timing.h"
#include "platform/clock.h"

namespace loomcast {

/// The machine's performance counter. Tests override it.
class PlaybackClock {
 public:
  virtual ~PlaybackClock() = default;
  /// Counts per second; 0 without a counter.
  virtual int64_t CounterFrequency() { return GetCounterFrequency().value_or(0); }
  virtual int64_t Now() { return ReadCounter(); }
};

/// Stretches the loaded script over 60 frames for each second of `duration`.
PlaybackRange SpreadOverFrames(std::chrono::milliseconds duration);

/// Paints the first frame, and then the frame that is due, over and over until the time is up. The
/// script's very end is never shown. The clock is read after every paint. No messages are pumped.
void PlayTransition(std::chrono::milliseconds duration, PlaybackClock& clock);

}  // namespace loomcast
