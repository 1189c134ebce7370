// The uniform grid against a brute-force search: whatever ray the grid is asked about, the nearest
// hit it finds must be the nearest hit of all the scene's triangles, for random soups, rays laid
// along cell boundaries and through cell corners, a flat square of many triangles and a long thin
// box whose grid is far wider than 16-bit cell counts allow.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "engine/raster/ray/ray_scene.h"

namespace loomcast {
namespace {

constexpr double kFar = std::numeric_limits<double>::max();

struct BruteHit {
  double t = 0;
  std::vector<const RayTriangle*> triangles;  ///< Every triangle hit at that t.
};

/// The nearest hit of every triangle of the scene, and all triangles that share it.
std::optional<BruteHit> BruteForce(const RayScene& scene, const Ray& ray, double tmin,
                                   const RayTriangle* ignore = nullptr) {
  std::optional<BruteHit> best;
  for (const RayTriangle* t = scene.triangles; t; t = t->next) {
    if (t == ignore) continue;
    double at = 0;
    bool failed = false;
    if (!IntersectRayTriangle(*t, ray, tmin, kFar, at, failed)) continue;
    if (!best || at < best->t) best = BruteHit{at, {}};
    if (at == best->t) best->triangles.push_back(t);
  }
  return best;
}

class RayGridTest : public testing::Test {
 protected:
  RayTriangle* Add(Vec3 a, Vec3 b, Vec3 c) {
    RayTriangle* t = AddRayTriangle(arena, *scene, {{a, b, c}, {}}, {0, 0, 1}, &surface, true);
    EXPECT_NE(t, nullptr);
    return t;
  }

  void Build() { ASSERT_TRUE(BuildRayGrid(arena, *scene)); }

  /// The grid's answer and the brute force agree on whether there is a hit, on its t, and the
  /// grid's triangle is one of those hit there.
  void ExpectAgrees(const Ray& ray, double tmin = 0.001) {
    const GridQuery grid = TraverseRayGrid(scene->grid, ray, nullptr, tmin, kFar);
    const std::optional<BruteHit> brute = BruteForce(*scene, ray, tmin);
    ASSERT_FALSE(grid.failed);
    ASSERT_EQ(grid.hit.has_value(), brute.has_value())
        << "ray from " << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z << " along "
        << ray.direction.x << " " << ray.direction.y << " " << ray.direction.z;
    if (!brute) return;
    if (!grid.hit) {
      const RayGrid& g = scene->grid;
      const Vec3 p = ray.origin + ray.direction * brute->t;
      const Vec3d c = g.ToGrid(p);
      std::cerr << "hit t " << brute->t << " grid " << c.x << " " << c.y << " " << c.z << " counts "
                << g.counts[0] << " " << g.counts[1] << " " << g.counts[2] << "\n";
      return;
    }
    EXPECT_EQ(grid.hit->t, brute->t);
    EXPECT_NE(std::find(brute->triangles.begin(), brute->triangles.end(), grid.hit->triangle),
              brute->triangles.end());
    ++hits;
  }

  /// An eye-space point at grid coordinates `g`.
  Vec3 GridPoint(Vec3d g) const {
    const RayGrid& grid = scene->grid;
    return Vec3d{grid.origin.x + g.x / grid.scale.x, grid.origin.y + g.y / grid.scale.y,
                 grid.origin.z + g.z / grid.scale.z}
        .As<float>();
  }

  size_t CellCount() const { return scene->grid.cells.size(); }

