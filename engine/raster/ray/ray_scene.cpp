#include "engine/raster/ray/ray_scene.h"

#include <cmath>
#include <limits>

#include "engine/core/checked_vector.h"
#include "engine/core/numeric.h"
#include "engine/raster/texture/texture_sample_state.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

namespace {

Vec3d Wide(Vec3 v) { return v.As<double>(); }

/// Component `axis` of a x b.
double CrossComponent(Vec3d a, Vec3d b, int axis) {
  switch (axis) {
    case 0:
      return a.y * b.z - a.z * b.y;
    case 1:
      return a.z * b.x - a.x * b.z;
    default:
      return a.x * b.y - a.y * b.x;
  }
}

/// x only when strictly the largest, y when at least x and strictly larger than z, else z.
uint8_t DominantAxis(Vec3 n) {
  const double x = std::abs(n.x), y = std::abs(n.y), z = std::abs(n.z);
  if (x > y && x > z) return 0;
  if (y >= x && y > z) return 1;
  return 2;
}

/// The unclamped weights of K and L, from the two edge cross products along the dominant axis.
std::array<double, 2> RawWeights(const RayTriangle& triangle, Vec3d p) {
  const int k = triangle.dominantAxis;
  const double a = triangle.planeNormal[k];
  const Vec3d l = Wide(triangle.vertices[1]), m = Wide(triangle.vertices[2]);
  return {CrossComponent(Wide(triangle.edgeLM), p - l, k) / a,
          CrossComponent(Wide(triangle.edgeMK), p - m, k) / a};
}

/// In cells: far above the rounding of grid coordinates, far below a cell.
constexpr double kBoundarySlack = 1e-9;

int64_t FloorToInt(double x) { return Truncate<int64_t>(std::floor(x)); }

}  // namespace

uint8_t TraceQualityOf(const RaySurface& surface) {
  return RenderSettings().flags.Has(SceneRenderFlag::FilteredTextures) ? surface.quality : 0;
}

bool SurfacesEqual(const RaySurface& a, const RaySurface& b) {
  if (&a == &b) return true;
  if (a.refractionIndex != b.refractionIndex || a.specular != b.specular || a.alpha != b.alpha ||
      a.layerCount != b.layerCount) {
    return false;
  }
  const SpanRecord* x = a.layers;
  const SpanRecord* y = b.layers;
  for (; x && y; x = x->next, y = y->next) {
    if (x->materialIndex != y->materialIndex) return false;
  }
  return x == nullptr && y == nullptr;
}

bool PrepareTrianglePlane(RayTriangle& triangle, const std::array<Vec3, 3>& vertices) {
  const auto [k, l, m] = vertices;
  const auto lk = Vec3Subtract(l, k), mk = Vec3Subtract(m, k);
  const auto lm = Vec3Subtract(m, l), km = Vec3Subtract(k, m);
  if (!lk || !mk || !lm || !km) return false;
  const auto n = Vec3Cross(*lk, *mk);
  if (!n) return false;
  triangle.vertices = vertices;
  triangle.edgeLM = *lm;
  triangle.edgeMK = *km;
  triangle.planeNormal = *n;
  triangle.planeConstant = (Vec3Dot(*n, k) + Vec3Dot(*n, l) + Vec3Dot(*n, m)) * (1.0 / 3);
  triangle.dominantAxis = DominantAxis(*n);
  triangle.flipped = false;
  return std::isfinite(triangle.planeConstant);
}

std::optional<RayHit> IntersectRayTriangle(const RayTriangle& triangle, const Ray& ray, double tmin,
                                           double tmax, double& t, bool& failed) {
  const Vec3d n = Wide(triangle.planeNormal);
  const Vec3d origin = Wide(ray.origin), direction = Wide(ray.direction);
  const double along = Dot(n, direction);
  if (along == 0) return std::nullopt;
  const double at = (triangle.planeConstant - Dot(n, origin)) / along;
  if (!(at >= tmin && at <= tmax)) return std::nullopt;

  const Vec3d p = origin + direction * at;
  const auto [wK, wL] = RawWeights(triangle, p);
  if (!(wK >= 0 && wK <= 1) || !(wL >= 0 && wL <= 1)) return std::nullopt;
  const double wM = 1 - wL - wK;
  if (wM < 0) return std::nullopt;
  const Vec3 point = p.As<float>();
  if (!IsFinite(point)) {
    failed = true;
    return std::nullopt;
  }
  t = at;
  return RayHit{point, {wK, wL, wM}};
}

