/*
 * Checks the scaling of colours to video levels and the treatment of colours beyond the limits of
 * a video signal, first on single pixels and then through the filter. NTSC corrections are judged
 * by a separate floating-point model, so those comparisons need tolerances. One helper runs the
 * filter in place, another into a new surface. The stop flag and the render target size are
 * global, so scope guards put them back.
 */
#include "engine/image/filter/video_levels_filter.h"

#include <gmock/gmock.h>

#include <cmath>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_system.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::ElementsAre;

// Uses one picture as both input and output, so its callers also show that a row may be
// overwritten by its own result.
std::vector<Pixel> Filter(const std::vector<Pixel>& row, VideoOption option,
                          IllegalColours illegalColours, double userLevel = 0) {
  const auto picture = BitmapOf({static_cast<int>(row.size()), 1}, row);
  VideoLevelsFilter filter;
  filter.SetVideoLevelsOptions(option, illegalColours, userLevel);
  EXPECT_TRUE(filter.SetVideoLevelsRect(picture->Bounds()));
  filter.AddFilterInput(picture.get());
  filter.AddFilterOutput(picture.get());
  EXPECT_EQ(filter.Run(), ImageStatus::Done);
  return PixelsOf(*picture);
}

/// The composite signal of a colour, straight from the definition of YIQ.
struct NtscSignal {
  double luma, chroma;

  explicit NtscSignal(Pixel pixel) {
    // The weights apply to linear light, so a gamma of 2.2 is undone first.
    const double r = std::pow(pixel.red / 255.0, 2.2), g = std::pow(pixel.green / 255.0, 2.2),
                 b = std::pow(pixel.blue / 255.0, 2.2);
    luma = 0.299 * r + 0.587 * g + 0.114 * b;
    chroma = std::hypot(0.596 * r - 0.274 * g - 0.322 * b, 0.211 * r - 0.523 * g + 0.312 * b);
  }

  /// By how much it exceeds the nearer limit.
  double Excess() const { return std::max(chroma - 0.5405, luma + chroma - 1.1081); }
};

TEST(VideoLevels, CompressTheRangeWithoutWrapping) {
  const struct {
    VideoLevels levels;
    int black, white;
  } cases[] = {{VideoLevels::Ntsc(), 19, 254},
               {VideoLevels::User(0), 31, 255},
               {VideoLevels::User(50), 128, 255},
               {VideoLevels::User(33), 172, 255},
               {VideoLevels::User(120), 0, 255}};
  for (const auto& c : cases) {
    // Red and blue enter at 0 and green at 255, so one pixel tests both ends of the range; alpha 7
    // must come through unchanged.
    EXPECT_EQ(ScaleVideoLevels(Pixel::FromRgb(0, 255, 0, 7), c.levels),
              Pixel::FromRgb(c.black, c.white, c.black, 7));
  }
}

TEST(VideoGamut, CorrectionLandsOnTheLimitAndKeepsLuminance) {
  VideoGamut gamut(VideoStandard::Ntsc);
  // A signal exactly on a limit is legal: these reach luma plus chroma, and chroma, to the unit.
  EXPECT_TRUE(gamut.IsLegal(Pixel::FromRgb(245, 243, 148)));
  EXPECT_TRUE(VideoGamut(VideoStandard::Pal).IsLegal(Pixel::FromRgb(243, 55, 74)));
  int corrected = 0;
  for (const Pixel pixel : NoisePixels(5000)) {
    const NtscSignal before(pixel);
    // This close to a limit, rounding may make the model and the gamut disagree, so such pixels
    // prove nothing.
    if (std::abs(before.Excess()) < 0.003) continue;
    ASSERT_EQ(gamut.IsLegal(pixel), before.Excess() < 0);
    if (gamut.IsLegal(pixel)) continue;
    const NtscSignal after(gamut.MakeVideoColourLegal(pixel));
    // Channels are whole numbers, and one step near 255 moves linear light by about 2.2 / 255 =
    // 0.0086, so a corrected colour can miss the limit slightly.
    ASSERT_NEAR(after.Excess(), 0, 0.008);
    ASSERT_NEAR(after.luma, before.luma, 0.008);
    ++corrected;
  }
  // Keeps the loop from passing when hardly any pixel needed correction.
  EXPECT_GT(corrected, 100);
}

TEST(VideoLevelsFilter, IllegalColoursAreKeptBlackenedOrCorrectedEachWithItsOwnAlpha) {
  const Pixel grey = Pixel::FromRgb(128, 128, 128, 1);
  // The two reds differ in alpha alone, so a result reused from the first for the second would
  // show up as a wrong alpha.
  const std::vector<Pixel> row{grey, kRed, kRed.WithAlpha(3)};
  EXPECT_EQ(Filter(row, VideoOption::Pal, IllegalColours::Keep), row);
  EXPECT_THAT(Filter(row, VideoOption::Pal, IllegalColours::Blacken),
              ElementsAre(grey, kBlack.WithAlpha(255), kBlack.WithAlpha(3)));

  const std::vector<Pixel> result = Filter(row, VideoOption::Ntsc, IllegalColours::Correct);
  // NTSC scales legal colours too: 19 + 128 * 235 / 255 is about 137.
  EXPECT_EQ(result[0], Pixel::FromRgb(137, 137, 137, 1));
  EXPECT_NEAR(NtscSignal(result[1]).Excess(), 0, 0.008);
  EXPECT_EQ(result[2], result[1].WithAlpha(3));
}

