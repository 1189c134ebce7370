/*
 * Pins down how tag texts become values and back, for the transition, the speed and the background
 * colour. Unreadable direction numbers and speeds fall back to 0 and Medium, whereas a text that
 * is no colour yields nothing.
 */
#include "addin/tag_state.h"

#include <gtest/gtest.h>

#include <utility>

namespace loomcast {
namespace {

TEST(TagState, SplitsTheTransitionTagAtItsFirstBlank) {
  // In "My Cube.vtd 3" the first blank ends the name, and the rest, "Cube.vtd 3", is no number, so
  // the direction becomes 0.
  const std::pair<const char*, TransitionTag> cases[] = {
      {"Cube.vtd 3", {"Cube.vtd", 3}},
      {"Cube.vtd", {"Cube.vtd", 0}},
      {"Cube.vtd   -2 rest", {"Cube.vtd", -2}},
      {"My Cube.vtd 3", {"My", 0}},
      {" 1", {"", 1}},
      {"a 99999999999999999999", {"a", INT32_MAX}},
  };
  for (const auto& [text, tag] : cases) EXPECT_EQ(TransitionTag::Parse(text), tag) << text;
  EXPECT_EQ((TransitionTag{"Cube.vtd", 7}.Format()), "Cube.vtd 7");
}

TEST(TagState, SpeedWordsKeepTheirBlankAndTheirCase) {
  for (const auto& [speed, word] :
       {std::pair{Speed::Slow, "Slow "}, {Speed::Medium, "Medium "}, {Speed::Fast, "Fast "}}) {
    EXPECT_EQ(SpeedWord(speed), word);
    EXPECT_EQ(ParseSpeed(word), speed);
  }
  EXPECT_EQ(ParseSpeed("fast"), Speed::Medium);
  EXPECT_EQ(ParseSpeed("VeryFast"), Speed::Fast);
  // "Slow" anywhere wins over "Fast".
  EXPECT_EQ(ParseSpeed("Fast Slow"), Speed::Slow);
}

TEST(TagState, OnlyThreeNumbersAreABackgroundColour) {
  const Pixel azure = Pixel::FromRgb(0, 128, 255);
  EXPECT_EQ(FormatBackgroundColour(azure), "0,128,255");
  // Values keep their low eight bits: 256 gives 0, 384 gives 128 and -1 gives 255. One comma is
  // enough, but "1 2 3" without a comma is refused.
  for (const char* text : {"0,128,255", "0, 128, 255 ", "0,128 255", "256,384,-1"}) {
    EXPECT_EQ(ParseBackgroundColour(text), azure) << text;
  }
  for (const char* text :
       {"", ",", "1,2", "1,2,", "1,2,3,4", "1 2 3", "1,2,3.bmp", "C:\\Rome, 1998\\Forum.jpg"}) {
    EXPECT_FALSE(ParseBackgroundColour(text)) << text;
  }
}

}  // namespace
}  // namespace loomcast
