/*
 * Checks how numbers are read from the front of a text and printed, and how the scene's length
 * unit follows from its name. The readers shorten the view they are given, so the calls on one
 * text depend on their order.
 */
#include "engine/core/text.h"

#include <gtest/gtest.h>

#include "engine/core/length_unit.h"
#include "engine/core/scope_guard.h"

namespace loomcast {
namespace {

TEST(Text, TakesNumbersOffTheFront) {
  std::string_view text = " +12 -99999999999\r\n\v\f18446744073709551621\t-.5e1x";
  EXPECT_EQ(TakeInteger(text), 12);
  // Numbers beyond 32 bits are clamped, not wrapped. The next one is 2^64 + 5, which would come
  // out as 5 if it wrapped.
  EXPECT_EQ(TakeInteger(text), INT32_MIN);
  EXPECT_EQ(TakeInteger(text), INT32_MAX);
  // No digit follows the minus sign, so this fails and must leave the sign for the real number
  // read next.
  EXPECT_FALSE(TakeInteger(text));
  EXPECT_EQ(TakeReal(text), -5);
  EXPECT_EQ(text, "x");
  for (const char* bad : {"", "-", ".", "nan", "inf", "1e999", "--1"}) {
    EXPECT_FALSE(ParseReal(bad)) << bad;
  }
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
}

TEST(Text, PrintsNumbers) {
  EXPECT_EQ(FormatReal(-1.256, 2), "-1.26");
  // One sign, 309 digits, the point and six decimals make 317.
  EXPECT_EQ(FormatReal(-1.7e308, 6).size(), 317u);
  EXPECT_EQ(FormatInteger(-7, 4), "-007");
  EXPECT_EQ(FormatInteger(12345, 4), "12345");
}

TEST(LengthUnit, FollowsItsName) {
  const ScopedValue saved(SceneLengthUnit());
  const struct {
    const char* name;
    LengthUnit unit;
    int step;
    double perFoot;
  } cases[] = {{"m", LengthUnit::Metres, 1, 0.3048}, {"mm", LengthUnit::Millimetres, 100, 304.8},
               {"in", LengthUnit::Inches, 10, 12},   {"UD", LengthUnit::Feet, 1, 1},
               {"", LengthUnit::Feet, 1, 1},         {"MM", LengthUnit::Feet, 1, 1}};
  for (const auto& [name, unit, step, perFoot] : cases) {
    SceneLengthUnit().name = name;
    ApplyLengthUnit();
    EXPECT_EQ(SceneLengthUnit().unit, unit) << name;
    EXPECT_EQ(SceneLengthUnit().step, step);
    // A scene unit is a fortieth of a foot, so metres give 0.3048 / 40 = 0.00762. Dividing by the
    // expected value makes the tolerance relative.
    EXPECT_NEAR(SceneLengthUnit().unitsPerSceneUnit * 40 / perFoot, 1, 1e-6);
  }
}

}  // namespace
}  // namespace loomcast