std::array<double, 3> TriangleBarycentrics(const RayTriangle& triangle, Vec3 point) {
  auto [wK, wL] = RawWeights(triangle, Wide(point));
  if (wK < 0) {
    wK = 0;
    if (wL < 0) wL = 0;
    if (wL > 1) wL = 1;
  } else if (wL < 0) {
    wL = 0;
    if (wK > 1) wK = 1;
  } else if (wL < wK - 1) {
    wK = 1;
    wL = 0;
  } else if (wL > wK + 1) {
    wK = 0;
    wL = 1;
  } else if (wL > 1 - wK) {
    // Onto edge LM, moving along its normal.
    wK = (wK - wL + 1) * 0.5;
    wL = 1 - wK;
  }
  return {wK, wL, 1 - wL - wK};
}

std::optional<Vec3> InterpolateTrianglePoint(const RayTriangle& triangle,
                                             const std::array<double, 3>& weights) {
  const auto& v = triangle.vertices;
  return Vec3Combine3(weights[0], v[0], weights[1], v[1], weights[2], v[2]);
}

std::optional<Vec3> InterpolateTriangleNormal(const RayTriangle& triangle,
                                              const std::array<double, 3>& weights) {
  const auto& n = triangle.normals;
  return Vec3Combine3(weights[0], n[0], weights[1], n[1], weights[2], n[2]);
}

TexelPoint InterpolateTriangleAttributes(const RayTriangle& triangle,
                                         const std::array<double, 3>& weights, size_t layer) {
  const std::span<const TexelPoint> all = triangle.layerCoordinates;
  const size_t layerCount = all.size() / 3;
  if (layer >= layerCount) return {};
  // Summed K, M, L: the order fixes the rounding.
  const auto at = [&](auto field) {
    double sum = 0;
    for (const size_t c : {0u, 2u, 1u}) sum += weights[c] * field(all[c * layerCount + layer]);
    return Truncate(sum);
  };
  return {at([](const TexelPoint& p) { return static_cast<double>(p.u); }),
          at([](const TexelPoint& p) { return static_cast<double>(p.v); }),
          at([](const TexelPoint& p) { return static_cast<double>(p.w); })};
}

RayScene* CreateRayScene(FrameArena& arena) { return arena.Take<RayScene>(); }

RaySurface* CreateRaySurface(FrameArena& arena) { return arena.Take<RaySurface>(); }

RayTriangle* AddRayTriangle(FrameArena& arena, RayScene& scene, const RayTriangleCorners& corners,
                            Vec3 faceNormal, const RaySurface* surface, bool flat) {
  RayTriangle* triangle = arena.Take<RayTriangle>();
  if (!triangle) return nullptr;
  if (!PrepareTrianglePlane(*triangle, corners.positions)) {
    arena.Give(triangle);
    return nullptr;
  }

  // Turn the triangle to the face's side, judged on the plane normal's largest axis.
  const Vec3 n = triangle->planeNormal;
  const double x = std::abs(n.x), y = std::abs(n.y), z = std::abs(n.z);
  const int k = x > y && x > z ? 0 : y >= x && y > z ? 1 : 2;
  if ((n[k] < 0 && faceNormal[k] > 0) || (n[k] > 0 && faceNormal[k] < 0)) {
    triangle->flipped = true;
  }

  const Vec3 oriented = triangle->OrientedNormal();
  triangle->normals = flat ? std::array<Vec3, 3>{oriented, oriented, oriented} : corners.normals;
  triangle->surface = surface;
  triangle->next = scene.triangles;
  scene.triangles = triangle;
  ++scene.triangleCount;
  return triangle;
}

Vec3d RayGrid::ToGrid(Vec3 point) const {
  const Vec3d p = Wide(point) - origin;
  return {p.x * scale.x, p.y * scale.y, p.z * scale.z};
}

Vec3d RayGrid::DirectionToGrid(Vec3 direction) const {
  const Vec3d d = Wide(direction);
  return {d.x * scale.x, d.y * scale.y, d.z * scale.z};
}

