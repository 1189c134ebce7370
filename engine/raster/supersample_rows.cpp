/*
 * Copies one line's pixels into rows held by the frame, then averages a later line with them in
 * place. Both steps index the rows through one helper, so the viewport's left edge must not change
 * between them.
 */
#include "engine/raster/supersample_rows.h"

#include <algorithm>

namespace loomcast {

namespace {

/// The pairs first..last widened to even..odd, within the line and the kept rows.
struct PairSpan {
  int32_t first = 0;
  int32_t last = -1;
  int32_t base = 0;  ///< The line pixel that row index 0 keeps.
};

PairSpan Pairs(const ScanlineFrame& frame, int32_t first, int32_t last) {
  const SupersampleState& s = frame.supersample;
  // Pixels 5..8 become 4..9; a left edge of 5 gives base 4.
  PairSpan span{.first = first & ~1, .last = last | 1, .base = frame.view.viewport.left & ~1};
  const auto rowEnd = static_cast<int32_t>(
      std::min({s.savedColour.size(), s.savedDepth.size(), s.savedOwner.size()}));
  span.first = std::max(span.first, span.base);
  // Empty kept rows put last at base - 1, so the callers' loops do nothing.
  span.last = std::min(
      {span.last, span.base + rowEnd - 1, static_cast<int32_t>(frame.lines.colour.size()) - 1});
  return span;
}

}  // namespace

void SaveSupersampleRow(ScanlineFrame& frame, int32_t first, int32_t last) {
  const PairSpan span = Pairs(frame, first, last);
  SupersampleState& s = frame.supersample;
  for (int32_t x = span.first; x <= span.last; ++x) {
    const auto at = static_cast<size_t>(x), kept = static_cast<size_t>(x - span.base);
    s.savedColour[kept] = frame.lines.colour[at];
    s.savedDepth[kept] = frame.lines.depth[at];
    s.savedOwner[kept] = frame.lines.owner[at];
  }
}

void DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) {
  const PairSpan span = Pairs(frame, first, last);
  const SupersampleState& s = frame.supersample;
  std::span<uint32_t> line = frame.lines.colour;
  // A pixel left without its partner by the clamp is skipped.
  for (int32_t x = span.first; x + 1 <= span.last; x += 2) {
    const uint32_t quad[4] = {line[static_cast<size_t>(x)], line[static_cast<size_t>(x + 1)],
                              s.savedColour[static_cast<size_t>(x - span.base)],
                              s.savedColour[static_cast<size_t>(x + 1 - span.base)]};
    uint32_t mean = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t sum = 0;
      for (const uint32_t p : quad) sum += (p >> shift) & 0xFF;
      // Four bytes sum to at most 1020, so the truncated mean fits its channel: 255, 255, 0, 0
      // gives 127.
      mean |= (sum >> 2) << shift;
    }
    // x / 2 never passes x, so no pixel still to be read is overwritten.
    line[static_cast<size_t>(x / 2)] = mean;
  }
}

}  // namespace loomcast
