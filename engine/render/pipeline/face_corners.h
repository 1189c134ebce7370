// Large faces lit per vertex are lit at the four corners of their bounding rectangle in view space
// and their corner colours interpolated from those, which costs four lightings per face instead of
// one per corner.
#pragma once

#include <array>
#include <optional>

#include "engine/core/matrix.h"
#include "engine/render/pipeline/vertex_lighting.h"
#include "engine/scene/geometry/geometry_records.h"

namespace loomcast {

/// The rectangle in view x and y, and the lighting at its corners: (min, min), (max, min),
/// (min, max), (max, max).
struct FaceCornerColours {
  float minX = 0, minY = 0, width = 0, height = 0;
  std::array<VertexLight, 4> corners{};
};

/// Whether face `polygon` (with its contours) is lit at its rectangle's corners.
bool NeedsCornerLighting(const MeshView& mesh, int polygon, bool faceNormalAtCorners);

/// Nothing for a face seen edge-on or too thin, whose corners must each be lit.
std::optional<FaceCornerColours> LightFaceCorners(VertexLighter& lighter, const MeshView& mesh,
                                                  const Matrix4& objectView, size_t firstCorner,
                                                  size_t endCorner, Vec3 normal,
                                                  const FloatColour& base, uint32_t textureFlags);

/// Bilinear in the rectangle, each step truncated.
VertexLight InterpolateFaceCornerColour(const FaceCornerColours& record, Vec3 point);

}  // namespace loomcast
