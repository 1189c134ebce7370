/*
 * Builds normals for a model's polygons and vertices. `BuildFaceNormals` comes first, since its
 * table is the input of the other two ways: `VertexAverager` gives one normal to each vertex, and
 * `VertexNormalLists` gives one to each pair of face and vertex, joined only across edges flagged
 * as smooth. Both walk the model through `ForEachShadedPolygon`, so a further contour shares the
 * normal of the outline before it. The averager keeps spans into the model's corners, so the model
 * has to stay as it is until `Finish` returns.
 */
#include "engine/scene/normals/mesh_normals.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/scene/geometry/faces.h"
#include "engine/scene/normals/face_normal.h"

namespace loomcast {
namespace {

using Corners = std::span<const CornerRecord>;

/// The vertices of a source, in the space that it asks for.
class Positions {
 public:
  explicit Positions(const NormalSource& source)
      : points_(source.viewPositions.empty() ? ModelVertices(source.model) : source.viewPositions) {
  }

  Vec3 operator[](size_t vertex) const {
    return vertex < points_.size() ? points_[vertex] : Vec3();
  }
  Vec3 operator()(const CornerRecord& corner) const { return (*this)[corner.vertex]; }

 private:
  std::span<const Vec3> points_;
};

bool IsReversed(const PolygonRecord& polygon) {
  return polygon.flags.Has(PolygonFlag::ReversedWinding);
}

bool StartsFace(const Face& face) { return !face.polygon.flags.Has(PolygonFlag::FurtherContour); }

size_t Next(Corners corners, size_t corner) { return (corner + 1) % corners.size(); }

size_t Previous(Corners corners, size_t corner) {
  // The size is added before 1 is taken off because an unsigned 0 - 1 would wrap: in a square,
  // corner 0 gives (0 + 4 - 1) % 4 = 3.
  return (corner + corners.size() - 1) % corners.size();
}

struct ShadeSum {
  Vec3d normal;

  void Add(const VertexShadeRecord& shade, double weight = 1) {
    normal += shade.normal.As<double>() * weight;
  }
  VertexShadeRecord Finish() const { return {UnitNormal(normal)}; }
};

/// Calls `visit(polygon, face, shade)` for every polygon of three or more corners, with the index
/// and the vectors of the face that it outlines or is a further contour of.
void ForEachShadedPolygon(const NormalSource& source, std::span<const Vec3> faceNormals,
                          auto visit) {
  // Both variables outlive a turn of the loop, so with an outline at 5 and further contours at 6
  // and 7, all three report face 5.
  int face = 0;
  VertexShadeRecord shade;
  for (const Face polygon : ModelFaces(source.model)) {
    if (StartsFace(polygon)) {
      face = polygon.index;
      shade.normal = face < std::ssize(faceNormals) ? faceNormals[face] : Vec3();
    }
    if (polygon.corners.size() >= 3) visit(polygon, face, shade);
  }
}

/// Averages the faces around each vertex.
class VertexAverager {
 public:
  VertexAverager(const NormalSource& source, std::span<const Vec3> faceNormals)
      : positions_(source), vertices_(ModelVertices(source.model).size()) {
    polygons_.reserve(ModelPolygons(source.model).size());
    ForEachShadedPolygon(source, faceNormals, [&](const Face& polygon, int, const auto& shade) {
      // A flat polygon neither adds to its vertices nor takes part in interpolation, so a vertex
      // with flat polygons alone keeps a `faceCount` of 0.
      if (polygon.polygon.flags.Has(PolygonFlag::Flat)) return;
      polygons_.push_back(polygon.corners);
      for (const CornerRecord& corner : polygon.corners) {
        if (corner.vertex >= vertices_.size()) continue;
        vertices_[corner.vertex].sum.Add(shade);
        ++vertices_[corner.vertex].faceCount;
      }
    });
  }

  std::vector<VertexShadeRecord> Finish(SparseVertices sparse) {
    if (sparse == SparseVertices::Interpolate) {
      AverageVerticesWith(3);
      KeepOpenPolygons();
      // Passes repeat because a vertex finished in one can be an anchor in the next. Each repeat
      // needs at least one newly finished vertex, so the loop ends.
      while (InterpolateWithin(Reach::Adjacent)) {
      }
      AverageVerticesWith(2);
      KeepOpenPolygons();
      InterpolateWithin(Reach::WholePolygon);
    }
    // A floor of 0 finishes every vertex that is left, so the dereference below always finds a
    // value. A vertex without faces has an empty sum and gets a zero normal.
    AverageVerticesWith(0);

    std::vector<VertexShadeRecord> shades(vertices_.size());
    std::ranges::transform(vertices_, shades.begin(), [](const Vertex& v) { return *v.finished; });
    return shades;
  }

