// Which source pixels feed which destination pixels along one axis, and how much each counts.
#pragma once

#include <span>
#include <vector>

#include "engine/image/filter/scale_geometry.h"

namespace loomcast {

enum class Axis { Columns, Rows };

/// The share of one source pixel in one destination pixel.
struct Tap {
  static constexpr int kFullCoverage = 64;

  int source;
  /// 1 to 64. A source pixel that straddles destination pixels counts by the 64ths of each that it
  /// covers; one that lies inside a single destination pixel counts in full, however small it is.
  int coverage;
};

class AxisCoverage {
 public:
  /// Both lengths are positive.
  AxisCoverage(int sourceLength, int destinationLength, Axis axis);

  int DestinationLength() const { return static_cast<int>(firstTaps_.size()) - 1; }

  /// Never empty, and in the order of the source.
  std::span<const Tap> TapsOf(int destination) const {
    return {taps_.data() + firstTaps_[destination], taps_.data() + firstTaps_[destination + 1]};
  }

  /// The source pixels that a non-empty run of destination pixels draws on.
  IndexRange SourcesOf(IndexRange destinations) const {
    return {TapsOf(destinations.begin).front().source,
            TapsOf(destinations.end - 1).back().source + 1};
  }

 private:
  std::vector<Tap> taps_;
  /// Where each destination pixel's taps start, and the end of the last one's.
  std::vector<int> firstTaps_;
};

}  // namespace loomcast
