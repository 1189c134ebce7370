// The display modes that the Direct3D device is prepared to use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/flags.h"
#include "engine/image/surface.h"

namespace loomcast {

/// Bits per pixel, with the values of DirectDraw's `DDBD_` flags.
enum class Depth : uint32_t {
  Bits1 = 0x4000,
  Bits2 = 0x2000,
  Bits4 = 0x1000,
  Bits8 = 0x800,
  Bits16 = 0x400,
  Bits24 = 0x200,
  Bits32 = 0x100,
};
using Depths = Flags<Depth>;

/// Empty for a depth that DirectDraw does not know.
Depths DepthToDDBD(int bitsPerPixel);

inline bool HasDepth(Depths depths, int bitsPerPixel) {
  return !(depths & DepthToDDBD(bitsPerPixel)).IsEmpty();
}

struct DisplayModeRecord {
  PixelSize size;
  int bitsPerPixel = 0;

  bool FitsIn(PixelSize limit) const {
    return size.width <= limit.width && size.height <= limit.height;
  }
  bool operator==(const DisplayModeRecord&) const = default;
};

inline constexpr DisplayModeRecord kStandardMode{{640, 480}, 16};
inline constexpr PixelSize kLargestMode{1024, 768};

class DisplayModeTable {
 public:
  static constexpr size_t kMaxModes = 50;

  DisplayModeTable() = default;
  /// Takes the first of `offered` that are no larger than `kLargestMode`.
  DisplayModeTable(std::span<const DisplayModeRecord> offered, bool onlyFourByThree);

  /// The deepest first, then the widest, then the highest.
  std::span<const DisplayModeRecord> Modes() const { return modes_; }
  Depths AllDepths() const;

  /// `kStandardMode` if it is listed and has one of the depths, or else the first that has.
  std::optional<DisplayModeRecord> FindCompatibleMode(Depths depths) const;
  /// The first mode of the same depth that is smaller both ways.
  std::optional<DisplayModeRecord> NextSmallerMode(const DisplayModeRecord& mode) const;

  std::optional<DisplayModeRecord> FindFirst(auto predicate) const {
    for (const DisplayModeRecord& mode : modes_) {
      if (predicate(mode)) return mode;
    }
    return std::nullopt;
  }

 private:
  std::vector<DisplayModeRecord> modes_;
};

}  // namespace loomcast
