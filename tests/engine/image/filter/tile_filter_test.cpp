/*
 * Checks where a tile's pattern falls on an output, and which calls a run leaves behind when it
 * succeeds, fails or is stopped. The first test hands the tile over to the filter and recomputes
 * the whole output from an offset per anchor. The second lends one tile and one recording surface
 * to several filters in turn.
 */
#include "engine/image/filter/tile_filter.h"

#include <gmock/gmock.h>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::ElementsAre;

constexpr PixelSize kTile{3, 2};
constexpr PixelSize kOutput{10, 8};

/// A grey tile, whose rows a filter must convert rather than copy.
std::unique_ptr<Bitmap> MakeTile() {
  auto tile = std::make_unique<Bitmap>(kTile, PixelCode::Grey8);
  std::ranges::copy(std::array{10, 20, 30, 40, 50, 60}, tile->GetPixelData());
  return tile;
}

TEST(TileFilter, ThePatternIsAnchoredToTheFrameAndTheWorld) {
  const struct {
    TileAnchor anchor;
    // Shift of the pattern in pixels: column x shows tile column (x + dx) mod 3. In the fourth
    // case 15 units at 2 per pixel make 7.5 columns, cut to 7. In the last, 10 columns span -20
    // units, so the offsets are 10 / -2 = -5 and 6 / -2 = -3.
    int dx, dy;
  } cases[] = {
      {{}, 0, 0},
      {{.frame = {1, 1, 9, 9}}, -1, -1},
      // A frame that begins off the output counts from the output's edge.
      {{.frame = {-4, -4, 9, 9}}, 0, 0},
      // A pixel is 2 units wide, so the corner lies 7 columns and 1 row outside the window.
      {{.windowMinX = -10, .windowMaxX = 10, .windowMinY = -8, .cornerX = -25, .cornerY = -11},
       7,
       1},
      // A window without width, and one that runs backwards.
      {{.cornerX = -5}, 0, 0},
      {{.windowMinX = 10, .windowMaxX = -10, .windowMinY = 0, .cornerX = 0, .cornerY = -6}, -5, -3},
  };
  const std::vector<Pixel> tile = PixelsOf(*MakeTile());
  // The overlap of the two rectangles given to SetupTileFilter; pixels outside it must stay black.
  const PixelRect target{2, 1, 9, 6};
  for (const auto& c : cases) {
    Bitmap output(kOutput, PixelCode::Argb32);
    TileFilter filter;
    filter.SetupTileFilter(kTile, kOutput, PixelRect{2, 0, 10, 6}, PixelRect{0, 1, 9, 8});
    filter.SetTileAnchor(c.anchor);
    filter.SetTilePicture(MakeTile());
    filter.AddFilterOutput(&output);
    ASSERT_EQ(filter.Run(), ImageStatus::Done);

    std::vector<Pixel> expected;
    for (int y = 0; y < kOutput.height; ++y) {
      for (int x = 0; x < kOutput.width; ++x) {
        // Adding 6, a multiple of both tile sides, keeps the operands of % from going negative
        // without moving the pattern.
        const int index = (y + c.dy + 6) % 2 * 3 + (x + c.dx + 6) % 3;
        expected.push_back(target.Contains(x, y) ? tile[index] : kBlack);
      }
    }
    EXPECT_EQ(PixelsOf(output), expected) << &c - cases;
  }
}

TEST(TileFilter, OnlyACompleteRunEndsTheWrite) {
  const auto tile = MakeTile();
  RecordingSurface output({4, 2});
  const auto run = [&](PixelSize tileSize) {
    TileFilter filter;
    filter.SetupTileFilter(tileSize, output.GetSize(), {}, {});
    filter.AddFilterInput(tile.get());
    filter.AddFilterOutput(&output);
    // Drops what adding the output logged, so the lists below hold the calls of the latest Run
    // alone.
    output.calls.clear();
    return filter.Run();
  };
  EXPECT_EQ(run({0, 2}), ImageStatus::BadArguments);
  // The tile is 3 wide, so 4 columns pass the argument check and fail when the tile is read.
  EXPECT_EQ(run({4, 2}), ImageStatus::ReadFailure);
  EXPECT_EQ(run(kTile), ImageStatus::Done);
  EXPECT_THAT(output.calls, ElementsAre("SetImageRect", "WriteRect 1", "WriteRect 0", "EndWrite"));

  EngineStopFlag::Raise();
  const ScopeGuard clear(EngineStopFlag::Clear);
  EXPECT_EQ(run(kTile), ImageStatus::Stopped);
  // The flag was up before Run began, yet the bottom row was still written: the stop takes effect
  // after a row, and EndWrite is left out.
  EXPECT_THAT(output.calls, ElementsAre("SetImageRect", "WriteRect 1"));
}

}  // namespace
}  // namespace loomcast
