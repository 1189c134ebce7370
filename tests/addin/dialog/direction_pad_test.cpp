/*
 * Tests how a pad of eight direction buttons turns a bit mask into offered buttons, and how a
 * selection becomes an index and back. Look draws the pad as a string, one character a button, and
 * the tests compare such strings.
 */
#include "addin/dialog/direction_pad.h"

#include <gtest/gtest.h>

#include <string>

namespace loomcast {
namespace {

/// Clockwise from the left: "X" is checked, "o" offered and "." disabled.
std::string Look(const DirectionPad& pad) {
  std::string look;
  for (int i = 0; i < kMaxDirections; ++i) {
    // The numeric value of the state picks the letter, so offered must be 0, checked 1 and
    // disabled 2.
    look += "oX."[ToUnderlying(pad.StateOf(static_cast<Direction>(i)))];
  }
  return look;
}

DirectionPad PadWith(uint32_t mask) {
  DirectionPad pad;
  pad.SetDirectionMask(DirectionMask::FromBits(mask));
  return pad;
}

TEST(DirectionPad, EachBitOfTheMaskOffersItsButtons) {
  // One look for each bit from 0 up: eight single buttons, then four opposite pairs that are
  // checked together, and last a bit that offers nothing.
  const char* const looks[] = {"X.......", "....X...", "..X.....", "......X.", ".X......",
                               "...X....", ".......X", ".....X..", "X...X...", "..X...X.",
                               ".X...X..", "...X...X", "........"};
  for (int bit = 0; const char* look : looks) {
    DirectionPad pad = PadWith(1 << bit++);
    pad.SelectDirectionByIndex(0);
    EXPECT_EQ(Look(pad), look);
  }
}

TEST(DirectionPad, TheIndexCountsOfferedButtonsClockwise) {
  // Mask 0x108 joins bit 3, the bottom, with bit 8, the pair of left and right. Both buttons of a
  // pair count, so bottom has index 2. A checked pair has the index of its first button, as top
  // and bottom do under 0x300.
  const struct {
    uint32_t mask;
    Direction clicked;
    const char* look;
    int index;
  } cases[] = {
      {0x00F, Direction::Top, "o.X.o.o.", 1},        {0x00F, Direction::Bottom, "o.o.o.X.", 3},
      {0x0FF, Direction::BottomLeft, "oooooooX", 7}, {0x300, Direction::Right, "X.o.X.o.", 0},
      {0x300, Direction::Bottom, "o.X.o.X.", 1},     {0x108, Direction::Bottom, "o...o.X.", 2},
  };
  for (const auto& each : cases) {
    // The untouched copy goes the other way: the index must bring back the same look.
    DirectionPad pad = PadWith(each.mask), reopened = pad;
    pad.SelectDirectionByIndex(0);
    EXPECT_TRUE(pad.SelectOnly(each.clicked));
    EXPECT_EQ(Look(pad), each.look);
    EXPECT_EQ(pad.GetDirectionIndex(), each.index) << each.look;
    reopened.SelectDirectionByIndex(each.index);
    EXPECT_EQ(Look(reopened), each.look);
  }
}

TEST(DirectionPad, WhatIsNotOfferedChangesNothing) {
  DirectionPad pad = PadWith(0x00F);
  EXPECT_EQ(pad.GetDirectionIndex(), 0);
  pad.SelectDirectionByIndex(2);
  EXPECT_FALSE(pad.SelectOnly(Direction::TopLeft));
  // Four buttons are offered, so 4 is the first index past the end.
  for (const int index : {4, -1, INT32_MIN}) pad.SelectDirectionByIndex(index);
  EXPECT_EQ(Look(pad), "o.o.X.o.");
}

}  // namespace
}  // namespace loomcast
