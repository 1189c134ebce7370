#include "engine/raster/triangulation/face_converter.h"

#include <optional>
#include <vector>

#include "engine/core/geometry.h"

namespace loomcast {

namespace {

/// A face's polygons: the face itself, then its holes, with their corners' place in the model.
struct FaceContours {
  size_t firstPolygon = 0;
  size_t polygonCount = 0;
  size_t firstCorner = 0;
  size_t cornerCount = 0;
};

std::optional<FaceContours> FindContours(const MeshView& mesh, int face) {
  if (face < 0 || static_cast<size_t>(face) >= mesh.polygons.size()) return std::nullopt;
  FaceContours contours{.firstPolygon = static_cast<size_t>(face), .polygonCount = 1};
  for (size_t p = 0; p < contours.firstPolygon; ++p) {
    contours.firstCorner += mesh.polygons[p].cornerCount;
  }
  contours.cornerCount = mesh.polygons[contours.firstPolygon].cornerCount;
  for (size_t p = contours.firstPolygon + 1;
       p < mesh.polygons.size() && mesh.polygons[p].flags.Has(PolygonFlag::FurtherContour); ++p) {
    ++contours.polygonCount;
    contours.cornerCount += mesh.polygons[p].cornerCount;
  }
  if (contours.cornerCount < 3 ||
      contours.firstCorner + contours.cornerCount > mesh.corners.size()) {
    return std::nullopt;
  }
  return contours;
}

/// The vertex of a corner, when the model has it.
std::optional<int32_t> CornerVertex(const MeshView& mesh, size_t corner) {
  const uint16_t vertex = mesh.corners[corner].vertex;
  if (vertex >= mesh.vertices.size()) return std::nullopt;
  return vertex;
}

/// Corners `order` of the face's first corners, as one triangle.
std::optional<ConvertedTriangle> CornerTriangle(const MeshView& mesh, size_t firstCorner,
                                                std::array<int, 3> order) {
  ConvertedTriangle triangle;
  for (int k = 0; k < 3; ++k) {
    const size_t corner = firstCorner + order[k];
    const std::optional<int32_t> vertex = CornerVertex(mesh, corner);
    if (!vertex) return std::nullopt;
    triangle.vertices[k] = *vertex;
    triangle.corners[k] = static_cast<int32_t>(corner);
  }
  return triangle;
}

/// Whether the quad's corner 1 or 3 turns against the others, so that the diagonal from corner 0
/// to corner 2 would run outside it. Nothing when a corner or vertex is missing.
std::optional<bool> NotchAtOddCorner(const MeshView& mesh, size_t firstCorner) {
  std::array<Vec3d, 4> p;
  for (size_t k = 0; k < 4; ++k) {
    const std::optional<int32_t> vertex = CornerVertex(mesh, firstCorner + k);
    if (!vertex) return std::nullopt;
    p[k] = mesh.vertices[static_cast<size_t>(*vertex)].As<double>();
  }
  const Vec3d normal = NewellVector(std::span<const Vec3d>(p), [](const Vec3d& q) { return q; });
  const auto turn = [&](size_t k) {
    return Dot(Cross(p[k] - p[(k + 3) % 4], p[(k + 1) % 4] - p[k]), normal);
  };
  return turn(1) < 0 || turn(3) < 0;
}

/// A triangle as one record, a quad as two split along the diagonal from its notch, if it has
/// one, else along corners 0 and 2.
bool SplitDirectly(const MeshView& mesh, size_t firstCorner, size_t cornerCount, bool flipped,
                   RecordPool<ConvertedTriangle>& out) {
  using Order = std::array<int, 3>;
  static constexpr Order kTriangle[2] = {{0, 1, 2}, {2, 1, 0}};
  // By notch at an odd corner, then by flip.
  static constexpr Order kQuad[2][2][2] = {{{{0, 1, 2}, {0, 2, 3}}, {{2, 1, 0}, {3, 2, 0}}},
                                           {{{1, 2, 3}, {1, 3, 0}}, {{3, 2, 1}, {0, 3, 1}}}};
  std::span<const Order> orders(&kTriangle[flipped], 1);
  if (cornerCount == 4) {
    const std::optional<bool> notch = NotchAtOddCorner(mesh, firstCorner);
    if (!notch) return false;
    orders = kQuad[*notch][flipped];
  }
  if (!out.Reserve(orders.size())) return false;
  for (const Order& order : orders) {
    const std::optional<ConvertedTriangle> triangle = CornerTriangle(mesh, firstCorner, order);
    if (!triangle || !out.Append(*triangle)) return false;
  }
  return true;
}

/// The boundary edge between two corners in a row, run from the second to the first when
/// `backwards`.
bool AddEdge(Triangulator& triangulator, uint32_t previous, uint32_t current, bool backwards) {
  const TriangulationStatus status =
      backwards ? triangulator.AddBoundaryEdge(current, previous, EdgeCheck::None)
                : triangulator.AddBoundaryEdge(previous, current, EdgeCheck::None);
  return status == TriangulationStatus::Done;
}

/// Gives the triangulator every contour's corners and edges, the outline's interior on the same
/// side of every edge as the holes'.
bool AddContours(const MeshView& mesh, const FaceContours& contours, bool windingAsGiven,
                 Triangulator& triangulator) {
  size_t corner = contours.firstCorner;
  for (size_t p = contours.firstPolygon; p < contours.firstPolygon + contours.polygonCount; ++p) {
    const PolygonRecord& polygon = mesh.polygons[p];
    // Backwards when the stored winding matches the caller's; a hole runs the other way.
    bool backwards = polygon.flags.Has(PolygonFlag::ReversedWinding) == windingAsGiven;
    if (p != contours.firstPolygon) backwards = !backwards;
    std::optional<uint32_t> first, previous;
    for (size_t k = 0; k < polygon.cornerCount; ++k, ++corner) {
      const std::optional<int32_t> vertex = CornerVertex(mesh, corner);
      if (!vertex) return false;
      const std::optional<uint32_t> index =
          triangulator.AddVertex({.modelVertex = *vertex,
                                  .corner = static_cast<int32_t>(corner),
                                  .position = mesh.vertices[*vertex]});
      if (!index) return false;
      if (previous && !AddEdge(triangulator, *previous, *index, backwards)) return false;
      if (!first) first = index;
      previous = index;
    }
    if (first && !AddEdge(triangulator, *previous, *first, backwards)) return false;
  }
  return true;
}

}  // namespace

bool FaceConverter::Convert(const MeshView& mesh, int face, FaceWinding winding) {
  Reset();
  const std::optional<FaceContours> contours = FindContours(mesh, face);
  if (!contours) return false;
  const bool windingAsGiven = winding == FaceWinding::AsGiven;
  const bool flipped = mesh.polygons[contours->firstPolygon].flags.Has(
                           PolygonFlag::ReversedWinding) == windingAsGiven;
  if (contours->polygonCount == 1 && contours->cornerCount <= 4) {
    if (!SplitDirectly(mesh, contours->firstCorner, contours->cornerCount, flipped, triangles_)) {
      Reset();
      return false;
    }
    ready_ = true;
    return true;
  }

  // The normal runs the half-edges around each vertex clockwise, seen from where it points.
  const auto outline = mesh.corners.subspan(contours->firstCorner,
                                            mesh.polygons[contours->firstPolygon].cornerCount);
  for (const CornerRecord& corner : outline) {
    if (corner.vertex >= mesh.vertices.size()) return false;
  }
  const Vec3d newell = NewellVector(
      outline, [&](const CornerRecord& corner) { return mesh.vertices[corner.vertex]; });
  constexpr double kMinTwiceArea = 0.0001;
  if (!IsFinite(newell) || Length(newell) < kMinTwiceArea) return false;
  Vec3 normal = Normalized(newell).As<float>();
  if (!flipped) normal = -normal;

  Triangulator triangulator(normal);
  const bool built = triangulator.Reserve(static_cast<uint32_t>(contours->cornerCount),
                                          static_cast<uint32_t>(contours->polygonCount - 1)) ==
                         TriangulationStatus::Done &&
                     AddContours(mesh, *contours, windingAsGiven, triangulator) &&
                     triangulator.Triangulate(triangles_) == TriangulationStatus::Done;
  if (!built) {
    Reset();
    return false;
  }
  ready_ = true;
  return true;
}

void FaceConverter::Reset() {
  triangles_.Free();
  ready_ = false;
}

}  // namespace loomcast
