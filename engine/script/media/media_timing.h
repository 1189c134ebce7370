// When a media source plays, and which of its pictures belongs to a moment. Times are in seconds.
#pragma once

#include <optional>
#include <string>

#include "engine/core/rational.h"

namespace loomcast {

enum class PlayMode { Linear = 1, Looped = 2, BackAndForth = 3 };

enum class PlaySense { Normal = 0, Reverse = 1 };

struct MediaTiming {
  PlayMode mode = PlayMode::Linear;
  TimeInterval active{};
  PlaySense sense = PlaySense::Normal;
  Rational loopPeriod{};    ///< One pass, in one direction.
  Rational sourcePeriod{};  ///< From one picture of the source to the next.
  Rational samplePeriod{};  ///< How long a picture is held before the source is looked at again.

  /// One reversed pass over the whole script as it stands, or over two time scales without one.
  [[nodiscard]] static MediaTiming ForScene();

  /// Sets the periods so that the pictures fill two time scales, at a whole number per second.
  /// Too few for one a second change nothing.
  void SpreadPictures(int count);

  /// Multiplies every time, rounding them all first if that would overflow.
  void Rescale(Rational ratio);

  /// Plays from 0 to `end` the pictures that it played up to its present end.
  void StretchTo(Rational end);

  /// Plays the same pictures, as video fields, within two seconds.
  void SwitchToFields();

  /// Counts from 0. Nothing outside the active range, or without a source period.
  [[nodiscard]] std::optional<int> PictureNumberAt(Rational time) const;

  /// As lines of an IMAGE block.
  [[nodiscard]] std::string Format() const;

  friend bool operator==(const MediaTiming&, const MediaTiming&) = default;
};

}  // namespace loomcast