 private:
  struct Vertex {
    ShadeSum sum;
    int faceCount = 0;
    std::optional<VertexShadeRecord> finished;
  };

  /// How far from a corner its two finished neighbours may be.
  enum class Reach { Adjacent, WholePolygon };

  void AverageVerticesWith(int leastFaces) {
    for (Vertex& vertex : vertices_) {
      if (!vertex.finished && vertex.faceCount >= leastFaces) vertex.finished = vertex.sum.Finish();
    }
  }

  /// Drops the polygons whose vertices are all finished: interpolation only finishes vertices, so
  /// it has nothing left to do in them. Where most vertices have three faces or more, that is
  /// nearly every polygon.
  void KeepOpenPolygons() {
    std::erase_if(polygons_, [&](Corners corners) {
      return std::ranges::none_of(corners, [&](const CornerRecord& corner) {
        return corner.vertex < vertices_.size() && !vertices_[corner.vertex].finished;
      });
    });
  }

  /// One pass over the polygons. False when it finishes no vertex.
  bool InterpolateWithin(Reach reach) {
    bool progress = false;
    std::vector<size_t> anchors;
    for (const Corners corners : polygons_) {
      anchors.clear();
      for (size_t i = 0; i < corners.size(); ++i) {
        if (corners[i].vertex < vertices_.size() && vertices_[corners[i].vertex].finished) {
          anchors.push_back(i);
        }
      }
      if (anchors.size() < 3) continue;

      // Fill the gap between each anchor and the next.
      for (size_t i = 0; i < anchors.size(); ++i) {
        const size_t before = anchors[i];
        const size_t after = anchors[(i + 1) % anchors.size()];
        // Neighbouring anchors have no gap. Anchors at corners 0 and 2 have just corner 1 between
        // them and pass either way; 0 and 3 need `WholePolygon`.
        if (Next(corners, before) == after) continue;
        if (reach == Reach::Adjacent && Next(corners, before) != Previous(corners, after)) continue;
        progress |= FillGap(corners, before, after, anchors);
      }
    }
    return progress;
  }

  /// Gives the corners between two anchors what the plane through those two and a third has there.
  bool FillGap(Corners corners, size_t before, size_t after, std::span<const size_t> anchors) {
    const auto position = [&](size_t corner) { return positions_(corners[corner]).As<double>(); };
    const auto areaWith = [&](size_t third) {
      return Cross(position(before) - position(third), position(after) - position(third));
    };
    // The third anchor is the one that spans the largest triangle, as the weights below divide by
    // its area. `before` and `after` are candidates too, but their area is zero, so they lose to
    // any real third.
    const size_t third = std::ranges::max(
        anchors, {}, [&](size_t corner) { return LengthSquared(areaWith(corner)); });
    const Vec3d area = areaWith(third);
    if (!(Length(area) > 1e-4)) return false;

    bool progress = false;
    const std::array triangle{before, after, third};
    for (size_t corner = Next(corners, before); corner != after; corner = Next(corners, corner)) {
      const size_t vertex = corners[corner].vertex;
      if (vertex >= vertices_.size() || vertices_[vertex].finished) continue;
      ShadeSum blend;
      for (size_t i = 0; i < 3; ++i) {
        // Each weight is the signed area that the corner spans with the other two anchors, over
        // the whole area, so in the plane the weights add up to 1. In a unit square with anchors
        // (0,0) and (1,1) and third (0,1), the corner (1,0) gets 1, 1 and -1: outside the triangle
        // the blend extrapolates.
        const Vec3d opposite = Cross(position(triangle[(i + 1) % 3]) - position(corner),
                                     position(triangle[(i + 2) % 3]) - position(corner));
        blend.Add(*vertices_[corners[triangle[i]].vertex].finished,
                  Dot(opposite, area) / LengthSquared(area));
      }
      vertices_[vertex].finished = blend.Finish();
      progress = true;
    }
    return progress;
  }

  Positions positions_;
  std::vector<Vertex> vertices_;
  std::vector<Corners> polygons_;
};

/// Sets of numbers that can be merged.
class DisjointSets {
 public:
  explicit DisjointSets(size_t count) : parents_(count) {
    std::iota(parents_.begin(), parents_.end(), size_t{0});
  }

  size_t Root(size_t member) {
    while (parents_[member] != member) member = parents_[member] = parents_[parents_[member]];
    return member;
  }
  void Merge(size_t a, size_t b) { parents_[Root(a)] = Root(b); }

