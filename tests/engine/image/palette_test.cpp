/*
 * Tests building a palette from pixels, finding the nearest entry for a colour, and the fixed
 * default palette. Most cases feed repeatable noise through Quantize and compare the result with a
 * slow but obvious calculation. Others use a few chosen pixels whose entries can be worked out by
 * hand. A short check of the random sequence closes the set.
 */
#include "engine/image/palette.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/image/pixel_format.h"
#include "engine/image/random_sequence.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

// AddPixels may be called repeatedly before FinishQuantize, which turns what was gathered into at
// most the given number of entries.
Palette Quantize(const std::vector<Pixel>& pixels, int colours) {
  Palette palette;
  palette.AddPixels(AsRowView(pixels), static_cast<int>(pixels.size()), PixelCode::Argb32);
  palette.FinishQuantize(colours);
  return palette;
}

// Compares channels after dropping low bits: with 3 dropped, 8 and 15 both become 1 and count as
// equal.
int SquaredDistance(Pixel a, Pixel b, int droppedBits) {
  const auto square = [=](int x, int y) {
    const int difference = (x >> droppedBits) - (y >> droppedBits);
    return difference * difference;
  };
  return square(a.red, b.red) + square(a.green, b.green) + square(a.blue, b.blue);
}

// Compares distances and not indices, since two entries can be equally near and either is a right
// answer.
void ExpectLookupsMatchBruteForce(const Palette& palette, int droppedBits) {
  for (const Pixel colour : NoisePixels(1500, 7)) {
    // Far above the largest possible distance, 3 * 255 * 255 = 195075.
    int best = 1 << 30;
    for (int i = 0; i < palette.Count(); ++i) {
      best = std::min(best, SquaredDistance(palette[i], colour, droppedBits));
    }
    const uint8_t index = palette.LookupIndex(colour);
    ASSERT_LT(index, palette.Count());
    ASSERT_EQ(SquaredDistance(palette[index], colour, droppedBits), best);
    ASSERT_EQ(palette.LookupIndex(colour), index) << "from the cache";
  }
}

TEST(Palette, LookupFindsTheNearestEntry) {
  for (const int colours : {2, 17, 256}) {
    Palette palette = Quantize(NoisePixels(5000), colours);
    ASSERT_EQ(palette.Count(), colours);
    // Lookups in a quantised palette compare five bits a channel; after SetEntries all eight bits
    // count, hence the 0 below.
    ExpectLookupsMatchBruteForce(palette, 3);

    // New entries must also replace everything that lookups remembered.
    for (const uint32_t seed : {2, 3}) {
      palette.SetEntries(NoisePixels(colours, seed));
      ExpectLookupsMatchBruteForce(palette, 0);
    }
  }
}

TEST(Palette, FewColoursEachGetTheirOwnEntryAfterBlack) {
  // Colours that occur once, some next to black, must not lose out to boxes already final.
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::vector<Pixel> pixels = NoisePixels(seed % 12, seed);
    // Blue 8 is the smallest step that survives the mask below, so this colour is black's direct
    // neighbour.
    if (seed % 2) pixels.push_back(Pixel{8, 0, 0});
    std::set<uint32_t> expected{0};
    // Quantising keeps the top five bits of each channel, so 255 becomes 248, and colours that
    // differ only below that share an entry. Black is expected even when there are no pixels, as
    // with seed 12.
    for (const Pixel pixel : pixels) expected.insert(pixel.Word() & 0xF8F8F8);

    const Palette palette = Quantize(pixels, 256);
    std::set<uint32_t> entries;
    for (const Pixel entry : palette.Entries()) entries.insert(entry.Word());
    ASSERT_EQ(palette.Count(), std::ssize(expected));
    ASSERT_EQ(entries, expected);
    ASSERT_EQ(palette[0], kBlack);
  }
}

TEST(Palette, SplitsTheFullestBoxOnGreenFirst) {
  // The first cut parts dark green from bright; the second goes to the half with more pixels.
  std::vector<Pixel> pixels{Pixel::FromRgb(248, 0, 248), Pixel::FromRgb(0, 248, 0)};
  // Adds seven equal pixels, so the bright half holds eight and is cut next, on red 0 against 80.
  // The dark half stays whole: entry 0 is midway between 248 and the black that is always counted.
  pixels.resize(9, Pixel::FromRgb(80, 248, 0));
  const Palette palette = Quantize(pixels, 3);
  EXPECT_EQ(palette[0], Pixel::FromRgb(124, 0, 124));
  EXPECT_EQ(palette[1], Pixel::FromRgb(0, 248, 0));
  EXPECT_EQ(palette[2], Pixel::FromRgb(80, 248, 0));
}

TEST(Palette, EachQuantisationStartsAfresh) {
  Palette palette = Quantize(NoisePixels(1000), 256);
  // In the default palette 28 is 0b000'111'00, full green, which quantising stores as 248.
  const uint8_t green = 28;
  palette.AddPixels({&green, 1}, 1, PixelCode::Indexed8);
  palette.FinishQuantize(256);
  EXPECT_TRUE(palette.EntriesEqual(Palette(std::vector{kBlack, Pixel::FromRgb(0, 248, 0)})));
  // White is nearer to green than to black; an answer remembered from the noise palette could
  // point past the two entries.
  EXPECT_EQ(palette.LookupIndex(kWhite), 1);
}

TEST(Palette, CountsAreKeptWithinTheTable) {
  EXPECT_EQ(Palette(NoisePixels(300)).Count(), 256);
  EXPECT_EQ(Quantize(NoisePixels(1000), 999).Count(), 256);
  EXPECT_EQ(Quantize(NoisePixels(1000), 0).Count(), 1);
  EXPECT_EQ(Palette().LookupIndex(kWhite), 0);
}

TEST(Palette, DefaultIsTheColourCube) {
  ASSERT_EQ(DefaultPalette().Count(), 256);
  // Three bits of red, three of green, two of blue: 2 * 255 / 7 = 73, 5 * 255 / 7 = 182 and 1 *
  // 255 / 3 = 85, rounded.
  EXPECT_EQ(DefaultPalette()[0b010'101'01], Pixel::FromRgb(73, 182, 85));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(DefaultPaletteIndex(DefaultPalette()[i]), i);
}

TEST(RandomSequence, StartsWithItsKnownValues) {
  RandomSequence random;
  for (const uint32_t expected : {41, 18467, 6334}) EXPECT_EQ(random.Next(), expected);
}

}  // namespace
}  // namespace loomcast
