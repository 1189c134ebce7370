/*
 * Checks the surface that lays a foreground picture over the frame passing through it, and the
 * pixel blending on its own. The surface is prepared with an area, a picture and a matte, then
 * given child surfaces, and rectangles written to it reach the children composited. Other calls,
 * such as clears, whole rows and drawing, go through unchanged. Composite runs the rectangle path
 * from end to end and returns what the child received.
 */
#include "engine/image/filter/blending_surface.h"

#include <gmock/gmock.h>

#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

/// The result of writing a flat frame through a foreground picture.
std::vector<Pixel> Composite(Surface* foreground, MatteKind matte, PixelSize size, Pixel frame) {
  Bitmap output(size, PixelCode::Argb32);
  BlendingSurface surface;
  // Preparing succeeds only if there is a foreground, but the surface must stay usable without one
  // and hand the frame on.
  EXPECT_EQ(surface.PrepareBlendingSurface(size.ToRect(), foreground, matte),
            foreground != nullptr);
  surface.AddChildSurface(&output);
  EXPECT_EQ(surface.GetSize(), size);
  // In two parts, because spans need not start at the left edge.
  const std::vector<Pixel> row(size.width, frame);
  // One row of pixels serves every line of the rectangle, so these two calls fill the whole
  // output.
  surface.WriteRect({0, 0, 1, size.height}, AsRowView(row), PixelCode::Argb32);
  surface.WriteRect({1, 0, size.width, size.height}, AsRowView(row), PixelCode::Argb32);
  return PixelsOf(output);
}

// Products are divided by 256 and cut off, so full strength loses a step: 255 x 255 / 256 gives
// 254, or 0xFE. The result is premultiplied even where the destination was not. A premultiplied
// source adds its colour even at alpha 0, and the sum stops at 255, as the last case shows.
TEST(BlendPixels, IsPorterDuffOver) {
  const struct {
    uint32_t source;
    bool sourcePremultiplied, destinationPremultiplied;
    uint32_t destination, expected;
  } cases[] = {
      {0xFFFF8000, false, true, 0x80102030, 0xFEFD7F00},
      {0x00FFFFFF, false, true, 0xFFFF8000, 0xFEFE7F00},
      {0x80800000, true, true, 0xFF0000FF, 0xFE7F007E},
      {0x00000000, true, false, 0x80FF0000, 0x7F7E0000},
      {0x00FFFFFF, true, true, 0x00808080, 0x00FFFFFF},
  };
  for (const auto& c : cases) {
    const Pixel source = Pixel::FromWord(c.source);
    Pixel destination = Pixel::FromWord(c.destination);
    BlendPixels({&source, 1}, {{}, c.sourcePremultiplied}, {&destination, 1},
                {{}, c.destinationPremultiplied});
    EXPECT_EQ(destination, Pixel::FromWord(c.expected));
  }
}

TEST(BlendingSurface, CentresAndRepeatsThePictureHoweverSmall) {
  std::vector<Pixel> picture;
  // The reds run from 2 to 10 and each loses one step in blending, so they come out as 1 to 9.
  for (int i = 1; i <= 9; ++i) picture.push_back(Pixel::FromRgb(i + 1, 0, 0, 255));
  const std::vector<Pixel> result =
      Composite(BitmapOf({3, 3}, picture).get(), MatteKind::PictureAlpha, {31, 23}, kWhite);
  for (int i = 0; i < std::ssize(result); ++i) {
    // The middle pixel, (15, 11), shows the picture's middle.
    ASSERT_EQ(result[i].red, 1 + (i / 31 + 2) % 3 * 3 + (i % 31 + 1) % 3) << i;
  }
}

TEST(BlendingSurface, ALuminanceMatteLetsTheFrameShowThroughDarkPixels) {
  Bitmap indexed({2, 1}, PixelCode::Indexed8);
  // The bytes are palette indices, so the matte must come from the brightness of the colours they
  // stand for. The first pixel lets the frame through, one step darker; in the second the green
  // and blue can only come from the foreground, as the frame has none.
  indexed.GetPixelData()[1] = 255;
  EXPECT_THAT(Composite(&indexed, MatteKind::Luminance, {2, 1}, kRed),
              ElementsAre(Pixel::FromWord(0xFEFE0000), Pixel::FromWord(0xFEFDF9F9)));
}

TEST(BlendingSurface, PassesOnWhatItDoesNotComposite) {
  // The frame keeps its full 255 here, so without a foreground it is not run through the blending
  // arithmetic.
  EXPECT_THAT(Composite(nullptr, MatteKind::Luminance, {2, 2}, kRed), Each(kRed));

  const auto foreground = FlatBitmap({1, 1}, kWhite);
  Bitmap output({1, 2}, PixelCode::Argb32);
  BlendingSurface surface;
  surface.PrepareBlendingSurface(output.Bounds(), foreground.get());
  surface.AddChildSurface(&output);
  surface.Clear(kBlue);
  // An opaque white foreground would show at once if rows were composited. Row 0 is the bottom
  // line, so the red arrives in the second pixel.
  surface.WriteRow(0, AsRowView({&kRed, 1}), PixelCode::Argb32);
  EXPECT_THAT(PixelsOf(output), ElementsAre(kBlue, kRed));
}

// What a redraw draws around and over the frame stays as drawn, on every child that takes drawing.
TEST(BlendingSurface, PassesDrawingOnAsItIs) {
  const auto foreground = FlatBitmap({1, 1}, kWhite);
  Bitmap drawn({4, 3}, PixelCode::Argb32);
  const auto pictureOnly = FlatBitmap({4, 3}, kBlack);
  BlendingSurface surface;
  surface.PrepareBlendingSurface(drawn.Bounds(), foreground.get());
  surface.AddChildSurface(&drawn);
  // A child in this role gets neither the clear nor the drawing and has to stay black throughout.
  surface.AddChildSurface(pictureOnly.get(), OutputRole::PictureOnly);

  surface.Clear(kBlue);
  surface.FillRect({0, 1, 4, 0}, kGreen);  // The last row: this rectangle counts lines upwards.
  surface.SetDrawColour(Colour16::Widened(255, 0, 0, 255));
  surface.MoveTo(0, 0);
  surface.LineTo(3, 0);
  // The clip spans columns 1 and 2, so the line's ends at columns 0 and 3 are left out and the
  // blue at the left stays visible.
  surface.DrawLineWithin({0, 1}, {3, 1}, {1, 0, 3, 3});
  surface.SetPixel(3, 1, Colour16::Widened(255, 255, 255));
  EXPECT_THAT(PixelsOf(drawn), ElementsAre(kRed, kRed, kRed, kRed,         //
                                           kBlue, kRed, kRed, kWhite,      //
                                           kGreen, kGreen, kGreen, kGreen  //
                                           ));
  EXPECT_THAT(PixelsOf(*pictureOnly), Each(kBlack));
}

}  // namespace
}  // namespace loomcast
