// Repeating a picture over a larger area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "engine/image/pixel.h"

namespace loomcast {

/// Where a position falls within a pattern of a positive period; never negative.
constexpr int WrapToPeriod(int64_t position, int period) {
  return static_cast<int>((position % period + period) % period);
}

/// Fills `row` with copies of `tile`, which is not empty, beginning at tile position `phase`.
inline void RepeatRow(std::span<Pixel> row, std::span<const Pixel> tile, int64_t phase) {
  std::span<const Pixel> part = tile.subspan(WrapToPeriod(phase, static_cast<int>(tile.size())));
  for (; !row.empty(); part = tile) {
    const size_t count = std::min(part.size(), row.size());
    std::copy_n(part.begin(), count, row.begin());
    row = row.subspan(count);
  }
}

}  // namespace loomcast
