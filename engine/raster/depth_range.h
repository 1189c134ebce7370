// The depth range of what a frame can see, measured before its first line so that 16-bit depth
// codes spend their range on the visible scene.
//
// Polygons go in one at a time, vertex by vertex, in eye space (z grows away from the eye). Each
// passes through five streaming clip stages: the four sides of the view volume, then the near
// plane. Every point that survives the near stage widens the range; under a perspective camera
// the depth is taken as -1/z, the form that depth codes use.
#pragma once

#include <array>

#include "engine/core/vector.h"

namespace loomcast {

/// Nearest and farthest depth seen; empty (near above far) until a point arrives.
struct SceneDepthExtent {
  double nearest = 1e33;
  double farthest = -1e33;
};

class DepthRangeFinder {
 public:
  /// `nearClip` is the projection's near clip distance (eye z).
  DepthRangeFinder(bool perspective, double nearClip);

  /// Starts a polygon.
  void Reset();
  void AddVertex(Vec3 eyePoint);
  /// Closes the polygon: each started stage takes its own first vertex again.
  void Flush();

  const SceneDepthExtent& Extent() const { return extent_; }

 private:
  static constexpr int kStageCount = 5;
  struct Stage {
    bool started = false;
    bool previousInside = false;
    Vec3 first;
    Vec3 previous;
  };

  /// At least 0 inside stage `stage`.
  double PlaneValue(int stage, Vec3 point) const;
  /// Runs one point through the stages from `stage` on, without recursion.
  void Feed(int stage, Vec3 point);
  void Widen(double eyeZ);

  bool perspective_;
  double nearClip_;
  std::array<Stage, kStageCount> stages_{};
  SceneDepthExtent extent_;
};

}  // namespace loomcast
