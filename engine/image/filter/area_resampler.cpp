#include "engine/image/filter/area_resampler.h"

#include <algorithm>
#include <cmath>
#include <set>

// There are two kinds of arithmetic. The short one truncates every product so that a sum has about
// 16 bits; it is used wherever it keeps every flat colour as it is. At other ratios the sums are
// exact.

namespace loomcast {
namespace {

/// What one source pixel counts in one destination pixel, up to 512. The coverages multiply in two
/// parts, their whole eighths and their remainders; the cross terms are left out.
struct Weight {
  uint32_t coarse;
  uint32_t fine;

  Weight(int columnCoverage, int rowCoverage)
      : coarse(8 * (columnCoverage >> 3) * (rowCoverage >> 3)),
        fine((columnCoverage & 7) * (rowCoverage & 7)) {}

  uint32_t Total() const { return coarse + fine; }
  uint32_t Times(uint32_t value, int droppedBits) const {
    return (value * coarse >> droppedBits) + (value * fine >> droppedBits);
  }
};

/// The short arithmetic ignores this many bits of a sum, and makes up for it by rounding up.
constexpr int kIgnoredSumBits = 4;

uint8_t ShortAverage(uint64_t sum, uint64_t weight, int droppedBits) {
  return static_cast<uint8_t>(
      ((sum >> kIgnoredSumBits << (kIgnoredSumBits + droppedBits)) + weight - 1) / weight);
}

uint8_t ExactAverage(uint64_t sum, uint64_t weight) {
  return static_cast<uint8_t>((sum + weight / 2) / weight);
}

/// The taps of one destination pixel without their positions: pairs of a coverage and how many taps
/// have it. Only the two outer taps can be partial, so an axis has few different patterns.
using TapPattern = std::array<std::pair<int, int>, 3>;

std::set<TapPattern> DistinctPatterns(const AxisCoverage& axis) {
  std::set<TapPattern> patterns;
  for (int destination = 0; destination < axis.DestinationLength(); ++destination) {
    const std::span<const Tap> taps = axis.TapsOf(destination);
    const int count = static_cast<int>(taps.size());
    TapPattern pattern{{{taps.front().coverage, 1},
                        {taps.back().coverage, count > 1},
                        {Tap::kFullCoverage, std::max(count - 2, 0)}}};
    std::ranges::sort(pattern);
    patterns.insert(pattern);
  }
  return patterns;
}

bool KeepsFlatColours(const TapPattern& columns, const TapPattern& rows, int droppedBits) {
  const auto total = [&](auto termOf) {
    uint64_t sum = 0;
    for (const auto& [columnCoverage, columnTaps] : columns) {
      for (const auto& [rowCoverage, rowTaps] : rows) {
        sum += uint64_t{termOf(Weight(columnCoverage, rowCoverage))} * columnTaps * rowTaps;
      }
    }
    return sum;
  };
  const uint64_t weight = total([](Weight tap) { return tap.Total(); });

  // Mostly it is plain that all truncations together stay below one step of the result.
  const uint32_t droppedMask = (1u << droppedBits) - 1;
  const uint64_t truncations = total([&](Weight tap) -> uint32_t {
    return ((tap.coarse & droppedMask) != 0) + ((tap.fine & droppedMask) != 0);
  });
  if (truncations + (1 << kIgnoredSumBits) <= weight >> droppedBits) return true;

  for (uint32_t value = 1; value <= 255; ++value) {
    const uint64_t sum = total([&](Weight tap) { return tap.Times(value, droppedBits); });
    if (ShortAverage(sum, weight, droppedBits) != value) return false;
  }
  return true;
}

/// The bits that the short arithmetic drops from each product; nothing where it would not do.
std::optional<int> ChooseDroppedBits(const PictureShape& source, const PictureShape& destination,
                                     const AxisCoverage& columns, const AxisCoverage& rows) {
  const auto [sourceWidth, sourceHeight] = source.size;
  const auto [width, height] = destination.size;
  const double gathered = height > sourceHeight ? static_cast<double>(sourceWidth) / sourceHeight
                                                : source.pixelAspect * sourceHeight * sourceWidth /
                                                      (destination.pixelAspect * height * width);
  if (!(gathered >= 1.0 / 16 && gathered < 1 << 16)) return std::nullopt;

  // A whole pixel weighs 2^9. It is scaled by the power of two that brings the count of pixels
  // gathered into [32, 256).
  const int magnitude = std::ilogb(gathered);
  const int droppedBits = 9 - (std::clamp(magnitude, 5, 7) - magnitude);

  const std::set<TapPattern> rowPatterns = DistinctPatterns(rows);
  for (const TapPattern& columnPattern : DistinctPatterns(columns)) {
    for (const TapPattern& rowPattern : rowPatterns) {
      if (!KeepsFlatColours(columnPattern, rowPattern, droppedBits)) return std::nullopt;
    }
  }
  return droppedBits;
}

}  // namespace

AreaResampler::AreaResampler(const PictureShape& source, const PictureShape& destination,
                             IndexRange columns, IndexRange rows)
    : columnCoverage_(source.size.width, destination.size.width, Axis::Columns),
      rowCoverage_(source.size.height, destination.size.height, Axis::Rows),
      columns_(columns),
      rows_(rows),
      droppedBits_(ChooseDroppedBits(source, destination, columnCoverage_, rowCoverage_)),
      sums_(columns.Count()),
      row_(rows.begin) {}

void AreaResampler::AccumulateRow(std::span<const Pixel> pixels, int rowCoverage) {
  const int droppedBits = droppedBits_.value_or(0);
  const int firstSource = SourceColumns().begin;
  int column = columns_.begin;
  for (Sum& stored : sums_) {
    // In a copy, because the compiler must assume that the pixels' bytes overlap the sums.
    Sum sum = stored;
    for (const Tap tap : columnCoverage_.TapsOf(column++)) {
      const Weight weight(tap.coverage, rowCoverage);
      const Pixel pixel = pixels[tap.source - firstSource];
      sum.channels[0] += weight.Times(pixel.blue, droppedBits);
      sum.channels[1] += weight.Times(pixel.green, droppedBits);
      sum.channels[2] += weight.Times(pixel.red, droppedBits);
      sum.channels[3] += weight.Times(pixel.alpha, droppedBits);
      sum.weight += weight.Total();
    }
    stored = sum;
  }
}

void AreaResampler::ProduceRow(std::span<Pixel> result) {
  std::ranges::transform(sums_, result.begin(), [droppedBits = droppedBits_](const Sum& sum) {
    // Only a row that is flushed after a sliver of its source has no weight.
    const uint64_t weight = std::max<uint64_t>(sum.weight, 1);
    const auto average = [&](int channel) {
      return droppedBits ? ShortAverage(sum.channels[channel], weight, *droppedBits)
                         : ExactAverage(sum.channels[channel], weight);
    };
    return Pixel{average(0), average(1), average(2), average(3)};
  });
  std::ranges::fill(sums_, Sum{});
  tap_ = 0;
}

}  // namespace loomcast
