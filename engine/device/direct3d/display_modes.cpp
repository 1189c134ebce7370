/*
 * Keeps a short list of the display modes worth using and searches it. The constructor filters and
 * sorts the list, and nothing here changes it afterwards. The searches stop at the first match, so
 * the sort order decides which mode they give.
 */
#include "engine/device/direct3d/display_modes.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace loomcast {

Depths DepthToDDBD(int bitsPerPixel) {
  constexpr std::pair<int, Depth> kDepths[] = {
      {1, Depth::Bits1},   {2, Depth::Bits2},   {4, Depth::Bits4},  {8, Depth::Bits8},
      {16, Depth::Bits16}, {24, Depth::Bits24}, {32, Depth::Bits32}};
  for (const auto& [bits, depth] : kDepths) {
    if (bits == bitsPerPixel) return depth;
  }
  return {};
}

DisplayModeTable::DisplayModeTable(std::span<const DisplayModeRecord> offered,
                                   bool onlyFourByThree) {
  for (const DisplayModeRecord& mode : offered) {
    if (!mode.FitsIn(kLargestMode)) continue;
    // Cross-multiplying avoids a rounded ratio: 640 x 480 gives 1920 on both sides and stays,
    // while 320 x 200 gives 960 against 800 and goes.
    if (onlyFourByThree && mode.size.width * 3 != mode.size.height * 4) continue;
    modes_.push_back(mode);
    // The limit counts accepted modes before the sort, so the offered order decides which are left
    // out.
    if (modes_.size() == kMaxModes) break;
  }
  std::ranges::sort(modes_, std::greater(), [](const DisplayModeRecord& mode) {
    return std::tuple(mode.bitsPerPixel, mode.size.width, mode.size.height);
  });
}

Depths DisplayModeTable::AllDepths() const {
  Depths depths;
  for (const DisplayModeRecord& mode : modes_) depths |= DepthToDDBD(mode.bitsPerPixel);
  return depths;
}

std::optional<DisplayModeRecord> DisplayModeTable::FindCompatibleMode(Depths depths) const {
  if (HasDepth(depths, kStandardMode.bitsPerPixel) && std::ranges::count(modes_, kStandardMode)) {
    return kStandardMode;
  }
  return FindFirst(
      [&](const DisplayModeRecord& mode) { return HasDepth(depths, mode.bitsPerPixel); });
}

std::optional<DisplayModeRecord> DisplayModeTable::NextSmallerMode(
    const DisplayModeRecord& mode) const {
  // Both sides must shrink: after 640 x 480, a mode of 640 x 400 is passed over and 512 x 384 will
  // do.
  return FindFirst([&](const DisplayModeRecord& other) {
    return other.bitsPerPixel == mode.bitsPerPixel &&
           other.FitsIn({mode.size.width - 1, mode.size.height - 1});
  });
}

}  // namespace loomcast
