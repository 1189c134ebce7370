/*
 * Works out which picture of a source is due at a moment, and adapts the times behind that answer
 * when the scene or the source changes length. The active range limits when there is a picture at
 * all, the source period is how long each one lasts, and the sample period is how often the choice
 * is renewed.
 */
#include "engine/script/media/media_timing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/script/media/time_value.h"
#include "engine/script/playback/timing.h"

namespace loomcast {
namespace {

/// In percent of the time scale.
constexpr double kDefaultDuration = 200;

/// How many whole periods fit into `time`. The nudge keeps an exact multiple from rounding down.
double WholePeriods(double time, double period) { return std::floor(time / period + 1e-9); }

bool IsUsablePeriod(Rational period) { return period.IsFinite() && period > Rational(); }

}  // namespace

MediaTiming MediaTiming::ForScene() {
  const std::optional<SceneLength> scene = SceneLengthInFrames();
  // Without a scene and with a time scale of 30, this is 200 * 30 = 6000 hundredths, a length of
  // 60.
  const int hundredths = Truncate((scene ? scene->duration : kDefaultDuration) * TimeScale());
  const Rational length = MakeRational(hundredths, 100).value;
  const Rational period = FrameCountToTime(length).value_or(Rational());
  return {.active = MakeActiveInterval({}, length),
          .sense = PlaySense::Reverse,
          .loopPeriod = length,
          .sourcePeriod = period,
          .samplePeriod = period};
}

void MediaTiming::SpreadPictures(int count) {
  // With a time scale of 30, 120 pictures give 120 / 60 = 2 and so a period of 1/2. Fewer than 60
  // give 0, which cannot be a denominator, so the periods stay.
  const int perSecond = Truncate(count / (kDefaultDuration / 100 * TimeScale()));
  if (perSecond > 0) sourcePeriod = samplePeriod = {1, perSecond};
}

void MediaTiming::Rescale(Rational ratio) {
  const auto times = {&active.start, &active.end, &loopPeriod, &sourcePeriod, &samplePeriod};
  const auto overflows = [ratio](Rational* time) { return RationalProductOverflows(*time, ratio); };
  // If even one product would overflow, all five times are first replaced by approximations, and
  // only then scaled.
  if (std::ranges::any_of(times, overflows)) {
    for (Rational* time : times) {
      const RationalResult rounded = ApproximateRational(*time);
      if (rounded) *time = MakeRational(rounded.value.numerator, rounded.value.denominator).value;
    }
  }
  ScaleActiveInterval(active, ratio);
  for (Rational* period : {&loopPeriod, &sourcePeriod, &samplePeriod}) {
    ScaleTimeValue(*period, ratio);
  }
}

void MediaTiming::StretchTo(Rational end) {
  const RationalResult ratio = DivideRational(end, active.end);
  // Moving the end from 4 to 6 turns a source period of 1/2 into 3/4, so the same 8 pictures fill
  // the range. A ratio of zero is left out because it would wipe out the periods for good.
  if (ratio && !ratio.value.IsZero()) {
    ScaleTimeValue(sourcePeriod, ratio.value);
    ScaleTimeValue(samplePeriod, ratio.value);
  }
  active.start = {};
  active.end = end;
}

void MediaTiming::SwitchToFields() {
  // This needs the old end. An end of 10 with a period of 1/12 gives 60, and 2 seconds at 1/60
  // hold the same 120 pictures.
  const int perSecond = Truncate(active.end.ToDouble() * sourcePeriod.denominator * 0.5);
  active.end = {2};
  if (perSecond > 0) sourcePeriod = samplePeriod = {1, perSecond};
}

std::optional<int> MediaTiming::PictureNumberAt(Rational time) const {
  const std::optional<StartAndLength> range = GetIntervalStartAndLength(active);
  if (!range || time < active.start || time >= active.end || !IsUsablePeriod(sourcePeriod)) {
    return std::nullopt;
  }

  double elapsed = time.ToDouble() - range->start.ToDouble();
  if (IsUsablePeriod(samplePeriod)) {
    // With a sample period of 1/2, an elapsed time of 1.7 counts as 1.5.
    elapsed = WholePeriods(elapsed, samplePeriod.ToDouble()) * samplePeriod.ToDouble();
  }

  // Find the pass that the moment falls in, and which way that runs.
  const bool repeats = mode != PlayMode::Linear && IsUsablePeriod(loopPeriod);
  const double passLength = (repeats ? loopPeriod : range->length).ToDouble();
  const double passes = repeats ? WholePeriods(elapsed, passLength) : 0;
  if (repeats) elapsed -= passes * passLength;
  const bool isReturn = mode == PlayMode::BackAndForth && std::fmod(passes, 2) != 0;

  const double period = sourcePeriod.ToDouble();
  const double number = WholePeriods(elapsed, period);
  // Negating twice rounds up, so a last picture that is cut short still counts: a pass of 2 with a
  // period of 3/4 holds 3 pictures, numbered 0 to 2.
  const double lastNumber = -WholePeriods(-passLength, period) - 1;
  // Two reversals cancel out, so the return pass of a reversed source runs forwards.
  return std::max(
      Truncate(isReturn != (sense == PlaySense::Reverse) ? lastNumber - number : number), 0);
}

std::string MediaTiming::Format() const {
  std::string text = "\t\tActive " + FormatActiveInterval(active).value_or("") + "\n";
  text += sense == PlaySense::Reverse ? "\t\tReverseSense\n" : "\t\tNormalSense\n";
  // No loop period is written here, and reading LINEAR back sets it to 1.
  if (mode == PlayMode::Linear) {
    text += "\t\tLinear\n";
  } else {
    text += mode == PlayMode::Looped ? "\t\tLooped " : "\t\tBackAndForth ";
    text += FormatTimeValue(loopPeriod) + "\n";
  }
  text += "\t\tSourcePeriod " + FormatTimeValue(sourcePeriod) + "\n";
  text += "\t\tSamplePeriod " + FormatTimeValue(samplePeriod) + "\n";
  return text;
}

}  // namespace loomcast
