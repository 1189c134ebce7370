/*
 * Checks the filter that reduces a rectangle of a picture to a limited palette and sends the
 * result on. Quantize connects input and output, sets the colour count and the rectangle, and runs
 * a fresh filter, so nothing carries over between runs except what the output has recorded. The
 * tests then look at the calls, the palette and the pixels that the output received.
 */
#include "engine/image/filter/quantize_filter.h"

#include <gmock/gmock.h>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

ImageStatus Quantize(Surface& input, Surface& output, const PixelRect& rect, int colours = 256) {
  QuantizeFilter filter;
  filter.AddFilterInput(&input);
  filter.AddFilterOutput(&output);
  filter.SetQuantizeColourCount(colours);
  filter.SetQuantizeRect(rect);
  return filter.Run();
}

// Green fills everything outside the rectangle and must not influence the palette. The palette has
// to arrive before the row that is written with it. Full red and blue come back as 248, which is
// 255 without its low three bits.
TEST(QuantizeFilter, UsesOnlyTheColoursInsideItsRectangle) {
  const auto input = FlatBitmap({6, 3}, kGreen);
  const PixelRect rect{3, 1, 5, 2};
  input->WriteRect(rect, AsRowView(std::vector{kRed, kBlue}), PixelCode::Argb32);
  RecordingSurface output({6, 3});
  ASSERT_EQ(Quantize(*input, output, rect), ImageStatus::Done);
  EXPECT_THAT(output.calls, ElementsAre("BeginWrite", "SetImageRect", "SetImagePalette",
                                        "WriteRect 1", "EndWrite"));
  EXPECT_EQ(output.palette->Count(), 3);
  EXPECT_THAT(PixelsOf(output, rect),
              ElementsAre(Pixel::FromRgb(248, 0, 0), Pixel::FromRgb(0, 0, 248)));
  EXPECT_THAT(PixelsOf(output, {0, 0, 3, 3}), Each(kBlack));
}

TEST(QuantizeFilter, AGradientKeepsItsShadesInFewColours) {
  std::vector<Pixel> gradient;
  // Each row has one shade, from 60 at the top to 187 at the bottom.
  for (int i = 0; i < 128 * 32; ++i) gradient.push_back(Pixel::FromRgb(60 + i / 32, 90, 0));
  RecordingSurface output({32, 128});
  ASSERT_EQ(Quantize(*BitmapOf({32, 128}, gradient), output, output.Bounds(), 8),
            ImageStatus::Done);
  EXPECT_EQ(output.palette->Count(), 8);
  // Eight colours spread evenly over 128 shades lie 16 apart, so a row of the nearest one could be
  // off by 8. Staying within 5 on average takes a mix of neighbouring colours along the row. The
  // outer 16 rows are left out, because no mix can go beyond the darkest or brightest palette
  // entry.
  for (int y = 16; y < 112; ++y) {
    int red = 0;
    for (const Pixel pixel : PixelsOf(output, {0, y, 32, y + 1})) red += pixel.red;
    EXPECT_NEAR(red / 32.0, 60 + y, 5) << y;
  }
}

TEST(QuantizeFilter, ReportsWhatKeptItFromFinishing) {
  const auto input = NoiseBitmap({2, 2});
  RecordingSurface output({2, 2});
  // The first rectangle has no width, and the second asks for a third row that the input does not
  // have.
  EXPECT_EQ(Quantize(*input, output, {1, 0, 1, 2}), ImageStatus::BadArguments);
  EXPECT_EQ(Quantize(*input, output, {0, 0, 2, 3}), ImageStatus::ReadFailure);
  EngineStopFlag::Raise();
  const ScopeGuard clear(EngineStopFlag::Clear);
  EXPECT_EQ(Quantize(*input, output, {0, 0, 2, 2}), ImageStatus::Stopped);
  // The output is shared by all three runs, so this shows that none of them got as far as sending
  // a palette.
  EXPECT_EQ(output.palette, nullptr);
}

}  // namespace
}  // namespace loomcast
