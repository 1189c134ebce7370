/*
 * Checks that searching, case mapping and cutting treat a lead byte and its trail byte as one
 * character, even where the trail byte alone would read as ASCII.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace loomcast {
namespace {

// Characters whose trail bytes are `\`, `A`, `a` and another lead byte.
const std::string kHyou = "\x95\x5C", kKatakanaA = "\x83\x41", kKatakanaDi = "\x83\x61";
const std::string kDoubleLead = "\x8E\x9A";

TEST(CodePage, TrailBytesAreNotSeparators) {
  EXPECT_EQ(FindFirstOf(kHyou + "\\a", "\\"), 2u);
  EXPECT_EQ(FindLastOf("a\\" + kHyou + ".tga", "\\"), 1u);
  EXPECT_FALSE(EndsWithOneOf(kHyou, "\\"));
  EXPECT_TRUE(EndsWithOneOf(kDoubleLead + "\\", "\\"));
  // A lead byte with nothing after it must not send the search past the end.
  EXPECT_EQ(FindFirstOf("\x95", "\\"), std::string::npos);
}

TEST(CodePage, TrailBytesHaveNoCase) {
  EXPECT_TRUE(EqualsIgnoringCase(kKatakanaA + "B", kKatakanaA + "b"));
  EXPECT_FALSE(EqualsIgnoringCase(kKatakanaA, kKatakanaDi));
  EXPECT_TRUE(EqualsIgnoringCase(kDoubleLead + "A", kDoubleLead + "a"));
  EXPECT_EQ(ToLower("X" + kKatakanaA), "x" + kKatakanaA);
  EXPECT_EQ(ToUpper(kKatakanaDi + "x"), kKatakanaDi + "X");
}

TEST(CodePage, CutsBetweenCharacters) {
  const std::string text = "a" + kHyou + kHyou;
  EXPECT_EQ(CutToBytes(text, 4), "a" + kHyou);
  // Two bytes would end between the halves of the second character, so only one is kept.
  EXPECT_EQ(CutToBytes(text, 2), "a");
  EXPECT_EQ(CutToBytes(text, 5), text);
}

}  // namespace
}  // namespace loomcast
