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

  /// The grid over the same box with cells twice as wide, from the same low corner: its cell
  /// (c, r) covers this grid's cells 2c and 2c + 1 across by 2r and 2r + 1 along, where they
  /// exist, and a point's cell there is its cell here with both numbers halved.
  [[nodiscard]] PlaneGrid Coarser() const;

  [[nodiscard]] int32_t Columns() const { return columns_; }
  [[nodiscard]] int32_t Rows() const { return rows_; }
  [[nodiscard]] uint32_t CellCount() const { return static_cast<uint32_t>(columns_ * rows_); }
  /// The side of a cell, in projected units.
  [[nodiscard]] double CellSize() const { return size_; }

  [[nodiscard]] Cell CellOf(Vec2d p) const {
    return {ClampedIndex((p.x - low_.x) / size_, columns_),
            ClampedIndex((p.y - low_.y) / size_, rows_)};
  }
  [[nodiscard]] uint32_t IndexOf(Cell cell) const {
    return static_cast<uint32_t>(cell.row * columns_ + cell.column);
  }
  [[nodiscard]] Cell CellAt(uint32_t index) const {
    return {static_cast<int32_t>(index % static_cast<uint32_t>(columns_)),
            static_cast<int32_t>(index / static_cast<uint32_t>(columns_))};
  }

  /// False only where no point of the cell lies within `margin` of the segment from `a` to `b`,
  /// both in the box. The margin must cover the rounding of the points' cells.
  [[nodiscard]] bool MayPassNear(Cell cell, Vec2d a, Vec2d b, double margin) const;

  /// Calls `visit(index)` once for every cell that holds a point within `margin` of the segment
  /// from `a` to `b`, and perhaps for a few more: column by column from the one of `a`, and in each
  /// column from `a`'s side, until `visit` returns false.
  template <typename Visit>
  void ForEachCellNear(Vec2d a, Vec2d b, double margin, Visit&& visit) const;

  /// Calls `visit(index)` for the cells at exactly `ring` cells from `centre` across or along, the
  /// centre itself being ring 0. False, with no call, once the ring lies wholly off the grid.
  template <typename Visit>
  bool ForEachCellOnRing(Cell centre, int32_t ring, Visit&& visit) const;

 private:
  static int32_t ClampedIndex(double cells, int32_t count) {
    // NaN and the far side of the box both land on the border.
    if (!(cells >= 0)) return 0;
    return cells >= count ? count - 1 : static_cast<int32_t>(cells);
  }

  int droppedAxis_ = 2;
  Vec2d low_;
  double size_ = 1;
  int32_t columns_ = 1, rows_ = 1;
};

/// The distance between the segments from `a0` to `a1` and from `b0` to `b1`: 0 where they cross.
[[nodiscard]] double SegmentDistance(Vec2d a0, Vec2d a1, Vec2d b0, Vec2d b1);

template <typename Visit>
void PlaneGrid::ForEachCellNear(Vec2d a, Vec2d b, double margin, Visit&& visit) const {
  const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  const int32_t low = CellOf({minX - margin, 0}).column, high = CellOf({maxX + margin, 0}).column;
  const bool leftwards = b.x < a.x, downwards = b.y < a.y;
  const double dx = b.x - a.x;
  for (int32_t k = 0; k <= high - low; ++k) {
    const int32_t column = leftwards ? high - k : low + k;
    // The part of the segment whose x lies within the margin of this column, then its y extent.
    // The border columns reach on past the box.
    const double x0 = column == 0 ? minX : std::max(minX, low_.x + column * size_ - margin);
    const double x1 =
        column == columns_ - 1 ? maxX : std::min(maxX, low_.x + (column + 1) * size_ + margin);
    double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (dx != 0) {
      const double t0 = std::clamp((x0 - a.x) / dx, 0.0, 1.0);
      const double t1 = std::clamp((x1 - a.x) / dx, 0.0, 1.0);
      const double ya = a.y + (b.y - a.y) * t0, yb = a.y + (b.y - a.y) * t1;
      y0 = std::min(ya, yb);
      y1 = std::max(ya, yb);
    }
    const int32_t bottom = CellOf({0, y0 - margin}).row, top = CellOf({0, y1 + margin}).row;
    for (int32_t r = 0; r <= top - bottom; ++r) {
      if (!visit(IndexOf({column, downwards ? top - r : bottom + r}))) return;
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

}  // namespace loomcast
