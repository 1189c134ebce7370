/*
 * Draws one pseudo-random scene repeatedly and compares the resulting pixels. A reference frame
 * supplies the expected picture and the arena's block count, which sets how many runs are made
 * with an allocation failure armed at successive positions. A last frame, drawn after those runs,
 * must still equal the reference.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/core/memory_block.h"
#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

using test::Corner;
using test::ScanFixture;

/// Enough opaque and transparent triangles to take several blocks of every record kind.
void AddScene(ScanFixture& fixture) {
  // The fixed seed gives each call the same triangles, without which pictures from separate
  // fixtures could not be compared.
  std::mt19937 random(21);
  std::uniform_real_distribution<double> x(0, 96), y(0, 64), depth(0.1, 0.9);
  std::uniform_int_distribution<int> transparency(0, 2);
  for (int i = 0; i < 400; ++i) {
    // The first channel wraps, so triangle 300 gets 44, while ownerId stays distinct; the last
    // channel is 0, 100 or 200.
    const std::array<uint16_t, 4> colour{static_cast<uint16_t>(i % 256), 90, 200,
                                         static_cast<uint16_t>(transparency(random) * 100)};
    std::vector<Corner> triangle;
    for (int k = 0; k < 3; ++k) {
      triangle.push_back(
          {.x = x(random), .y = y(random), .depth = depth(random), .colour = colour});
    }
    if (!fixture.AddPolygon(triangle, {.ownerId = static_cast<uint16_t>(i)})) return;
  }
}

std::vector<uint32_t> Picture(const ScanFixture& fixture) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < fixture.Height(); ++y) {
    for (int32_t x = 0; x < fixture.Width(); ++x) pixels.push_back(fixture.Pixel(x, y));
  }
  return pixels;
}

TEST(RasterOutOfMemory, EveryFailedAllocationStopsTheFrameCleanly) {
  ScanFixture reference(96, 64, true);
  AddScene(reference);
  ASSERT_EQ(reference.Render(), RenderResult::Done);
  const size_t blocks = reference.arena.BlockCount();
  ASSERT_GE(blocks, 6u);

  // With 6 blocks nth runs from 1 to 7, one past the reference's count.
  for (int nth = 1; nth <= static_cast<int>(blocks) + 1; ++nth) {
    ScanFixture fixture(96, 64, true);
    bool failed = false;
    {
      ScopedAllocationFailure failure(nth);
      AddScene(fixture);
      fixture.Render();
      // Read before the brace ends the lifetime of `failure`.
      failed = failure.HasFailed();
    }
    EXPECT_EQ(fixture.frame.OutOfMemory(), failed) << nth;
    // A failed run may lack triangles, as AddScene returns at the first refused polygon, so only
    // complete frames are compared.
    if (!failed) {
      EXPECT_EQ(Picture(fixture), Picture(reference)) << nth;
    }
    // Everything goes back with the frame; the next frame is drawn in full.
    fixture.arena.Release();
    EXPECT_EQ(fixture.arena.BlockCount(), 0u);
  }
  ScanFixture after(96, 64, true);
  AddScene(after);
  ASSERT_EQ(after.Render(), RenderResult::Done);
  EXPECT_EQ(Picture(after), Picture(reference));
}

TEST(RasterFrame, IsTheSameBytesTwice) {
  ScanFixture first(96, 64, true), second(96, 64, true);
  AddScene(first);
  AddScene(second);
  first.Render();
  second.Render();
  EXPECT_EQ(Picture(first), Picture(second));
}

}  // namespace
}  // namespace loomcast
