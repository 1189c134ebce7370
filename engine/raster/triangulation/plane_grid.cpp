#include "engine/raster/triangulation/plane_grid.h"

#include <cfloat>

namespace loomcast {

PlaneGrid::PlaneGrid(int droppedAxis, Vec2d low, Vec2d high, double cellSize, size_t cellLimit)
    : droppedAxis_(droppedAxis), low_(low) {
  // No more cells than the limit over the box's area, nor along a thin box.
  const double width = std::max(high.x - low.x, 0.0), height = std::max(high.y - low.y, 0.0);
  const double limit = static_cast<double>(std::max<size_t>(cellLimit, 1));
  size_ = std::max({std::isfinite(cellSize) ? cellSize : 0, std::sqrt(width * height / limit),
                    std::max(width, height) / limit, DBL_MIN});
  if (!std::isfinite(size_)) size_ = DBL_MAX;
  columns_ = ClampedIndex(width / size_, INT32_MAX) + 1;
  rows_ = ClampedIndex(height / size_, INT32_MAX) + 1;
  CountBlocks();
}

void PlaneGrid::CountBlocks() {
  levels_ = 2;
  while (levels_ < kMostLevels && (LevelColumns(levels_ - 1) > 1 || LevelRows(levels_ - 1) > 1)) {
    ++levels_;
  }
  levelStart_[0] = 0;
  for (int level = 0; level < levels_; ++level) {
    levelStart_[level + 1] =
        levelStart_[level] + static_cast<uint32_t>(LevelColumns(level) * LevelRows(level));
  }
}

bool PlaneGrid::MayPassNear(int level, Cell block, Vec2d a, Vec2d b, double margin) const {
  // The block widened by the margin holds every point within it of the block. The segment misses
  // that square only where the two are apart across, along, or across the segment's own line.
  const double size = BlockSize(level);
  const double x0 = low_.x + block.column * size - margin;
  const double x1 = low_.x + (block.column + 1) * size + margin;
  const double y0 = low_.y + block.row * size - margin;
  const double y1 = low_.y + (block.row + 1) * size + margin;
  if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 ||
      std::min(a.y, b.y) > y1) {
    return false;
  }
  const Vec2d along = b - a;
  const auto side = [&](double x, double y) { return Cross(along, Vec2d{x, y} - a); };
  const double s0 = side(x0, y0), s1 = side(x1, y0), s2 = side(x0, y1), s3 = side(x1, y1);
  return std::min({s0, s1, s2, s3}) <= 0 && std::max({s0, s1, s2, s3}) >= 0;
}

int PlaneGrid::DroppedAxis(Vec3 normal) {
  const float x = std::abs(normal.x), y = std::abs(normal.y), z = std::abs(normal.z);
  if (x > y && x > z) return 0;
  return y > z ? 1 : 2;
}

Vec2d PlaneGrid::Project(int droppedAxis, Vec3 p) {
  return {p[droppedAxis == 0 ? 1 : 0], p[droppedAxis == 2 ? 1 : 2]};
}

namespace {

double PointSegmentDistance(Vec2d p, Vec2d a, Vec2d b) {
  const Vec2d ab = b - a;
  const double lengthSquared = Dot(ab, ab);
  const double t = lengthSquared > 0 ? std::clamp(Dot(p - a, ab) / lengthSquared, 0.0, 1.0) : 0;
  const Vec2d offset = p - (a + ab * t);
  return std::sqrt(Dot(offset, offset));
}

/// Twice the signed area of the triangle a, b, c.
double Turn(Vec2d a, Vec2d b, Vec2d c) { return Cross(b - a, c - a); }

}  // namespace

double SegmentDistance(Vec2d a0, Vec2d a1, Vec2d b0, Vec2d b1) {
  const double t0 = Turn(a0, a1, b0), t1 = Turn(a0, a1, b1);
  const double t2 = Turn(b0, b1, a0), t3 = Turn(b0, b1, a1);
  if (((t0 < 0 && t1 > 0) || (t0 > 0 && t1 < 0)) && ((t2 < 0 && t3 > 0) || (t2 > 0 && t3 < 0))) {
    return 0;
  }
  return std::min({PointSegmentDistance(a0, b0, b1), PointSegmentDistance(a1, b0, b1),
                   PointSegmentDistance(b0, a0, a1), PointSegmentDistance(b1, a0, a1)});
}

}  // namespace loomcast
