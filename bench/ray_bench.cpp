// The ray tracer's grid must pay for itself and scale: building it and walking it for a batch of
// rays must beat testing every triangle, and four times the triangles may take at most five
// times as long, for the grid alone and for a whole 640 x 480 frame of a ray-traced object.

#include <algorithm>
#include <array>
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
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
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

/// A globe of `rows` x `columns` cells of two triangular faces, radius 60 about the origin. A
/// perforated globe leaves out the faces that meet at a pole in one point, and cuts ten holes into
/// each of the others: a face of 33 corners that the triangulator splits into 51 triangles. A model
/// holds at most 65,535 corners, so plain triangles stop near 21,800; holes, each of which adds two
/// triangles beyond its corners, take one object past 100,000.
struct GlassGlobe {
  int rows = 2;
  int columns = 3;
  bool perforated = false;

  /// Plain faces, about `triangles` of them.
  static GlassGlobe OfAbout(int triangles) {
    const int rows = std::max(2, static_cast<int>(std::sqrt(triangles / 4.0)));
    return {.rows = rows, .columns = std::max(3, triangles / (2 * rows))};
  }

  int Triangles() const {
    return perforated ? 2 * columns * (rows - 1) * kPerforatedFaceTriangles : 2 * columns * rows;
  }

  static constexpr int kHoleCuts = 4;  ///< Each edge of a face is cut into this many.
  static constexpr int kHoles = kHoleCuts * (kHoleCuts + 1) / 2;
  static constexpr int kPerforatedFaceTriangles = 3 + 3 * kHoles + 2 * kHoles - 2;
};

/// Appends the ten holes of the face `corners`: its upward sub-triangles of a quarter lattice,
/// shrunk to half about their centres, run the same way as the face.
void AppendHoles(const std::array<Vec3, 3>& corners, std::vector<PolygonRecord>& polygons,
                 std::vector<CornerRecord>& cornerRecords, std::vector<VertexRecord>& vertices) {
  constexpr int n = GlassGlobe::kHoleCuts;
  const auto at = [&](double i, double j) {
    const double k = n - i - j;
    return (corners[0] * static_cast<float>(k / n) + corners[1] * static_cast<float>(i / n)) +
           corners[2] * static_cast<float>(j / n);
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; i + j < n; ++j) {
      const std::array<Vec3, 3> cell{at(i, j), at(i + 1, j), at(i, j + 1)};
      const Vec3 centre = (cell[0] + cell[1] + cell[2]) * (1.0f / 3);
      polygons.push_back({.cornerCount = 3, .flags = {PolygonFlag::FurtherContour}});
      for (const Vec3& corner : cell) {
        cornerRecords.push_back({.vertex = static_cast<uint16_t>(vertices.size())});
        vertices.push_back(centre + (corner - centre) * 0.5f);
      }
    }
  }
}

/// A glass globe that fills most of a 640 x 480 frame.
void BuildGlassScene(const GlassGlobe& globe) {
  SetUpStage();
  SetViewportRect(Viewport::OfSize(640, 480));
  UpdateProjection();
  RenderSettings().flags.Set(SceneRenderFlag::SphereMaps);
  const int rows = globe.rows, columns = globe.columns;
  std::vector<VertexRecord> vertices;
  for (int row = 0; row <= rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const double longitude = 2 * std::numbers::pi * column / columns;
      const double latitude = std::numbers::pi * row / rows - std::numbers::pi / 2;
      vertices.push_back(MakeVec3(60 * std::cos(latitude) * std::sin(longitude),
                                  60 * std::sin(latitude),
                                  60 * std::cos(latitude) * std::cos(longitude)));
    }
  }
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  const auto face = [&](std::array<int, 3> outline) {
    polygons.push_back({.cornerCount = 3});
    std::array<Vec3, 3> points;
    for (size_t k = 0; k < 3; ++k) {
      corners.push_back({.vertex = static_cast<uint16_t>(outline[k])});
      points[k] = vertices[static_cast<size_t>(outline[k])];
    }
    if (globe.perforated) AppendHoles(points, polygons, corners, vertices);
  };
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int next = (column + 1) % columns;
      const int a = row * columns + column, b = row * columns + next;
      if (!globe.perforated || row != rows - 1) face({a, a + columns, b + columns});
      if (!globe.perforated || row != 0) face({a, b + columns, b});
    }
  }
  Require(corners.size() <= 0xFFFF && vertices.size() <= 0xFFFF, "a model's worth of corners");
  const ModelId model =
      AppendModel({}, {.polygons = polygons, .corners = corners, .vertices = vertices});
  Require(static_cast<bool>(model), "the globe's model");
  ComputeModelBounds(model);
  const ObjectId glass = CreateSceneObject(model.Index());
  ObjectRecord& record = GetSceneObject(glass);
  record.shadingMode = ShadingMode::PerPixel;
  record.colour = ToSceneColour(Pixel::FromRgb(220, 230, 255), 230);
  MaterialRecord material{.picture = AddPicture({kRed, kGreen, kBlue, kYellow}, {128, 64}),
                          .mappingKind = MappingKind::EnvironmentSphere};
  material.refractionIndex = 1.5;
  material.flags.Set(MaterialFlag::RayTraced);
  Require(AppendModelMaterialSlot(record.Model(), AddMaterial(glass, material)), "a material");
}

Work GlassFrame(const GlassGlobe& globe) {
  auto bitmap = std::make_shared<Bitmap>(PixelSize{640, 480}, PixelCode::Argb32);
  auto target = std::make_shared<ViewRenderTarget>();
  target->AddFilterOutput(bitmap.get());
  return Work([=] { BuildGlassScene(globe); },
              [bitmap, target] {
                SetRenderType(RenderType::FullQuality);
                Require(target->Render() == RedrawResult::Done &&
                            LastFrameReport().result == RenderResult::Done,
                        "a traced frame");
              });
}

BENCH(RayTracedFrame) {
  const auto row = [](const GlassGlobe& large, const GlassGlobe& small) {
    Compare("640 x 480 traced frame, " + std::to_string(large.Triangles()) + " / " +
                std::to_string(small.Triangles()) + " triangles",
            5, GlassFrame(large), GlassFrame(small));
  };
  for (const int triangles : {1'000, 5'000}) {
    row(GlassGlobe::OfAbout(4 * triangles), GlassGlobe::OfAbout(triangles));
  }
  // 1,980 and 496 perforated faces.
  row({.rows = 31, .columns = 33, .perforated = true},
      {.rows = 9, .columns = 31, .perforated = true});
}

}  // namespace
}  // namespace loomcast::bench
