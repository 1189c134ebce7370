/*
 * Checks, from tables of rectangles, how a source is fitted to a destination in four modes and for
 * different pixel shapes. Rectangles are given as left, top, right, bottom, and top may be the
 * larger number, so both directions of y are covered.
 */
#include "engine/image/fit.h"

#include <gtest/gtest.h>

#include <limits>

namespace loomcast {
namespace {

using enum FitMode;

TEST(FitRectangle, TrimsAboutTheCentreWhicheverWayYGrows) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    FitMode mode;
    PixelRect source, destination;
    // Width of a source pixel divided by its height. At 2, a 10 by 10 source has the shape of 20
    // by 10, so letterboxing into 8 by 8 fills 4 rows, from 2 to 6.
    double sourceAspect;
    // Letterbox trims the destination, Crop the source, and Centre whichever is too large, without
    // scaling. Letterboxing 640 by 480 into 256 by 256 gives 192 rows with 32 spare on either
    // side; cropping keeps 480 columns and cuts 80 from either side. An odd remainder puts the
    // smaller part first: 12 - 9 = 3 splits into 1 and 2.
    PixelRect fittedSource, fittedDestination;
  } cases[] = {
      {Letterbox, {0, 480, 640, 0}, {0, 256, 256, 0}, 1, {0, 480, 640, 0}, {0, 224, 256, 32}},
      {Crop, {0, 480, 640, 0}, {0, 256, 256, 0}, 1, {80, 480, 560, 0}, {0, 256, 256, 0}},
      {Stretch, {0, 480, 640, 0}, {0, 256, 256, 0}, 1, {0, 480, 640, 0}, {0, 256, 256, 0}},
      {Centre, {0, 10, 30, 0}, {0, 20, 20, 0}, 1, {5, 10, 25, 0}, {0, 15, 20, 5}},
      // Downwards.
      {Letterbox, {0, 0, 4, 3}, {0, 0, 12, 12}, 1, {0, 0, 4, 3}, {0, 1, 12, 10}},
      {Letterbox, {0, 0, 3, 4}, {0, 0, 12, 12}, 1, {0, 0, 3, 4}, {1, 0, 10, 12}},
      {Crop, {0, 0, 10, 30}, {0, 0, 5, 5}, 1, {0, 10, 10, 20}, {0, 0, 5, 5}},
      {Centre, {0, 0, 30, 10}, {0, 0, 20, 20}, 1, {5, 0, 25, 10}, {0, 5, 20, 15}},
      {Centre, {0, 0, 10, 30}, {0, 0, 20, 20}, 1, {0, 5, 10, 25}, {5, 0, 15, 20}},
      // Pixels twice as wide as high.
      {Letterbox, {0, 0, 10, 10}, {0, 0, 8, 8}, 2, {0, 0, 10, 10}, {0, 2, 8, 6}},
      {Crop, {0, 0, 12, 12}, {0, 0, 8, 8}, 2, {3, 0, 9, 12}, {0, 0, 8, 8}},
      // Something always remains, and nonsense changes nothing.
      {Letterbox, {0, 0, 1000, 1}, {0, 0, 9, 9}, 1, {0, 0, 1000, 1}, {0, 4, 9, 5}},
      {Crop, {0, 0, 1, 1}, {0, 0, 100, 1}, 1, {0, 0, 1, 1}, {0, 0, 100, 1}},
      {Letterbox, {0, 0, 0, 5}, {0, 0, 9, 9}, 1, {0, 0, 0, 5}, {0, 0, 9, 9}},
      {Crop, {0, 0, 7, 5}, {0, 0, 9, 9}, kNan, {0, 0, 7, 5}, {0, 0, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const FittedRects fitted = FitRectangle(c.source, c.sourceAspect, c.destination, 1, c.mode);
    EXPECT_EQ(fitted.source, c.fittedSource);
    EXPECT_EQ(fitted.destination, c.fittedDestination);
  }
}

TEST(FitRectangleTopDown, LetterboxesAndOtherwiseCrops) {
  EXPECT_EQ(FitRectangleTopDown({0, 0, 4, 3}, 1, {0, 0, 12, 12}, 1, Letterbox).destination,
            (PixelRect{0, 1, 12, 10}));
  // Centre acts as Crop here and keeps the middle 4 by 4. FitRectangle's Centre would keep the
  // whole source, since 4 by 8 fits into 12 by 12.
  EXPECT_EQ(FitRectangleTopDown({0, 0, 4, 8}, 1, {0, 0, 12, 12}, 1, Centre).source,
            (PixelRect{0, 2, 4, 6}));
}

}  // namespace
}  // namespace loomcast
