// Lines reach a real bitmap, and the blur is the 1-2-1 filter within the truncation of its
// halvings.

#include <gmock/gmock.h>

#include <vector>

#include "engine/image/bitmap.h"
#include "engine/shading/frame_output.h"
#include "engine/shading/frame_tables.h"
#include "tests/support/shading/line_target.h"

namespace loomcast {
namespace {

class FrameOutputTest : public testing::Test {
 protected:
  FrameOutputTest() {
    EXPECT_TRUE(AllocFrameTables(frame, {.objects = 1, .materials = 1, .lights = 1}));
    target.AttachTo(frame);
  }
  ~FrameOutputTest() override { ReleaseFrameTables(frame); }

  Pixel At(int x, int y) { return target.At(x, y); }

  FrameArena arena;
  ScanlineFrame frame{arena};
  LineTarget target{7, 5};
  Bitmap& bitmap = target.bitmap;
};

TEST_F(FrameOutputTest, TheBackgroundUsesTheHighBytesAndAlphaTurnsBackOnTheWayOut) {
  frame.output.background = BackgroundLinePixel({0x1234, 0x5678, 0x9ABC, 0});
  FillLineBackgroundColour(frame, 0, 6);
  const uint32_t pixel = frame.lines.colour[3];
  EXPECT_EQ(LinePixelBlue(pixel), 0x9A);
  EXPECT_EQ(LinePixelGreen(pixel), 0x56);
  EXPECT_EQ(LinePixelRed(pixel), 0x12);
  EXPECT_EQ(LinePixelTransparency(pixel), 0xFF);
  EXPECT_EQ(frame.lines.depth[3], kDepthCodeEmpty);
  EXPECT_TRUE(WriteLine(frame, 0, 6, 0));
  // Line 0 is the bottom row; the background is clear once written.
  EXPECT_EQ(At(6, 4), (Pixel{0x9A, 0x56, 0x12, 0x00}));

  frame.output.showBackground = false;
  FillLineBackgroundColour(frame, 0, 6);
  EXPECT_EQ(frame.lines.colour[0], 0xFF000000u);
  // A line past the target's end is cut there; one below it is left out.
  EXPECT_TRUE(WriteLine(frame, 0, 200, 4));
  EXPECT_TRUE(WriteLine(frame, 0, 6, 5));
  EXPECT_EQ(At(0, 0), (Pixel{0, 0, 0, 0}));
}

TEST_F(FrameOutputTest, APictureBackgroundIsReadBackFromTheTarget) {
  const Pixel stored{10, 20, 30, 255};
  for (int x = 0; x < 7; ++x)
    bitmap.WriteRect({x, 2, x + 1, 3}, AsRowView(std::span(&stored, 1)), PixelCode::Argb32);
  frame.backgroundMode = BackgroundMode::Picture;
  // Line 2 of five is row 2 as well.
  FillLineBackground(frame, 1, 5, 2, LineFill::PictureRow);
  EXPECT_EQ(frame.lines.colour[3], PackLinePixel(30, 20, 10, 0));
  EXPECT_EQ(frame.lines.background[3], frame.lines.colour[3]);
  // Doubled: each picture pixel fills two line pixels.
  FillLineBackground(frame, 0, 13, 2, LineFillMode(LineFill::PictureRow, LineFill::Doubled));
  EXPECT_EQ(frame.lines.colour[13], PackLinePixel(30, 20, 10, 0));
}

TEST_F(FrameOutputTest, BlurIsTheOneTwoOneFilter) {
  std::vector<std::vector<int>> grey(5, std::vector<int>(7));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      grey[y][x] = (x * 37 + y * 91) % 256;
      const Pixel p{static_cast<uint8_t>(grey[y][x]), 0, 0, 255};
      bitmap.WriteRect({x, y, x + 1, y + 1}, AsRowView(std::span(&p, 1)), PixelCode::Argb32);
    }
  }
  ASSERT_TRUE(BlurFrame(bitmap, {0, 0, 7, 5}));
  const auto g = [&](int x, int y) { return grey[std::clamp(y, 0, 4)][std::clamp(x, 0, 6)]; };
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      double sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx)
          sum += (2 - std::abs(dx)) * (2 - std::abs(dy)) * g(x + dx, y + dy);
      }
      // Five halvings that each drop at most half a level.
      EXPECT_NEAR(At(x, y).blue, sum / 16, 3.0) << x << " " << y;
      EXPECT_NEAR(At(x, y).alpha, 255, 3.0);
    }
  }
}

}  // namespace
}  // namespace loomcast
