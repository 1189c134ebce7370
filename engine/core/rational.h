// Exact fractions of 32-bit integers, for times, durations and rates.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loomcast {

/// In lowest terms with the sign on the numerator; zero is 0/1, and +-1/0 are the infinities.
/// Braces take terms that are in that form already; `MakeRational` takes any.
struct Rational {
  int32_t numerator = 0;
  int32_t denominator = 1;

  constexpr bool IsZero() const { return numerator == 0; }
  constexpr bool IsFinite() const { return denominator != 0; }
  double ToDouble() const;

  constexpr bool operator==(const Rational&) const = default;
  /// Exact for all values.
  std::weak_ordering operator<=>(const Rational& other) const;
};

inline constexpr Rational kPositiveInfinity{1, 0};
inline constexpr Rational kNegativeInfinity{-1, 0};

enum class RationalStatus {
  Done = 0,
  Overflow = 1,   ///< The result does not fit 32 bits, even in lowest terms.
  Undefined = 2,  ///< Division by zero, infinity minus infinity and the like.
  BadText = -1,
};

/// Tests true for a result. After a failure the value is zero.
struct [[nodiscard]] RationalResult {
  Rational value;
  RationalStatus status = RationalStatus::Done;

  explicit operator bool() const { return status == RationalStatus::Done; }
  std::optional<Rational> Optional() const { return *this ? std::optional(value) : std::nullopt; }
};

RationalResult MakeRational(int64_t numerator, int64_t denominator);
constexpr Rational MakeRationalFromInt(int32_t value) { return {value, 1}; }

RationalResult AddRational(Rational a, Rational b);
RationalResult SubtractRational(Rational a, Rational b);
RationalResult MultiplyRational(Rational a, Rational b);
RationalResult DivideRational(Rational a, Rational b);

/// A failure leaves `a` as it was.
[[nodiscard]] RationalStatus MultiplyRationalInPlace(Rational& a, Rational b);
[[nodiscard]] RationalStatus DivideRationalInPlace(Rational& a, Rational b);

/// Takes "3", "3 / 4", "positive infinity" or "negative infinity" off the front of `text`. A text
/// without digits reads as zero. A failure leaves `text` as it was.
RationalResult ParseRational(std::string_view& text);
[[nodiscard]] std::string FormatRational(Rational value);

/// The nearest fraction whose smaller term is 100. It is not brought to lowest terms.
RationalResult ApproximateRational(Rational value);

/// Whether the product of the numerators or of the denominators, unreduced, exceeds 32 bits.
[[nodiscard]] bool RationalProductOverflows(Rational a, Rational b);

/// A stretch of time. The default is the empty one.
struct TimeInterval {
  Rational start, end;
  bool includesStart = false, includesEnd = false;

  bool IsEmpty() const { return *this == TimeInterval(); }
  bool operator==(const TimeInterval&) const = default;
};

/// The empty interval when no time lies between the ends.
[[nodiscard]] TimeInterval MakeTimeInterval(Rational start, bool includesStart, Rational end,
                                            bool includesEnd);
/// False, and no change, when a product fails.
[[nodiscard]] bool ScaleTimeInterval(TimeInterval& interval, Rational factor);
/// Nothing for the empty interval.
[[nodiscard]] std::optional<Rational> GetTimeIntervalStart(const TimeInterval& interval);
[[nodiscard]] std::optional<Rational> GetTimeIntervalEnd(const TimeInterval& interval);

}  // namespace loomcast
