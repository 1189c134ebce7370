// Square cells over a flat polygon, for finding what lies near a point or a segment without looking
// at everything. The polygon is seen along the axis on which its normal is largest, and that
// coordinate is dropped: distances shrink under the projection and never grow, so whatever is near
// in space is near on the grid, and a distance on the grid is a lower bound of the distance in
// space.
//
// Cells are numbered row by row from the low corner of the box; points outside the box belong to
// the nearest cell on its border.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/core/vector.h"

namespace loomcast {

class PlaneGrid {
 public:
  struct Cell {
    int32_t column = 0;
    int32_t row = 0;
  };

  PlaneGrid() = default;

  /// Square cells over the box from `low` to `high`, in projected units: of side `cellSize` where
  /// no more than about `cellLimit` of them cover the box, else larger.
  PlaneGrid(int droppedAxis, Vec2d low, Vec2d high, double cellSize, size_t cellLimit);

  /// The axis a polygon with this normal is seen along.
  [[nodiscard]] static int DroppedAxis(Vec3 normal);

  /// `p` seen along `droppedAxis`.
  [[nodiscard]] static Vec2d Project(int droppedAxis, Vec3 p);
  [[nodiscard]] Vec2d Project(Vec3 p) const { return Project(droppedAxis_, p); }

  [[nodiscard]] int32_t Columns() const { return columns_; }
  [[nodiscard]] int32_t Rows() const { return rows_; }
  [[nodiscard]] uint32_t CellCount() const { return static_cast<uint32_t>(columns_ * rows_); }
  /// The side of a cell, in projected units.
  [[nodiscard]] double CellSize() const { return size_; }

  [[nodiscard]] Cell CellOf(Vec2d p) const { return BlockOf(0, p); }
  [[nodiscard]] uint32_t IndexOf(Cell cell) const {
    return static_cast<uint32_t>(cell.row * columns_ + cell.column);
  }
  [[nodiscard]] Cell CellAt(uint32_t index) const {
    return {static_cast<int32_t>(index % static_cast<uint32_t>(columns_)),
            static_cast<int32_t>(index / static_cast<uint32_t>(columns_))};
  }

  /// The point that is seen at `q`, `height` above the plane through `origin` with the unit
  /// `normal`: the inverse of `Project` on that plane, for a normal not across the dropped axis.
  [[nodiscard]] Vec3d Lift(Vec2d q, double height, Vec3d origin, Vec3d normal) const {
    const int first = droppedAxis_ == 0 ? 1 : 0, second = droppedAxis_ == 2 ? 1 : 2;
    Vec3d p;
    p[first] = q.x;
    p[second] = q.y;
    p[droppedAxis_] = origin[droppedAxis_] + (height - normal[first] * (q.x - origin[first]) -
                                              normal[second] * (q.y - origin[second])) /
                                                 normal[droppedAxis_];
    return p;
  }

  /// Calls `visit(index)` for the cells at exactly `ring` cells from `centre` across or along, the
  /// centre itself being ring 0. False, with no call, once the ring lies wholly off the grid.
  template <typename Visit>
  bool ForEachCellOnRing(Cell centre, int32_t ring, Visit&& visit) const;

  /// How many cells of the grid lie from `first` to `last` rings from `centre`.
  [[nodiscard]] uint64_t CellsInRings(Cell centre, int32_t first, int32_t last) const {
    return CellsWithin(centre, last) - CellsWithin(centre, first - 1);
  }

  /// The last ring round `centre` that holds a cell of the grid.
  [[nodiscard]] int32_t LastRing(Cell centre) const {
    return std::max(
        {centre.column, columns_ - 1 - centre.column, centre.row, rows_ - 1 - centre.row});
  }

  // Blocks of cells, so that a search can pass over a stretch of the grid at once, or keep what is
  // too large for a cell. Level 0 is the cells themselves; a block of level k + 1 is the 2 x 2
  // blocks of level k from an even column and row, fewer on the grid's far border; there is at
  // least one level above the cells, and the last level is one block over the whole grid. The
  // blocks of a level are square cells 2^k times as wide from the same low corner, so a point's
  // block is its cell with both numbers shifted down k places. A block is named by its column and
  // row among the blocks of its level, and the blocks of all levels are numbered one level after
  // another, those of level 0 as their cells.

  /// Levels enough for a grid of 2^31 cells across.
  static constexpr int kMostLevels = 32;

