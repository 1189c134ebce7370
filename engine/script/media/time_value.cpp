/*
 * Turns counts and numbers of seconds, frames and fields into exact times in seconds, and times
 * back into text. A duration divides a count by the unit's rate; a moment first subtracts the
 * number of the unit's first member, so frame 1 gives 0. The parsers work on a copy of the
 * caller's text and store it back only once the whole value is good. Formatting writes seconds,
 * whichever unit was read.
 */
#include "engine/script/media/time_value.h"

#include "engine/core/text.h"
#include "engine/script/playback/timing.h"

namespace loomcast {
namespace {

struct TimeUnit {
  std::string_view singular;
  std::string_view plural;
  Rational perSecond;
  Rational firstNumber;  ///< Of the one that begins at time 0.

  std::optional<Rational> Duration(Rational count) const {
    return DivideRational(count, perSecond).Optional();
  }

  // Field 3 gives (3 - 1) / (2 * kScriptFrameRate), which is also when frame 2 begins.
  std::optional<Rational> Moment(Rational number) const {
    const RationalResult count = SubtractRational(number, firstNumber);
    return count ? Duration(count.value) : std::nullopt;
  }
};

constexpr TimeUnit kSecond{"second", "seconds", {1}, {0}};
constexpr TimeUnit kFrame{"frame", "frames", {kScriptFrameRate}, {1}};
constexpr TimeUnit kField{"field", "fields", {2 * kScriptFrameRate}, {1}};

// `name` picks the singular or plural spelling, so one loop serves both moments and durations. The
// pointer stays valid, since the units have static storage.
const TimeUnit* TakeUnit(std::string_view& text, std::string_view TimeUnit::*name) {
  for (const TimeUnit* unit : {&kSecond, &kFrame, &kField}) {
    if (TakeWord(text, unit->*name)) return unit;
  }
  return nullptr;
}

}  // namespace

std::optional<Rational> FrameCountToTime(Rational count) { return kFrame.Duration(count); }

std::optional<Rational> FrameNumberToSeconds(Rational number) { return kFrame.Moment(number); }

bool ScaleTimeValue(Rational& value, Rational ratio) {
  return MultiplyRationalInPlace(value, ratio) == RationalStatus::Done;
}

// Leaving out the end lets one range begin where another ends, without a moment that belongs to
// both.
TimeInterval MakeActiveInterval(Rational start, Rational end) {
  return MakeTimeInterval(start, true, end, false);
}

bool ScaleActiveInterval(TimeInterval& range, Rational ratio) {
  return ScaleTimeInterval(range, ratio);
}

std::optional<StartAndLength> GetIntervalStartAndLength(const TimeInterval& range) {
  const RationalResult length = SubtractRational(range.end, range.start);
  if (range.IsEmpty() || !length) return std::nullopt;
  return StartAndLength{range.start, length.value};
}

// The number comes before its unit here, the reverse of ParseTimePoint: "3 seconds" against
// "second 3".
std::optional<Rational> ParseTimeValue(std::string_view& text) {
  std::string_view rest = text;
  const RationalResult count = ParseRational(rest);
  const TimeUnit* unit = TakeUnit(rest, &TimeUnit::plural);
  const std::optional<Rational> value = count && unit ? unit->Duration(count.value) : std::nullopt;
  if (value) text = rest;
  return value;
}

std::string FormatTimeValue(Rational value) { return FormatRational(value) + " seconds"; }

std::optional<Rational> ParseTimePoint(std::string_view& text) {
  std::string_view rest = text;
  const TimeUnit* unit = TakeUnit(rest, &TimeUnit::singular);
  const RationalResult number = ParseRational(rest);
  const std::optional<Rational> value = unit && number ? unit->Moment(number.value) : std::nullopt;
  if (value) text = rest;
  return value;
}

std::optional<TimeInterval> ParseActiveInterval(std::string_view& text) {
  std::string_view rest = text;
  const auto pointAfter = [&rest](std::string_view mark) {
    return TakeWord(rest, mark) ? ParseTimePoint(rest) : std::nullopt;
  };
  // A failed start doesn't stop the reading, but whatever was taken comes off `rest`, which is
  // then dropped. "[frame 1, second 2)" gives 0 to 2.
  const std::optional<Rational> start = pointAfter("[");
  const std::optional<Rational> end = pointAfter(",");
  if (!start || !end || !TakeWord(rest, ")")) return std::nullopt;
  text = rest;
  return MakeActiveInterval(*start, *end);
}

std::optional<std::string> FormatActiveInterval(const TimeInterval& range) {
  if (range.IsEmpty()) return std::nullopt;
  return "[second " + FormatRational(range.start) + ", second " + FormatRational(range.end) + ")";
}

}  // namespace loomcast
