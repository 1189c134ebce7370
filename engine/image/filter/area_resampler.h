// The area-averaging resampler behind `ScaleFilter` and `ScalingSurface`.
//
// It knows nothing of surfaces or row direction: source rows go in numbered from 0, and destination
// rows come out as they are completed. All per-pixel work is on integers, and a destination pixel
// does not depend on which other pixels are computed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/image/filter/axis_coverage.h"
#include "engine/image/filter/scale_geometry.h"
#include "engine/image/pixel.h"

namespace loomcast {

class AreaResampler {
 public:
  /// Computes the given columns and rows of the destination: neither empty, both inside it.
  AreaResampler(const PictureShape& source, const PictureShape& destination, IndexRange columns,
                IndexRange rows);

  /// The part of the source that is needed.
  IndexRange SourceColumns() const { return columnCoverage_.SourcesOf(columns_); }
  IndexRange SourceRows() const { return rowCoverage_.SourcesOf(rows_); }

  /// Takes the `SourceColumns` of the next source row. For each destination row that this
  /// completes, fills `result` and calls `deliver(row)`, which must leave `result` as it is.
  template <typename Deliver>
  void TakeSourceRow(int sourceRow, std::span<const Pixel> pixels, std::span<Pixel> result,
                     Deliver deliver) {
    bool resultIsThisRow = false;
    while (row_ < rows_.end) {
      const std::span<const Tap> taps = rowCoverage_.TapsOf(row_);
      if (taps[tap_].source != sourceRow) return;

      // When enlarging, most destination rows merely repeat the one before.
      const bool sole = taps.size() == 1 && taps[0].coverage == Tap::kFullCoverage;
      if (!sole || !resultIsThisRow) {
        AccumulateRow(pixels, taps[tap_].coverage);
        if (++tap_ < taps.size()) return;
        ProduceRow(result);
      }
      resultIsThisRow = sole;
      deliver(row_++);
    }
  }

  /// Delivers what there is of an unfinished row, when the source ends early.
  template <typename Deliver>
  void FlushOpenRow(std::span<Pixel> result, Deliver deliver) {
    if (tap_ == 0) return;
    ProduceRow(result);
    deliver(row_++);
  }

  /// Readies it for the first row again; an open row must have been flushed.
  void Rewind() { row_ = rows_.begin; }

 private:
  /// The weighted sum of one destination pixel.
  struct Sum {
    std::array<uint64_t, 4> channels{};
    uint64_t weight = 0;
  };

  void AccumulateRow(std::span<const Pixel> pixels, int rowCoverage);
  void ProduceRow(std::span<Pixel> result);

  AxisCoverage columnCoverage_;
  AxisCoverage rowCoverage_;
  IndexRange columns_;
  IndexRange rows_;
  /// The low bits that each product loses; none where sums are exact and rounded to nearest.
  std::optional<int> droppedBits_;
  std::vector<Sum> sums_;
  /// The open destination row, and how many of its taps are in the sums.
  int row_;
  size_t tap_ = 0;
};

}  // namespace loomcast
