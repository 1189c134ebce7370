// What the ray tracer sees of one ray-traced object in one frame: its triangles, each with its
// plane prepared for intersection in double precision and the surface of the face it came from,
// and a uniform grid of cells over their box that lists each triangle in every cell its plane
// crosses.
//
// Everything is in eye space and lives in the frame's arena. The object pipeline creates the scene,
// adds the triangles of every face as it emits them, and builds the grid after the last face; from
// then on the scene is read-only until the arena is released at the end of the frame.
//
// Grid space: (p - origin) x scale per axis, so that cell (x, y, z) is the unit cube at that
// corner. The mapping is affine, so a ray parameter t names the same point in eye space and in grid
// space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/vector.h"
#include "engine/shading/frame_arena.h"

namespace loomcast {

struct SpanRecord;
struct TexelPoint;
struct PointLightDirection;

/// What a hit needs to shade: one per face of the object.
struct RaySurface {
  static constexpr ArenaKind kArenaKind = ArenaKind::RaySurface;

  double refractionIndex = 1;
  double specular = 0;              ///< The object's highlight strength, 0..1.
  double alpha = 0;                 ///< The face's transparency byte / 255.
  std::array<uint8_t, 4> colour{};  ///< B, G, R, transparency.
  int16_t layerCount = 0;
  /// The face's texture layers, in the scan polygon's order; a layer with `ReflectionMapped`
  /// set is its environment layer.
  const SpanRecord* layers = nullptr;
  /// One unit direction per point light lit by list, in light-table order.
  const PointLightDirection* lightDirections = nullptr;
  /// 0, 2, 3 or 5: how finely the tracer follows a pixel (see ray_tracer.h).
  uint8_t quality = 0;
};

/// The quality a surface traces at this frame: its own while the scene filters textures, else 0.
uint8_t TraceQualityOf(const RaySurface& surface);

/// Surfaces that shade alike: the same record, or equal coefficients and layer materials.
bool SurfacesEqual(const RaySurface& a, const RaySurface& b);

/// One triangle K, L, M of a face.
struct RayTriangle {
  static constexpr ArenaKind kArenaKind = ArenaKind::RayTriangle;

  RayTriangle* next = nullptr;  ///< The scene's list, last added first.
  std::array<Vec3, 3> vertices;
  std::array<Vec3, 3> normals;  ///< Shading normals at K, L and M.
  Vec3 edgeLM;                  ///< M - L
  Vec3 edgeMK;                  ///< K - M
  /// (L - K) x (M - K), not normalised, and the plane constant n . p of its points.
  Vec3 planeNormal;
  double planeConstant = 0;
  const RaySurface* surface = nullptr;
  /// The axis of the plane normal's largest component: 0, 1 or 2.
  uint8_t dominantAxis = 2;
  /// The face's outward side is that of -planeNormal.
  bool flipped = false;
  /// The texture coordinates of the face's layers at K, L and M, as the face's corners carry them
  /// (1/65536 of the picture, or a solid layer's three coordinates): the layers of K, then those of
  /// L, then those of M, each in the surface's layer order. Empty for a face without layers.
  std::span<const TexelPoint> layerCoordinates;

  /// The plane normal on the face's side.
  Vec3 OrientedNormal() const { return flipped ? -planeNormal : planeNormal; }
};

/// A point on a triangle and its barycentric weights for K, L and M.
struct RayHit {
  Vec3 point;
  std::array<double, 3> weights{};
};

struct Ray {
  Vec3 origin;
  Vec3 direction;
};

/// The plane data of `vertices`; false when a product leaves the float range.
[[nodiscard]] bool PrepareTrianglePlane(RayTriangle& triangle, const std::array<Vec3, 3>& vertices);

/// The hit of `ray` with the triangle for tmin <= t <= tmax, edges and corners included; nothing
/// for a ray parallel to its plane. `failed` is set when the hit point leaves the float range.
std::optional<RayHit> IntersectRayTriangle(const RayTriangle& triangle, const Ray& ray, double tmin,
                                           double tmax, double& t, bool& failed);

/// The weights of a point near the triangle's plane, clamped into the triangle.
std::array<double, 3> TriangleBarycentrics(const RayTriangle& triangle, Vec3 point);

/// Weighted sums of the corners and of their normals; nothing when one leaves the float range.
std::optional<Vec3> InterpolateTrianglePoint(const RayTriangle& triangle,
                                             const std::array<double, 3>& weights);
std::optional<Vec3> InterpolateTriangleNormal(const RayTriangle& triangle,
                                              const std::array<double, 3>& weights);

/// Layer `layer`'s texture coordinates at the weights; zero past the triangle's layers.
TexelPoint InterpolateTriangleAttributes(const RayTriangle& triangle,
                                         const std::array<double, 3>& weights, size_t layer);

/// A node of a grid cell's list.
struct GridCellNode {
  static constexpr ArenaKind kArenaKind = ArenaKind::GridCellNode;

