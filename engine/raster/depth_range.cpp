#include "engine/raster/depth_range.h"

#include <algorithm>
#include <cmath>

namespace loomcast {

namespace {

enum class DepthClipStage { MinX, MaxY, MaxX, MinY, Near };

/// Below this a difference of plane values is taken as this, with its sign.
constexpr double kSmallestPlaneStep = 1e-10;
/// Under a perspective camera depths nearer than this are taken at it.
constexpr double kNearestPerspectiveZ = 0.0001;

}  // namespace

DepthRangeFinder::DepthRangeFinder(bool perspective, double nearClip)
    : perspective_(perspective), nearClip_(nearClip) {}

void DepthRangeFinder::Reset() {
  for (Stage& stage : stages_) stage.started = false;
}

double DepthRangeFinder::PlaneValue(int stage, Vec3 p) const {
  // The side planes are the 45-degree planes x = +-z, y = +-z of the unit frustum, or the unit
  // box of an orthographic camera.
  const double w = perspective_ ? p.z : 1.0;
  switch (static_cast<DepthClipStage>(stage)) {
    case DepthClipStage::MinX:
      return p.x + w;
    case DepthClipStage::MaxY:
      return w - p.y;
    case DepthClipStage::MaxX:
      return w - p.x;
    case DepthClipStage::MinY:
      return p.y + w;
    case DepthClipStage::Near:
      return p.z - nearClip_;
  }
  return 0;
}

void DepthRangeFinder::Widen(double eyeZ) {
  const double depth = perspective_ ? -(1.0 / std::max(eyeZ, kNearestPerspectiveZ)) : eyeZ;
  extent_.nearest = std::min(extent_.nearest, depth);
  extent_.farthest = std::max(extent_.farthest, depth);
}

void DepthRangeFinder::Feed(int firstStage, Vec3 firstPoint) {
  // A point can make two (a crossing, then itself) at each stage. Pending points wait on a small
  // stack, pushed in reverse so that each point's consequences come before the next point's.
  struct Pending {
    int stage;
    Vec3 point;
  };
  std::array<Pending, 2 * kStageCount + 2> pending;
  size_t count = 0;
  pending[count++] = {firstStage, firstPoint};
  while (count > 0) {
    const auto [index, v] = pending[--count];
    Stage& stage = stages_[static_cast<size_t>(index)];
    const double fv = PlaneValue(index, v);
    const bool inside = fv >= 0;
    if (!stage.started) {
      stage = {.started = true, .previousInside = inside, .first = v, .previous = v};
      continue;
    }
    const bool isNear = index == static_cast<int>(DepthClipStage::Near);
    const bool crosses = inside != stage.previousInside;
    Vec3 crossing;
    if (crosses && !isNear) {
      double step = fv - PlaneValue(index, stage.previous);
      if (std::abs(step) <= kSmallestPlaneStep) step = std::copysign(kSmallestPlaneStep, step);
      crossing = v + (stage.previous - v) * (fv / step);
    }
    stage.previous = v;
    stage.previousInside = inside;
    if (isNear) {
      // The crossing of the near plane lies at the near distance.
      if (crosses) Widen(nearClip_);
      if (inside) Widen(v.z);
      continue;
    }
    if (inside) pending[count++] = {index + 1, v};
    if (crosses) pending[count++] = {index + 1, crossing};
  }
}

void DepthRangeFinder::AddVertex(Vec3 eyePoint) { Feed(0, eyePoint); }

void DepthRangeFinder::Flush() {
  for (int index = 0; index < kStageCount; ++index) {
    const Stage& stage = stages_[static_cast<size_t>(index)];
    if (stage.started) Feed(index, stage.first);
  }
}

}  // namespace loomcast
