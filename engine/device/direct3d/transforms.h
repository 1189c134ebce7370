// Where things stand for Direct3D. Its world is the engine's view space, and its camera stays at
// the origin, looking along z with y up; `ObjectToViewMatrix` places each object.
//
// The matrices are the engine's kind, for column vectors. Direct3D takes them transposed.
#pragma once

#include <vector>

#include "engine/core/matrix.h"
#include "engine/device/device_mesh.h"
#include "engine/image/surface.h"

namespace loomcast {

/// Always in perspective. The projection window's height fills the target's.
Matrix4 D3DProjectionMatrix(PixelSize target);

/// Triangles that can be drawn in one go.
struct TriangleRun {
  PartStyle style;
  /// Direct3D lights only the side that the normals point to, so these must be turned round.
  bool seenFromBehind = false;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
};

/// Joins the neighbouring parts that have one style and show the eye the same side.
std::vector<TriangleRun> SplitByFacing(const DeviceMesh& mesh, ModelId model,
                                       const Matrix4& objectToView);

}  // namespace loomcast