  FrameArena arena;
  RayScene* scene = CreateRayScene(arena);
  RaySurface surface;
  std::mt19937 random{20261229};
  int hits = 0;
};

TEST_F(RayGridTest, RandomSoupsAgreeWithEveryTriangle) {
  std::uniform_real_distribution<float> place(-10, 10), size(-3, 3), unit(-1, 1);
  for (const int count : {1, 7, 60, 400}) {
    arena.Release();
    scene = CreateRayScene(arena);
    for (int i = 0; i < count; ++i) {
      const Vec3 a{place(random), place(random), place(random)};
      Add(a, a + Vec3{size(random), size(random), size(random)},
          a + Vec3{size(random), size(random), size(random)});
    }
    Build();
    EXPECT_GE(CellCount(), size_t{kFewestCells});
    for (int r = 0; r < 400; ++r) {
      const Vec3 from = Vec3{place(random), place(random), place(random)} * 2;
      // Half of the rays aim at a triangle's vertex, to hit often.
      const Vec3 to = r % 2 ? scene->triangles->vertices[static_cast<size_t>(r % 3)]
                            : Vec3{unit(random), unit(random), unit(random)} * 10;
      ExpectAgrees({from, to - from});
    }
  }
  EXPECT_GT(hits, 400);
}

TEST_F(RayGridTest, RaysAlongCellBoundariesAndThroughCornersAgree) {
  // A ragged surface over the whole box, so that boundary rays meet triangles in many cells.
  std::uniform_real_distribution<float> height(0, 4);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      const Vec3 a{fx, fy, height(random)}, b{fx + 1, fy, height(random)},
          c{fx, fy + 1, height(random)}, d{fx + 1, fy + 1, height(random)};
      Add(a, b, d);
      Add(a, d, c);
    }
  }
  Build();
  const std::array<int32_t, 3> n = scene->grid.counts;
  // Axis-aligned rays on cell faces and edges, both ways, from outside and from inside.
  for (int i = 0; i <= n[0]; ++i) {
    for (int j = 0; j <= n[1]; ++j) {
      const Vec3 top = GridPoint({double(i), double(j), n[2] + 1.0});
      const Vec3 bottom = GridPoint({double(i), double(j), -1.0});
      ExpectAgrees({top, {0, 0, -1}});
      ExpectAgrees({bottom, {0, 0, 1}});
      const Vec3 inside = GridPoint({double(i), double(j), n[2] * 0.5});
      ExpectAgrees({inside, {0, 0, -1}});
      ExpectAgrees({inside, {0, 0, 1}});
    }
  }
  // Diagonals through cell corners, in every octant, and along cell faces (x = i, y = j).
  for (int i = 0; i <= n[0]; ++i) {
    for (const Vec3 d : {Vec3{1, 1, -1}, Vec3{-1, 1, -1}, Vec3{1, -1, 1}, Vec3{-1, -1, 1}}) {
      const Vec3d corner{double(i), double(n[1] / 2), double(n[2] / 2)};
      const RayGrid& g = scene->grid;
      const Vec3 direction = Vec3d{d.x / g.scale.x, d.y / g.scale.y, d.z / g.scale.z}.As<float>();
      ExpectAgrees({GridPoint(corner), direction});
      ExpectAgrees({GridPoint({double(i), -0.5, 0.25}), {0, 1, 0}});
      ExpectAgrees({GridPoint({-0.5, double(i % (n[1] + 1)), 0.25}), {1, 0, 0}});
    }
  }
  EXPECT_GT(hits, 100);
}

TEST_F(RayGridTest, AFlatSquareOfTenThousandTrianglesStaysWithinTheCellBudget) {
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 50; ++y) {
      const auto fx = static_cast<float>(x), fy = static_cast<float>(2 * y);
      Add({fx, fy, 5}, {fx + 1, fy, 5}, {fx + 1, fy + 2, 5});
      Add({fx, fy, 5}, {fx + 1, fy + 2, 5}, {fx, fy + 2, 5});
    }
  }
  Build();
  EXPECT_LE(CellCount(), size_t{kMostCells} * kCellBudgetSlack);
  std::uniform_real_distribution<float> across(-5, 105), tilt(-0.5, 0.5);
  for (int r = 0; r < 300; ++r) {
    ExpectAgrees({{across(random), across(random), 20}, {tilt(random), tilt(random), -1}});
    // Grazing rays, nearly in the plane.
    ExpectAgrees({{-10, across(random), 5.01f}, {1, tilt(random), -0.001f}});
  }
  EXPECT_GT(hits, 300);
}

TEST_F(RayGridTest, LongThinBoxesGetMoreCellsThanSixteenBitsCount) {
  // 4,000 long, their four long faces in 2,000 slices: 16,000 triangles, the full budget. The
  // thinner box needs more than 32,767 cells along its length.
  for (const float thickness : {0.1f, 0.01f}) {
    arena.Release();
    scene = CreateRayScene(arena);
    const std::array<Vec3, 4> ring = {Vec3{0, 0, 0}, Vec3{0, thickness, 0},
                                      Vec3{0, thickness, thickness}, Vec3{0, 0, thickness}};
    for (int i = 0; i < 2000; ++i) {
      const Vec3 x0{static_cast<float>(2 * i), 0, 0}, x1{static_cast<float>(2 * i + 2), 0, 0};
      for (size_t k = 0; k < 4; ++k) {
        const Vec3 a = ring[k], b = ring[(k + 1) % 4];
        Add(a + x0, b + x0, b + x1);
        Add(a + x0, b + x1, a + x1);
      }
    }
    Build();
    EXPECT_LE(CellCount(), size_t{kMostCells} * kCellBudgetSlack);
    if (thickness < 0.1f) {
      EXPECT_GT(scene->grid.counts[0], 32767);
    }
    std::uniform_real_distribution<float> along(-100, 4100), side(-0.3f, 0.4f);
    const float middle = thickness / 2;
    for (int r = 0; r < 200; ++r) {
      const Vec3 from{along(random), side(random), 2};
      const Vec3 to{along(random), middle, middle};
      ExpectAgrees({from, to - from});
      // Along the box, inside it and outside it.
      ExpectAgrees({{-50, side(random) * thickness * 5, middle}, {1, 0.00001f, 0}});
    }
  }
  EXPECT_GT(hits, 400);
}

