// The quantiser behind `Palette`: a histogram over the colour cube at 5 bits per channel, and the
// tree of boxes that cuts the cube into palette entries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/image/pixel.h"

namespace loomcast {

/// A cell of the 32 x 32 x 32 colour cube: red, green, blue.
struct ColourCell {
  static constexpr int kSide = 32;
  static constexpr int kCount = kSide * kSide * kSide;

  std::array<int, 3> axes{};

  static constexpr ColourCell Of(Pixel colour) {
    return {{colour.red >> 3, colour.green >> 3, colour.blue >> 3}};
  }

  constexpr int Index() const { return (axes[0] * kSide + axes[1]) * kSide + axes[2]; }

  constexpr int SquaredDistanceTo(ColourCell other) const {
    const int red = axes[0] - other.axes[0];
    const int green = axes[1] - other.axes[1];
    const int blue = axes[2] - other.axes[2];
    return red * red + green * green + blue * blue;
  }
};

/// How many pixels fell into each cell. Holds no memory until the first `Add`.
class ColourHistogram {
 public:
  void Add(Pixel colour);
  uint32_t CountAt(ColourCell cell) const { return counts_[cell.Index()]; }
  /// Bit b is set when the cell (red, green, b) has been counted.
  uint32_t OccupiedBlues(int red, int green) const {
    return occupancy_[red * ColourCell::kSide + green];
  }
  int OccupiedCells() const { return occupiedCells_; }

 private:
  std::vector<uint32_t> counts_;
  std::vector<uint32_t> occupancy_;
  int occupiedCells_ = 0;
};

/// A binary partition of the occupied cells. Its leaves, left to right, are the palette entries.
class ColourTree {
 public:
  ColourTree() = default;
  /// Cuts the histogram into `leafCount` boxes: at least 1, at most 256 and its occupied cells.
  ColourTree(const ColourHistogram& histogram, int leafCount);

  bool IsEmpty() const { return nodes_.empty(); }
  /// The centre of each leaf's box.
  const std::vector<Pixel>& Colours() const { return colours_; }
  uint8_t FindNearestIndex(ColourCell cell) const;

 private:
  struct Box;
  struct Match;

  struct Node {
    /// The axis that an inner node splits, or -1 for a leaf.
    int axis = -1;
    /// Cells above this value belong to the upper child.
    int split = 0;
    /// The lower child, which the upper one follows; in a leaf, the palette index.
    int link = 0;
  };

  void NumberLeaves(const std::vector<Box>& boxes, int node);
  void Search(int node, ColourCell cell, Match& best) const;

  std::vector<Node> nodes_;
  std::vector<Pixel> colours_;
};

}  // namespace loomcast