  [[nodiscard]] int Levels() const { return levels_; }
  [[nodiscard]] int32_t LevelColumns(int level) const { return ((columns_ - 1) >> level) + 1; }
  [[nodiscard]] int32_t LevelRows(int level) const { return ((rows_ - 1) >> level) + 1; }
  /// The side of a block of the level, in projected units: the cells' doubled `level` times, which
  /// is exact, or infinite past the largest double.
  [[nodiscard]] double BlockSize(int level) const {
    return size_ * static_cast<double>(uint64_t{1} << level);
  }
  [[nodiscard]] uint32_t BlockCount() const { return levelStart_[levels_]; }
  [[nodiscard]] uint32_t BlockIndex(int level, Cell block) const {
    return levelStart_[level] +
           static_cast<uint32_t>(block.row * LevelColumns(level) + block.column);
  }
  /// The block of the level that holds `p`; points outside the box belong to the nearest on its
  /// border.
  [[nodiscard]] Cell BlockOf(int level, Vec2d p) const {
    const double size = BlockSize(level);
    return {ClampedIndex((p.x - low_.x) / size, LevelColumns(level)),
            ClampedIndex((p.y - low_.y) / size, LevelRows(level))};
  }

  /// False only where no point of the block lies within `margin` of the segment from `a` to `b`,
  /// both in the box. The margin must cover the rounding of the points' blocks.
  [[nodiscard]] bool MayPassNear(int level, Cell block, Vec2d a, Vec2d b, double margin) const;

  /// Calls `visit(block)` once for every block of the level that holds a point within `margin` of
  /// the segment from `a` to `b`, and perhaps for a few more: column by column from the one of `a`,
  /// and in each column from `a`'s side, until `visit` returns false.
  template <typename Visit>
  void ForEachBlockNear(int level, Vec2d a, Vec2d b, double margin, Visit&& visit) const;

  /// Calls `visit(child)` for each block of level `level` - 1 within the block `block`.
  template <typename Visit>
  void ForEachChild(int level, Cell block, Visit&& visit) const;

  /// Calls `visit(index)` for the cells from `first` to `last` rings from `centre`, in no set
  /// order, but passes over every block, of any level, for which `enter(level, index)` is false.
  template <typename Enter, typename Visit>
  void ForEachCellInRings(Cell centre, int32_t first, int32_t last, Enter&& enter,
                          Visit&& visit) const;

 private:
  static int32_t ClampedIndex(double cells, int32_t count) {
    // NaN and the far side of the box both land on the border.
    if (!(cells >= 0)) return 0;
    return cells >= count ? count - 1 : static_cast<int32_t>(cells);
  }

  void CountBlocks();
  /// The cells of the grid no more than `ring` rings from `centre`.
  [[nodiscard]] uint64_t CellsWithin(Cell centre, int32_t ring) const {
    if (ring < 0) return 0;
    const auto span = [ring](int32_t middle, int32_t count) {
      const int64_t low = std::max<int64_t>(int64_t{middle} - ring, 0);
      const int64_t high = std::min<int64_t>(int64_t{middle} + ring, count - 1);
      return static_cast<uint64_t>(std::max<int64_t>(high - low + 1, 0));
    };
    return span(centre.column, columns_) * span(centre.row, rows_);
  }

