/*
 * Fills one colour line with random pixels twice, saving the first row before the second replaces
 * it, then checks that the downsampled line holds the truncated mean of each 2x2 block, byte by
 * byte.
 */
#include "engine/raster/supersample_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

TEST(SupersampleRows, AverageEachTwoByTwoBlockByChannel) {
  test::ScanFixture fixture(32, 2, true);
  ScanlineFrame& frame = fixture.frame;
  frame.view.viewport = {3, 0, 28, 1};  // Kept rows start at pixel 2.
  std::vector<uint32_t> colour(32);
  std::vector<uint16_t> depth(32), owner(32);
  frame.supersample.savedColour = colour;
  frame.supersample.savedDepth = depth;
  frame.supersample.savedOwner = owner;

  std::mt19937 random(9);
  const auto fill = [&] {
    std::vector<uint32_t> line(32);
    // The returned copy is what the expectations read, because the next fill and the downsampling
    // both overwrite the frame's line.
    for (size_t x = 0; x < 32; ++x) frame.lines.colour[x] = line[x] = random();
    return line;
  };
  const std::vector<uint32_t> even = fill();
  SaveSupersampleRow(frame, 5, 20);  // Widened to 4..21.
  const std::vector<uint32_t> odd = fill();
  DownsampleRow2x2(frame, 5, 20);
  // Blocks start at even x from 4 to 20 and land on pixels 2 to 10.
  for (int32_t x = 4; x <= 21; x += 2) {
    for (int shift = 0; shift < 32; shift += 8) {
      const auto byte = [&](uint32_t p) { return (p >> shift) & 0xFF; };
      // The division drops the remainder: bytes 1, 1, 1 and 0 give 0.
      const uint32_t expected =
          (byte(even[static_cast<size_t>(x)]) + byte(even[static_cast<size_t>(x + 1)]) +
           byte(odd[static_cast<size_t>(x)]) + byte(odd[static_cast<size_t>(x + 1)])) /
          4;
      EXPECT_EQ(byte(frame.lines.colour[static_cast<size_t>(x / 2)]), expected)
          << x << " " << shift;
    }
  }
  // Outside the span the line is as it was.
  EXPECT_EQ(frame.lines.colour[22], odd[22]);
}

}  // namespace
}  // namespace loomcast
