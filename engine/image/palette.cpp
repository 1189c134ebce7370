/*
 * Builds the colour tables of indexed pictures and finds the entry that stands for a colour.
 * Entries come straight from `SetEntries`, or from the histogram that `AddPixels` fills and
 * `FinishQuantize` turns into a tree; that choice decides whether `LookupIndex` asks the tree or
 * searches the entries. Both ways remember their answers in mutable tables, which `SetEntries` has
 * to empty because they hold indices of the old entries.
 */
#include "engine/image/palette.h"

#include <algorithm>
#include <limits>

#include "engine/image/pixel_format.h"

namespace loomcast {
namespace {

/// Also a valid index, which is therefore searched anew every time.
constexpr uint8_t kNotLookedUp = 255;
constexpr int kRecentLookupBits = 15;

int SquaredDistance(Pixel a, Pixel b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

Palette MakeDefaultPalette() {
  // Repeats the top bits below themselves, so 7 gives 255 and 5 gives 182.
  const auto widen = [](int threeBits) { return threeBits << 5 | threeBits << 2 | threeBits >> 1; };
  std::array<Pixel, Palette::kMaxEntries> colours;
  for (int i = 0; i < Palette::kMaxEntries; ++i) {
    colours[i] = Pixel::FromRgb(widen(i >> 5), widen(i >> 2 & 7), (i & 3) * 85);
  }
  return Palette(colours);
}

}  // namespace

void Palette::SetEntries(std::span<const Pixel> colours) {
  count_ = static_cast<int>(std::min(colours.size(), entries_.size()));
  for (int i = 0; i < count_; ++i) entries_[i] = colours[i].WithAlpha(0);
  tree_ = {};
  inverseMap_.clear();
  recentLookups_.clear();
}

void Palette::AddPixels(RowView pixels, int count, const PixelFormat& format) {
  if (count <= 0) return;
  // `Argb32` needs no buffer, since `ConvertRow` hands such a row back as it is. An unsupported
  // format gives an empty row, so nothing is counted.
  std::vector<Pixel> buffer(format.Code() == PixelCode::Argb32 ? 0 : count);
  const RowView colours =
      PixelFormat(PixelCode::Argb32).ConvertRow(AsRowBuffer(buffer), pixels, format, count, 0);
  for (const Pixel colour : AsPixels(colours)) histogram_.Add(colour);
}

void Palette::FinishQuantize(int colours) {
  histogram_.Add(Pixel{});
  ColourTree tree(histogram_,
                  std::min(std::clamp(colours, 1, kMaxEntries), histogram_.OccupiedCells()));
  histogram_ = {};
  entries_ = {};
  // `SetEntries` clears the tree, so the new one can only be moved in afterwards.
  SetEntries(tree.Colours());
  tree_ = std::move(tree);
}

uint8_t Palette::LookupIndex(Pixel colour) const {
  return tree_.IsEmpty() ? LookupInEntries(colour.WithAlpha(0)) : LookupInTree(colour);
}

uint8_t Palette::LookupInTree(Pixel colour) const {
  if (inverseMap_.empty()) inverseMap_.assign(ColourCell::kCount, kNotLookedUp);
  const ColourCell cell = ColourCell::Of(colour);
  uint8_t& index = inverseMap_[cell.Index()];
  if (index == kNotLookedUp) index = tree_.FindNearestIndex(cell);
  return index;
}

uint8_t Palette::LookupInEntries(Pixel colour) const {
  // Every slot starts with the answer for black, so none needs an "empty" mark.
  if (recentLookups_.empty()) {
    recentLookups_.assign(1 << kRecentLookupBits, Pixel{}.WithAlpha(FindNearestEntry({})));
  }
  // The top 15 bits of the product choose one of 32768 slots; a colliding colour overwrites the
  // older one.
  Pixel& slot = recentLookups_[colour.Word() * 0x9E3779B1u >> (32 - kRecentLookupBits)];
  if (slot.WithAlpha(0) != colour) slot = colour.WithAlpha(FindNearestEntry(colour));
  return slot.alpha;
}

uint8_t Palette::FindNearestEntry(Pixel colour) const {
  // With the index below the distance, one minimum finds both, and the first of equals.
  int best = std::numeric_limits<int>::max() & ~0xFF;
  // A distance is at most 3 * 255 * 255 = 195075, which still fits an int after the shift by 8.
  // With no entries in use the low byte stays 0, and so does the result.
  for (int i = 0; i < count_; ++i) {
    best = std::min(best, SquaredDistance(entries_[i], colour) << 8 | i);
  }
  return static_cast<uint8_t>(best);
}

const Palette& DefaultPalette() {
  static const Palette palette = MakeDefaultPalette();
  return palette;
}

}  // namespace loomcast