 private:
  std::vector<size_t> parents_;
};

// Keys sort by `high` and then by `low`: 3 and 5 give 0x00030005. Narrowing `low` keeps a negative
// number's sign bits out of the upper half.
constexpr uint32_t PairKey(int high, int low) {
  return static_cast<uint32_t>(high) << 16 | static_cast<uint16_t>(low);
}

}  // namespace

FaceNormalTable BuildFaceNormals(const NormalSource& source) {
  const Positions positions(source);
  const bool inObjectSpace = source.viewPositions.empty();
  // Object space negates and view space does not, and `flipFaces` swaps the two. Reversed winding
  // swaps them once more below, so two reasons to negate cancel out.
  const bool negateAll = source.flipFaces != inObjectSpace;

  FaceNormalTable normals(ModelPolygons(source.model).size());
  Vec3 normal;
  for (const Face face : ModelFaces(source.model)) {
    if (StartsFace(face)) {
      normal = UnitNormal(NewellVector(face.corners, positions));
      if (IsReversed(face.polygon) != negateAll) normal = -normal;
    }
    normals[face.index] = normal;
  }
  return normals;
}

std::vector<VertexShadeRecord> AccumulateVertexNormals(const NormalSource& source,
                                                       std::span<const Vec3> faceNormals,
                                                       SparseVertices sparse) {
  return VertexAverager(source, faceNormals).Finish(sparse);
}

VertexNormalLists::VertexNormalLists(const NormalSource& source, std::span<const Vec3> faceNormals)
    : faceOfPolygon_(ModelPolygons(source.model).size()) {
  // One entry for each corner, and a note of each smooth edge that leaves it.
  std::vector<std::pair<uint32_t, size_t>> smoothEdges;
  std::iota(faceOfPolygon_.begin(), faceOfPolygon_.end(), uint16_t{0});
  ForEachShadedPolygon(source, faceNormals, [&](const Face& polygon, int face, const auto& shade) {
    faceOfPolygon_[polygon.index] = static_cast<uint16_t>(face);
    const Corners corners = polygon.corners;
    for (size_t i = 0; i < corners.size(); ++i) {
      const int vertex = corners[i].vertex;
      const CornerRecord& previous = corners[Previous(corners, i)];
      // The flag sits on the corner where an edge starts, so a corner checks the edge coming in
      // and the one going out. The key has its own vertex first: polygons that run 7 to 9 and 9 to
      // 7 both note (7, 9) at vertex 7, and match if both flag the edge.
      if (previous.flags.Has(CornerFlag::SmoothEdge)) {
        smoothEdges.emplace_back(PairKey(vertex, previous.vertex), entries_.size());
      }
      if (corners[i].flags.Has(CornerFlag::SmoothEdge)) {
        smoothEdges.emplace_back(PairKey(vertex, corners[Next(corners, i)].vertex),
                                 entries_.size());
      }
      entries_.push_back({PairKey(face, vertex), shade});
    }
  });

  // Corners that one smooth edge leaves belong together.
  DisjointSets groups(entries_.size());
  // Sorting puts equal keys side by side, so comparing neighbours is enough to join any number of
  // corners on one edge.
  std::ranges::sort(smoothEdges);
  for (size_t i = 1; i < smoothEdges.size(); ++i) {
    if (smoothEdges[i].first == smoothEdges[i - 1].first) {
      groups.Merge(smoothEdges[i].second, smoothEdges[i - 1].second);
    }
  }

  // Each takes the average of its group.
  std::vector<ShadeSum> sums(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) sums[groups.Root(i)].Add(entries_[i].shade);
  // This needs its own loop, since the sums must be complete before a shade is overwritten. A
  // corner with no smooth edge is alone in its group and keeps its face's normal.
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i].shade = sums[groups.Root(i)].Finish();
  // This sort has to come last because the notes and groups refer to entries by position.
  // `LookupVertexNormalRecord` relies on the order for its binary search.
  std::ranges::stable_sort(entries_, {}, &Entry::faceAndVertex);
}

VertexShadeRecord VertexNormalLists::LookupVertexNormalRecord(int polygon, int vertex) const {
  if (polygon >= 0 && polygon < std::ssize(faceOfPolygon_)) {
    const uint32_t key = PairKey(faceOfPolygon_[polygon], vertex);
    const auto entry = std::ranges::lower_bound(entries_, key, {}, &Entry::faceAndVertex);
    if (entry != entries_.end() && entry->faceAndVertex == key) return entry->shade;
  }
  // A polygon out of range or a pair without an entry gets a unit vector along z rather than zero.
  return {{0, 0, 1}};
}

DeviceMeshNormals BuildDeviceMeshNormals(ModelId model) {
  const NormalSource source{.model = model};
  DeviceMeshNormals normals{BuildFaceNormals(source), {}};
  // `Average` skips interpolation, so each vertex gets the mean direction of the faces around it
  // that are not flat.
  for (const VertexShadeRecord& shade :
       AccumulateVertexNormals(source, normals.faces, SparseVertices::Average)) {
    normals.vertices.push_back(shade.normal);
  }
  return normals;
}

}  // namespace loomcast