TEST(VideoLevelsFilter, UserLevelsLeaveTheBackgroundBelowBlack) {
  // With user levels, alpha 0 marks background, which turns black even if it was white; alpha 1 is
  // enough for black to be lifted to 128.
  EXPECT_THAT(Filter({kWhite.WithAlpha(0), kBlack.WithAlpha(1)}, VideoOption::UserLevels,
                     IllegalColours::Correct, 50),
              ElementsAre(kBlack, Pixel::FromRgb(128, 128, 128, 1)));
}

TEST(VideoLevelsFilter, WorksOnItsRectangleAndReportsFailures) {
  Bitmap input({2, 2}, PixelCode::Argb32);
  RecordingSurface output({2, 2});
  VideoLevelsFilter filter;
  filter.SetVideoLevelsOptions(VideoOption::Ntsc, IllegalColours::Correct);
  filter.AddFilterInput(&input);
  filter.AddFilterOutput(&output);
  // Right and bottom are exclusive, so this is the single pixel (1, 0).
  ASSERT_TRUE(filter.SetVideoLevelsRect({1, 0, 2, 1}));
  ASSERT_EQ(filter.Run(), ImageStatus::Done);
  EXPECT_THAT(PixelsOf(output), ElementsAre(kBlack, Pixel{19, 19, 19}, kBlack, kBlack));

  // Left lies beyond right. The refusal lasts: the next Run fails as well instead of using the
  // earlier rectangle.
  EXPECT_FALSE(filter.SetVideoLevelsRect({2, 0, 1, 1}));
  EXPECT_EQ(filter.Run(), ImageStatus::BadArguments);
  filter.SetVideoLevelsRect({0, 0, 1 << 30, 1});
  EXPECT_EQ(filter.Run(), ImageStatus::OutOfMemory);
  filter.SetVideoLevelsRect({0, 0, 2, 3});
  EXPECT_EQ(filter.Run(), ImageStatus::ReadFailure);
  EngineStopFlag::Raise();
  const ScopeGuard clear(EngineStopFlag::Clear);
  // The rectangle still has one row more than the input, but the stop flag wins over the read
  // failure.
  EXPECT_EQ(filter.Run(), ImageStatus::Stopped);
  // Of the runs above, the first alone finished its write.
  EXPECT_THAT(output.calls, ::testing::Contains("EndWrite").Times(1));
}

/// The levels of NTSC over `rect` of `input`, into a new picture of the same size.
std::vector<Pixel> ScaleToNtsc(Surface& input, const PixelRect& rect) {
  RecordingSurface output(input.GetSize());
  VideoLevelsFilter filter;
  filter.SetVideoLevelsOptions(VideoOption::Ntsc, IllegalColours::Keep);
  filter.AddFilterInput(&input);
  filter.AddFilterOutput(&output);
  EXPECT_TRUE(filter.SetVideoLevelsRect(rect));
  EXPECT_EQ(filter.Run(), ImageStatus::Done);
  return PixelsOf(output);
}

TEST(VideoLevelsFilter, ChangesAnInputThatHandsOutItsOwnRows) {
  const std::vector<Pixel> row{Pixel{}, kWhite};
  for (const PixelCode code : {PixelCode::Argb32, PixelCode::Grey8}) {
    SCOPED_TRACE(int(code));
    Bitmap input({2, 1}, code);
    if (code == PixelCode::Grey8) {
      input.RowAddress(0)[1] = 255;
    } else {
      input.WriteRow(0, AsRowView(row), code);
    }
    const std::vector<Pixel> scaled{Pixel::FromRgb(19, 19, 19), Pixel::FromRgb(254, 254, 254, 255)};
    EXPECT_EQ(ScaleToNtsc(input, {0, 0, 2, 1}), scaled);
    // An Argb32 bitmap hands out its own memory as the row and is scaled there, so the input
    // changes too. Grey8 has to be converted into other memory first, which leaves the input as it
    // was.
    EXPECT_EQ(PixelsOf(input), code == PixelCode::Argb32 ? scaled : row);
  }
}

TEST(VideoLevelsFilter, WithoutARectangleCoversTheRenderTarget) {
  GetImageSystem().SetRenderTargetSize({2, 1});
  const ScopeGuard reset([] { GetImageSystem().Reset(); });
  // A zero width or height is enough to count as blank, while a rectangle that runs backwards is
  // refused. The 2 by 1 render target then limits the work to two pixels of the first row.
  for (const PixelRect blank : {PixelRect{}, PixelRect{0, 0, 0, 2}, PixelRect{0, 0, 3, 0}}) {
    Bitmap input({3, 3}, PixelCode::Argb32);
    const Pixel scaled = Pixel::FromRgb(19, 19, 19);
    EXPECT_THAT(ScaleToNtsc(input, blank), ElementsAre(scaled, scaled, Pixel{}, Pixel{}, Pixel{},
                                                       Pixel{}, Pixel{}, Pixel{}, Pixel{}));
  }
}

}  // namespace
}  // namespace loomcast
