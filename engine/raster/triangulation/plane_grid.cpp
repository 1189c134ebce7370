#include "engine/raster/triangulation/plane_grid.h"

#include <cfloat>

namespace loomcast {

PlaneGrid::PlaneGrid(int droppedAxis, Vec2d low, Vec2d high, size_t cellsWanted)
    : droppedAxis_(droppedAxis), low_(low) {
  // Square cells: as many as wanted over the box's area, and no more than wanted along a thin box.
  const double width = std::max(high.x - low.x, 0.0), height = std::max(high.y - low.y, 0.0);
  const double wanted = static_cast<double>(std::max<size_t>(cellsWanted, 1));
  size_ = std::max({std::sqrt(width * height / wanted), std::max(width, height) / wanted, DBL_MIN});
  if (!std::isfinite(size_)) size_ = DBL_MAX;
  columns_ = ClampedIndex(width / size_, INT32_MAX) + 1;
  rows_ = ClampedIndex(height / size_, INT32_MAX) + 1;
}

int PlaneGrid::DroppedAxis(Vec3 normal) {
  const float x = std::abs(normal.x), y = std::abs(normal.y), z = std::abs(normal.z);
  if (x > y && x > z) return 0;
  return y > z ? 1 : 2;
}

Vec2d PlaneGrid::Project(int droppedAxis, Vec3 p) {
  return {p[droppedAxis == 0 ? 1 : 0], p[droppedAxis == 2 ? 1 : 2]};
}

}  // namespace loomcast
