#include "engine/image/colour_tree.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace loomcast {
namespace {

constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;
constexpr int kLastCell = ColourCell::kSide - 1;

}  // namespace

void ColourHistogram::Add(Pixel colour) {
  if (counts_.empty()) {
    counts_.resize(ColourCell::kCount);
    occupancy_.resize(ColourCell::kSide * ColourCell::kSide);
  }
  const int index = ColourCell::Of(colour).Index();
  uint32_t& count = counts_[index];
  if (count == 0) {
    ++occupiedCells_;
    occupancy_[index / ColourCell::kSide] |= 1u << index % ColourCell::kSide;
  }
  if (count < std::numeric_limits<uint32_t>::max()) ++count;
}

/// The cells of one node, both corners included.
struct ColourTree::Box {
  ColourCell low{};
  ColourCell high{{kLastCell, kLastCell, kLastCell}};
  /// How much the box wants splitting. Of an inner node: the most that one of its leaves does.
  int64_t priority = 0;
  int parent = -1;

  void Shrink(const ColourHistogram& histogram);
  int LongestAxis() const;

  Pixel Centre() const {
    const auto middle = [this](int axis) { return (low.axes[axis] + high.axes[axis]) << 2; };
    return Pixel::FromRgb(middle(kRed), middle(kGreen), middle(kBlue));
  }
};

/// Closes the box in on its occupied cells, of which it must have one, and weighs it.
void ColourTree::Box::Shrink(const ColourHistogram& histogram) {
  const uint32_t blueMask = (~0u << low.axes[kBlue]) & (~0u >> (kLastCell - high.axes[kBlue]));
  ColourCell newLow = high;
  ColourCell newHigh = low;
  int64_t pixels = 0;
  for (int red = low.axes[kRed]; red <= high.axes[kRed]; ++red) {
    for (int green = low.axes[kGreen]; green <= high.axes[kGreen]; ++green) {
      uint32_t blues = histogram.OccupiedBlues(red, green) & blueMask;
      for (; blues != 0; blues &= blues - 1) {
        const ColourCell cell{{red, green, std::countr_zero(blues)}};
        for (const int axis : {kRed, kGreen, kBlue}) {
          newLow.axes[axis] = std::min(newLow.axes[axis], cell.axes[axis]);
          newHigh.axes[axis] = std::max(newHigh.axes[axis], cell.axes[axis]);
        }
        // Black is mostly background, so it earns its box no further entries.
        pixels += cell.Index() == 0 ? -1 : int64_t{histogram.CountAt(cell)};
      }
    }
  }
  low = newLow;
  high = newHigh;
  // A single cell cannot be split, so it must rank below every box that can.
  priority = low.axes == high.axes ? 1 : std::max<int64_t>(pixels, 2);
}

int ColourTree::Box::LongestAxis() const {
  return std::ranges::max({kGreen, kRed, kBlue}, {},
                          [this](int axis) { return high.axes[axis] - low.axes[axis]; });
}

ColourTree::ColourTree(const ColourHistogram& histogram, int leafCount) : nodes_(1) {
  std::vector<Box> boxes(1);
  boxes[0].Shrink(histogram);

  for (int leaves = 1; leaves < leafCount; ++leaves) {
    // Descend to the leaf with the most pixels.
    int node = 0;
    while (nodes_[node].axis >= 0) {
      const int lower = nodes_[node].link;
      node = boxes[lower + 1].priority >= boxes[lower].priority ? lower + 1 : lower;
    }

    // Halve it along its longest side.
    Box lower = boxes[node];
    lower.parent = node;
    Box upper = lower;
    const int axis = lower.LongestAxis();
    const int split = (lower.low.axes[axis] + lower.high.axes[axis]) / 2;
    lower.high.axes[axis] = split;
    upper.low.axes[axis] = split + 1;
    lower.Shrink(histogram);
    upper.Shrink(histogram);
    nodes_[node] = {axis, split, static_cast<int>(boxes.size())};
    boxes.insert(boxes.end(), {lower, upper});
    nodes_.resize(boxes.size());

    // Carry the new priorities up to the root.
    for (; node >= 0; node = boxes[node].parent) {
      const int child = nodes_[node].link;
      boxes[node].priority = std::max(boxes[child].priority, boxes[child + 1].priority);
    }
  }
  NumberLeaves(boxes, 0);
}

// Each split halves a side of 32 cells, so this and `Search` recurse at most 15 deep.
void ColourTree::NumberLeaves(const std::vector<Box>& boxes, int node) {
  if (nodes_[node].axis < 0) {
    nodes_[node].link = static_cast<int>(colours_.size());
    colours_.push_back(boxes[node].Centre());
    return;
  }
  NumberLeaves(boxes, nodes_[node].link);
  NumberLeaves(boxes, nodes_[node].link + 1);
}

struct ColourTree::Match {
  int index = 0;
  int squaredDistance = std::numeric_limits<int>::max();
};

uint8_t ColourTree::FindNearestIndex(ColourCell cell) const {
  Match best;
  Search(0, cell, best);
  return static_cast<uint8_t>(best.index);
}

void ColourTree::Search(int node, ColourCell cell, Match& best) const {
  const auto [axis, split, link] = nodes_[node];
  if (axis < 0) {
    const int distance = cell.SquaredDistanceTo(ColourCell::Of(colours_[link]));
    if (distance < best.squaredDistance) best = {link, distance};
    return;
  }
  // The cell's own side first; the other only while it could hold something as near.
  const int offset = cell.axes[axis] - split;
  Search(offset > 0 ? link + 1 : link, cell, best);
  if (offset * offset <= best.squaredDistance) Search(offset > 0 ? link : link + 1, cell, best);
}

}  // namespace loomcast
