/*
 * Compares the ways of scaling a picture with each other and with results worked out by hand.
 * Scaling holds one target size, fit mode and row direction, and can pull a source through
 * ScaleFilter, push it row by row into ScalingSurface, or pick single pixels with
 * PointScaleFilter. Pulled and pushed results must agree to the last bit, which the random cases
 * rely on. Beneath them AxisCoverage says which source pixels count, and how much, for a
 * destination pixel. Later tests address the filters and the surface directly, for call order,
 * borders and failures.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <random>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/filter/axis_coverage.h"
#include "engine/image/filter/point_scale_filter.h"
#include "engine/image/filter/scale_filter.h"
#include "engine/image/filter/scaling_surface.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Pair;

constexpr FitMode kFitModes[] = {FitMode::Letterbox, FitMode::Crop, FitMode::Stretch,
                                 FitMode::Centre};
constexpr TransferFlag kDirections[] = {TransferFlag::TopDown, TransferFlag::BottomUp};
// Targets are filled with this before scaling, so that pixels nobody wrote can be told from black
// borders.
constexpr Pixel kUntouched{9, 9, 9, 9};

struct Scaling {
  PixelSize size;
  FitMode fit = FitMode::Stretch;
  TransferFlag direction = TransferFlag::TopDown;

  // Without a clip the whole target is produced. The clip limits what is written and must not
  // change how the picture is scaled.
  std::unique_ptr<Bitmap> Pull(Surface& source, std::optional<PixelRect> clip = {}) const {
    ScaleFilter filter;
    filter.SetupScaleFilter({source.GetSize()}, {size}, clip.value_or(size.ToRect()), {}, fit,
                            direction);
    return Run(filter, source);
  }

  std::unique_ptr<Bitmap> Push(Bitmap& source) const {
    auto result = FlatBitmap(size, kUntouched);
    ScalingSurface surface;
    surface.SetupScalingSurface({source.GetSize()}, {size}, fit, direction);
    surface.AddChildSurface(result.get());
    // Rows are handed over in the order of the direction, the last one first if bottom-up. The row
    // argument stays 0, so the surface has to count the rows itself.
    const RowOrder order(source.Bounds(), direction == TransferFlag::BottomUp);
    for (int i = 0; i < source.Height(); ++i) {
      surface.WriteRow(0, source.RowAddress(order.RowAt(i)), source.GetPixelFormat());
    }
    surface.EndWrite();
    return result;
  }

  std::unique_ptr<Bitmap> Point(Surface& source) const {
    PointScaleFilter filter;
    filter.SetupPointScale({source.GetSize()}, {size}, fit, direction);
    return Run(filter, source);
  }

  // The filter must be set up before it gets here; this only connects both ends and runs it.
  std::unique_ptr<Bitmap> Run(SurfaceFilter& filter, Surface& source) const {
    auto result = FlatBitmap(size, kUntouched);
    filter.AddFilterInput(&source);
    filter.AddFilterOutput(result.get());
    EXPECT_EQ(filter.Run(), ImageStatus::Done);
    return result;
  }
};

class ScalingTest : public ::testing::Test {
 protected:
  // Gives 0 to limit - 1 and needs a limit of at least 1.
  int Below(int limit) { return static_cast<int>(random_() % limit); }
  PixelSize SizeUpTo(int side) { return {1 + Below(side), 1 + Below(side)}; }

 private:
  // It has the default seed and is new for each test, so the random cases are the same on every
  // run. An added or removed draw changes all the cases after it in that test.
  std::mt19937 random_;
};

// Coverage is in 64ths. From 5 to 2 a destination spans 2.5 source pixels: whole ones count 64,
// but the half one is measured against the span, 64 x 0.5 / 2.5 = 12.8, so 13. For rows the one
// that completes a destination is measured that way even when whole: from 4 to 2 it gets 64 x 1 /
// 2 = 32.
TEST(AxisCoverage, WholePixelsCountInFullExceptTheRowThatCloses) {
  const auto taps = [](int from, int to, Axis axis, int destination) {
    const AxisCoverage coverage(from, to, axis);
    std::vector<std::pair<int, int>> list;
    for (const Tap tap : coverage.TapsOf(destination)) list.emplace_back(tap.source, tap.coverage);
    return list;
  };
  EXPECT_THAT(taps(5, 2, Axis::Columns, 0), ElementsAre(Pair(0, 64), Pair(1, 64), Pair(2, 13)));
  EXPECT_THAT(taps(5, 2, Axis::Columns, 1), ElementsAre(Pair(2, 13), Pair(3, 64), Pair(4, 64)));
  EXPECT_THAT(taps(4, 2, Axis::Columns, 1), ElementsAre(Pair(2, 64), Pair(3, 64)));
  EXPECT_THAT(taps(4, 2, Axis::Rows, 1), ElementsAre(Pair(2, 64), Pair(3, 32)));
  EXPECT_THAT(taps(2, 5, Axis::Rows, 2), ElementsAre(Pair(0, 32), Pair(1, 32)));
  EXPECT_THAT(taps(2, 5, Axis::Rows, 3), ElementsAre(Pair(1, 64)));
  // Source pixels one unit wide leave the last pixel exactly half its width: still whole units.
  EXPECT_EQ(AxisCoverage(49152, 2, Axis::Columns).TapsOf(1).front().source, 32768);
}

// The weights of a destination pixel seldom add up to a round number, so dividing by their sum
// must bring back 255 and 1 exactly. The listed sizes add the longest sides, ratios close to one,
// and shrinking on one axis while enlarging on the other.
TEST_F(ScalingTest, FlatColoursStayFlatAtEveryRatio) {
  std::vector<std::pair<PixelSize, PixelSize>> cases{
      {{1024, 1024}, {32, 32}}, {{30, 480}, {32, 512}},   {{640, 480}, {512, 256}},
      {{65535, 3}, {1, 1}},     {{3, 65535}, {2, 7}},     {{1, 1}, {300, 200}},
      {{13000, 1}, {12999, 2}}, {{60000, 1}, {59999, 1}}, {{2000, 2}, {3, 900}}};
  for (int i = 0; i < 300; ++i) cases.emplace_back(SizeUpTo(i % 2 ? 200 : 30), SizeUpTo(40));

  for (const auto& [from, to] : cases) {
    const Pixel colour = Pixel::FromRgb(255, 1, Below(256), Below(256));
    const auto result = Scaling{to}.Pull(*FlatBitmap(from, colour));
    // Compared inside ASSERT_TRUE so that a failure names the two sizes.
    ASSERT_TRUE(PixelsOf(*result) == std::vector(to.width * to.height, colour))
        << from.width << " x " << from.height << " to " << to.width << " x " << to.height;
  }
}

TEST_F(ScalingTest, RampsComeOutWhereTheMathematicsPutsThem) {
  Bitmap ramp({256, 256}, PixelCode::Argb32);
  // Red equals the column and green the row, so each result pixel tells from which place in the
  // source it came.
  for (int i = 0; i < 256 * 256; ++i) {
    AsMutablePixels(ramp.GetPixelBuffer())[i] = Pixel::FromRgb(i % 256, i / 256, 0);
  }
  for (int i = 0; i < 16; ++i) {
    const PixelSize size{4 + Below(i % 2 ? 20 : 400), 4 + Below(i % 3 ? 20 : 400)};
    const std::vector<Pixel> pixels =
        PixelsOf(*Scaling{size, FitMode::Stretch, kDirections[i / 8]}.Pull(ramp));
    double worst = 0;
    for (int p = 0; p < std::ssize(pixels); ++p) {
      // The centre of a target pixel is carried back to the source. With a width of 4, pixel 0
      // gives 0.5 x 64 - 0.5 = 31.5, which is the mean of columns 0 to 63.
      const double x = (p % size.width + 0.5) * 256 / size.width - 0.5;
      const double y = (p / size.width + 0.5) * 256 / size.height - 0.5;
      worst = std::max({worst, std::abs(pixels[p].red - x), std::abs(pixels[p].green - y)});
    }
    EXPECT_LT(worst, 2) << size.width << " x " << size.height;
  }
}

TEST_F(ScalingTest, HalvingWeighsTheFirstRowDoubleAndTruncatesBeforeRoundingUp) {
  // (2 x (1 + 0) + 0 + 0) / 6 is a third and (2 x (90 + 30) + 0 + 0) / 6 is 40.
  const std::vector<Pixel> pixels{{1, 90, 2}, {0, 30, 0}, {}, {}};
  // The first row weighs double because the second one completes the pixel and gets a coverage of
  // 32 against 64. The third channel is 2 x 2 / 6, two thirds, and comes out as 1, while the third
  // in the first channel comes out as 0.
  EXPECT_THAT(PixelsOf(*Scaling{{1, 1}}.Pull(*BitmapOf({2, 2}, pixels))),
              ElementsAre(Pixel{0, 40, 1}));
}

TEST_F(ScalingTest, TheShortArithmeticMatchesSixteenBitProductTables) {
  // The checksums come from a separate model that looks every product up and sums in 16 bits.
  const struct {
    PixelSize from, to;
    uint32_t checksum;
  } cases[] = {{{13, 11}, {32, 32}, 0x73183747},
               {{40, 32}, {16, 8}, 0x869FFCCA},
               {{45, 30}, {16, 30}, 0x8FE16FF0},
               {{64, 48}, {4, 4}, 0x693A6184}};
  for (const auto& c : cases) {
    uint32_t checksum = 0;
    for (const Pixel pixel : PixelsOf(*Scaling{c.to}.Pull(*NoiseBitmap(c.from)))) {
      // The sum wraps at 32 bits. As 31 is odd, a change to any single pixel always changes the
      // checksum, and the order of the pixels counts too. The values also depend on the noise
      // staying as it is.
      checksum = checksum * 31 + pixel.Word();
    }
    EXPECT_EQ(checksum, c.checksum) << c.from.width << " x " << c.from.height;
  }
}

TEST_F(ScalingTest, ClippedAndPushedResultsAgreeWithTheWhole) {
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    const auto source = NoiseBitmap(SizeUpTo(i % 3 ? 24 : 120), i);
    // Every fiftieth round keeps the source size, to cover a ratio of exactly one. Eight rounds in
    // a row go through the four fit modes in both directions.
    const Scaling scaling{i % 50 ? SizeUpTo(30) : source->GetSize(), kFitModes[i % 4],
                          kDirections[i / 4 % 2]};
    const auto whole = scaling.Pull(*source);
    ASSERT_EQ(PixelsOf(*scaling.Push(*source)), PixelsOf(*whole));

    PixelRect clip{Below(scaling.size.width), Below(scaling.size.height)};
    // Left is below the width, so right lies between left + 1 and the width. The clip is never
    // empty and never leaves the target.
    clip.right = clip.left + 1 + Below(scaling.size.width - clip.left);
    clip.bottom = clip.top + 1 + Below(scaling.size.height - clip.top);
    const auto clipped = scaling.Pull(*source, clip);
    ASSERT_EQ(PixelsOf(*clipped, clip), PixelsOf(*whole, clip));
    // The count works both ways: a pixel written outside the clip makes it too small, and one
    // missed inside makes it too large.
    ASSERT_EQ(std::ranges::count(PixelsOf(*clipped), kUntouched),
              scaling.size.width * scaling.size.height - clip.Width() * clip.Height());
  }
}

TEST_F(ScalingTest, EveryFitModeWorksInBothDirections) {
  // A tall picture of one-colour rows, into a square; the middle column shows what was kept.
  const auto source = BitmapOf({1, 3}, std::vector{kRed, kGreen, kBlue});
  const std::vector<Pixel> all{kRed, kRed, kGreen, kGreen, kBlue, kBlue};
  for (const TransferFlag direction : kDirections) {
    for (const bool point : {false, true}) {
      const auto scale = [&](FitMode fit, PixelSize size) {
        const Scaling scaling{size, fit, direction};
        return point ? scaling.Point(*source) : scaling.Pull(*source);
      };
      // The height limits the scale to 2, so the picture becomes 2 x 6 in columns 2 and 3, with
      // each colour on two rows.
      const auto letterboxed = scale(FitMode::Letterbox, {6, 6});
      EXPECT_EQ(PixelsOf(*letterboxed, {2, 0, 3, 6}), all);
      EXPECT_THAT(PixelsOf(*letterboxed, {4, 0, 6, 6}), Each(kBlack));
      // The width allows no enlargement here, which leaves three spare rows: one goes above the
      // picture and two below.
      EXPECT_THAT(PixelsOf(*scale(FitMode::Letterbox, {1, 6})),
                  ElementsAre(kBlack, kRed, kGreen, kBlue, kBlack, kBlack));
      EXPECT_EQ(PixelsOf(*scale(FitMode::Stretch, {6, 6}), {5, 0, 6, 6}), all);
      // Filling the width enlarges six times, so the target's six rows show one source row, the
      // middle one. Centre keeps the original size instead and cuts or pads evenly around the
      // middle.
      EXPECT_THAT(PixelsOf(*scale(FitMode::Crop, {6, 6})), Each(kGreen));
      EXPECT_THAT(PixelsOf(*scale(FitMode::Centre, {3, 1})), ElementsAre(kBlack, kGreen, kBlack));
      EXPECT_THAT(PixelsOf(*scale(FitMode::Centre, {1, 5})),
                  ElementsAre(kBlack, kRed, kGreen, kBlue, kBlack));
    }
  }
}

TEST_F(ScalingTest, IndexedAndGreySourcesScaleByTheirColours) {
  for (const PixelCode code : {PixelCode::Indexed8, PixelCode::Grey8}) {
    Bitmap source({12, 8}, code);
    // The 24 noise pixels give 96 bytes, one for each of the 12 x 8 pixels. Averaging those bytes
    // as they are would mix palette indices, so the expected result scales a copy already turned
    // into colours.
    std::ranges::copy(AsRowView(NoisePixels(24)), source.GetPixelData());
    const Scaling scaling{{5, 5}, FitMode::Crop};
    const std::vector<Pixel> expected =
        PixelsOf(*scaling.Pull(*BitmapOf({12, 8}, PixelsOf(source))));
    EXPECT_EQ(PixelsOf(*scaling.Pull(source)), expected);
    EXPECT_EQ(PixelsOf(*scaling.Push(source)), expected);
  }
}

TEST(ScaleFilter, PlacesThePictureAmongBorderPixels) {
  const auto source = BitmapOf({4, 1}, std::vector{kWhite, kRed, kGreen, kWhite});
  RecordingSurface target({3, 3});
  ScaleFilter filter;
  // The placement hangs over the left edge by a quarter, so a quarter goes from either side.
  filter.SetupScaleFilter({{4, 1}}, {{3, 3}}, PixelRect{0, 0, 3, 3}, PixelRect{-1, 1, 3, 2},
                          FitMode::Stretch, TransferFlag::BottomUp);
  filter.SetScaleBorderPixel(kBlue);
  filter.AddFilterInput(source.get());
  filter.AddFilterOutput(&target);
  ASSERT_EQ(filter.Run(), ImageStatus::Done);
  // The picture is cut to red and green in columns 0 and 1 of the middle row, and the border
  // colour fills column 2 and the other rows. Going bottom-up, border row 2 comes first and
  // picture row 1 next, while border row 0 follows only after EndWrite.
  EXPECT_THAT(PixelsOf(target),
              ElementsAre(kBlue, kBlue, kBlue, kRed, kGreen, kBlue, kBlue, kBlue, kBlue));
  EXPECT_THAT(target.calls, ElementsAre("BeginWrite", "SetImageRect", "WriteRect 2", "WriteRect 1",
                                        "EndWrite", "WriteRect 0"));
}

TEST(ScaleFilter, ReportsWhatKeptItFromFinishing) {
  const auto source = FlatBitmap({4, 4}, kRed);
  RecordingSurface target({2, 2});
  const auto run = [&](PixelSize from, PixelSize to, AbortPolling polling = AbortPolling::Off) {
    ScaleFilter filter;
    filter.SetupScaleFilter({from}, {to}, {}, {}, FitMode::Stretch);
    filter.AddFilterInput(source.get());
    filter.AddFilterOutput(&target);
    target.calls.clear();
    return filter.RunScaleFilter(polling);
  };
  EXPECT_EQ(run({0, 4}, {2, 2}), ImageStatus::BadArguments);
  EXPECT_EQ(run({4, 4}, {2, 0}), ImageStatus::BadArguments);
  EXPECT_EQ(run({4, 4}, {1 << 30, 2}), ImageStatus::BadArguments);
  // The setup promises five columns but the source has four, which shows only once reading starts.
  EXPECT_EQ(run({5, 4}, {2, 2}), ImageStatus::ReadFailure);

  EngineStopFlag::Raise();
  const ScopeGuard clear(EngineStopFlag::Clear);
  // With polling on, the run gives up after one row and still ends the write. With polling off,
  // both rows are delivered and the stop is only reported at the end, so the target is complete
  // and red.
  EXPECT_EQ(run({4, 4}, {2, 2}, AbortPolling::EveryRow), ImageStatus::Stopped);
  EXPECT_THAT(target.calls, ElementsAre("SetImageRect", "WriteRect 0", "EndWrite"));
  EXPECT_EQ(run({4, 4}, {2, 2}), ImageStatus::Stopped);
  EXPECT_THAT(PixelsOf(target), Each(kRed));
}

TEST(ScalingSurface, TakesOnePictureAfterAnother) {
  Bitmap target({1, 3}, PixelCode::Argb32);
  ScalingSurface surface;
  surface.SetupScalingSurface({{2, 2}}, {{1, 3}}, FitMode::Letterbox);
  surface.AddChildSurface(&target);
  // The two source rows shrink to a single pixel in the middle of the target, so nothing can be
  // delivered until the second has arrived. BeginWrite has to start the row count and sums afresh,
  // or the second picture would be mixed with the first.
  for (const Pixel colour : {kRed, kBlue}) {
    const std::vector<Pixel> row(2, colour);
    surface.ClearDeliveredFlag();
    surface.BeginWrite({}, target.Bounds());
    surface.WriteRow(0, AsRowView(row), PixelCode::Argb32);
    EXPECT_FALSE(surface.WasDelivered());
    surface.WriteRow(1, AsRowView(row), PixelCode::Argb32);
    EXPECT_TRUE(surface.WasDelivered());
    surface.EndWrite();
    EXPECT_THAT(PixelsOf(target), ElementsAre(kBlack, colour, kBlack));
  }
}

// The scale is 5 / 10 and the fitted picture starts at column (25 - 5) / 2 = 10. Column 3 becomes
// 11.5, which drawing points round up to 12 and filled rectangles cut to 11; likewise row 9
// becomes 4.5 and then 5 or 4. An empty image rectangle is passed on as the whole target.
TEST(ScalingSurface, MapsDrawingIntoTheFittedPicture) {
  RecordingSurface target({25, 5});
  ScalingSurface surface;
  surface.SetupScalingSurface({{10, 10}}, {{25, 5}}, FitMode::Letterbox);
  surface.AddChildSurface(&target);
  surface.SetImageRect({});
  surface.MoveTo(3, 4);
  surface.LineTo(10, 9);
  surface.FillRect({3, 9, 10, 0}, kRed);
  surface.SetPixel(3, 4, {});
  EXPECT_EQ(target.imageRect, target.Bounds());
  EXPECT_THAT(target.calls, ElementsAre("BeginWrite", "SetImageRect", "MoveTo 12 2", "LineTo 15 5",
                                        "FillRect 11 4 15 0", "SetPixel 12 2"));
}

// Three columns out of four step by 1.33, which picks 0, 1 and 2, and two rows out of four step by
// 2, which picks 0 and 2. Nothing is averaged.
TEST(PointScaleFilter, PicksTheFirstPixelOfEachBlock) {
  const std::vector<Pixel> pixels = NoisePixels(16);
  EXPECT_THAT(PixelsOf(*Scaling{{3, 2}}.Point(*BitmapOf({4, 4}, pixels))),
              ElementsAre(pixels[0], pixels[1], pixels[2], pixels[8], pixels[9], pixels[10]));
}

}  // namespace
}  // namespace loomcast
