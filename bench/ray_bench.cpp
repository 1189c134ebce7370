// The ray tracer's grid must pay for itself and scale: building it and walking it for a batch of
// rays must beat testing every triangle, and four times the triangles may take at most five
// times as long, for the grid alone and for a whole 640 x 480 frame of a ray-traced object.

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/image/bitmap.h"
#include "engine/raster/ray/ray_scene.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast::bench {
namespace {

constexpr double kFar = 1e300;
constexpr int kRays = 2000;

/// A rippled globe of about `triangles` triangles: columns x rows cells of two.
std::vector<std::array<Vec3, 3>> Globe(int triangles) {
  const int rows = std::max(2, static_cast<int>(std::sqrt(triangles / 4.0)));
  const int columns = std::max(3, triangles / (2 * rows));
  const auto at = [&](int column, int row) {
    const double longitude = 2 * std::numbers::pi * column / columns;
    const double latitude = std::numbers::pi * row / rows - std::numbers::pi / 2;
    const double r = 100 + 3 * std::sin(7 * longitude) * std::cos(5 * latitude);
    return MakeVec3(r * std::cos(latitude) * std::sin(longitude), r * std::sin(latitude),
                    r * std::cos(latitude) * std::cos(longitude) + 400);
  };
  std::vector<std::array<Vec3, 3>> soup;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      soup.push_back({at(column, row), at(column + 1, row), at(column + 1, row + 1)});
      soup.push_back({at(column, row), at(column + 1, row + 1), at(column, row + 1)});
    }
  }
  return soup;
}

/// Rays from the eye and from inside the globe, in every direction.
std::vector<Ray> Rays() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-1, 1);
  std::vector<Ray> rays;
  for (int i = 0; i < kRays; ++i) {
    const Vec3 d{spread(random), spread(random), spread(random)};
    rays.push_back(i % 2 ? Ray{{0, 0, 0}, Vec3{d.x * 0.3f, d.y * 0.3f, 1}}
                         : Ray{{d.x * 50, d.y * 50, 400 + d.z * 50}, d});
  }
  return rays;
}

struct Soup {
  explicit Soup(int count) : triangles(Globe(count)) {}

  /// Lists the triangles in a new scene of `arena`.
  RayScene& Fill(FrameArena& arena) const {
    arena.Release();
    RayScene& scene = *CreateRayScene(arena);
    for (const auto& t : triangles) {
      (void)AddRayTriangle(arena, scene, {t, {}}, {0, 0, 1}, nullptr, true);
    }
    return scene;
  }

  std::vector<std::array<Vec3, 3>> triangles;
};

Work GridWork(const Soup& soup, const std::vector<Ray>& rays) {
  auto arena = std::make_shared<FrameArena>();
  return [&soup, &rays, arena] {
    RayScene& scene = soup.Fill(*arena);
    Require(BuildRayGrid(*arena, scene), "the grid is built");
    int hits = 0;
    for (const Ray& ray : rays)
      hits += TraverseRayGrid(scene.grid, ray, nullptr, 0.001, kFar).hit.has_value();
    KeepResult(hits);
  };
}

Work BruteForceWork(const Soup& soup, const std::vector<Ray>& rays) {
  auto arena = std::make_shared<FrameArena>();
  return [&soup, &rays, arena] {
    const RayScene& scene = soup.Fill(*arena);
    int hits = 0;
    for (const Ray& ray : rays) {
      double nearest = kFar;
      for (const RayTriangle* t = scene.triangles; t; t = t->next) {
        double at = 0;
        bool failed = false;
        if (IntersectRayTriangle(*t, ray, 0.001, nearest, at, failed)) nearest = at;
      }
      hits += nearest < kFar;
    }
    KeepResult(hits);
  };
}

BENCH(RayGrid) {
  const std::vector<Ray> rays = Rays();
  for (const int triangles : {1'000, 25'000}) {
    const Soup small(triangles), large(4 * triangles);
    const std::string n = std::to_string(triangles);
    Compare("ray grid, " + n + " triangles / every triangle", 0.5, GridWork(small, rays),
            BruteForceWork(small, rays));
    Compare("ray grid, " + std::to_string(4 * triangles) + " / " + n + " triangles", 5,
            GridWork(large, rays), GridWork(small, rays));
  }
}

/// A glass globe of about `triangles` triangles that fills most of a 640 x 480 frame.
void BuildGlassScene(int triangles) {
  SetUpStage();
  SetViewportRect(Viewport::OfSize(640, 480));
  UpdateProjection();
  RenderSettings().flags.Set(SceneRenderFlag::SphereMaps);
  std::vector<Vec3> vertices;
  std::vector<std::vector<int>> polygons;
  const int rows = std::max(2, static_cast<int>(std::sqrt(triangles / 4.0)));
  const int columns = std::max(3, triangles / (2 * rows));
  for (int row = 0; row <= rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const double longitude = 2 * std::numbers::pi * column / columns;
      const double latitude = std::numbers::pi * row / rows - std::numbers::pi / 2;
      vertices.push_back(MakeVec3(60 * std::cos(latitude) * std::sin(longitude),
                                  60 * std::sin(latitude),
                                  60 * std::cos(latitude) * std::cos(longitude)));
    }
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int next = (column + 1) % columns;
      const int a = row * columns + column, b = row * columns + next;
      polygons.push_back({a, a + columns, b + columns});
      polygons.push_back({a, b + columns, b});
    }
  }
  const ObjectId glass = AddMesh(vertices, polygons);
  ObjectRecord& record = GetSceneObject(glass);
  record.shadingMode = ShadingMode::PerPixel;
  record.colour = ToSceneColour(Pixel::FromRgb(220, 230, 255), 230);
  MaterialRecord material{.picture = AddPicture({kRed, kGreen, kBlue, kYellow}, {128, 64}),
                          .mappingKind = MappingKind::EnvironmentSphere};
  material.refractionIndex = 1.5;
  material.flags.Set(MaterialFlag::RayTraced);
  Require(AppendModelMaterialSlot(record.Model(), AddMaterial(glass, material)), "a material");
}

Work GlassFrame(int triangles) {
  auto bitmap = std::make_shared<Bitmap>(PixelSize{640, 480}, PixelCode::Argb32);
  auto target = std::make_shared<ViewRenderTarget>();
  target->AddFilterOutput(bitmap.get());
  return Work([=] { BuildGlassScene(triangles); },
              [bitmap, target] {
                SetRenderType(RenderType::FullQuality);
                Require(target->Render() == RedrawResult::Done &&
                            LastFrameReport().result == RenderResult::Done,
                        "a traced frame");
              });
}

BENCH(RayTracedFrame) {
  // A model holds at most 65,535 corners: some 21,000 triangles.
  for (const int triangles : {1'000, 5'000}) {
    Compare("640 x 480 traced frame, " + std::to_string(4 * triangles) + " / " +
                std::to_string(triangles) + " triangles",
            5, GlassFrame(4 * triangles), GlassFrame(triangles));
  }
}

}  // namespace
}  // namespace loomcast::bench