  GridCellNode* next = nullptr;
  const RayTriangle* triangle = nullptr;
};

struct RayGrid {
  Vec3d origin;
  Vec3d scale{1, 1, 1};  ///< Cells per unit.
  std::array<int32_t, 3> counts{1, 1, 1};
  /// nx x ny x nz list heads; cell (x, y, z) is entry (z ny + y) nx + x. Empty before the build
  /// and for a scene without triangles.
  std::span<GridCellNode*> cells;

  Vec3d ToGrid(Vec3 point) const;
  Vec3d DirectionToGrid(Vec3 direction) const;
  size_t CellIndex(int32_t x, int32_t y, int32_t z) const {
    return (static_cast<size_t>(z) * static_cast<size_t>(counts[1]) + static_cast<size_t>(y)) *
               static_cast<size_t>(counts[0]) +
           static_cast<size_t>(x);
  }
};

/// Cells per triangle that the grid aims at, and the bounds of its total.
inline constexpr int32_t kCellsPerTriangle = 4;
inline constexpr int32_t kFewestCells = 100;
inline constexpr int32_t kMostCells = 30000;
/// Rounding each axis up may pass the budget; a flat or thin box would pass it many times over,
/// so the cells grow until the total is within this many budgets.
inline constexpr int32_t kCellBudgetSlack = 2;

struct RayScene {
  static constexpr ArenaKind kArenaKind = ArenaKind::RayScene;

  RayTriangle* triangles = nullptr;
  uint32_t triangleCount = 0;
  /// The sphere that stands for the object's surroundings, in eye space.
  Vec3 centre;
  double radius = 0;
  RayGrid grid;
};

/// A new empty scene; null with the arena's out-of-memory flag raised.
RayScene* CreateRayScene(FrameArena& arena);
/// A new surface of refraction index 1; null with the out-of-memory flag raised.
RaySurface* CreateRaySurface(FrameArena& arena);

struct RayTriangleCorners {
  std::array<Vec3, 3> positions;  ///< Eye space.
  std::array<Vec3, 3> normals;    ///< Ignored for a flat triangle.
};

/// Adds a triangle to the scene, turned so that its oriented normal lies on the side of
/// `faceNormal`; a flat triangle takes that oriented plane normal at every corner. Null when the
/// plane leaves the float range (the triangle is dropped) or, with the out-of-memory flag
/// raised, when no record can be had.
RayTriangle* AddRayTriangle(FrameArena& arena, RayScene& scene, const RayTriangleCorners& corners,
                            Vec3 faceNormal, const RaySurface* surface, bool flat);

/// Sizes the grid to the triangles' box and lists every triangle. False, with the out-of-memory
/// flag raised, when the cells or their nodes cannot be had. A scene without triangles keeps an
/// empty grid that no ray hits.
[[nodiscard]] bool BuildRayGrid(FrameArena& arena, RayScene& scene);

/// Sizes the grid over `box` (eye space) for about `cellBudget` cells and takes the cleared
/// cells; false when they cannot be had.
[[nodiscard]] bool BuildGridCells(FrameArena& arena, RayGrid& grid, const Box3& box,
                                  int32_t cellBudget);

/// Lists the triangle in every cell of its box that its plane crosses; false when a node cannot
/// be had.
[[nodiscard]] bool InsertGridTriangle(FrameArena& arena, RayGrid& grid,
                                      const RayTriangle& triangle);

struct GridHit {
  const RayTriangle* triangle = nullptr;
  double t = 0;
  RayHit hit;
};

struct GridQuery {
  bool failed = false;  ///< An intersection left the float range.
  std::optional<GridHit> hit;
};

/// The nearest triangle along the ray within [tmin, tmax], walking the grid cell by cell from the
/// ray's entry. `ignore` (the triangle the ray leaves) is never reported. Of hits at equal t the
/// one listed first in the cell wins.
GridQuery TraverseRayGrid(const RayGrid& grid, const Ray& ray, const RayTriangle* ignore,
                          double tmin, double tmax);

}  // namespace loomcast
