/*
 * Lights a face at the four corners of its view-space bounding rectangle and blends those results
 * for points inside it, so lighting cost doesn't grow with the corner count. A separate test picks
 * the polygons by total corners and use of face normals. `LightFaceCorners` builds the record that
 * `InterpolateFaceCornerColour` reads; both depend on the same corner order, and only a record
 * that was actually returned may be blended.
 */
#include "engine/render/pipeline/face_corners.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {

bool NeedsCornerLighting(const MeshView& mesh, int polygon, bool faceNormalAtCorners) {
  const int count = static_cast<int>(mesh.polygons.size());
  if (polygon < 0 || polygon >= count) return false;
  int total = mesh.polygons[static_cast<size_t>(polygon)].cornerCount;
  bool allFaceNormals = true;
  int q = polygon + 1;
  for (; q < count && mesh.polygons[static_cast<size_t>(q)].flags.Has(PolygonFlag::FurtherContour);
       ++q) {
    const PolygonRecord& contour = mesh.polygons[static_cast<size_t>(q)];
    // Contours of fewer than three corners count neither towards the total nor against the face
    // normals.
    if (contour.cornerCount < 3) continue;
    total += contour.cornerCount;
    if (!contour.flags.Has(PolygonFlag::Flat)) allFaceNormals = false;
  }
  if (total <= 4) return false;
  // Without further contours the loop has seen no flags, so the caller's answer decides.
  if (q == polygon + 1) allFaceNormals = faceNormalAtCorners;
  if (allFaceNormals) return true;
  // Kept as it has always been: a face whose later polygons are all its contours, which only the
  // first polygon can be.
  return q - count == polygon;
}

std::optional<FaceCornerColours> LightFaceCorners(VertexLighter& lighter, const MeshView& mesh,
                                                  const Matrix4& objectView, size_t firstCorner,
                                                  size_t endCorner, Vec3 normal,
                                                  const FloatColour& base, uint32_t textureFlags) {
  // The plane is solved for z below by dividing by `normal.z`, so a face seen edge-on gets no
  // record.
  if (std::abs(normal.z) < 0.00005f || endCorner > mesh.corners.size() ||
      firstCorner >= endCorner) {
    return std::nullopt;
  }
  Vec3 first;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t c = firstCorner; c < endCorner; ++c) {
    const uint16_t vertex = mesh.corners[c].vertex;
    if (vertex >= mesh.vertices.size()) return std::nullopt;
    const Vec3 p = objectView.TransformPoint(mesh.vertices[vertex]);
    if (c == firstCorner) {
      first = p;
      minX = maxX = p.x;
      minY = maxY = p.y;
    } else {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  FaceCornerColours record{minX, minY, maxX - minX, maxY - minY, {}};
  // The blend divides by both extents.
  if (record.width < 0.00005f || record.height < 0.00005f) return std::nullopt;
  const double planeD = Dot(normal, first);
  const std::array<Vec2, 4> points = {Vec2{minX, minY}, Vec2{maxX, minY}, Vec2{minX, maxY},
                                      Vec2{maxX, maxY}};
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2 xy = points[i];
    // `normal` must be in view space like `first`. With normal (0, 0.6, 0.8) and `first` (0, 0,
    // 10), `planeD` is 8, and y = 4 gives z = (8 - 2.4) / 0.8 = 7.
    const double z = (planeD - double{normal.x} * xy.x - double{normal.y} * xy.y) / normal.z;
    record.corners[i] = lighter.Light(MakeVec3(xy.x, xy.y, z), normal, normal, base, textureFlags);
  }
  return record;
}

VertexLight InterpolateFaceCornerColour(const FaceCornerColours& record, Vec3 point) {
  const double u = (point.x - record.minX) / record.width;
  const double v = (point.y - record.minY) / record.height;
  // Along x on both sides first, then along y: 10, 20, 30, 60 at u = v = 0.5 give 15 and 45, then
  // 30.
  const auto blend = [u, v](int c0, int c1, int c2, int c3) {
    const int bottom = Truncate(c0 + u * (c1 - c0));
    const int top = Truncate(c2 + u * (c3 - c2));
    // A point outside the rectangle extrapolates; the clamp stops the result wrapping in 16 bits.
    return static_cast<uint16_t>(std::clamp(Truncate(bottom + v * (top - bottom)), 0, 0xFFFF));
  };
  const auto& k = record.corners;
  VertexLight result;
  for (int c = 0; c < 3; ++c) {
    result.colour[c] = blend(k[0].colour[c], k[1].colour[c], k[2].colour[c], k[3].colour[c]);
    result.highlight[c] =
        blend(k[0].highlight[c], k[1].highlight[c], k[2].highlight[c], k[3].highlight[c]);
  }
  // Not blended: the first corner's values stand for the whole face.
  result.colour[3] = k[0].colour[3];
  result.second = k[0].second;
  return result;
}

}  // namespace loomcast
