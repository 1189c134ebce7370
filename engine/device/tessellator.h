// Cuts faces into triangles with GLU, which needs no OpenGL context for it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/vector.h"

namespace loomcast {

class Tessellator {
 public:
  /// Null when memory is short.
  static std::unique_ptr<Tessellator> Create();
  virtual ~Tessellator() = default;

  /// Indices into `points`, three to a triangle, valid until the next call. The contours follow one
  /// another in `points`, which must be finite; what an odd number of them enclose is inside. The
  /// triangles wind like the face. Where contours cross, the nearest point stands in for the
  /// crossing. An error of the library is shown to the user.
  virtual std::span<const uint32_t> Triangulate(std::span<const Vec3> points,
                                                std::span<const size_t> contourSizes) = 0;
};

}  // namespace loomcast