  int droppedAxis_ = 2;
  Vec2d low_;
  double size_ = 1;
  int32_t columns_ = 1, rows_ = 1;
  int levels_ = 1;
  std::array<uint32_t, kMostLevels + 1> levelStart_{0, 1};
};

/// The distance between the segments from `a0` to `a1` and from `b0` to `b1`: 0 where they cross.
[[nodiscard]] double SegmentDistance(Vec2d a0, Vec2d a1, Vec2d b0, Vec2d b1);

template <typename Visit>
void PlaneGrid::ForEachBlockNear(int level, Vec2d a, Vec2d b, double margin, Visit&& visit) const {
  const double size = BlockSize(level);
  const int32_t columns = LevelColumns(level);
  const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  const int32_t low = BlockOf(level, {minX - margin, 0}).column;
  const int32_t high = BlockOf(level, {maxX + margin, 0}).column;
  const bool leftwards = b.x < a.x, downwards = b.y < a.y;
  const double dx = b.x - a.x;
  for (int32_t k = 0; k <= high - low; ++k) {
    const int32_t column = leftwards ? high - k : low + k;
    // The part of the segment whose x lies within the margin of this column, then its y extent.
    // The border columns reach on past the box.
    const double x0 = column == 0 ? minX : std::max(minX, low_.x + column * size - margin);
    const double x1 =
        column == columns - 1 ? maxX : std::min(maxX, low_.x + (column + 1) * size + margin);
    double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (dx != 0) {
      const double t0 = std::clamp((x0 - a.x) / dx, 0.0, 1.0);
      const double t1 = std::clamp((x1 - a.x) / dx, 0.0, 1.0);
      const double ya = a.y + (b.y - a.y) * t0, yb = a.y + (b.y - a.y) * t1;
      y0 = std::min(ya, yb);
      y1 = std::max(ya, yb);
    }
    const int32_t bottom = BlockOf(level, {0, y0 - margin}).row;
    const int32_t top = BlockOf(level, {0, y1 + margin}).row;
    for (int32_t r = 0; r <= top - bottom; ++r) {
      if (!visit(Cell{column, downwards ? top - r : bottom + r})) return;
    }
  }
}

template <typename Visit>
bool PlaneGrid::ForEachCellOnRing(Cell centre, int32_t ring, Visit&& visit) const {
  const int32_t left = centre.column - ring, right = centre.column + ring;
  const int32_t bottom = centre.row - ring, top = centre.row + ring;
  if (left < 0 && right >= columns_ && bottom < 0 && top >= rows_) return false;
  const int32_t from = std::max(left, 0), to = std::min(right, columns_ - 1);
  if (bottom >= 0) {
    for (int32_t column = from; column <= to; ++column) visit(IndexOf({column, bottom}));
  }
  if (top < rows_ && top != bottom) {
    for (int32_t column = from; column <= to; ++column) visit(IndexOf({column, top}));
  }
  const int32_t low = std::max(bottom + 1, 0), high = std::min(top - 1, rows_ - 1);
  for (int32_t row = low; row <= high; ++row) {
    if (left >= 0) visit(IndexOf({left, row}));
    if (right < columns_ && right != left) visit(IndexOf({right, row}));
  }
  return true;
}

template <typename Visit>
void PlaneGrid::ForEachChild(int level, Cell block, Visit&& visit) const {
  const int32_t columns = LevelColumns(level - 1), rows = LevelRows(level - 1);
  for (int32_t row = 2 * block.row; row <= std::min(2 * block.row + 1, rows - 1); ++row) {
    for (int32_t column = 2 * block.column; column <= std::min(2 * block.column + 1, columns - 1);
         ++column) {
      visit(Cell{column, row});
    }
  }
}

template <typename Enter, typename Visit>
void PlaneGrid::ForEachCellInRings(Cell centre, int32_t first, int32_t last, Enter&& enter,
                                   Visit&& visit) const {
  // Depth first from the one block of the last level: at most three siblings wait on each level,
  // and one more block is looked at. The stack's records are left unset until pushed.
  struct Pending {
    int level;
    int32_t column, row;
  };
  std::array<Pending, 3 * kMostLevels + 1> stack;
  size_t size = 0;
  stack[size++] = {levels_ - 1, 0, 0};
  // How far, across or along, the nearest and the furthest of a span of columns or rows lie from
  // the centre's.
  const auto reach = [](int64_t from, int64_t to, int64_t middle) {
    const int64_t nearest = middle < from ? from - middle : middle > to ? middle - to : 0;
    return std::pair{nearest, std::max(std::abs(from - middle), std::abs(to - middle))};
  };
  while (size > 0) {
    const Pending at = stack[--size];
    const Cell block{at.column, at.row};
    // The block's cells on the grid.
    const int64_t side = int64_t{1} << at.level;
    const int64_t left = block.column * side, bottom = block.row * side;
    const auto [nearX, farX] =
        reach(left, std::min<int64_t>(left + side, columns_) - 1, centre.column);
    const auto [nearY, farY] =
        reach(bottom, std::min<int64_t>(bottom + side, rows_) - 1, centre.row);
    // A block is all of a piece, so its cells' rings run without a gap from the nearest to the
    // furthest.
    if (std::max(nearX, nearY) > last || std::max(farX, farY) < first) continue;
    const uint32_t index = BlockIndex(at.level, block);
    if (!enter(at.level, index)) continue;
    if (at.level == 0) {
      visit(index);
      continue;
    }
    ForEachChild(at.level, block, [&](Cell child) {
      stack[size++] = {at.level - 1, child.column, child.row};
    });
  }
}

}  // namespace loomcast
