/*
 * Compares rational arithmetic on 32-bit parts with a simple model in wider integers, then covers
 * infinities, approximation, parsing and time intervals. The model reduces the exact fraction and
 * decides itself whether the result fits. Both sides are turned into text, so values and error
 * states go through the same comparison. The in-place functions are also checked for leaving their
 * operands alone when they fail.
 */
#include "engine/core/rational.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

namespace loomcast {
namespace {

constexpr Rational kPlus = kPositiveInfinity, kMinus = kNegativeInfinity;

// Turns a result into its text or the name of its error. It also checks that a failed result
// carries the default value, so no partial result leaks out.
std::string Show(RationalResult result) {
  if (result) return FormatRational(result.value);
  EXPECT_EQ(result.value, Rational());
  return result.status == RationalStatus::Overflow    ? "overflow"
         : result.status == RationalStatus::Undefined ? "undefined"
                                                      : "bad text";
}

#ifdef __SIZEOF_INT128__
// The fallback to 64 bits is wide enough too: a product of two parts is at most 2^62 in size, and
// the sums used below stay just inside the range.
__extension__ using Wide = __int128;
#else
using Wide = int64_t;
#endif

/// The fraction reduced by Euclid's algorithm in the widest integers there are.
std::string Expected(Wide numerator, Wide denominator) {
  if (denominator == 0) return "undefined";
  Wide a = numerator, b = denominator;
  while (b != 0) a = std::exchange(b, a % b);
  // Gives the divisor the sign of the denominator, so that the denominator ends up positive. For 6
  // / -4 the loop leaves 2, which becomes -2 and yields -3 / 2.
  if ((a < 0) != (denominator < 0)) a = -a;
  numerator /= a;
  denominator /= a;
  // The denominator is positive by now and needs only an upper limit, while the numerator may go
  // down to INT32_MIN.
  if (numerator > INT32_MAX || numerator < INT32_MIN || denominator > INT32_MAX) return "overflow";
  return FormatRational({static_cast<int32_t>(numerator), static_cast<int32_t>(denominator)});
}

TEST(Rational, AgreesWithWideIntegersAtTheLimits) {
  std::vector<Rational> values;
  // 46341 is the smallest integer whose square exceeds INT32_MAX.
  for (int32_t n : {INT32_MIN, -INT32_MAX, -65536, -6, -1, 0, 1, 46341, 1 << 30, INT32_MAX}) {
    for (int32_t d : {1, 2, 15, 65536, INT32_MAX - 1, INT32_MAX}) {
      // Only fractions in lowest terms are valid operands here. The wider type is needed because
      // the absolute value of INT32_MIN does not fit in 32 bits.
      if (std::gcd(int64_t{n}, d) == 1) values.push_back({n, d});
    }
  }
  for (const Rational a : values) {
    for (const Rational b : values) {
      SCOPED_TRACE(FormatRational(a) + " and " + FormatRational(b));
      const Wide ad = Wide{a.numerator} * b.denominator, bc = Wide{b.numerator} * a.denominator;
      const Wide common = Wide{a.denominator} * b.denominator;
      ASSERT_EQ(Show(AddRational(a, b)), Expected(ad + bc, common));
      ASSERT_EQ(Show(SubtractRational(a, b)), Expected(ad - bc, common));
      ASSERT_EQ(Show(MultiplyRational(a, b)), Expected(Wide{a.numerator} * b.numerator, common));
      // Here bc may be zero or negative, which covers division by zero and the move of the sign to
      // the numerator.
      ASSERT_EQ(Show(DivideRational(a, b)), Expected(ad, bc));
      // Multiplying both sides out keeps the order because denominators are positive.
      ASSERT_EQ(a > b, ad > bc);
    }
  }
}

TEST(Rational, InfinitiesAndApproximations) {
  // An approximation scales the smaller part to 100 and does not reduce the result: -1000 / 3
  // becomes -33333 / 100, with the rest cut off. INT32_MAX / 1 would need a numerator a hundred
  // times too large.
  const std::pair<RationalResult, std::string> cases[] = {
      {AddRational({1, 2}, kMinus), "negative infinity"},
      {AddRational(kPlus, kPlus), "positive infinity"},
      {AddRational(kPlus, kMinus), "undefined"},
      {SubtractRational({1, 2}, kMinus), "positive infinity"},
      {SubtractRational(kMinus, kPlus), "negative infinity"},
      {SubtractRational(kPlus, kPlus), "undefined"},
      {MultiplyRational({-3, 2}, kMinus), "positive infinity"},
      {MultiplyRational({}, kPlus), "undefined"},
      {DivideRational({1, 2}, kPlus), "0"},
      {DivideRational(kPlus, {-2, 1}), "negative infinity"},
      {DivideRational(kPlus, kMinus), "undefined"},
      {MakeRational(6, -4), "-3 / 2"},
      {ApproximateRational({1, 3}), "100 / 300"},
      {ApproximateRational({2, 3}), "100 / 150"},
      {ApproximateRational({-1, 3}), "-100 / 300"},
      {ApproximateRational({-1000, 3}), "-33333 / 100"},
      {ApproximateRational({INT32_MAX, 1}), "overflow"},
      {ApproximateRational(kMinus), "undefined"},
  };
  for (const auto& [result, expected] : cases) EXPECT_EQ(Show(result), expected);
  EXPECT_TRUE(kMinus < Rational({INT32_MIN, 1}) && Rational({INT32_MAX, 1}) < kPlus);
  EXPECT_TRUE(kMinus < kPlus);
  EXPECT_TRUE(RationalProductOverflows({65536, 3}, {-65536, 1}));
  // 46340 squared is 2147395600, which just fits. The next line shows that the denominators are
  // checked as well.
  EXPECT_FALSE(RationalProductOverflows({46340, 3}, {46340, 1}));
  EXPECT_TRUE(RationalProductOverflows({1, 65536}, {1, 65536}));
}

TEST(Rational, ParsesTheFrontOfAText) {
  // A success removes the parsed front from the text, while an error leaves the text whole. Text
  // with no number at all gives zero and also stays whole, leading space included.
  const struct {
    std::string_view text, value, rest;
  } cases[] = {
      {"  12 / 18x", "2 / 3", "x"},
      {"-7 s", "-7", " s"},
      {"3/-6", "-1 / 2", ""},
      {"Positive  Infinity!", "positive infinity", "!"},
      {"positive", "bad text", "positive"},
      {"3/0", "undefined", "3/0"},
      {" none", "0", " none"},
  };
  // Copies each case, because parsing moves the start of the text forward.
  for (auto [text, value, rest] : cases) {
    EXPECT_EQ(Show(ParseRational(text)), value);
    EXPECT_EQ(text, rest);
  }
}

TEST(TimeInterval, IsEmptyUnlessTimeLiesBetweenItsEnds) {
  // Equal ends hold an instant only if both belong to the interval: the one from 1 to 1 without
  // its end is empty, while the closed one from 0 to 0 is not.
  EXPECT_TRUE(MakeTimeInterval({1}, true, {1}, false).IsEmpty());
  EXPECT_FALSE(GetTimeIntervalEnd(MakeTimeInterval({2}, true, {1}, true)));
  EXPECT_EQ(GetTimeIntervalStart(MakeTimeInterval({0}, true, {0}, true)), Rational());

  TimeInterval interval = MakeTimeInterval({1, 2}, true, {65536}, false);
  // The start would fit but the end would become 2^32. Neither may change, or the next scaling
  // would not give 1/8 and 16384.
  EXPECT_FALSE(ScaleTimeInterval(interval, {65536}));
  EXPECT_TRUE(ScaleTimeInterval(interval, {1, 4}));
  EXPECT_EQ(interval, (TimeInterval{{1, 8}, {16384}, true, false}));

  Rational rate{65536};
  // Both operands are the same object. After the overflow it must still be 65536, as the division
  // below shows.
  EXPECT_EQ(MultiplyRationalInPlace(rate, rate), RationalStatus::Overflow);
  EXPECT_EQ(DivideRationalInPlace(rate, {3}), RationalStatus::Done);
  EXPECT_EQ(rate, (Rational{65536, 3}));
}

}  // namespace
}  // namespace loomcast
