// The colour table of indexed pictures, which is also the engine's colour quantiser.
//
// Fill a palette with `SetEntries`, or with any number of `AddPixels` calls and one
// `FinishQuantize`; then share it between pixel formats as a `SharedPalette`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/image/colour_tree.h"
#include "engine/image/pixel.h"

namespace loomcast {

class PixelFormat;

class Palette {
 public:
  static constexpr int kMaxEntries = 256;

  /// No entries in use; all of them black.
  Palette() = default;
  explicit Palette(std::span<const Pixel> colours) { SetEntries(colours); }

  /// The number of entries in use.
  int Count() const { return count_; }
  /// All 256 entries, used or not, so that any index byte is safe. Their alpha is always 0.
  const std::array<Pixel, kMaxEntries>& Entries() const { return entries_; }
  Pixel operator[](uint8_t index) const { return entries_[index]; }

  /// Compares all 256 entries, the unused ones included.
  bool EntriesEqual(const Palette& other) const { return entries_ == other.entries_; }

  /// Replaces the first entries and makes them the ones in use; the rest keep their colours.
  /// Colours beyond the 256th are ignored.
  void SetEntries(std::span<const Pixel> colours);

  /// Counts a row into the histogram; the first call after `FinishQuantize` starts a new one.
  void AddPixels(RowView pixels, int count, const PixelFormat& format);
  /// Chooses at most `colours` entries (1 to 256) for the pixels counted. Black always counts as
  /// present; entry 0 stands for it and for whatever shares its box.
  void FinishQuantize(int colours);

  /// The entry in use that is nearest to the colour. A quantised palette judges at the 5 bits per
  /// channel that it was built with.
  uint8_t LookupIndex(Pixel colour) const;

 private:
  uint8_t LookupInTree(Pixel colour) const;
  uint8_t LookupInEntries(Pixel colour) const;
  uint8_t FindNearestEntry(Pixel colour) const;

  std::array<Pixel, kMaxEntries> entries_{};
  int count_ = 0;
  ColourHistogram histogram_;
  /// Empty unless the entries came from `FinishQuantize`.
  ColourTree tree_;
  /// The tree's answers by cell, filled as they are asked for.
  mutable std::vector<uint8_t> inverseMap_;
  /// Without a tree: a hash table of recent colours, each with its index in place of alpha.
  mutable std::vector<Pixel> recentLookups_;
};

/// Null stands for `DefaultPalette()` everywhere in the engine.
using SharedPalette = std::shared_ptr<const Palette>;

/// The 256 colours of the 3-3-2 cube.
const Palette& DefaultPalette();

/// The entry of the default palette that a colour truncates to.
constexpr uint8_t DefaultPaletteIndex(Pixel colour) {
  return static_cast<uint8_t>((colour.red & 0xE0) | (colour.green >> 5) << 2 | colour.blue >> 6);
}

}  // namespace loomcast
