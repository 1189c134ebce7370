// The times of media sources, which are exact fractions of a second, and their text in a script.
//
// A parser takes what it has read off the front of `text`, and leaves it alone when it fails.
// Whatever overflows or is undefined gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/rational.h"

namespace loomcast {

/// How long so many frames last.
[[nodiscard]] std::optional<Rational> FrameCountToTime(Rational count);
/// When a frame begins. The first frame has the number 1.
[[nodiscard]] std::optional<Rational> FrameNumberToSeconds(Rational number);

/// Leaves `value` as it is when the product fails.
bool ScaleTimeValue(Rational& value, Rational ratio);

/// An active range has its start but not its end.
[[nodiscard]] TimeInterval MakeActiveInterval(Rational start, Rational end);
/// Leaves `range` as it is when a product fails.
bool ScaleActiveInterval(TimeInterval& range, Rational ratio);

struct StartAndLength {
  Rational start, length;
};

/// Nothing for the empty range.
[[nodiscard]] std::optional<StartAndLength> GetIntervalStartAndLength(const TimeInterval& range);

/// A duration: "3 seconds", "1 / 2 frames" or "3 fields".
[[nodiscard]] std::optional<Rational> ParseTimeValue(std::string_view& text);
[[nodiscard]] std::string FormatTimeValue(Rational value);

/// A moment: "second 0", "frame 1" and "field 1" all name the start.
[[nodiscard]] std::optional<Rational> ParseTimePoint(std::string_view& text);

/// Two moments: "[frame 1, second 2)". The empty range has no text.
[[nodiscard]] std::optional<TimeInterval> ParseActiveInterval(std::string_view& text);
[[nodiscard]] std::optional<std::string> FormatActiveInterval(const TimeInterval& range);

}  // namespace loomcast
