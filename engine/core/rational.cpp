/*
 * Does exact arithmetic on fractions by forming each finite result from 64-bit products and
 * passing it to `MakeRational`, which reduces it and checks that it fits. Infinite operands are
 * mostly settled apart, by their signs, and a failure comes back as a status beside a zero value.
 * The in-place forms and the parser write to the caller's variable only on success. Time intervals
 * rest on the same comparison and multiplication.
 */
#include "engine/core/rational.h"

#include <cstdlib>
#include <limits>
#include <numeric>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/core/text.h"

namespace loomcast {
namespace {

constexpr RationalResult kOverflow{{}, RationalStatus::Overflow};
constexpr RationalResult kUndefined{{}, RationalStatus::Undefined};

/// Two terms always multiply exactly in 64 bits, and two such products add exactly.
int64_t Times(int32_t a, int32_t b) { return int64_t{a} * b; }

RationalResult Infinity(bool positive) {
  return {positive ? kPositiveInfinity : kNegativeInfinity};
}

/// a + sign * b.
RationalResult Sum(Rational a, Rational b, int sign) {
  if (a.IsFinite() && b.IsFinite()) {
    return MakeRational(
        Times(a.numerator, b.denominator) + sign * Times(b.numerator, a.denominator),
        Times(a.denominator, b.denominator));
  }
  if (b.IsFinite()) return {a};
  // Subtraction flips the sign of `b`, which leaves an infinity to be added. A finite `a` or the
  // same infinity gives that infinity; positive minus positive infinity meets the negative one and
  // is undefined.
  const RationalResult addend = Infinity(Times(sign, b.numerator) > 0);
  return a.IsFinite() || a == addend.value ? addend : kUndefined;
}

RationalStatus Keep(Rational& destination, RationalResult result) {
  if (result) destination = result.value;
  return result.status;
}

RationalResult TakeRational(std::string_view& text) {
  const bool positive = TakeWord(text, "positive");
  if (positive || TakeWord(text, "negative")) {
    if (!TakeWord(text, "infinity")) return {{}, RationalStatus::BadText};
    return Infinity(positive);
  }
  // A missing number reads as 0 on either side of the slash, so "/ 4" gives 0, while "3 /" has a
  // zero denominator and comes back undefined.
  const int32_t numerator = TakeInteger(text).value_or(0);
  return MakeRational(numerator, TakeWord(text, "/") ? TakeInteger(text).value_or(0) : 1);
}

}  // namespace

double Rational::ToDouble() const {
  if (!IsFinite()) return numerator * std::numeric_limits<double>::infinity();
  return static_cast<double>(numerator) / denominator;
}

std::weak_ordering Rational::operator<=>(const Rational& other) const {
  // The cross products of two infinities are both 0 and would make them equal, so their signs
  // decide. Against a finite value the products work: 1/0 and 5/1 compare as 1 with 0.
  if (!IsFinite() && !other.IsFinite()) return numerator <=> other.numerator;
  return Times(numerator, other.denominator) <=> Times(other.numerator, denominator);
}

RationalResult MakeRational(int64_t numerator, int64_t denominator) {
  if (denominator == 0) return kUndefined;
  // The gcd and the sign change below need the absolute value, which this number does not have in
  // 64 bits.
  if (numerator == INT64_MIN || denominator == INT64_MIN) return kOverflow;
  // A divisor with the denominator's sign moves the sign to the numerator: 6/-8 is divided by -2
  // and becomes -3/4. For a zero numerator the gcd is the denominator's size, which leaves 0/1.
  const int64_t divisor = std::gcd(numerator, denominator) * (denominator < 0 ? -1 : 1);
  numerator /= divisor;
  denominator /= divisor;
  if (!std::in_range<int32_t>(numerator) || !std::in_range<int32_t>(denominator)) return kOverflow;
  return {{static_cast<int32_t>(numerator), static_cast<int32_t>(denominator)}};
}

RationalResult AddRational(Rational a, Rational b) { return Sum(a, b, 1); }

RationalResult SubtractRational(Rational a, Rational b) { return Sum(a, b, -1); }

RationalResult MultiplyRational(Rational a, Rational b) {
  const int64_t numerator = Times(a.numerator, b.numerator);
  if (a.IsFinite() && b.IsFinite()) {
    return MakeRational(numerator, Times(a.denominator, b.denominator));
  }
  return numerator == 0 ? kUndefined : Infinity(numerator > 0);
}

RationalResult DivideRational(Rational a, Rational b) {
  if (b.IsZero() || (!a.IsFinite() && !b.IsFinite())) return kUndefined;
  if (!a.IsFinite()) return Infinity(Times(a.numerator, b.numerator) > 0);
  // An infinite `b` has denominator 0, which makes the new numerator 0 and the quotient zero.
  return MakeRational(Times(a.numerator, b.denominator), Times(a.denominator, b.numerator));
}

RationalStatus MultiplyRationalInPlace(Rational& a, Rational b) {
  return Keep(a, MultiplyRational(a, b));
}

RationalStatus DivideRationalInPlace(Rational& a, Rational b) {
  return Keep(a, DivideRational(a, b));
}

RationalResult ParseRational(std::string_view& text) {
  std::string_view rest = text;
  const RationalResult result = TakeRational(rest);
  if (result) text = rest;
  return result;
}

std::string FormatRational(Rational value) {
  if (!value.IsFinite()) return value.numerator == 1 ? "positive infinity" : "negative infinity";
  std::string text = FormatInteger(value.numerator);
  if (value.denominator != 1) text.append(" / ").append(FormatInteger(value.denominator));
  return text;
}

RationalResult ApproximateRational(Rational value) {
  constexpr int32_t kSmallerTerm = 100;
  if (!value.IsFinite()) return kUndefined;
  if (value.IsZero()) return {};

  const double magnitude = std::abs(static_cast<double>(value.numerator));
  const bool aboveOne = magnitude > value.denominator;
  // The ratio is the larger term over the smaller, so it is at least 1. For 1/3 it is 3, which
  // gives 300/100, swapped below to 100/300.
  const double ratio = aboveOne ? magnitude / value.denominator : value.denominator / magnitude;
  const auto largerTerm = Round<int64_t>(ratio * kSmallerTerm);
  if (!std::in_range<int32_t>(largerTerm)) return kOverflow;

  Rational result{static_cast<int32_t>(largerTerm), kSmallerTerm};
  if (!aboveOne) std::swap(result.numerator, result.denominator);
  if (value.numerator < 0) result.numerator = -result.numerator;
  return {result};
}

bool RationalProductOverflows(Rational a, Rational b) {
  return !std::in_range<int32_t>(Times(a.numerator, b.numerator)) ||
         !std::in_range<int32_t>(Times(a.denominator, b.denominator));
}

TimeInterval MakeTimeInterval(Rational start, bool includesStart, Rational end, bool includesEnd) {
  // Equal ends hold a single instant, which is in the interval only if both ends are included.
  if (start > end || (start == end && !(includesStart && includesEnd))) return {};
  return {start, end, includesStart, includesEnd};
}

bool ScaleTimeInterval(TimeInterval& interval, Rational factor) {
  // Both products are made before either end is written, so a failure cannot leave the interval
  // half scaled. An infinite end times zero is such a failure.
  const RationalResult start = MultiplyRational(interval.start, factor);
  const RationalResult end = MultiplyRational(interval.end, factor);
  if (!start || !end) return false;
  interval.start = start.value;
  interval.end = end.value;
  return true;
}

std::optional<Rational> GetTimeIntervalStart(const TimeInterval& interval) {
  return interval.IsEmpty() ? std::nullopt : std::optional(interval.start);
}

std::optional<Rational> GetTimeIntervalEnd(const TimeInterval& interval) {
  return interval.IsEmpty() ? std::nullopt : std::optional(interval.end);
}

}  // namespace loomcast