bool BuildGridCells(FrameArena& arena, RayGrid& grid, const Box3& box, int32_t cellBudget) {
  grid = RayGrid{};
  // Either corner may hold an axis's smaller end.
  const Vec3d low = Min(Wide(box.minimum), Wide(box.maximum));
  Vec3d extent = Max(Wide(box.minimum), Wide(box.maximum)) - low;
  // The margin keeps points on the high faces inside the last cells.
  for (int i = 0; i < 3; ++i) extent[i] += 0.1;
  // A box beyond the float range has no cells, and no ray meets it.
  if (!IsFinite(low) || !IsFinite(extent)) return true;

  // Near-cubic cells, about `cellBudget` of them.
  const double volume = extent.x * extent.y * extent.z;
  double edge = std::pow(cellBudget, -1.0 / 3) * std::pow(volume, 1.0 / 3);
  const int64_t mostCells = int64_t{cellBudget} * kCellBudgetSlack;
  std::array<int64_t, 3> counts{};
  for (;;) {
    double total = 1;
    for (int i = 0; i < 3; ++i) {
      counts[static_cast<size_t>(i)] =
          std::max<int64_t>(1, Truncate<int64_t>(std::ceil(extent[i] / edge)));
      total *= static_cast<double>(counts[static_cast<size_t>(i)]);
    }
    if (total <= static_cast<double>(mostCells)) break;
    edge *= 1.125;
  }

  grid.origin = low;
  for (int i = 0; i < 3; ++i) {
    grid.counts[static_cast<size_t>(i)] = static_cast<int32_t>(counts[static_cast<size_t>(i)]);
    grid.scale[i] = static_cast<double>(counts[static_cast<size_t>(i)]) / extent[i];
  }
  grid.cells =
      arena.TakeArray<GridCellNode*>(static_cast<size_t>(counts[0] * counts[1] * counts[2]));
  return !grid.cells.empty();
}

bool InsertGridTriangle(FrameArena& arena, RayGrid& grid, const RayTriangle& triangle) {
  const Vec3d p = grid.ToGrid(triangle.vertices[0]);
  const Vec3d q = grid.ToGrid(triangle.vertices[1]);
  const Vec3d r = grid.ToGrid(triangle.vertices[2]);
  const Vec3d n = Cross(q - p, r - p);

  // The cells of the triangle's box, within the grid. A corner on a cell boundary lists it on
  // both sides, so that a hit there is found whichever way the rounding of the walk falls.
  std::array<int64_t, 3> lo{}, hi{};
  for (int i = 0; i < 3; ++i) {
    const auto a = static_cast<size_t>(i);
    lo[a] = FloorToInt(std::min({p[i], q[i], r[i]}) - kBoundarySlack);
    hi[a] = FloorToInt(std::max({p[i], q[i], r[i]}) + kBoundarySlack);
    if (lo[a] >= grid.counts[a] || hi[a] < 0) return true;
    lo[a] = std::max<int64_t>(lo[a], 0);
    hi[a] = std::min<int64_t>(hi[a], grid.counts[a] - 1);
  }

  // A cell is taken unless its eight corners lie strictly on one side of the plane.
  const auto plane = [&](double x, double y, double z) {
    return (x - p.x) * n.x + (y - p.y) * n.y + (z - p.z) * n.z;
  };
  for (int64_t z = lo[2]; z <= hi[2]; ++z) {
    for (int64_t y = lo[1]; y <= hi[1]; ++y) {
      for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        int above = 0, below = 0;
        for (int corner = 0; corner < 8; ++corner) {
          const double f = plane(static_cast<double>(x + (corner & 1)),
                                 static_cast<double>(y + ((corner >> 1) & 1)),
                                 static_cast<double>(z + (corner >> 2)));
          above += f > 0;
          below += f < 0;
        }
        if (above == 8 || below == 8) continue;
        GridCellNode* node = arena.Take<GridCellNode>();
        if (!node) return false;
        GridCellNode*& head = grid.cells[grid.CellIndex(
            static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z))];
        node->triangle = &triangle;
        node->next = head;
        head = node;
      }
    }
  }
  return true;
}