TEST_F(RayGridTest, EqualHitsGoToTheFirstTriangleAndTheIgnoredOneIsNeverReported) {
  RayTriangle* first = Add({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  RayTriangle* second = Add({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  RayTriangle* below = Add({0, 0, -1}, {4, 0, -1}, {0, 4, -1});
  Build();
  const Ray down{{1, 1, 5}, {0, 0, -1}};
  const GridQuery hit = TraverseRayGrid(scene->grid, down, nullptr, 0.001, kFar);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.hit->triangle, first);
  EXPECT_EQ(TraverseRayGrid(scene->grid, down, first, 0.001, kFar).hit->triangle, second);

  // A ray leaving a triangle from on it does not meet it again, even at t = tmin.
  const Ray leaving{{1, 1, -1}, {0, 0, 1}};
  const GridQuery up = TraverseRayGrid(scene->grid, leaving, below, 0, kFar);
  ASSERT_TRUE(up.hit);
  EXPECT_EQ(up.hit->triangle, first);
  EXPECT_EQ(up.hit->t, 1);
  // Nothing beyond tmax; nothing for a ray that misses the box.
  EXPECT_FALSE(TraverseRayGrid(scene->grid, down, nullptr, 0.001, 4.5).hit);
  EXPECT_FALSE(TraverseRayGrid(scene->grid, {{10, 10, 5}, {0, 0, -1}}, nullptr, 0, kFar).hit);
}

TEST_F(RayGridTest, AnEmptySceneHasAGridThatNoRayHits) {
  Build();
  EXPECT_TRUE(scene->grid.cells.empty());
  EXPECT_FALSE(TraverseRayGrid(scene->grid, {{0, 0, 0}, {0, 0, 1}}, nullptr, 0, kFar).hit);
}

TEST_F(RayGridTest, ASingleTriangleGetsAboutAHundredCellsAndFlatAxesKeepTheirMargin) {
  Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  Build();
  const RayGrid& g = scene->grid;
  EXPECT_GE(CellCount(), size_t{kFewestCells});
  EXPECT_LE(CellCount(), size_t{kFewestCells} * kCellBudgetSlack);
  // The flat z axis spans the 0.1 margin.
  EXPECT_NEAR(g.counts[2] / g.scale.z, 0.1, 1e-9);
}

TEST_F(RayGridTest, ACellArrayThatCannotBeHadFailsTheBuild) {
  RayGrid grid;
  // Far more cells than the arena gives for one array.
  EXPECT_FALSE(BuildGridCells(arena, grid, {{0, 0, 0}, {1000, 1000, 1000}}, 1 << 30));
  EXPECT_TRUE(arena.OutOfMemory());
}

TEST_F(RayGridTest, BoxesOfAnySizeGetAGridWithinTheBudget) {
  for (const Box3& box :
       {Box3{{0, 0, 0}, {1e30f, 0, 0}}, Box3{{-3e38f, -3e38f, 0}, {3e38f, 3e38f, 0}},
        Box3{{0, 0, 0}, {0, 0, 0}}}) {
    RayGrid grid;
    ASSERT_TRUE(BuildGridCells(arena, grid, box, kMostCells));
    EXPECT_LE(grid.cells.size(), size_t{kMostCells} * kCellBudgetSlack);
  }
}

TEST_F(RayGridTest, ABoxWhoseCornersAreSwappedOnAnAxisGetsTheSameGrid) {
  RayGrid straight, swapped;
  ASSERT_TRUE(BuildGridCells(arena, straight, {{-2, 0, 1}, {3, 4, 5}}, kFewestCells));
  ASSERT_TRUE(BuildGridCells(arena, swapped, {{3, 0, 5}, {-2, 4, 1}}, kFewestCells));
  EXPECT_EQ(swapped.origin, straight.origin);
  EXPECT_EQ(swapped.scale, straight.scale);
  EXPECT_EQ(swapped.counts, straight.counts);
}

}  // namespace
}  // namespace loomcast