bool BuildRayGrid(FrameArena& arena, RayScene& scene) {
  scene.grid = RayGrid{};
  if (!scene.triangles) return true;

  Box3 box = Box3::Around(scene.triangles->vertices[0]);
  for (const RayTriangle* t = scene.triangles; t; t = t->next) {
    for (const Vec3& v : t->vertices) box.Include(v);
  }
  const auto n = static_cast<int64_t>(scene.triangleCount);
  const auto budget =
      static_cast<int32_t>(std::clamp<int64_t>(n * kCellsPerTriangle, kFewestCells, kMostCells));
  if (!BuildGridCells(arena, scene.grid, box, budget)) return false;

  bool complete = true;
  for (const RayTriangle* t = scene.triangles; t; t = t->next) {
    complete = InsertGridTriangle(arena, scene.grid, *t) && complete;
  }
  return complete;
}

GridQuery TraverseRayGrid(const RayGrid& grid, const Ray& ray, const RayTriangle* ignore,
                          double tmin, double tmax) {
  GridQuery result;
  if (grid.cells.empty()) return result;
  const Vec3d o = grid.ToGrid(ray.origin);
  const Vec3d d = grid.DirectionToGrid(ray.direction);
  if (!IsFinite(o) || !IsFinite(d) || (d.x == 0 && d.y == 0 && d.z == 0)) return result;

  // A hit on the grid's faces may round to just outside the clipped stretch: the first and the
  // last cell accept it up to the caller's bounds.
  const double start = tmin, limit = tmax;
  // Clip to the grid's box [0, count] on every axis.
  Vec3d inverse;
  for (int i = 0; i < 3; ++i) {
    const double count = grid.counts[static_cast<size_t>(i)];
    if (d[i] == 0) {
      if (o[i] < 0 || o[i] > count) return result;
      continue;
    }
    inverse[i] = 1 / d[i];
    double t0 = -o[i] * inverse[i], t1 = (count - o[i]) * inverse[i];
    if (t1 < t0) std::swap(t0, t1);
    tmin = std::max(tmin, t0);
    tmax = std::min(tmax, t1);
    if (tmax < tmin) return result;
  }

  // The cell being entered: a point on a cell boundary belongs to the cell the ray moves into,
  // and a point on the grid's high face to the last cell.
  std::array<int32_t, 3> cell{};
  Vec3d next;
  for (int i = 0; i < 3; ++i) {
    const auto a = static_cast<size_t>(i);
    const double p = o[i] + d[i] * tmin;
    const double entered = d[i] < 0 ? std::ceil(p) - 1 : std::floor(p);
    cell[a] = static_cast<int32_t>(std::clamp<double>(entered, 0, grid.counts[a] - 1));
    if (d[i] != 0) next[i] = ((d[i] > 0 ? cell[a] + 1 : cell[a]) - o[i]) * inverse[i];
  }

  double tcur = start;
  for (;;) {
    double texit = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
      if (d[i] != 0) texit = std::min(texit, next[i]);
    }

    // The nearest hit within this cell's stretch of the ray; the first listed of equal ones.
    bool leaving = false;
    for (int i = 0; i < 3; ++i) {
      const auto a = static_cast<size_t>(i);
      if (d[i] == 0 || next[i] != texit) continue;
      leaving = leaving || (d[i] < 0 ? cell[a] == 0 : cell[a] == grid.counts[a] - 1);
    }
    double best = leaving ? limit : std::min(texit, tmax);
    for (const GridCellNode* node = grid.cells[grid.CellIndex(cell[0], cell[1], cell[2])]; node;
         node = node->next) {
      if (node->triangle == ignore) continue;
      double t = 0;
      const std::optional<RayHit> hit =
          IntersectRayTriangle(*node->triangle, ray, tcur, best, t, result.failed);
      if (result.failed) return result;
      if (!hit || (result.hit && t >= best)) continue;
      best = t;
      result.hit = GridHit{node->triangle, t, *hit};
    }
    if (result.hit || tmax < texit) return result;

    // Step every axis whose boundary is crossed here; on exact ties several at once.
    for (int i = 0; i < 3; ++i) {
      const auto a = static_cast<size_t>(i);
      if (d[i] == 0 || next[i] != texit) continue;
      if (d[i] < 0) {
        if (--cell[a] < 0) return result;
        next[i] = (cell[a] - o[i]) * inverse[i];
      } else {
        if (++cell[a] >= grid.counts[a]) return result;
        next[i] = (cell[a] + 1 - o[i]) * inverse[i];
      }
    }
    tcur = texit;
  }
}

}  // namespace loomcast
